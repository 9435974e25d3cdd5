/*
 * Serves the pages that find one stored record and open it as a form. ShowReviewSelect asks for an
 * employee and a week and posts to the kind's view page. FindRecord then takes those fields and
 * either opens the single record of that week or falls back to the Modify list. OpenRecord loads a
 * record by id, checks who may see it, and hands the row and its employee to the kind's form
 * function. Both FindRecord and OpenRecord read inside a read snapshot so the record and its rows
 * come from one state.
 */
#include "records/record_review.hpp"

#include <vector>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/login.hpp"
#include "auth/sessions.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "db/database.hpp"
#include "platform/request_failure.hpp"
#include "records/record_lists.hpp"
#include "records/record_pages.hpp"
#include "records/record_queries.hpp"

namespace tallibox {
namespace {

// The access level is taken from the posted user id, not from the session. The id must name an
// employee, because StepToRow requires a row.
bool IsSuperUserById(Request& request, std::int32_t employeeId) {
  Statement level = request.db->Prepare(kEmployeeAccessLevel, "GetAccessLevel");
  level.Bind(":id", employeeId);
  level.StepToRow();
  const bool superUser = level.Text("AccessLevel") == "SuperUser";
  level.Finish();
  return superUser;
}

// The stored record's employee is gone.
void ShowInvalidEmployeePage(Request& request, const RecordKind& kind, std::int64_t employeeId,
                             const std::string& userId, bool readOnly) {
  EmitStandardHead(request, "Error!", TitleForm::Closed, false);
  EmitLine(request, "<H2>Error Encountered: Employee Name, " + Number(employeeId) +
                        ", is not valid!</H2>");
  // The extra rule is drawn only on read-only pages, and the kind chooses whether it goes above or
  // below the navigation.
  const bool ruleAbove = readOnly && kind.review.invalidEmployeeRule == ExtraRule::AboveNavigation;
  const bool ruleBelow = readOnly && kind.review.invalidEmployeeRule == ExtraRule::BelowNavigation;
  if (ruleAbove) EmitLine(request, "<P><HR WIDTH=85%>");
  NavigationFooter(request, userId, false);
  if (ruleBelow) EmitLine(request, "<P><HR WIDTH=85%>");
  EmitNoticeLine(request);
  EmitClosingLine(request);
}

}  // namespace

void ShowReviewSelect(Request& request, const RecordKind& kind, const std::string& userId) {
  const bool superUser = IsSuperUserById(request, ToInt32(userId));
  EmitSelectPageHead(request, "Modify " + Text(kind.names.name));
  const Html formLine = "<FORM METHOD=POST ACTION=\"" +
                        ProgramUrl(request, std::string("/") + kind.pages.view.selector) + "\">";
  const Html user = Unquoted(userId);
  const Html lower = Text(kind.names.lower);
  // Anyone other than a SuperUser can only ask for their own records, and a week date is asked
  // for. A SuperUser picks any employee, and no date is asked.
  if (!superUser) {
    EmitLine(request, "<B>Please enter in the Sunday Week Starting Date for the requested " + lower + ".<BR>");
    EmitLine(request, "If this field is left blank or the date cannot be found, ALL " +
                          Text(kind.names.lowerPlural) + " will be listed.<BR>");
    EmitLine(request, "If the date entered has more than one " + lower + ", ONLY those will be listed.</B>");
    EmitLine(request, "<P>");
    EmitLine(request, formLine);
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    Statement employee = request.db->Prepare(kEmployeeById, "GetEmployeeInfo");
    employee.Bind(":id", ToInt32(userId));
    employee.StepToRow();
    EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><B>" +
                          Text(employee.Text("LastName")) + ", " +
                          Text(employee.Text("FirstName")) + "</B></TD></TR>");
    employee.Finish();
    // The kind names the hidden fields, and each one carries the user id, so the employee posted
    // is always the user.
    for (const char* field : kind.review.hiddenFields) {
      EmitLine(request, "<INPUT TYPE=HIDDEN NAME=" + Unquoted(field) + " VALUE=" + user + ">");
    }
    EmitLine(request, kind.review.sundayField);
    EmitLine(request, "</TABLE><P>");
  } else {
    EmitLine(request, "<B>Please select the employee's name for the requested " + lower + ".</B><P>");
    EmitLine(request, formLine);
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=\"UserID\" VALUE=" + user + ">");
    EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><SELECT NAME=\"EmployeeID\" SIZE=0>");
    EmitEmployeeOptions(request, std::nullopt);
    // This empty Sunday_Date makes FindRecord list every week of the chosen employee.
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=Sunday_Date VALUE=\"\">");
    EmitLine(request, "</SELECT></TD></TR></TABLE><P>");
  }
  EmitLine(request, "<INPUT NAME=\"Retrieve\" TYPE=\"submit\" VALUE=\"" +
                        Attribute(kind.review.retrieveLabel) + "\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, false);
}

