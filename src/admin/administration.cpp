/*
 * Builds the administration menu and handles the Change Password page. ShowAdministrationPage
 * reads the employee's access level: a "User" is sent straight to the Change Password form, and
 * other levels get link boxes, with the employee, export-format and compaction links added only
 * for a SuperUser. ChangePassword checks the old password against the stored hash while counting
 * the attempt as a login failure. It then checks the retyped password and the password rules, and
 * only then stores the new hash and ends the employee's other sessions in one transaction. Each
 * refusal shows the form again with a message code picking its heading.
 */
#include "admin/administration.hpp"

#include <utility>
#include <vector>

#include "admin/admin_queries.hpp"
#include "admin/employee_fields.hpp"
#include "db/database.hpp"
#include "db/employee_queries.hpp"
#include "app/page_frame.hpp"
#include "auth/login_failures.hpp"
#include "auth/passwords.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// A link rendered as the program URL of /segment/userId.
struct Link {
  const char* segment;  // the page's path segment
  Html label;
};
using Links = std::vector<Link>;

// One link box: its table, heading and link rows; the caller writes what surrounds it.
void EmitLinkBox(Request& request, const std::string& userId, const Html& heading,
                 const Links& links) {
  // The table is opened here but not closed; every caller writes the closing </table> after the
  // box.
  EmitLine(request, "<table border=5 WIDTH=200 bgcolor=#000000>");
  EmitLine(request, "<th bgcolor=#FFFFFF><b>" + heading + "</b></th>");
  // For segment "addemployee" and user ID "42", the href is the program URL of "/addemployee/42".
  for (const auto& [segment, label] : links) {
    EmitLine(request, "<tr><td align=center><a href=" +
                          ProgramUrl(request, "/" + std::string(segment) + "/" + userId) + "><b>" +
                          label + "</a></b></td></tr>");
  }
}

// What the Change Password page checks an old password against: the employee's user name,
// under which wrong old passwords are counted as failed logins, and stored password hash. An
// employee without a stored password is a failure.
struct StoredLogin {
  std::string username;
  std::string hash;
};

// A missing employee row throws RequestFailure. Username goes through TextOrEmpty and Password
// through Text, in line with the rule above that an employee without a stored password is a
// failure.
StoredLogin ReadStoredLogin(Request& request, std::int32_t userId) {
  Statement row = request.db->Prepare(kEmployeeLogin, "GetPassword");
  row.Bind(":id", userId);
  if (!row.Step()) throw RequestFailure(kFailureNoCurrentRecord, "No current record.");
  StoredLogin stored{TextOrEmpty(row, "Username"), row.Text("Password")};
  row.Finish();
  return stored;
}

}  // namespace

void ShowAdministrationPage(Request& request, const std::string& userId) {
  Statement row = request.db->Prepare(kEmployeeAccessLevel, "GetAccessLevel");
  row.Bind(":id", ToInt32(userId));
  if (!row.Step()) throw RequestFailure(kFailureNoCurrentRecord, "No current record.");
  const std::string level = row.Text("AccessLevel");
  row.Finish();
  // A User has no administration function, so it gets only the Change Password page, which writes
  // its own head and footer.
  if (level == "User") {
    ShowChangePasswordPage(request, userId, kNoMessage);
    return;
  }
  // Any other level, a Manager for example, gets only the Client Profiles box and a Miscellaneous
  // box holding Change Password.
  const bool superUser = level == "SuperUser";
  EmitStandardHead(request, "Administration", TitleForm::Closed, true);
  EmitLine(request, "<H2><I>Administration</I></H2>");
  // Two rows of two cells: Employees beside Client Profiles, then Export File Formats beside
  // Miscellaneous; without the SuperUser cells, each row holds a single box.
  EmitLine(request, "<table><tr valign=top>");
  if (superUser) {
    EmitLine(request, "<td>");
    EmitLinkBox(request, userId, "Employees",
                {{"addemployee", "Add Employee"}, {"addmanager", "Add Manager"},
                 {"modemployee", "Modify Employee"}, {"delemployee", "Delete Employee"},
                 {"listemployees", "List Employees"}});
    EmitLine(request, "</table><p>");
    EmitLine(request, "</td>");
  }
  EmitLine(request, "<td>");
  EmitLinkBox(request, userId, "Client Profiles",
              {{"addprofile", "Add Client Profile"}, {"modprofile", "Modify Client Profile"},
               {"delprofile", "Delete Client Profile"}, {"listprofiles", "List Client Profiles"}});
  EmitLine(request, "</table><p>");
  EmitLine(request, "</td></tr><tr valign=top>");
  if (superUser) {
    EmitLine(request, "<td>");
    EmitLinkBox(request, userId, "Export File Formats",
                {{"modexport", "Modify Expense Report Export File Format"},
                 {"modexport_ts", "Modify Timesheet Export File Format"}});
    EmitLine(request, "</table><p>");
    EmitLine(request, "</td>");
  }
  EmitLine(request, "<td>");
  Links miscellaneous;
  // Compaction comes first in the box and is offered only to a SuperUser.
  if (superUser) miscellaneous.push_back({"compactdbase", "Compact Database"});
  miscellaneous.push_back({"changepassword", "Change Password"});
  EmitLinkBox(request, userId, "Miscellaneous", miscellaneous);
  EmitLine(request, "</table>");
  EmitLine(request, "</td></tr></table>");
  EmitPageFooter(request, userId, true);
}

