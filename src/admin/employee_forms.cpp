// The employee entry forms: Add Employee, Add Manager and the filled Modify Employee form, with
// the script they share.
#include "admin/admin_queries.hpp"
#include "admin/employee_fields.hpp"
#include "admin/employees.hpp"

#include "db/database.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// Add Manager has no Manager, Access Level or Rate Access rows. The Modify form of a stored
// manager sends its manager and level only as hidden fields.
enum class Form { AddEmployee, AddManager, Modify };

// The rows of an employee form's table. `shown` is the stored record of the Modify form, whose
// inputs carry its values; the Add forms are empty.
void EmitEmployeeRows(Request& request, Form form, const EmployeeRecord* shown) {
  // Gives the attribute with the stored text quoted and escaped on the Modify form, and nothing on
  // the Add forms, so one row builder serves both. The Misc rows pass " Value=" as the attribute.
  const auto value = [&](const std::string& text, const Html& attribute = " VALUE=") {
    return shown ? attribute + "\"" + Attribute(text) + "\"" : Html();
  };
  const auto textRow = [&](const Html& label, const Html& name, const std::string& stored,
                           const Html& maximum, bool required) {
    EmitLine(request, "<TR><TD align=right>" + label + " :</TD><TD><INPUT TYPE=TEXT NAME=" + name +
                          value(stored) + " SIZE=30 MAXLENGTH=" + maximum + ">" +
                          (required ? Html(" <I>(required)</I>") : Html()) + "</TD></TR>");
  };
  // The Add forms read from an empty record, so the row code needs no null checks. `value` still
  // emits nothing for them, and the Notes text stays empty.
  const EmployeeRecord empty;
  const EmployeeRecord& e = shown ? *shown : empty;
  textRow("First Name", "FirstName", e.firstName, "50", true);
  textRow("Last Name", "LastName", e.lastName, "50", true);
  textRow("Employee Number", "EmployeeNumber", e.employeeNumber, "30", true);
  textRow("Title", "Title", e.title, "50", false);

  EmitLine(request, "<TR><TD ALIGN=RIGHT>Department :</TD>");
  EmitLine(request, "<TD><SELECT NAME=Dept>");
  {
    Statement departments = request.db->Prepare(kDepartments, "GetDept");
    while (departments.Step()) {
      const std::int64_t id = departments.Integer("DepartmentID");
      // The stored department is compared as the decimal text of the identifier: a stored "7"
      // selects DepartmentID 7.
      const bool selected = shown && e.department == std::to_string(id);
      EmitLine(request, "<OPTION VALUE=\"" + Number(id) + "\"" + (selected ? Html(" SELECTED") : Html()) +
                            ">" + Text(TextOrEmpty(departments, "Department")));
    }
  }
  EmitLine(request, "</SELECT></TD></TR>");

  // For a stored "Manager", neither the manager nor the level is editable here. ModifyEmployee
  // keeps both for such an employee whatever is posted.
  const bool manager = form == Form::Modify && e.accessLevel == "Manager";
  if (form == Form::AddEmployee || (form == Form::Modify && !manager)) {
    EmitLine(request, form == Form::Modify
                          ? Html("<TR><TD align=right>Manager :</TD><TD><SELECT NAME=\"ManagerID\">")
                          : Html("<TR><TD align=right>Manager :</TD><TD><SELECT NAME=ManagerID>"));
    // Each option's value is the manager's EmployeeID, which is the value CheckedManager later
    // requires to belong to a "Manager".
    Statement managers = request.db->Prepare(kManagersByName, "GetManagers");
    while (managers.Step()) {
      const std::int64_t id = managers.Integer("EmployeeID");
      const bool selected = shown && e.managerId == std::to_string(id);
      EmitLine(request, "<OPTION VALUE=" + Number(id) + (selected ? Html(" SELECTED") : Html()) + ">" +
                            Text(TextOrEmpty(managers, "LastName")) + ", " +
                            Text(TextOrEmpty(managers, "FirstName")));
    }
    managers.Finish();
    EmitLine(request, "</SELECT></TD></TR>");
  } else if (manager) {
    // Echoes the stored manager so the modify post still carries a ManagerID.
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=ManagerID VALUE=" + Unquoted(e.managerId) + ">");
  }

  textRow("E-Mail Address", "EmailName", e.emailName, "50", false);
  textRow("Address", "Address", e.address, "255", false);
  textRow("City", "City", e.city, "50", false);
  textRow("State or Province", "StateOrProvince", e.stateOrProvince, "20", false);
  // The stored postal code has no hyphen: ZipA and ZipB are posted separately and joined again
  // when stored.
  const auto [zipA, zipB] = SplitPostalCode(e.postalCode);
  EmitLine(request, "<TR><TD align=right>Postal Code :</TD><TD><INPUT TYPE=TEXT NAME=ZipA" + value(zipA) +
                        " SIZE=5 MAXLENGTH=5>-<INPUT TYPE=TEXT NAME=\"ZipB\"" + value(zipB) +
                        " SIZE=4 MAXLENGTH=4></TD></TR>");
  textRow("Country", "Country", e.country, "50", false);
  // Phone numbers are stored as one run of characters and shown as three inputs of 3, 3 and 4
  // characters.
  const PhoneParts home = SplitPhone(e.homePhone);
  EmitLine(request, "<TR><TD align=right>Home Phone :</TD><TD>(<INPUT TYPE=TEXT NAME=HPA" + value(home.a) +
                        " SIZE=3 MAXLENGTH=3>) <INPUT TYPE=TEXT NAME=\"HPB\"" + value(home.b) +
                        " SIZE=3 MAXLENGTH=3>-<INPUT TYPE=TEXT NAME=\"HPC\"" + value(home.c) +
                        " SIZE=4 MAXLENGTH=4></TD></TR>");
  const PhoneParts work = SplitPhone(e.workPhone);
  EmitLine(request, "<TR><TD align=right>Work Phone :</TD><TD>(<INPUT TYPE=TEXT NAME=WPA" + value(work.a) +
                        " SIZE=3 MAXLENGTH=3>) <INPUT TYPE=TEXT NAME=\"WPB\"" + value(work.b) +
                        " SIZE=3 MAXLENGTH=3>-<INPUT TYPE=TEXT NAME=\"WPC\"" + value(work.c) +
                        " SIZE=4 MAXLENGTH=4>");
  EmitLine(request, " x<INPUT TYPE=TEXT NAME=Extension" + value(e.extension) +
                        " SIZE=5 MAXLENGTH=30></TD></TR>");
  textRow("Username", "Username", e.username, "12", true);
  // The stored password is never sent: the Modify form's field is empty, and left empty it keeps
  // the stored one. No MAXLENGTH: a field would cut a longer password silently, where the script
  // and the server refuse it.
  EmitLine(request, form == Form::Modify
                        ? Html("<TR><TD align=right>Password :</TD><TD><INPUT TYPE=PASSWORD NAME=Password "
                               "VALUE=\"\" SIZE=30> <I>(8-64 chars, empty keeps the current "
                               "password)</I></TD></TR>")
                        : Html("<TR><TD align=right>Password :</TD><TD><INPUT TYPE=PASSWORD NAME=Password "
                               "SIZE=30> <I>(required, 8-64 chars)</I></TD></TR>"));
  textRow("Corporation", "Corporation", e.corporation, "5", true);
  textRow("Cost Center", "CostCenter", e.costCenter, "10", true);
  for (int n = 1; n <= 5; ++n) {
    // Only the wording of the label differs between forms; every form posts Misc1 to Misc5.
    const Html label = form == Form::AddManager ? Html("Misc ") : Html("Miscellaneous Field ");
    EmitLine(request, "<TR><TD align=right>" + label + Number(n) +
                          " :</TD><TD><INPUT TYPE=TEXT NAME=Misc" + Number(n) +
                          value(e.misc[n - 1], " Value=") + " SIZE=30 MAXLENGTH=254></TD></TR>");
  }
  if (form == Form::AddEmployee || (form == Form::Modify && !manager)) {
    EmitLine(request, "<TR><TD align=right>Access Level :</TD><TD><SELECT NAME=AccessLevel>");
    // Any stored level except "User" selects SuperUser. On the Add form neither option carries
    // SELECTED, so the browser shows the first one, User.
    const bool superUser = shown && e.accessLevel != "User";
    EmitLine(request, shown && !superUser ? Html("<OPTION SELECTED>User") : Html("<OPTION>User"));
    EmitLine(request, superUser ? Html("<OPTION SELECTED>SuperUser") : Html("<OPTION>SuperUser"));
    EmitLine(request, "</SELECT></TD></TR>");
  } else if (manager) {
    // Echoes the stored level so that the modify post carries an AccessLevel.
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=AccessLevel VALUE=" + Unquoted(e.accessLevel) + ">");
  }
  if (form != Form::AddManager) {
    // On the Modify form the box follows the stored flag. A stored false writes UNCHECKED, which
    // HTML does not define, so the box shows clear, the same as on the Add forms.
    const Html box = !shown ? Html() : e.rateAccess ? Html(" CHECKED") : Html(" UNCHECKED");
    EmitLine(request, "<TR><TD align=right>Rate Access :</TD><TD><INPUT TYPE=CHECKBOX NAME=RateAccess" +
                          box + "> <I>(If unchecked, timesheet rates will be visible)</I></TD></TR>");
  }
  // Notes go as escaped element text between the TEXTAREA tags rather than as a VALUE attribute.
  EmitLine(request, "<TR><TD align=right valign=top>Notes :</TD><TD><TEXTAREA NAME=Notes ROWS=5 COLS=30 "
                    "WRAP=VIRTUAL>" + Text(e.notes) + "</TEXTAREA></TD></TR>");
}