void FindRecord(Request& request, const RecordKind& kind) {
  const std::string userId = FormValue(request.cgi, "UserID");
  const std::int32_t employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  const std::string sundayText = FormValue(request.cgi, "Sunday_Date");
  RequireActFor(request, employeeId);
  // With no week given, the whole Modify list is shown.
  if (sundayText.empty()) {
    ListRecords(request, kind, ToInt32(userId), employeeId, std::nullopt);
    return;
  }
  const CalendarDate sunday = ToDate(sundayText);
  ReadSnapshot snapshot(*request.db);  // the week's record and its rows as one state
  const FormEmployee employee = RequireFormEmployee(request, employeeId);

  Statement week = request.db->Prepare(RecordsOfWeek(kind), "GetWeekEndDate");
  week.Bind(":sunday", IsoDate(sunday)).Bind(":employee", employeeId);
  std::vector<std::int64_t> found;
  while (found.size() < 2 && week.Step()) found.push_back(week.Integer(kind.table.idColumn));
  week.Finish();
  // With no record in the week, the list covers all weeks; with several, it covers only that week.
  if (found.size() != 1) {
    ListRecords(request, kind, ToInt32(userId), employeeId,
                found.empty() ? std::nullopt : std::optional<CalendarDate>(sunday));
    return;
  }
  Statement record = request.db->Prepare(RecordById(kind), "GetWeekEndDate");
  record.Bind(":id", found[0]);
  record.StepToRow();
  // Exactly one record was found, so its form opens under review.
  kind.review.showForm(request, record, employee, userId, FormMode::Review);
}

void OpenRecord(Request& request, const RecordKind& kind, const std::string& recordId,
                const std::string& userId, FormMode mode) {
  const bool readOnly = mode == FormMode::ReadOnly;
  // The record and its rows as one state: one replaced meanwhile is not shown without its rows.
  ReadSnapshot snapshot(*request.db);
  Statement record = request.db->Prepare(RecordById(kind), "GetWeekEndDate");
  record.Bind(":id", ToInt32(recordId));
  if (!record.Step()) {
    // A missing record becomes a page of its own only when the form is read-only and the kind
    // supplies one; otherwise the request fails.
    if (readOnly && kind.review.showMissingView) {
      kind.review.showMissingView(request, userId);
      return;
    }
    throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetWeekEndDate)");
  }
  const std::int64_t employeeId = record.Integer("EmployeeID");
  // Besides anyone allowed to act for the employee, the employee's manager may open the record,
  // but read-only.
  if (!MayActFor(request, employeeId) && !(readOnly && Manages(request, employeeId))) {
    ShowUnauthorizedAccessPage(request);
  }
  const std::optional<FormEmployee> employee =
      ReadFormEmployee(request, employeeId, readOnly ? "GetEmployeeInfo" : kind.review.openEmployeeLabel);
  if (!employee) {
    ShowInvalidEmployeePage(request, kind, employeeId, userId, readOnly);
    return;
  }
  kind.review.showForm(request, record, *employee, userId, mode);
}

}  // namespace tallibox
