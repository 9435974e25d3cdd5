/*
 * Writes the HTML of the weekly timesheet form in one of two layouts. ShowTimesheetForm fills a
 * Create-mode TimesheetForm for one employee and week, then calls WriteProfileTimesheetForm when
 * the employee has rateAccess and WriteRateTimesheetForm otherwise. Each writer computes
 * Submittable once and passes it to WriteFormTop and WriteFormBottom, so the form start and the
 * buttons agree. Between those two calls, each writer builds its own table with the shared helpers
 * for the day dates, work codes and hours. Input names follow client<row>_<field> for rows 1 to 3,
 * and the handlers written with the fields call the page scripts by those names.
 */
#include "timesheets/timesheet_form.hpp"

#include <algorithm>
#include <vector>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "db/profile_queries.hpp"
#include "app/employee_identity.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "records/record_pages.hpp"
#include "timesheets/timesheet_scripts.hpp"
#include "timesheets/timesheet_kind.hpp"

namespace tallibox {
namespace {

// One option of the profile lists: the id as decimal text, compared with the form's stored profile
// ids, plus the client and engagement shown as its text.
struct ClientProfile {
  std::string profileId;
  std::string client;
  std::string engagement;
};

// A form that may be sent: a new sheet, or a stored one under review that is not approved.
bool Submittable(Request& request, const TimesheetForm& form) {
  // Depends on the form's mode and on whether the record with this timesheet id is approved; the
  // result goes to EmitRecordFormStart and decides the Re-Submit button.
  return MaySubmitForm(form.mode, IsRecordApproved(request, kTimesheets, form.timesheetId));
}

// Title line, script block, and the page down to the employee and the Sunday date.
void WriteFormTop(Request& request, const TimesheetForm& form, bool submittable, bool profileLayout) {
  if (profileLayout) {
    WriteProfileFormScript(request, form.mode);
  } else {
    WriteRateFormScript(request, form.mode);
  }
  // The total fields are written below with value 0, and compute_total runs on the first form once
  // the page loads.
  EmitLine(request,
           "<BODY BACKGROUND=\"/zel/back.gif\" bgcolor=\"#5F9EA0\" text=\"#000000\" "
           "link=\"#00FFFF\" vlink=\"#BBDDFF\" alink=\"#000000\" "
           "onLoad=compute_total(document.forms[0])>");
  EmitLine(request, "<A NAME=\"top\">");
  EmitLine(request, "<CENTER>");
  EmitLine(request, "<IMG WIDTH=462 HEIGHT=112 SRC=\"/zel/" + TitleImage + "\"><P>");
  EmitLine(request, "<H2><I>" + (form.mode == FormMode::Create ? Html("Create") : Html("Review")) +
                        " Timesheet</I></H2>");
  EmitLine(request, "<P>");
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitRecordFormStart(request, kTimesheets, submittable, form.mode, form.userId, form.timesheetId);
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=\"L20 L20\">");
  EmitLine(request, "<TR><TD ALIGN=RIGHT>Employee :</TD><TD><B>" +
                        Text(IdentityName(form.employeeIdentity)) + "</B></TD></TR>");
  // The hidden EmployeeID carries the identity string itself, while the bold cell shows the name
  // IdentityName takes from it.
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=\"" +
                        Attribute(form.employeeIdentity) + "\">");
  // dates[0] is the week's Sunday; both branches post it as Sunday_Date, so the handler reads one
  // field either way.
  const std::string sunday = ShortDate(form.dates[0]);
  // A fixed date is bold text plus a hidden field, so it cannot be edited and gets no checkDate;
  // otherwise it is a text box checked on blur.
  if (form.dateFixed) {
    EmitLine(request, "<TR><TD>Sunday's Date :</TD><TD><B>" + Text(sunday) +
                          "</B><input type=hidden name=Sunday_Date value=" + Unquoted(sunday) +
                          "></TD></TR></TABLE>");
  } else {
    EmitLine(request, "<TR><TD>Sunday's Date (MM/DD/YY) :</TD><TD><input type=text "
                      "name=Sunday_Date size=9 value=" + Unquoted(sunday) +
                          " onBlur=checkDate(this)></TD></TR></TABLE>");
  }
  EmitLine(request, "<P><TABLE BORDER=2>");
}