// Add Employee and Add Manager differ only in their title, their action path and which rows
// EmitEmployeeRows writes.
void ShowEmptyForm(Request& request, const std::string& userId, Form form) {
  const Html title = form == Form::AddManager ? Html("Add Manager") : Html("Add Employee");
  EmitTitleLine(request, title, TitleForm::OpenHead);
  // The head is left open by OpenHead so that the script can go inside it. WriteEmployeeFormScript
  // closes it, and the body must come after.
  WriteEmployeeFormScript(request);
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>" + title + "</I></H2>");
  EmitLine(request, "<FORM NAME=SUBMIT_EMP METHOD=POST ACTION=" +
                        ProgramUrl(request, form == Form::AddManager ? "/addmanager" : "/addemployee") + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + Unquoted(userId) + ">");
  EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  // A null record makes every input empty.
  EmitEmployeeRows(request, form, nullptr);
  EmitLine(request, "</TABLE><P>");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>");
  // A BUTTON rather than a SUBMIT input: the form is sent through runSubmit from the script block
  // written into the head.
  EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"" + title +
                        "\" onClick=\"runSubmit(this.form, this)\">");
  EmitLine(request, "<INPUT TYPE=RESET VALUE=\"Reset Fields\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, true);
}

}  // namespace

// Callers must have opened the head with TitleForm::OpenHead, because this writes the script block
// and then closes the head.
void WriteEmployeeFormScript(Request& request) {
  EmitScriptBlock(request, "admin/employee_form.block", "</SCRIPT>");
  EmitLine(request, "</HEAD>");
}

