// The queries of the expense report pages that read the expense tables, named for what they
// find. The tables grow with every week of history, so each query finds its rows through an
// index; tests/query_plan_test.cpp holds every one of them to that.
#pragma once

namespace tallibox {

// One report, by its identifier.
inline constexpr const char* kExpenseReportById =
    "SELECT * FROM \"Expense Reports\" WHERE ExpenseReportID = :id";
inline constexpr const char* kExpenseReportApproved =
    "SELECT Approved FROM \"Expense Reports\" WHERE ExpenseReportID = :id";
inline constexpr const char* kExpenseReportOwnerAndApproval =
    "SELECT EmployeeID, Approved FROM \"Expense Reports\" WHERE ExpenseReportID = :id";
inline constexpr const char* kExpenseReportRecord =
    "SELECT EmployeeID, Approved, Interfaced FROM \"Expense Reports\" WHERE ExpenseReportID = :id";
inline constexpr const char* kJustificationsOfReport =
    "SELECT * FROM Justifications WHERE ExpenseReportID = :id ORDER BY JustificationID";

// The reports of an employee's week.
inline constexpr const char* kExpenseReportsOfWeek =
    "SELECT * FROM \"Expense Reports\" WHERE DateSubmitted = :sunday AND EmployeeID = :employee "
    "ORDER BY ExpenseReportID";

// The lists: an employee's reports, all or of one week, by week.
inline constexpr const char* kExpenseReportsOfEmployee =
    "SELECT * FROM \"Expense Reports\" WHERE EmployeeID = :employee "
    "ORDER BY DateSubmitted, ExpenseReportID";
inline constexpr const char* kExpenseReportsOfEmployeeWeek =
    "SELECT * FROM \"Expense Reports\" WHERE EmployeeID = :employee AND DateSubmitted = :sunday "
    "ORDER BY DateSubmitted, ExpenseReportID";

// The Total Expenses of the listed reports: the sum of each report's items, 0 without any.
inline constexpr const char* kItemTotalsOfEmployee =
    "SELECT r.ExpenseReportID, (SELECT COALESCE(SUM(d.ExpenseItemAmount), 0) "
    "FROM \"Expense Details\" d WHERE d.ExpenseReportID = r.ExpenseReportID) AS Total "
    "FROM \"Expense Reports\" r WHERE r.EmployeeID = :employee";
inline constexpr const char* kItemTotalsOfEmployeeWeek =
    "SELECT r.ExpenseReportID, (SELECT COALESCE(SUM(d.ExpenseItemAmount), 0) "
    "FROM \"Expense Details\" d WHERE d.ExpenseReportID = r.ExpenseReportID) AS Total "
    "FROM \"Expense Reports\" r WHERE r.EmployeeID = :employee AND r.DateSubmitted = :sunday";

// The deletion lists: whether the employee has any report, and the reports not yet exported
// (an exported report is never deleted), their totals too.
inline constexpr const char* kAnyExpenseReportOfEmployee =
    "SELECT EXISTS (SELECT ExpenseReportID FROM \"Expense Reports\" WHERE EmployeeID = :employee) "
    "AS Found";
inline constexpr const char* kExpenseReportsToDeleteOfEmployee =
    "SELECT * FROM \"Expense Reports\" WHERE EmployeeID = :employee AND COALESCE(Interfaced, 0) = 0 "
    "ORDER BY DateSubmitted, ExpenseReportID";
inline constexpr const char* kItemTotalsToDeleteOfEmployee =
    "SELECT r.ExpenseReportID, (SELECT COALESCE(SUM(d.ExpenseItemAmount), 0) "
    "FROM \"Expense Details\" d WHERE d.ExpenseReportID = r.ExpenseReportID) AS Total "
    "FROM \"Expense Reports\" r WHERE r.EmployeeID = :employee AND COALESCE(r.Interfaced, 0) = 0";

}  // namespace tallibox
