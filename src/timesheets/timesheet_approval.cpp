/*
 * Serves timesheet approval and deletion. It writes the employee select pages and the list of one
 * employee's timesheets, with a checkbox for each sheet that can still be acted on. It also
 * handles the posts that act on the ticked sheets and then show the list again. WriteList builds
 * both lists, choosing the query, the columns, the form action and the button label by the
 * ListAction. The shared list helpers take kTimesheets for the select page and for acting on
 * ticked records. The form numbers its checkedN and TimesheetID_N fields from 1 to itemcount, the
 * count that the Select All buttons read.
 */
#include "timesheets/timesheet_approval.hpp"

#include "app/currency.hpp"
#include "db/database.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "timesheets/timesheet_lists.hpp"
#include "timesheets/timesheet_queries.hpp"

namespace tallibox {
namespace {

// The CGI directory is escaped because the result goes into HREF attributes.
std::string Program(const Request& request) {
  return "/" + HtmlEscape(request.settings.CgiDirectory) + "/Tallibox.exe";
}

using Act = ListAction;

const RecordKind kTimesheets = {"Timesheet", "timesheet", "Retrieve Timesheet", "approvetimesheet",
                                "deletetimesheet", "TimesheetID", kTimesheetRecord,
                                "Approve Timesheet", "DeleteExistingTimesheet"};

// Reads the Found column and finishes the statement before returning. It is used only when the
// deletion list finds no row.
bool HasTimesheets(Request& request, std::int32_t employeeId) {
  Statement any = request.db->Prepare(kAnyTimesheetOfEmployee, "GetTimesheets");
  any.Bind(":employee", employeeId);
  any.StepToRow();
  const bool found = any.Integer("Found") != 0;
  any.Finish();
  return found;
}

// The approval or deletion list of one employee's timesheets.
void WriteList(Request& request, std::int32_t userId, std::int32_t employeeId, Act act) {
  const bool approve = act == Act::Approve;
  const std::string title = approve ? "Approve Timesheet" : "Delete Timesheet";
  const std::string user = std::to_string(userId);
  // Permission is checked before the employee's record is read.
  if (!MayActOnEmployee(request, act, employeeId)) ShowUnauthorizedAccessPage(request);
  const std::optional<ListedEmployee> employee = ReadListedEmployee(request, employeeId);
  // Same head as the full page, but with no form and no script; it is used for the error and empty
  // cases.
  const auto shortPage = [&](const std::string& heading) {
    EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: " + title + "</TITLE></HEAD>");
    EmitBodyLine(request);
    EmitTitleBanner(request, false);
    EmitLine(request, heading);
    EmitPageFooter(request, user, false);
  };
  if (!employee) {
    shortPage("<H2>Error Encountered: Employee Name, " + std::to_string(employeeId) +
              ", is not valid!</H2>");
    return;
  }
  const std::string name = HtmlEscape(employee->firstName) + " " + HtmlEscape(employee->lastName);
  // A deletion list reads only the sheets not yet exported: it shows no others.
  std::map<std::int64_t, std::string> clients = ClientCells(request, employeeId, std::nullopt, !approve);
  Statement sheets =
      request.db->Prepare(approve ? kTimesheetsOfEmployee : kTimesheetsToDeleteOfEmployee, "GetTimesheets");
  sheets.Bind(":employee", employeeId);
  // The first row is read here, so the loop below starts from it instead of stepping again.
  const bool listed = sheets.Step();
  // An empty approval list always gives the short page. An empty deletion list gives it only when
  // the employee has no timesheets at all; otherwise the full page is shown with an empty table
  // and no buttons.
  if (!listed && (approve || !HasTimesheets(request, employeeId))) {
    shortPage("<H2>No Timesheets for " + name + "!</H2>");
    return;
  }

  EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: " + title + "</TITLE></HEAD>");
  EmitBodyLine(request);
  WriteCheckAllScript(request);
  EmitLine(request, "<FORM METHOD=POST ACTION=" + UnquotedAttribute("/" + request.settings.CgiDirectory) +
                        (approve ? "/Tallibox.exe/approve_ts>" : "/Tallibox.exe/delete_ts>"));
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>" + title + "</I></H2>");
  if (approve) {
    EmitLine(request, "<I>Note</I>: You will not be able to edit a timesheet once it has been "
                      "approved.<BR>You will also not be able to \"Un-Approve\" a timesheet once it "
                      "has been submitted for approval.<P>");
  }
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=20>");
  EmitEmployeeLines(request, *employee, approve);
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<BR>");
  // The approval rows have one more cell, for the approval date, than the deletion rows; the
  // header row and the totals span this count.
  const int columns = approve ? 8 : 7;
  EmitLine(request, approve ? "<TABLE BORDER=5>" : "<TABLE BORDER=7>");
  EmitLine(request, "<TR BGCOLOR=#000000><TH COLSPAN=" + std::to_string(columns) +
                        "><B><FONT COLOR=#FFFFFF>Timesheets for " + name + "</FONT></B></TH></TR>");
  EmitLine(request, approve ? kTimesheetListColumns
                            : "<TR align=center BGCOLOR=#FFFFFF><TH><B>Delete?</B></TH>"
                              "<TH><B>Clients</B></TH><TH><b>Sunday's<BR>Date</B></TH>"
                              "<TH><B>Total<BR>Hours</B></TH><TH><B>Total<BR>Pay</B></TH>"
                              "<TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>");
  ListTotals totals;
  int boxes = 0;
  const std::string program = Program(request);
  for (bool more = listed; more; more = sheets.Step()) {
    const std::int64_t id = sheets.Integer("TimesheetID");
    const bool approved = sheets.Integer("Approved") != 0;
    const bool interfaced = IsInterfaced(sheets);
    // Sheets that MayDelete refuses get no row, no box and no share of the totals.
    if (!approve && !MayDelete(request, approved, interfaced)) continue;
    const std::int64_t hours = sheets.Integer("TotalHours");
    const std::int64_t pay = sheets.Integer("TotalPay");
    const std::string link = "<TD>" + clients[id] + "</TD><TD ALIGN=CENTER><A HREF=" + program +
                             "/gettimesheet/" + std::to_string(id) + "/" + user + ">" +
                             ListDate(sheets, "DateSubmitted") + "</A>";
    const std::string amounts = "<TD ALIGN=RIGHT>" + PlainDecimal(hours) + "</TD><TD ALIGN=RIGHT>" +
                                DollarAmount(pay) + "</TD>";
    // An approved sheet shows a check image and its approval date instead of a checkbox, and takes
    // no number. For example, with three sheets of which the second is approved, the boxes are
    // checked1 and checked2 and itemcount is 2.
    if (approve && approved) {
      EmitLine(request, "<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                            ListDate(sheets, "DateApproved") + "</TD>");
      EmitLine(request, link + "</TD>" + amounts);
    } else {
      // Pre-increment numbers the first box 1, matching the TimesheetID_ field of the same row.
      const std::string k = std::to_string(++boxes);
      EmitLine(request, "<TR><TD ALIGN=CENTER><INPUT NAME=checked" + k +
                            " TYPE=CHECKBOX VALUE=ON UNCHECKED></TD>" + (approve ? "<TD>00/00/00</TD>" : ""));
      EmitLine(request, link + "<INPUT NAME=SundayDate TYPE=HIDDEN VALUE=" +
                            ListDate(sheets, "DateSubmitted") + "></TD><INPUT NAME=TimesheetID_" + k +
                            " TYPE=HIDDEN VALUE=" + std::to_string(id) + ">" + amounts);
    }
    EmitInterfacedCells(request, sheets);
    // Approved sheets count in the totals too, not only those with a box.
    totals.Add(hours, pay, interfaced);
  }
  EmitListTotals(request, totals, columns);
  const std::string k = std::to_string(boxes);
  const std::string buttons =
      "<INPUT NAME=SelectAll TYPE=button VALUE=\"Select All Timesheets\" "
      "onClick=checkAll(form.itemcount.value)>\r\n"
      "<INPUT NAME=UnSelectAll TYPE=button VALUE=\"Clear Selected Timesheets\" "
      "onClick=uncheckAll(form.itemcount.value)>";
  if (approve) {
    EmitLine(request, "</TABLE>");
    EmitLine(request, "<BR>");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=itemcount VALUE=" + k + ">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + std::to_string(employeeId) + ">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">");
    EmitLine(request, buttons);
    EmitLine(request, "<INPUT NAME=Approve TYPE=submit VALUE=\"Submit for Approval\">");
  } else {
    EmitLine(request, "</TABLE><BR>");
    // The deletion form gets its buttons only when it has at least one box, while the approval
    // form always gets them.
    if (boxes > 0) {
      EmitLine(request, "<INPUT NAME=itemcount VALUE=" + k + " TYPE=HIDDEN>");
      EmitLine(request, "<INPUT NAME=EmployeeID VALUE=" + std::to_string(employeeId) + " TYPE=HIDDEN>");
      EmitLine(request, "<INPUT NAME=UserID VALUE=" + user + " TYPE=HIDDEN>");
      EmitLine(request, buttons);
      EmitLine(request, "<INPUT NAME=Approve TYPE=submit VALUE=\"Submit for Deletion\">");
    }
  }
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, user, false);
}

}  // namespace

void ShowApproveTimesheetSelect(Request& request, const std::string& userId) {
  EmitEmployeeSelectPage(request, userId, Act::Approve, kTimesheets);
}

void ShowDeleteTimesheetSelect(Request& request, const std::string& userId) {
  // An employee limited to their own records goes straight to their own list, with their id as
  // both the user and the employee.
  if (ActsOnOwnRecordsOnly(request)) {
    ListTimesheetsForDeletion(request, userId, userId);  // an employee's own list
    return;
  }
  EmitEmployeeSelectPage(request, userId, Act::Delete, kTimesheets);
}

void ListTimesheetsForApproval(Request& request, const std::string& userId,
                               const std::string& employeeId) {
  WriteList(request, ToInt32(userId), ToInt32(employeeId), Act::Approve);
}

void ListTimesheetsForDeletion(Request& request, const std::string& userId,
                               const std::string& employeeId) {
  // PostedIdentifier is given each string along with the name of the posted field it corresponds
  // to.
  WriteList(request, PostedIdentifier(request, userId, "UserID"),
            PostedIdentifier(request, employeeId, "EmployeeID"),
            Act::Delete);
}

// After acting, the same employee's list is shown again from the posted UserID and EmployeeID, so
// the page reflects the change.
void ApproveTimesheets(Request& request) {
  ActOnTickedRecords(request, Act::Approve, kTimesheets);
  ListTimesheetsForApproval(request, FormValue(request.cgi, "UserID"),
                            FormValue(request.cgi, "EmployeeID"));
}

void DeleteTimesheets(Request& request) {
  ActOnTickedRecords(request, Act::Delete, kTimesheets);
  // Passes "0" for both identifiers. ListTimesheetsForDeletion hands these to PostedIdentifier
  // with the field names UserID and EmployeeID.
  ListTimesheetsForDeletion(request, "0", "0");
}

}  // namespace tallibox