void ShowAddEmployeeForm(Request& request, const std::string& userId) {
  ShowEmptyForm(request, userId, Form::AddEmployee);
}

void ShowAddManagerForm(Request& request, const std::string& userId) {
  ShowEmptyForm(request, userId, Form::AddManager);
}

// Both identifiers go through ToInt32, so UserID is echoed back as the text of the parsed number.
void ShowModifyEmployeeForm(Request& request) {
  const std::int32_t employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  const std::string userId = std::to_string(ToInt32(FormValue(request.cgi, "UserID")));
  // The record is read before any output, so an unknown EmployeeID fails before the page starts.
  const EmployeeRecord stored = ReadEmployeeRecord(request, employeeId);
  EmitTitleLine(request, "Modify Employee Infomation", TitleForm::OpenHead);
  WriteEmployeeFormScript(request);
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>Modify Employee Information</I></H2>");
  EmitLine(request, "<FORM NAME=SUBMIT_EMP METHOD=POST ACTION=" + ProgramUrl(request, "/modemployee2") + ">");
  // The processor at /modemployee2 reads this identifier to know which row to update.
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + Number(employeeId) + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID Value=" + Unquoted(userId) + ">");
  EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  EmitEmployeeRows(request, Form::Modify, &stored);
  EmitLine(request, "</TABLE><P>");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>");
  EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Modify Employee\" "
                    "onClick=\"runSubmit(this.form, this)\">");
  EmitLine(request, "<INPUT TYPE=RESET VALUE=\"Reset Fields\"></FORM>");
  EmitPageFooter(request, userId, true);
}

}  // namespace tallibox
