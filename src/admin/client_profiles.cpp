/*
 * Serves the client profile pages: the add form, the select lists for modify and delete, the
 * profile list, and the POST handlers that insert, update and delete profiles. ReadPostedProfile
 * reads a posted form into a PostedProfile, and BindProfile binds it to either kAddProfile or
 * kModifyProfile, which share their placeholders. Modifying takes two round trips: the select page
 * posts the chosen ProfileID to ShowModifyProfileForm, which fills the form from the stored row
 * and posts to /modprofile2, handled by ModifyProfile. Deletion is refused while rows of
 * timesheets not yet interfaced still name the profile. The add and modify forms share the script
 * written by WriteClientProfileScript.
 */
#include "admin/client_profiles.hpp"

#include "admin/admin_queries.hpp"
#include "admin/employee_fields.hpp"
#include "app/currency.hpp"
#include "db/database.hpp"
#include "db/profile_queries.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// A profile as posted: bill is the checkbox state, and rate is the integer produced by ProfileRate
// from the posted text.
struct PostedProfile {
  std::string client;
  std::string engagement;
  bool bill = false;
  std::string charge;
  std::int64_t rate = 0;
  std::string comments;
};

// The profile fields of a posted form, read in the form's order.
PostedProfile ReadPostedProfile(Request& request) {
  PostedProfile p;
  p.client = FormValue(request.cgi, "Client");
  p.engagement = FormValue(request.cgi, "Engagement");
  // A checkbox is posted only when it is ticked, so the field's presence, not its value, sets the
  // flag.
  p.bill = FormHasField(request.cgi, "Bill");
  p.charge = FormValue(request.cgi, "Charge");
  // The posted rate text is turned into an integer here, before anything is bound.
  p.rate = ProfileRate(FormValue(request.cgi, "Rate"));
  p.comments = FormValue(request.cgi, "Comments");
  return p;
}

// The flag is bound as 1 or 0; the readers treat any nonzero Bill as billed.
void BindProfile(Statement& s, const PostedProfile& p) {
  s.Bind(":client", p.client)
      .Bind(":engagement", p.engagement)
      .Bind(":bill", p.bill ? 1 : 0)
      .Bind(":charge", p.charge)
      .Bind(":rate", p.rate)
      .Bind(":comments", p.comments);
}

// The select page of the modify and delete functions: one option per profile.
void ShowProfileSelect(Request& request, const std::string& userId, bool forDelete) {
  // forDelete picks the texts and the action: /delprofile posts straight to DeleteProfile, and
  // /modprofile posts to ShowModifyProfileForm.
  EmitLine(request, forDelete ? Html("<HTML><HEAD><TITLE>Quorvane - Expense Report: Delete Client "
                                     "Profile</TITLE></HEAD>")
                              : Html("<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Client "
                                     "Profile</TITLE></HEAD>"));
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, forDelete ? Html("<H2><I>Delete Client Profile</I></H2>")
                              : Html("<H2><I>Modify Client Profile</I></H2>"));
  EmitLine(request, "<FORM METHOD=POST ACTION=\"" +
                        ProgramUrl(request, forDelete ? "/delprofile" : "/modprofile") + "\">");
  EmitLine(request, (forDelete ? Html("<INPUT TYPE=HIDDEN NAME=UserID VALUE=")
                               : Html("<INPUT TYPE=HIDDEN NAME=UserID Value=")) +
                        Unquoted(userId) + ">");
  EmitLine(request, "Client Profile : <SELECT NAME=\"ProfileID\">");
  Statement profiles = request.db->Prepare(kProfilesByClient, "GetProfile");
  while (profiles.Step()) {
    // Each option's value is the ProfileID, the only field the next step reads; Client and
    // Engagement are shown escaped through Text.
    EmitLine(request, "<OPTION VALUE=" + Number(profiles.Integer("ProfileID")) + ">" +
                          Text(TextOrEmpty(profiles, "Client")) + " (" +
                          Text(TextOrEmpty(profiles, "Engagement")) + ")");
  }
  EmitLine(request, forDelete ? Html("</SELECT><P><INPUT TYPE=SUBMIT VALUE=\"Delete Client Profile\">")
                              : Html("</SELECT><P><INPUT TYPE=SUBMIT VALUE=\"Select\">"));
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, true);
}

}  // namespace

