// Storing, deleting and listing employees: the processors of the employee forms, the select
// pages, the list, and the page that hands a taken user name back.
#include <optional>
#include <utility>
#include <vector>

#include "admin/admin_queries.hpp"
#include "admin/employee_fields.hpp"
#include "admin/employees.hpp"
#include "db/database.hpp"
#include "db/employee_queries.hpp"
#include "app/page_frame.hpp"
#include "auth/login_queries.hpp"
#include "auth/passwords.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"
#include "records/record_pages.hpp"

namespace tallibox {
namespace {

// The same three forms as on the form pages. Here they choose the title and action of the pages
// written after a post.
enum class Form { AddEmployee, AddManager, Modify };

Html FormTitle(Form form) {
  switch (form) {
    case Form::AddEmployee: return "Add Employee";
    case Form::AddManager: return "Add Manager";
    case Form::Modify: return "Modify Employee Information";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

const char* FormAction(Form form) {
  switch (form) {
    case Form::AddEmployee: return "/addemployee";
    case Form::AddManager: return "/addmanager";
    case Form::Modify: return "/modemployee2";
  }
  return "";
}

// The posted values of an employee form, by name in the order they are read.
struct Posted {
  std::string userId;  // normalised
  // Pairs keep the order in which the fields were read, and UsernameConflictPage posts them back
  // in that order.
  std::vector<std::pair<std::string, std::string>> fields;
  bool rateAccess = false;

  // A linear search. A name that was never read returns the shared empty string, so on an Add
  // Manager post, for example, ManagerID and AccessLevel read as "".
  const std::string& Get(std::string_view name) const {
    for (const auto& [field, value] : fields) {
      if (field == name) return value;
    }
    static const std::string empty;
    return empty;
  }
};

// Which fields are read depends on the form, because each form sends different inputs.
Posted ReadPosted(Request& request, Form form) {
  Posted posted;
  posted.userId = std::to_string(ToInt32(FormValue(request.cgi, "UserID")));
  const bool employee = form != Form::AddManager;
  const auto read = [&](const char* name) {
    posted.fields.emplace_back(name, FormValue(request.cgi, name));
  };
  for (const char* name : {"FirstName", "LastName", "EmployeeNumber", "Title", "Dept"}) read(name);
  // A modify form whose Manager list was empty sends none; the stored manager is then kept.
  if (form == Form::AddEmployee || (form == Form::Modify && FormHasField(request.cgi, "ManagerID"))) {
    read("ManagerID");
  }
  for (const char* name : {"EmailName", "Address", "City", "StateOrProvince", "ZipA", "ZipB",
                           "Country", "HPA", "HPB", "HPC", "WPA", "WPB", "WPC", "Extension",
                           "Username", "Password", "Corporation", "CostCenter", "Misc1", "Misc2",
                           "Misc3", "Misc4", "Misc5"}) {
    read(name);
  }
  // Add Manager reads neither AccessLevel nor RateAccess, and AddFromForm sets both itself.
  if (employee) {
    read("AccessLevel");
    // A checkbox is posted only when it is checked, so its presence alone is the flag.
    posted.rateAccess = FormHasField(request.cgi, "RateAccess");
  }
  read("Notes");
  return posted;
}

// Joins the split inputs with no separators: ZipA "12345" and ZipB "6789" are stored as
// "123456789", which SplitPostalCode takes apart again.
EmployeeRecord RecordOf(const Posted& p) {
  EmployeeRecord e;
  e.firstName = p.Get("FirstName");
  e.lastName = p.Get("LastName");
  e.employeeNumber = p.Get("EmployeeNumber");
  e.title = p.Get("Title");
  e.department = p.Get("Dept");
  e.managerId = p.Get("ManagerID");
  e.emailName = p.Get("EmailName");
  e.address = p.Get("Address");
  e.city = p.Get("City");
  e.stateOrProvince = p.Get("StateOrProvince");
  e.postalCode = p.Get("ZipA") + p.Get("ZipB");
  e.country = p.Get("Country");
  e.homePhone = p.Get("HPA") + p.Get("HPB") + p.Get("HPC");
  e.workPhone = p.Get("WPA") + p.Get("WPB") + p.Get("WPC");
  e.extension = p.Get("Extension");
  e.username = p.Get("Username");
  e.corporation = p.Get("Corporation");
  e.costCenter = p.Get("CostCenter");
  for (int n = 1; n <= 5; ++n) e.misc[n - 1] = p.Get("Misc" + std::to_string(n));
  e.accessLevel = p.Get("AccessLevel");
  e.rateAccess = p.rateAccess;
  e.notes = p.Get("Notes");
  return e;
}

// Binds every field of the record but ManagerID and Password, which the callers bind.
void BindRecord(Statement& s, const EmployeeRecord& e) {
  // RateAccess is stored as the integer 1 or 0.
  s.Bind(":FirstName", e.firstName).Bind(":LastName", e.lastName)
      .Bind(":EmployeeNumber", e.employeeNumber).Bind(":Title", e.title)
      .Bind(":Department", e.department).Bind(":EmailName", e.emailName)
      .Bind(":Address", e.address).Bind(":City", e.city)
      .Bind(":StateOrProvince", e.stateOrProvince).Bind(":PostalCode", e.postalCode)
      .Bind(":Country", e.country).Bind(":HomePhone", e.homePhone)
      .Bind(":WorkPhone", e.workPhone).Bind(":Extension", e.extension)
      .Bind(":Username", e.username).Bind(":Corporation", e.corporation)
      .Bind(":CostCenter", e.costCenter).Bind(":Misc1", e.misc[0]).Bind(":Misc2", e.misc[1])
      .Bind(":Misc3", e.misc[2]).Bind(":Misc4", e.misc[3]).Bind(":Misc5", e.misc[4])
      .Bind(":AccessLevel", e.accessLevel).Bind(":RateAccess", e.rateAccess ? 1 : 0)
      .Bind(":Notes", e.notes);
}

// True when another employee has the user name. Names are compared as the login compares them,
// without regard to case: two names that differ only in case could not both log in.
bool UsernameTaken(Database& db, const std::string& username, std::int64_t exceptEmployee) {
  // :id names the employee to leave out of the search. ModifyEmployee passes the employee being
  // changed, so keeping one's own name is not a conflict, and AddFromForm passes 0.
  Statement row = db.Prepare(kOtherEmployeeWithUsername, "GetUsername");
  row.Bind(":name", username).Bind(":id", exceptEmployee);
  // Any row means the name is taken; the row itself is not read.
  const bool taken = row.Step();
  row.Finish();
  return taken;
}

// The forms offer "User" and "SuperUser"; "Manager" comes only from Add Manager.
void CheckOfferedLevel(const std::string& level) {
  if (level != "User" && level != "SuperUser") {
    throw RequestFailure(kFailureInvalidArgument, "Access level \"" + level + "\" is not offered.");
  }
}

// The manager of an employee must be a "Manager": the lists read the manager by its identifier.
std::int32_t CheckedManager(Database& db, const std::string& posted) {
  // An identifier with no row fails the same way as one whose level is not "Manager".
  const std::int32_t managerId = ToInt32(posted);
  Statement row = db.Prepare(kEmployeeAccessLevel, "GetManagers");
  row.Bind(":id", managerId);
  const bool manager = row.Step() && TextOrEmpty(row, "AccessLevel") == "Manager";
  row.Finish();
  if (!manager) {
    throw RequestFailure(kFailureInvalidArgument, "Employee " + std::to_string(managerId) +
                                                      " is not a manager.");
  }
  return managerId;
}

// Posts back every field except Username as a hidden input, so only a new name has to be typed.
// EmployeeID is added for the modify form.
void UsernameConflictPage(Request& request, Form form, const Posted& posted,
                          std::optional<std::int32_t> employeeId) {
  const Html title = FormTitle(form);
  EmitTitleLine(request, title, TitleForm::OpenHead);
  WriteEmployeeFormScript(request);
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>" + title + "</I></H2></CENTER>");
  EmitLine(request, "<FORM NAME=SUBMIT_EMP METHOD=POST ACTION=" + ProgramUrl(request, FormAction(form)) + ">");
  const auto hidden = [&](const std::string& name, const std::string& value) {
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=" + Unquoted(name) + " VALUE=\"" + Attribute(value) + "\">");
  };
  if (employeeId) hidden("EmployeeID", std::to_string(*employeeId));
  hidden("UserID", posted.userId);
  for (const auto& [name, value] : posted.fields) {
    if (name == "Username") continue;
    // RateAccess is not in `fields`, so it is written just before Notes, the last field read, and
    // only when it was checked, because a checkbox is posted only when checked.
    if (name == "Notes" && posted.rateAccess) {
      EmitLine(request, "<INPUT TYPE=HIDDEN NAME=RateAccess VALUE=1>");
    }
    hidden(name, value);
  }
  const std::string username = posted.Get("Username");
  EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  EmitLine(request, "<TR><TD COLSPAN=2><B>The Username <I>" + Text(username) +
                        "</I> is already in use. Please choose a unique Username.</B></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Username :<P></TD><TD><INPUT TYPE=TEXT NAME=Username SIZE=30 "
                    "MAXLENGTH=50 VALUE=" +
                        (form == Form::Modify ? "\"" + Attribute(username) + "\"" : Unquoted(username)) +
                        "><P></TD></TR>");
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>");
  EmitLine(request, "<CENTER><INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"" +
                        (form == Form::Modify ? Html("Modify Employee") : title) +
                        "\" onClick=\"runSubmit(this.form, this)\">");
  EmitLine(request, "<INPUT TYPE=RESET VALUE=\"Reset Fields\"></FORM>");
  EmitPageFooter(request, posted.userId, true);
}

// A new password that cannot be used: nothing is stored.
void PasswordRefusedPage(Request& request, Form form, const std::string& userId,
                         const std::string& problem) {
  EmitStandardHead(request, FormTitle(form), TitleForm::Closed, false);
  EmitLine(request, "<H2>This password cannot be used: " + Text(problem) + ".</H2>");
  EmitLine(request, "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>");
  EmitPageFooter(request, userId, true);
}

// Adds an employee or a manager from its form.
void AddFromForm(Request& request, Form form) {
  // Returns with nothing read or stored when EnterGuard returns false.
  if (!EnterGuard(request, true)) return;
  const Posted posted = ReadPosted(request, form);
  EmployeeRecord record = RecordOf(posted);
  const std::string password = posted.Get("Password");
  // The password is checked and hashed before the transaction opens, so a refused password writes
  // nothing, and the hashing does not run while the transaction is held.
  if (const std::string problem = NewPasswordProblem(password); !problem.empty()) {
    PasswordRefusedPage(request, form, posted.userId, problem);
    return;
  }
  // Add Manager stores "Manager" with rate access off whatever was posted. The employee forms may
  // ask only for User or SuperUser; any other value throws.
  if (form == Form::AddManager) {
    record.accessLevel = "Manager";
    record.rateAccess = false;
  } else {
    CheckOfferedLevel(record.accessLevel);
  }
  const std::string hash = HashPassword(password);

  Database& db = *request.db;
  // The check and the insert in one transaction: of two administrators adding the same name at
  // once, the second sees the first one's employee.
  Transaction transaction(db);
  // Nothing has been written yet when the conflict page is shown, and Commit is not reached.
  if (UsernameTaken(db, record.username, 0)) {
    UsernameConflictPage(request, form, posted, std::nullopt);
    return;
  }
  Statement insert = db.Prepare(kAddEmployee, "AddEmployee");
  BindRecord(insert, record);
  insert.Bind(":Password", hash);
  if (form == Form::AddManager) {
    insert.BindNull(":ManagerID");
  } else {
    // The manager is checked before the insert runs, so a failing check throws with nothing
    // inserted.
    insert.Bind(":ManagerID", CheckedManager(db, record.managerId));
  }
  // The identifier of the new row is needed for the manager's reference to itself.
  const std::int64_t id = insert.Insert();
  if (form == Form::AddManager) {
    // A manager is one of its own employees.
    db.Prepare(kSetManager, "AddManagerID").Bind(":manager", id).Bind(":id", id).Run();
  }
  // The success page is written only after the commit, so it appears only for a stored employee.
  transaction.Commit();

  const bool manager = form == Form::AddManager;
  EmitStandardHead(request, FormTitle(form), TitleForm::NoHead, true);
  EmitLine(request, (manager ? Html("<H2>Manager <I>") : Html("<H2>Employee <I>")) +
                        Text(record.firstName) + " " + Text(record.lastName) +
                        "</I> added successfully.</H2>");
  EmitPageFooter(request, posted.userId, true);
}

// The select page of Modify Employee and Delete Employee.
void EmitSelectPage(Request& request, const std::string& userId, bool modify) {
  if (modify) {
    EmitStandardHead(request, "Modify Employee", TitleForm::Closed, true);
  } else {
    EmitLine(request, "<HTML><HEAD><TITLE>Quorvane - Expense Report: Delete Employee</TITLE></HEAD>");
    EmitBodyLine(request);
    EmitTitleBanner(request, true);
  }
  EmitLine(request, modify ? Html("<H2><I>Modify Employee Information</I></H2>")
                           : Html("<H2><I>Delete Employee</I></H2>"));
  EmitLine(request, "<FORM METHOD=POST ACTION=\"" +
                        ProgramUrl(request, modify ? "/modemployee" : "/delemployee") + "\">");
  EmitLine(request, (modify ? Html("<INPUT TYPE=HIDDEN NAME=UserID Value=")
                            : Html("<INPUT TYPE=HIDDEN NAME=UserID VALUE=")) +
                        Unquoted(userId) + ">");
  EmitLine(request, (modify ? Html("Employee") : Html("Username")) + " : <SELECT NAME=\"EmployeeID\">");
  EmitEmployeeOptions(request, std::nullopt);
  EmitLine(request, modify ? Html("</SELECT><P><INPUT TYPE=SUBMIT VALUE=\"Select\">")
                           : Html("</SELECT><P><INPUT TYPE=SUBMIT VALUE=\"Delete Employee\">"));
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, true);
}

// Runs a counting query that takes one :id and reads its column N. StepToRow is used because such
// a query always returns a row.
std::int64_t Count(Database& db, const char* sql, std::int64_t id, const char* label) {
  Statement row = db.Prepare(sql, label);
  row.Bind(":id", id);
  row.StepToRow();
  const std::int64_t n = row.Integer("N");
  row.Finish();
  return n;
}

// True when a "SuperUser" other than the employee `id` exists: the site keeps at least one,
// since without one no one could maintain employees.
bool AnotherSuperUserExists(Database& db, std::int64_t id) {
  // Example: with SuperUsers 3 and 8, passing 3 counts 1, so true; passing 3 when 3 is the only
  // one counts 0, so false.
  return Count(db, kCountOtherSuperUsers, id, "GetSuperUsers") > 0;
}

// Why an employee cannot be deleted now, or the empty text when it can. What other records
// still need the employee stays: the lists, the approval and the export read it by identifier.
std::string DeletionProblem(Database& db, std::int64_t id) {
  // The checks run in order, and only the first problem found is reported.
  if (Count(db, kCountTimesheetsNotExportedOfEmployee, id, "GetTimesheets") > 0 ||
      Count(db, kCountExpenseReportsNotExportedOfEmployee, id, "GetExpenseReports") > 0) {
    return "this employee has timesheets or expense reports that have not been interfaced yet";
  }
  if (Count(db, kCountOtherEmployeesOfManager, id, "GetEmployees") > 0) {
    return "other employees still report to this manager; give them another manager first";
  }
  // An administrator may delete itself while another remains.
  if (Count(db, kCountSuperUserById, id, "GetSuperUsers") > 0 &&
      !AnotherSuperUserExists(db, id)) {
    return "this is the only SuperUser of the site; make another employee a SuperUser first";
  }
  return {};
}

}  // namespace

void ShowModifyEmployeeSelect(Request& request, const std::string& userId) {
  EmitSelectPage(request, userId, true);
}

void ShowDeleteEmployeeSelect(Request& request, const std::string& userId) {
  EmitSelectPage(request, userId, false);
}

void ListEmployees(Request& request, const std::string& userId) {
  EmitStandardHead(request, "List Employees", TitleForm::NoHead, true);
  EmitLine(request, "<H2><I>Employees</I></H2>");
  EmitLine(request, "<TABLE BORDER=5 WIDTH=75% COLSPEC=\"L20 L20 L20\">");
  EmitLine(request, "<TH BGCOLOR=#FFFFFF><B>Employee</B></TH><TH><B>Username</B></TH><TH><B>Access "
                    "Level</B></TH>");
  Statement employees = request.db->Prepare(kEmployeesByLevelAndName, "GetEmployeeInfo");
  while (employees.Step()) {
    EmitLine(request, "<TR><TD>" + Text(TextOrEmpty(employees, "LastName")) + ", " +
                          Text(TextOrEmpty(employees, "FirstName")) + "</TD><TD>" +
                          Text(TextOrEmpty(employees, "Username")) + "</TD><TD>" +
                          Text(TextOrEmpty(employees, "AccessLevel")) + "</TD></TR>");
  }
  EmitLine(request, "</TABLE>");
  EmitPageFooter(request, userId, true);
}

void AddEmployee(Request& request) { AddFromForm(request, Form::AddEmployee); }

void AddManager(Request& request) { AddFromForm(request, Form::AddManager); }

// Checks the password, the name, the access level and the manager in that order before one update.
// Each refusal writes its own page and stores nothing.
void ModifyEmployee(Request& request) {
  if (!EnterGuard(request, true)) return;
  const std::int32_t employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  const Posted posted = ReadPosted(request, Form::Modify);
  EmployeeRecord record = RecordOf(posted);
  // An empty password keeps the stored one.
  const std::string password = posted.Get("Password");
  std::optional<std::string> hash;
  if (!password.empty()) {
    if (const std::string problem = NewPasswordProblem(password); !problem.empty()) {
      PasswordRefusedPage(request, Form::Modify, posted.userId, problem);
      return;
    }
    hash = HashPassword(password);
  }

  Database& db = *request.db;
  Transaction transaction(db);
  // Read inside the transaction. The stored level and manager decide the rules below, and an
  // unknown EmployeeID throws here.
  const EmployeeRecord stored = ReadEmployeeRecord(request, employeeId);
  if (UsernameTaken(db, record.username, employeeId)) {
    UsernameConflictPage(request, Form::Modify, posted, employeeId);
    return;
  }
  std::optional<std::int32_t> managerId;
  if (stored.accessLevel == "Manager") {
    // A manager stays a manager of its own employees, whatever the form sent.
    record.accessLevel = "Manager";
    // Keeps the reference to itself that AddFromForm gives a new manager.
    managerId = employeeId;
  } else {
    CheckOfferedLevel(record.accessLevel);
    // A SuperUser may be demoted only while another SuperUser remains. The page returns before the
    // update, so nothing is written.
    if (stored.accessLevel == "SuperUser" && record.accessLevel != "SuperUser" &&
        !AnotherSuperUserExists(db, employeeId)) {
      EmitStandardHead(request, FormTitle(Form::Modify), TitleForm::Closed, false);
      EmitLine(request, "<H2><I>" + Text(stored.firstName + " " + stored.lastName) +
                            "</I> is the only SuperUser and keeps that access level.</H2>");
      EmitLine(request, "<H3>Nothing was changed.</H3>");
      EmitPageFooter(request, posted.userId, true);
      return;
    }
    // With no list posted, the stored manager is kept, or none when none is stored. An unchanged
    // choice is kept without a check. Only a changed choice must name a "Manager".
    if (!FormHasField(request.cgi, "ManagerID")) {
      if (!stored.managerId.empty()) managerId = ToInt32(stored.managerId);
    } else if (record.managerId == stored.managerId) {
      managerId = ToInt32(record.managerId);
    } else {
      managerId = CheckedManager(db, record.managerId);
    }
  }
  Statement update = db.Prepare(kModifyEmployee, "GetEmployeeInfo");
  BindRecord(update, record);
  if (hash) {
    update.Bind(":Password", *hash);
  } else {
    // A null is bound when the password field was left empty, which is the case in which the
    // stored password is kept.
    update.BindNull(":Password");
  }
  if (managerId) {
    update.Bind(":ManagerID", *managerId);
  } else {
    // A null is bound when neither the form nor the stored record names a manager.
    update.BindNull(":ManagerID");
  }
  update.Bind(":EmployeeID", employeeId);
  update.Run();
  // A new password ends the employee's sessions, but the one of this request.
  if (hash) EndOtherSessions(request, employeeId);
  transaction.Commit();
  // A successful update shows the select page again rather than a confirmation.
  ShowModifyEmployeeSelect(request, posted.userId);
}

void DeleteEmployee(Request& request) {
  const std::string userId = std::to_string(ToInt32(FormValue(request.cgi, "UserID")));
  const std::int32_t employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  Database& db = *request.db;
  Transaction transaction(db);
  Statement row = db.Prepare(kEmployeeName, "DelEmployee");
  row.Bind(":id", employeeId);
  // An unknown EmployeeID deletes nothing and shows the select page again with no message.
  if (row.Step()) {
    const std::string name =
        TextOrEmpty(row, "FirstName") + " " + TextOrEmpty(row, "LastName");
    // The name row is finished before DeletionProblem runs its counting statements.
    row.Finish();
    // Any problem returns before the deletes, so an employee who is still needed is never removed.
    if (const std::string problem = DeletionProblem(db, employeeId); !problem.empty()) {
      EmitLine(request, "<HTML><HEAD><TITLE>Quorvane - Expense Report: Delete Employee</TITLE></HEAD>");
      EmitBodyLine(request);
      EmitTitleBanner(request, false);
      EmitLine(request, "<H2><I>" + Text(name) + "</I> cannot be deleted: " + Text(problem) +
                            ".</H2>");
      EmitLine(request, "<H3>Nothing was deleted.</H3>");
      EmitPageFooter(request, userId, true);
      return;
    }
    db.Prepare(kDeleteEmployee, "DelEmployee").Bind(":id", employeeId).Run();
    // A deleted employee is logged out everywhere.
    db.Prepare(kEndSessionsOfEmployee, "DelSessions").Bind(":employee", employeeId).Run();
  } else {
    row.Finish();
  }
  transaction.Commit();
  ShowDeleteEmployeeSelect(request, userId);
}

}  // namespace tallibox