void WriteDayDateInputs(Request& request, const TimesheetForm& form) {
  // Seven header inputs, Sunday first, named by the day abbreviation plus "_date"; changing any of
  // them runs add_days on the form.
  for (int day = 0; day < 7; ++day) {
    EmitLine(request, "<th><INPUT TYPE=TEXT NAME=" + Unquoted(kDayAbbreviations[day]) +
                          "_date SIZE=5 value=" + Unquoted(ShortDate(form.dates[day])) +
                          " onChange=add_days(this.form)></th>");
  }
}

void WriteWorkCode(Request& request, const Html& row, const TimesheetRow& values) {
  EmitLine(request, "<td><input type=text name=client" + row + "_WorkCode value=\"" +
                        Attribute(values.workCode) + "\" size=4 MAXLENGTH=5></td>");
}

// Hours as stored, in plain decimal text: a re-submission keeps them exactly.
void WriteHours(Request& request, const Html& row, const TimesheetRow& values,
                const Html& handler) {
  // Names join row and day, so row 2's Monday is client2_mon; only the handler differs between
  // layouts, onBlur for profiles and onchange for rates.
  for (int day = 0; day < 7; ++day) {
    EmitLine(request, "<td><input type=text name=client" + row + "_" + Unquoted(kDayFields[day]) +
                          " size=5 value=" + Decimal(values.hours[day]) + " " + handler +
                          "></td>");
  }
}

// Hidden fields, buttons, and the page's end.
void WriteFormBottom(Request& request, const TimesheetForm& form, bool submittable,
                     bool profileLayout) {
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=Another VALUE=0>");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>");
  // The rate layout has no profile lists, so it posts ProfileID_1 to ProfileID_3 as 0 and the same
  // three fields arrive from both layouts.
  if (!profileLayout) {
    for (int n = 1; n <= 3; ++n) {
      EmitLine(request, "<INPUT TYPE=HIDDEN NAME=ProfileID_" + Number(n) + " VALUE=0>");
    }
  }
  // Carries the Log Another series key back with the post, "0" when the form was given none.
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=PageID VALUE=" + Unquoted(form.pageId) + ">");
  // A Create form gets both submit buttons, a Review form gets Re-Submit only while submittable,
  // and any other mode gets none.
  if (form.mode == FormMode::Create) {
    EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Submit Timesheet\" "
                      "onClick=\"runSubmit(form)\">");
    EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT2 VALUE=\"Submit Timesheet and Log Another\" "
                      "onClick=\"runSubmit2(form)\">");
  } else if (form.mode == FormMode::Review && submittable) {
    EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Re-Submit Timesheet\" "
                      "onClick=\"runSubmit(this.form)\">");
  }
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, form.userId, false);
}

}  // namespace

void ShowTimesheetForm(Request& request, const std::string& employeeId,
                       std::optional<CalendarDate> sunday, const std::string& pageId,
                       bool dateFixed) {
  // RequireFormEmployee receives the parsed employee number; the identity and the rateAccess flag
  // come from its result.
  const FormEmployee employee = RequireFormEmployee(request, ToInt32(employeeId));
  TimesheetForm form;
  form.employeeIdentity = employee.identity;
  // The user id is the parsed number written back as decimal text, not the raw parameter.
  form.userId = std::to_string(ToInt32(employeeId));
  // With no Sunday given, the week is the one holding today's local date, starting on its Sunday.
  form.dates = WeekOf(sunday ? *sunday : SundayOfWeek(LocalToday()));
  form.pageId = pageId;
  form.dateFixed = dateFixed;
  form.mode = FormMode::Create;
  // Employees with rateAccess get the profile layout; the others type their clients, rates and
  // charges.
  if (employee.rateAccess) {
    WriteProfileTimesheetForm(request, form);
  } else {
    WriteRateTimesheetForm(request, form);
  }
}