// The posted text goes to currency units, then through FixedAmount's text and back, so the stored
// integer is what the fixed-format amount parses to, not the first parse of the raw text.
std::int64_t ProfileRate(const std::string& posted) {
  return ToCurrency(FixedAmount(ToCurrency(posted)));
}

// Closes HEAD after the script, so callers must have opened it with TitleForm::OpenHead and must
// continue with EmitBodyLine, as both forms do.
void WriteClientProfileScript(Request& request) {
  EmitScriptBlock(request, "admin/client_profile.block", "</SCRIPT>");
  EmitLine(request, "</HEAD>");
}

void ShowAddProfileForm(Request& request, const std::string& userId) {
  EmitTitleLine(request, "Add Client Profile", TitleForm::OpenHead);
  WriteClientProfileScript(request);
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>Add Client Profile</I></H2>");
  EmitLine(request, "<FORM NAME=SUBMIT_PR METHOD=POST ACTION=" + ProgramUrl(request, "/addprofile") + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + Unquoted(userId) + ">");
  EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  EmitLine(request, "<TR><TD align=right>Client :</TD><TD><INPUT TYPE=TEXT NAME=Client SIZE=30 "
                    "MAXLENGTH=30></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Engagement :</TD><TD><INPUT TYPE=TEXT NAME=Engagement "
                    "SIZE=30 MAXLENGTH=5></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Bill :</TD><TD><INPUT TYPE=CHECKBOX NAME=Bill></TD>");
  EmitLine(request, "<TR><TD align=right>Charge :</TD><TD><SELECT NAME=Charge><OPTION>Hourly"
                    "<OPTION>Flat</SELECT></TD></TR>");
  // The rate starts at 0, so a form sent untouched posts a rate of zero rather than an empty
  // field.
  EmitLine(request, "<TR><TD align=right>Rate :</TD><TD><INPUT TYPE=TEXT NAME=Rate VALUE=0 SIZE=30 "
                    "MAXLENGTH=50></TD></TR>");
  EmitLine(request, "<TR><TD align=right valign=top>Comments :</TD><TD><TEXTAREA NAME=Comments "
                    "ROWS=5 COLS=30 WRAP=VIRTUAL></TEXTAREA></TD></TR>");
  EmitLine(request, "</TABLE><P>");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>");
  // The form is sent through runSubmit from the client profile script rather than through a submit
  // input.
  EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Add Client Profile\" "
                    "onClick=\"runSubmit(this.form, this)\">");
  EmitLine(request, "<INPUT TYPE=RESET VALUE=\"Reset Fields\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, true);
}

void ShowModifyProfileSelect(Request& request, const std::string& userId) {
  ShowProfileSelect(request, userId, false);
}

void ShowDeleteProfileSelect(Request& request, const std::string& userId) {
  ShowProfileSelect(request, userId, true);
}

void ListProfiles(Request& request, const std::string& userId) {
  // The rate layout of the timesheet form links here, so its employees may read the list too;
  // for everyone else it is a page of the profile maintenance.
  bool rateLayout = false;
  // Without a session the rate check is skipped, and Manager access is required.
  if (request.session) {
    Statement employee = request.db->Prepare(kEmployeeRateAccess, "GetRateAccess");
    employee.Bind(":id", request.session->employeeId);
    // A missing employee row gives false; a NULL or 0 RateAccess counts as the rate layout.
    rateLayout =
        employee.Step() && (employee.IsNull("RateAccess") || employee.Integer("RateAccess") == 0);
    employee.Finish();
  }
  // Everyone not on the rate layout is held to Manager level, although the route itself admits any
  // employee.
  if (!rateLayout) RequireAccess(request, userId, Access::Manager);
  EmitStandardHead(request, "List Client Profiles", TitleForm::NoHead, true);
  EmitLine(request, "<H2><I>Client Profiles</I></H2>");
  EmitLine(request, "<TABLE BORDER=5 WIDTH=75% COLSPEC=\"L20 L20 L20 L20 L20 L20 L20\">");
  EmitLine(request, "<TH BGCOLOR=#FFFFFF><B>Client</B></TH><TH><B>Engagement</B></TH><TH><B>Bill</B>"
                    "</TH><TH><B>Charge</B></TH><TH><B>Rate</B></TH>");
  Statement profiles = request.db->Prepare(kProfilesByClient, "GetProfile");
  while (profiles.Step()) {
    // A NULL Bill is shown with the unchecked image, the same as 0.
    const bool bill = !profiles.IsNull("Bill") && profiles.Integer("Bill") != 0;
    EmitLine(request, "<TR><TD>" + Text(TextOrEmpty(profiles, "Client")) +
                          "</TD><TD ALIGN=CENTER>" + Text(TextOrEmpty(profiles, "Engagement")) +
                          "</TD><TD ALIGN=CENTER><IMG SRC=\"/zel/" +
                          (bill ? Html("checked.gif") : Html("unchecked.gif")) +
                          "\"></TD><TD ALIGN=CENTER>" + Text(TextOrEmpty(profiles, "Charge")) +
                          "</TD><TD ALIGN=RIGHT>" + Dollars(profiles.Integer("Rate")) + "</TD></TR>");
  }
  EmitLine(request, "</TABLE>");
  EmitPageFooter(request, userId, true);
}