// The message code selects at most one heading; problem is read only with kPasswordRefused and is
// escaped through Text before it is written.
void ShowChangePasswordPage(Request& request, const std::string& userId, int message,
                            std::string_view problem) {
  EmitTitleLine(request, "Change Password", TitleForm::OpenHead);
  EmitScriptBlock(request, "admin/change_password.block", "</SCRIPT>");
  EmitLine(request, "</HEAD>");
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>Change Password</I></H2>");
  if (message == kInvalidPassword) EmitLine(request, "<H3>Invalid Password!</H3>");
  if (message == kPasswordsDoNotMatch) {
    EmitLine(request, "<H3>New Password and Verified Password do NOT match!</H3>");
  }
  if (message == kPasswordRefused) {
    EmitLine(request, "<H3>The new password cannot be used: " + Text(problem) + ".</H3>");
  }
  // The form is sent through runSubmit from the script block, not through a submit input, and
  // carries UserID in a hidden field.
  EmitLine(request, "<FORM METHOD=POST NAME=SUBMIT_PASS ACTION=" + ProgramUrl(request, "/changepassword") + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + Unquoted(userId) + ">");
  EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  // No MAXLENGTH: a field would cut a longer password silently, where the script and the server
  // refuse a new one that is too long and say so.
  EmitLine(request, "<TR><TD align=right>Old Password :<P></TD><TD><INPUT TYPE=PASSWORD "
                    "NAME=OldPassword><P></TD></TR>");
  EmitLine(request, "<TR><TD align=right>New Password :</TD><TD><INPUT TYPE=PASSWORD "
                    "NAME=NewPassword></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Retype New Password :</TD><TD><INPUT TYPE=PASSWORD "
                    "NAME=VerPassword></TD></TR>");
  EmitLine(request, "</TABLE><P>");
  EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Change Password\" "
                    "onClick=\"runSubmit(this.form, this)\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, true);
}

void ChangePassword(Request& request) {
  // userId is rebuilt from the parsed number, so the pages shown afterwards use its plain decimal
  // form rather than the posted text.
  const std::int32_t employeeId = ToInt32(FormValue(request.cgi, "UserID"));
  const std::string userId = std::to_string(employeeId);
  const std::string oldPassword = FormValue(request.cgi, "OldPassword");
  const std::string newPassword = FormValue(request.cgi, "NewPassword");
  const std::string verPassword = FormValue(request.cgi, "VerPassword");
  // Throws RequestFailure when the employee row is gone, before any attempt is counted.
  const StoredLogin stored = ReadStoredLogin(request, employeeId);
  // A wrong old password is a failed login of the employee's name from this address: a session
  // gets no more guesses than the login page gives, and over the limits none is checked.
  if (!CountLoginAttempt(request, stored.username) || !VerifyPassword(stored.hash, oldPassword)) {
    ShowChangePasswordPage(request, userId, kInvalidPassword);
    return;
  }
  // Failures are cleared only after the old password matched, so a later mismatch or a refused new
  // password does not count as a failed login.
  ClearLoginFailures(request, stored.username);
  // The retyped password is compared before the rules are checked, so a mismatched pair is
  // reported as a mismatch even when the new password would also be refused.
  if (verPassword != newPassword) {
    ShowChangePasswordPage(request, userId, kPasswordsDoNotMatch);
    return;
  }
  if (const std::string problem = NewPasswordProblem(newPassword); !problem.empty()) {
    ShowChangePasswordPage(request, userId, kPasswordRefused, problem);
    return;
  }
  // Hashing is done before the transaction opens, so the transaction spans only the update and the
  // session cleanup.
  const std::string hash = HashPassword(newPassword);
  // The password update and the ending of other sessions are committed together; if either throws,
  // Commit is never reached.
  Transaction transaction(*request.db);
  request.db->Prepare(kSetEmployeePassword, "CngPassword")
      .Bind(":hash", hash)
      .Bind(":id", employeeId)
      .Run();
  EndOtherSessions(request, employeeId);
  transaction.Commit();
  EmitStandardHead(request, "Change Password", TitleForm::NoHead, true);
  EmitLine(request, "<H2>Password changed successfully.</H2>");
  EmitPageFooter(request, userId, true);
}

}  // namespace tallibox