void WriteProfileTimesheetForm(Request& request, const TimesheetForm& form) {
  const bool submittable = Submittable(request, form);
  // The client profiles, read once for the three lists.
  std::vector<ClientProfile> profiles;
  Statement list = request.db->Prepare(kProfilesByClient, "GetProfile");
  while (list.Step()) {
    profiles.push_back({std::to_string(list.Integer("ProfileID")), TextOrEmpty(list, "Client"),
                        TextOrEmpty(list, "Engagement")});
  }

  WriteFormTop(request, form, submittable, true);
  EmitLine(request, "<tr><th colspan=4 valign=center></th><th colspan=9 valign=center>HOURS</th></tr>");
  EmitLine(request, "<tr><th colspan=4 valign=center></th><th>Sun.</th><th>Mon.</th><th>Tue.</th>"
                    "<th>Wed.</th><th>Thu.</th><th>Fri.</th><th>Sat.</th></tr>");
  EmitLine(request, "<tr valign=center>");
  EmitLine(request, "<th colspan=3>Client Profile</th><th><FONT SIZE=-2>Work<BR>Code</FONT></th>");
  WriteDayDateInputs(request, form);
  EmitLine(request, "<th></th>");
  EmitLine(request, "<th valign=center>Total</th>");
  EmitLine(request, "</tr><tr valign=center>");
  // Rows 1 to 3 use form.rows and form.profileIds at index n - 1; row 1 continues the tr opened
  // just above.
  for (int n = 1; n <= 3; ++n) {
    const Html row = Number(n);
    const TimesheetRow& values = form.rows[n - 1];
    if (n > 1) EmitLine(request, "<tr valign=center>");
    EmitLine(request, "<td colspan=3><SELECT NAME=ProfileID_" + row +
                          " onchange=compute_total(this.form)>");
    const std::string& stored = form.profileIds[n - 1];
    const bool listed = std::any_of(profiles.begin(), profiles.end(),
                                    [&](const ClientProfile& p) { return p.profileId == stored; });
    // A stored row whose profile was deleted since (the sheet was interfaced) still shows the
    // client it was stored with, never the first of the list.
    if (stored != "0" && !listed) {
      EmitLine(request, "<OPTION SELECTED VALUE=" + Unquoted(stored) + ">" + Text(values.clientName) +
                            " (" + Text(values.engagement) + ")");
    }
    // The option whose id equals the stored one is SELECTED; a stored "0" selects nothing unless a
    // profile has id 0, and the browser then shows the first option.
    for (const ClientProfile& profile : profiles) {
      EmitLine(request, (profile.profileId == stored ? Html("<OPTION SELECTED VALUE=") : Html("<OPTION VALUE=")) +
                            Unquoted(profile.profileId) + ">" + Text(profile.client) + " (" +
                            Text(profile.engagement) + ")");
    }
    EmitLine(request, "</SELECT></TD>");
    WriteWorkCode(request, row, values);
    WriteHours(request, row, values, "onBlur=computefield(this)");
    // Fills the cell under the blank header written after the day dates, keeping the Total column
    // aligned.
    EmitLine(request, "<td></td>");
    EmitLine(request, "<td><input type=text name=client" + row +
                          "_total size=5 value=0 onchange=compute_total(form)></td>");
    EmitLine(request, "</tr>");
  }
  EmitLine(request, "<TR><TD COLSPAN=13></TD></TR>");
  // The table has 13 columns: 3 for the profile, 1 for the work code, 7 days, the blank one and
  // Total. Colspan 11 plus an empty cell puts Total Hours under Total.
  EmitLine(request, "<tr><td align=right colspan=11><FONT SIZE=+1>Total Hours:</FONT></td><td></td>"
                    "<td><input type=text name=totalhours size=5 value=0 "
                    "onchange=compute_total(form)></td></tr>");
  EmitLine(request, "</table>");
  EmitLine(request, "<P>");
  WriteFormBottom(request, form, submittable, true);
}