void AddProfile(Request& request) {
  // When EnterGuard returns false, the handler writes nothing further and no profile is inserted.
  if (!EnterGuard(request, true)) return;
  const std::string userId = FormValue(request.cgi, "UserID");
  const PostedProfile p = ReadPostedProfile(request);
  Statement insert = request.db->Prepare(kAddProfile, "ClientProfiles");
  BindProfile(insert, p);
  insert.Insert();
  EmitStandardHead(request, "Add Client Profile", TitleForm::NoHead, true);
  // The client name is escaped through Text before it is echoed in the confirmation heading.
  EmitLine(request, "<H2>Client <I>" + Text(p.client) + "</I> added successfully.</H2>");
  EmitPageFooter(request, userId, true);
}

void ShowModifyProfileForm(Request& request) {
  // Both IDs are parsed and written back as plain decimals, and those are what the hidden fields
  // carry into the next post.
  const std::string userId = std::to_string(ToInt32(FormValue(request.cgi, "UserID")));
  const std::string profileId = std::to_string(ToInt32(FormValue(request.cgi, "ProfileID")));
  Statement row = request.db->Prepare(kProfileById, "GetProfile");
  row.Bind(":id", ToInt32(profileId));
  // A profile deleted since the select page was shown throws RequestFailure here.
  if (!row.Step()) throw RequestFailure(kFailureNoCurrentRecord, "No current record.");
  // A profile without client, engagement, billing flag, charge or rate cannot be shown.
  const std::string client = row.Text("Client");
  const std::string engagement = row.Text("Engagement");
  const bool bill = row.Integer("Bill") != 0;
  const std::string charge = row.Text("Charge");
  const std::int64_t rate = row.Integer("Rate");
  const std::string comments = TextOrEmpty(row, "Comments");
  row.Finish();

  EmitTitleLine(request, "Modify Client Profile", TitleForm::OpenHead);
  WriteClientProfileScript(request);
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>Modify Client Profile</I></H2>");
  EmitLine(request, "<FORM NAME=SUBMIT_PR METHOD=POST ACTION=" + ProgramUrl(request, "/modprofile2") + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=ProfileID VALUE=" + Unquoted(profileId) + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID Value=" + Unquoted(userId) + ">");
  EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  EmitLine(request, "<TR><TD align=right>Client :</TD><TD><INPUT TYPE=TEXT NAME=Client VALUE=\"" +
                        Attribute(client) + "\" SIZE=30 MAXLENGTH=30></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Engagement :</TD><TD><INPUT TYPE=TEXT NAME=Engagement VALUE=\"" +
                        Attribute(engagement) + "\" SIZE=30 MAXLENGTH=5></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Bill :</TD><TD><INPUT TYPE=CHECKBOX NAME=Bill " +
                        (bill ? Html("CHECKED") : Html("UNCHECKED")) + "></TD>");
  // Any charge other than "Hourly", an empty one included, preselects Flat.
  EmitLine(request, charge == "Hourly"
                        ? Html("<TR><TD align=right>Charge :</TD><TD><SELECT NAME=Charge><OPTION SELECTED>"
                               "Hourly<OPTION>Flat</SELECT></TD></TR>")
                        : Html("<TR><TD align=right>Charge :</TD><TD><SELECT NAME=Charge><OPTION>Hourly"
                               "<OPTION SELECTED>Flat</SELECT></TD></TR>"));
  // The rate is written through Decimal, and posting the form back sends that text through
  // ProfileRate again.
  EmitLine(request, "<TR><TD align=right>Rate :</TD><TD><INPUT TYPE=TEXT NAME=Rate VALUE=" +
                        Decimal(rate) + " SIZE=30 MAXLENGTH=50></TD></TR>");
  EmitLine(request, "<TR><TD align=right valign=top>Comments :</TD><TD><TEXTAREA NAME=Comments ROWS=5 "
                    "COLS=30 WRAP=VIRTUAL>" +
                        Text(comments) + "</TEXTAREA></TD></TR>");
  EmitLine(request, "</TABLE><P>");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>");
  EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Modify Client Profile\" "
                    "onClick=\"runSubmit(this.form, this)\">");
  EmitLine(request, "<INPUT TYPE=RESET VALUE=\"Reset Fields\"></FORM>");
  EmitPageFooter(request, userId, true);
}

