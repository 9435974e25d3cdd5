/*
 * Holds the pieces that the record pages share. They are the head of the choice pages, the
 * employee option list and the read of a form's employee. The module also covers the start of a
 * record's form with its hidden fields, the approval check, the rule for sending a form, and
 * whether the login manages an employee. Each function prepares its own statement, finishes it
 * where a single row is read, and writes straight to the response.
 */
#include "records/record_pages.hpp"

#include "app/employee_identity.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "db/database.hpp"
#include "platform/request_failure.hpp"
#include "records/form_tokens.hpp"
#include "records/record_queries.hpp"

namespace tallibox {

void EmitSelectPageHead(Request& request, const Html& title) {
  EmitTitleLine(request, title, TitleForm::Closed);
  EmitBodyLine(request);
  EmitLine(request, "<A NAME=\"top\">");
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>" + title + "</I></H2>");
}

void EmitEmployeeOptions(Request& request, std::optional<std::int64_t> managerId) {
  // With a manager, only the employees who report to that manager are listed; without one, every
  // employee is, in the order the chosen query sorts them.
  Statement employees =
      request.db->Prepare(managerId ? kEmployeesOfManager : kEmployeesByLevelAndName, "GetEmployeeInfo");
  if (managerId) employees.Bind(":manager", *managerId);
  while (employees.Step()) {
    // Each option is left open, with no closing tag, and its value is the employee id.
    EmitLine(request, "<OPTION VALUE=" + Number(employees.Integer("EmployeeID")) + ">" +
                          Text(TextOrEmpty(employees, "LastName")) + ", " +
                          Text(TextOrEmpty(employees, "FirstName")) + " (" +
                          Text(TextOrEmpty(employees, "AccessLevel")) + ")");
  }
}

std::optional<FormEmployee> ReadFormEmployee(Request& request, std::int64_t employeeId,
                                             const char* label) {
  Statement row = request.db->Prepare(kEmployeeById, label);
  row.Bind(":id", employeeId);
  if (!row.Step()) return std::nullopt;
  // The RateAccess column is read as a flag: any nonzero value is true.
  FormEmployee employee{EmployeeIdentity(row.Text("LastName"), row.Text("FirstName"), employeeId),
                        row.Integer("RateAccess") != 0};
  row.Finish();
  return employee;
}

FormEmployee RequireFormEmployee(Request& request, std::int64_t employeeId) {
  std::optional<FormEmployee> employee = ReadFormEmployee(request, employeeId);
  if (!employee) throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetEmployeeInfo)");
  return *std::move(employee);
}

void EmitRecordFormStart(Request& request, const RecordKind& kind, bool submittable, FormMode mode,
                         const std::string& userId, std::int64_t recordId) {
  // A form that cannot be sent posts to the fixed "nosubmit" page and never to the kind's own
  // pages.
  EmitLine(request, "<FORM METHOD=POST NAME=input_form ACTION=\"" +
                        ProgramUrl(request, std::string("/") + (submittable ? kind.pages.submit : "nosubmit")) + "\">");
  // CALLFUNC carries the form's mode as the enum's integer value, so the receiving page can tell
  // the mode apart.
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=" + Number(static_cast<int>(mode)) + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + Unquoted(userId) + ">");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=" + Unquoted(kind.table.idColumn) + " VALUE=" +
                        Number(recordId) + ">");
  // A form that can be sent is stored once, however often it is sent.
  if (submittable) {
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=" + Unquoted(kFormTokenField) + " VALUE=" +
                          Unquoted(NewFormToken()) + ">");
  }
}

bool IsRecordApproved(Request& request, const RecordKind& kind, std::int64_t recordId) {
  // A new record (id 0 or below) is never approved. Any stored id is expected to exist, because
  // StepToRow requires a row.
  if (recordId < 1) return false;
  Statement record = request.db->Prepare(RecordOwnerAndStatus(kind), "GetApproved");
  record.Bind(":id", recordId);
  record.StepToRow();
  const bool approved = record.Integer("Approved") != 0;
  record.Finish();
  return approved;
}

bool MaySubmitForm(FormMode mode, bool approved) {
  // A read-only form can never be sent, whatever its state.
  return mode == FormMode::Create || (mode == FormMode::Review && !approved);
}

bool Manages(Request& request, std::int64_t employeeId) {
  if (!request.session) return false;
  Statement employee = request.db->Prepare(kEmployeeManager, "GetManager");
  employee.Bind(":id", employeeId);
  // An employee that does not exist, or one with a NULL manager, is managed by no one.
  const bool manages = employee.Step() && !employee.IsNull("ManagerID") &&
                       employee.Integer("ManagerID") == request.session->employeeId;
  employee.Finish();
  return manages;
}

}  // namespace tallibox
