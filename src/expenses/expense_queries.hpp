// The expense report's own queries: the items of the listed reports, the justification
// lines of a report and the writer's inserts (records/record_queries.hpp has those of the pages
// that expense reports share with timesheets). The tables grow with every week of history, so
// each query finds its rows through an index; tests/query_plan_test.cpp holds every one of them
// to that.
#pragma once

#include "records/record_kind.hpp"

namespace tallibox {

// The items of the listed reports, which their Total Expenses add up (in C++, where no sum of
// stored amounts can overflow).
inline constexpr ScopeQueries kItemsOfListedReports = {
    .all = "SELECT d.ExpenseReportID, d.ExpenseItemAmount FROM \"Expense Reports\" r "
           "JOIN \"Expense Details\" d ON d.ExpenseReportID = r.ExpenseReportID "
           "WHERE r.EmployeeID = :employee",
    .week = "SELECT d.ExpenseReportID, d.ExpenseItemAmount FROM \"Expense Reports\" r "
            "JOIN \"Expense Details\" d ON d.ExpenseReportID = r.ExpenseReportID "
            "WHERE r.EmployeeID = :employee AND r.DateSubmitted = :sunday",
    .notExported = "SELECT d.ExpenseReportID, d.ExpenseItemAmount FROM \"Expense Reports\" r "
                   "JOIN \"Expense Details\" d ON d.ExpenseReportID = r.ExpenseReportID "
                   "WHERE r.EmployeeID = :employee AND COALESCE(r.Interfaced, 0) = 0",
};

// A report's justification lines, in their order.
inline constexpr const char* kJustificationsOfReport =
    "SELECT * FROM Justifications WHERE ExpenseReportID = :id ORDER BY JustificationID";

// The writer's: a report with its account totals, one of its items, one of its justification
// lines.
inline constexpr const char* kAddExpenseReport =
    "INSERT INTO \"Expense Reports\" (EmployeeID, ExpenseRptName, DateSubmitted, AdvancePlane, "
    "AdvanceHotel, AdvanceOther, BusinessPurpose, GasPrice, City, Account1Total, Account2Total, "
    "Account3Total, Account4Total, Account5Total, Account6Total, Account7Total, Account8Total, "
    "Account9Total, Account10Total, Account11Total, Account12Total, Approved, DateApproved, "
    "Interfaced, DateInterfaced) VALUES (:employee, :name, :sunday, :plane, :hotel, :other, "
    ":purpose, :gas, :city, :Account1Total, :Account2Total, :Account3Total, :Account4Total, "
    ":Account5Total, :Account6Total, :Account7Total, :Account8Total, :Account9Total, "
    ":Account10Total, :Account11Total, :Account12Total, :approved, :dateApproved, :interfaced, "
    ":dateInterfaced) RETURNING ExpenseReportID";
inline constexpr const char* kAddExpenseItem =
    "INSERT INTO \"Expense Details\" (ExpenseReportID, ExpenseCategoryID, ExpenseDate, "
    "ExpenseItemAmount, ExpenseItemDestination) VALUES (:report, :category, :date, :amount, :dest)";
inline constexpr const char* kAddJustification =
    "INSERT INTO Justifications (ExpenseReportID, JustificationDate, Justification, "
    "JustificationAmount) VALUES (:report, :date, :reason, :amount)";

}  // namespace tallibox
