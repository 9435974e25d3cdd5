// Reopening stored expense reports: the week or employee to look for, a report by its number
// (to send again, or only to look at), and the Modify Expense Report list of one employee's
// reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/dates.hpp"
#include "records/form_mode.hpp"

namespace tallibox {

struct Request;

// The header row of a stored report, as the form needs it.
struct ExpenseHeader {
  std::int64_t expenseReportId = 0;
  std::int64_t employeeId = 0;
  std::string reportName;  // ExpenseRptName
  std::string purpose;     // BusinessPurpose
  CalendarDate sunday;     // DateSubmitted
  std::int64_t advances[3] = {};  // AdvancePlane, AdvanceHotel, AdvanceOther (currency)
  std::int64_t gasPrice = 0;
  std::string city;  // the seven cities as a list (expense_field_lists.hpp)
};

// GET REVIEW: the week to look for (an employee or manager), or the employee (a "SuperUser").
void ShowReviewExpenseSelect(Request& request, const std::string& userId);
// POST GETEXPENSE: the employee's report of the week when there is exactly one, else a list.
void FindExpenseReport(Request& request);
// GET GETEXPENSE2: the report in the form, to be sent again while it is not approved.
void OpenExpenseReport(Request& request, const std::string& expenseReportId, const std::string& userId);
// GET GETEXPENSE: the report in the form, read-only (the approval and deletion lists).
void ViewExpenseReport(Request& request, const std::string& expenseReportId, const std::string& userId);
// Reads the items and justification lines of the report and writes the form; `identity` is the
// report's employee (app/employee_identity.hpp).
void LoadExpenseReport(Request& request, const ExpenseHeader& header, const std::string& identity,
                       const std::string& userId, FormMode mode);
// The employee's reports, of all weeks or of one; `userId` is the logged-in employee. A userId
// or employeeId of 0 is taken from the posted field of that name.
void ListExpenseReports(Request& request, std::int32_t userId, std::int32_t employeeId,
                        std::optional<CalendarDate> sunday);

}  // namespace tallibox