void ModifyProfile(Request& request) {
  // When EnterGuard returns false, nothing is read or updated.
  if (!EnterGuard(request, false)) return;
  const std::int32_t profileId = ToInt32(FormValue(request.cgi, "ProfileID"));
  const std::string userId = FormValue(request.cgi, "UserID");
  const PostedProfile p = ReadPostedProfile(request);
  {
    // The existence check and the update share one transaction; a missing profile throws before
    // Commit, so nothing is written.
    Transaction transaction(*request.db);
    Statement exists = request.db->Prepare(kProfileExists, "GetProfile");
    exists.Bind(":id", profileId);
    if (!exists.Step()) throw RequestFailure(kFailureNoCurrentRecord, "No current record.");
    exists.Finish();
    Statement update = request.db->Prepare(kModifyProfile, "GetProfile");
    BindProfile(update, p);
    update.Bind(":id", profileId).Run();
    transaction.Commit();
  }
  // After saving, the modify select page is shown again for the next choice instead of a
  // confirmation; the transaction was committed when its block ended.
  ShowModifyProfileSelect(request, userId);
}

void DeleteProfile(Request& request) {
  const std::string userId = std::to_string(ToInt32(FormValue(request.cgi, "UserID")));
  const std::int32_t profileId = ToInt32(FormValue(request.cgi, "ProfileID"));
  Database& db = *request.db;
  // The in-use check and the delete share one transaction; the refusal path returns without
  // calling Commit.
  Transaction transaction(db);
  // A timesheet that is not yet interfaced may still be reopened and sent again: its rows keep
  // naming their profile, whose rate and charge the submission reads.
  Statement use = db.Prepare(kProfileInUse, "DelProfile");
  use.Bind(":id", profileId);
  if (use.Step()) {
    // For client "Alpha" and engagement "B12" the heading names "Alpha (B12)".
    const std::string name =
        TextOrEmpty(use, "Client") + " (" + TextOrEmpty(use, "Engagement") + ")";
    // The statement is finished before the refusal page is written.
    use.Finish();
    EmitLine(request, "<HTML><HEAD><TITLE>Quorvane - Expense Report: Delete Client "
                      "Profile</TITLE></HEAD>");
    EmitBodyLine(request);
    EmitTitleBanner(request, false);
    EmitLine(request, "<H2><I>" + Text(name) + "</I> cannot be deleted: timesheets that have "
                      "not been interfaced yet use this client profile.</H2>");
    EmitLine(request, "<H3>Nothing was deleted.</H3>");
    EmitPageFooter(request, userId, true);
    return;
  }
  use.Finish();
  // Reached only when no row of an unexported timesheet names the profile; timesheets already
  // interfaced do not block the delete.
  db.Prepare(kDeleteProfile, "DelProfile").Bind(":id", profileId).Run();
  transaction.Commit();
  // After deletion the delete select page is shown again, now without the removed profile.
  ShowDeleteProfileSelect(request, userId);
}

}  // namespace tallibox