void WriteRateTimesheetForm(Request& request, const TimesheetForm& form) {
  const bool submittable = Submittable(request, form);
  WriteFormTop(request, form, submittable, false);
  EmitLine(request, "<tr><th colspan=4 valign=center>MUST BE ENTERED</th>"
                    "<th colspan=7 valign=center>HOURS</th></tr>");
  EmitLine(request, "<tr><th colspan=4 valign=center><a href=" +
                        ProgramUrl(request, "/listprofiles/" + form.userId) + ">Client Profile</a></th><th>Sun.</th><th>Mon.</th><th>Tue.</th>"
                        "<th>Wed.</th><th>Thu.</th><th>Fri.</th><th>Sat.</th></tr>");
  EmitLine(request, "<tr valign=center>");
  // These four heads fill the colspan=4 cell above the day dates.
  EmitLine(request, "<th>Client</th><th>Eng.</th><th><FONT SIZE=-2>Work<BR>Code</FONT></th>"
                    "<th>Bill</th>");
  WriteDayDateInputs(request, form);
  EmitLine(request, "</tr><tr valign=center>");
  for (int n = 1; n <= 3; ++n) {
    const Html row = Number(n);
    const TimesheetRow& values = form.rows[n - 1];
    if (n > 1) EmitLine(request, "<tr valign=center>");
    EmitLine(request, "<td><input type=text name=client" + row + "_ClientName value=\"" +
                          Attribute(values.clientName) +
                          "\" size=11 MAXLENGTH=30 onchange=compute_total(form)></td>");
    EmitLine(request, "<td><input type=text name=client" + row + "_Engagement value=\"" +
                          Attribute(values.engagement) + "\" size=4 MAXLENGTH=5></td>");
    WriteWorkCode(request, row, values);
    // Browsers act only on the checked attribute, so an unbilled row's box, written with the word
    // unchecked, stays unticked.
    EmitLine(request, "<td align=center><input type=checkbox name=client" + row + "_Billed " +
                          (values.billed ? Html("checked") : Html("unchecked")) + "></td>");
    WriteHours(request, row, values, "onchange=computefield(this)");
    EmitLine(request, "</tr>");
  }
  EmitLine(request, "</table>");
  EmitLine(request, "<P><BR>");
  EmitLine(request, "<TABLE BORDER=2>");
  EmitLine(request, "<tr><th></th><th></th><th colspan=2 valign=center>Payment Method</th>"
                    "<th></th></tr>");
  EmitLine(request, "<tr><th valign=center>Client</th><th valign=center>Total<BR>Hours</th>"
                    "<th>Charge</th><th valign=center>Rate</th>"
                    "<th valign=center>Total/<BR>Client</th></tr>");
  // A second table with one summary row per client row: its hours, charge, rate and amount.
  for (int n = 1; n <= 3; ++n) {
    const Html row = Number(n);
    const TimesheetRow& values = form.rows[n - 1];
    // The name repeats the row number, so row 2 gives client22_ClientName, a field apart from
    // client2_ClientName above; it is written empty.
    EmitLine(request, "<tr><td><input type=text size=15 name=client" + row + row +
                          "_ClientName onchange=compute_total(form)></td>");
    EmitLine(request, "<td><input type=text name=client" + row +
                          "_total size=5 value=0 onchange=compute_total(form)></td>");
    // Flat is preselected when the stored charge was anything other than Hourly; a new row starts
    // at Hourly.
    EmitLine(request, "<td><SELECT NAME=client" + row +
                          "_charge SIZE=0 onchange=compute_total(this.form)>" +
                          (values.flat ? Html("<OPTION>Hourly<OPTION SELECTED>Flat")
                                       : Html("<OPTION SELECTED>Hourly<OPTION>Flat")) +
                          "</SELECT></td>");
    EmitLine(request, "<td><input type=text name=client" + row + "_rate size=6 value=" +
                          Decimal(values.rate) + " onchange=compute_total(form)></td>");
    // Only the charge and rate are prefilled here; the _total and _invoice fields start at 0 in
    // every row.
    EmitLine(request, "<td><input type=text name=client" + row +
                          "_invoice size=8 value=0 onchange=computefield(this)>" +
                          (n < 3 ? Html("</td></tr>") : Html("</tr>")));
  }
  // The totals row puts Total Hours beside the client column and Total Due across Charge and Rate,
  // before the Total/Client column.
  EmitLine(request, "<tr><td align=right><STRONG>Total Hours:</STRONG></td><td><input type=text "
                    "name=totalhours size=5 value=0 onchange=compute_total(form)><td colspan=2 "
                    "align=right><STRONG>Total Due:</STRONG></td><td><input type=text "
                    "name=totaldue size=8 value=0 onchange=compute_total(form)></td></tr>");
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<P>");
  WriteFormBottom(request, form, submittable, false);
}

}  // namespace tallibox
