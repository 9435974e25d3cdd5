#include "expenses/expense_kind.hpp"

#include <map>
#include <string>
#include <vector>

#include "app/currency.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "db/database.hpp"
#include "expenses/expense_queries.hpp"
#include "expenses/expense_review.hpp"
#include "expenses/expense_storage.hpp"
#include "records/export_file.hpp"
#include "records/record_export.hpp"
#include "records/record_lists.hpp"

namespace tallibox {
namespace {

CurrencySum Advances(const Statement& report) {
  return CurrencySum(report.Integer("AdvancePlane")) + report.Integer("AdvanceHotel") +
         report.Integer("AdvanceOther");
}

// The lists' own columns: the report's name, its advances, its Total Expenses (the sum of its
// items) and the Amount Due, which may be below 0.
ListCells ExpenseListCells(Request& request, const ListScope& scope) {
  // The Total Expenses of every listed report, from one query of their items.
  std::map<std::int64_t, CurrencySum> totals;
  Statement items = PrepareForScope(request, kItemsOfListedReports.For(scope), scope, "weekexpenses");
  while (items.Step()) totals[items.Integer("ExpenseReportID")] += items.Integer("ExpenseItemAmount");
  return [totals = std::move(totals)](const Statement& report) {
    const auto found = totals.find(report.Integer("ExpenseReportID"));
    const CurrencySum expenses = found == totals.end() ? CurrencySum() : found->second;
    const CurrencySum advance = Advances(report);
    return ListedCells{Text(TextOrEmpty(report, "ExpenseRptName")),
                       "<TD ALIGN=RIGHT>" + Dollars(advance) + "</TD><TD ALIGN=RIGHT>" +
                           Dollars(expenses) + "</TD><TD ALIGN=RIGHT>" +
                           Dollars(expenses - advance) + "</TD>",
                       0, expenses};
  };
}

// One line of the file: the values of the format's columns, in their order, each followed by
// a comma. `report` is a record of SelectForInterface. The report's own columns: 1 its
// ExpenseReportID, 12 its BusinessPurpose, 13 to 24 its category totals, 25 its advances
// (negative), 26 the amount due; any other is an empty value.
std::string ExportLine(EmployeeColumns& employee, const Statement& report,
                       const std::vector<int>& columns) {
  employee.Read(report.Integer("EmployeeID"));
  const CalendarDate sunday = FromIsoDate(report.Text("DateSubmitted"));
  CurrencySum expenses;
  for (const char* total : kAccountTotals) expenses += report.Integer(total);
  const CurrencySum advances = Advances(report);
  std::string line;
  for (const int column : columns) {
    if (column >= 13 && column <= 24) {
      AppendExportValue(line, FixedAmount(report.Integer(kAccountTotals[column - 13])));
      continue;
    }
    if (employee.Append(line, column, sunday)) continue;
    switch (column) {
      case 1: AppendExportValue(line, std::to_string(report.Integer("ExpenseReportID"))); break;
      case 12: AppendExportText(line, TextOrEmpty(report, "BusinessPurpose")); break;
      case 25: AppendExportValue(line, FixedAmount(-advances)); break;
      case 26: AppendExportValue(line, FixedAmount(expenses - advances)); break;
      default: AppendExportValue(line, ""); break;  // a column of its own, empty
    }
  }
  employee.Finish();
  return line;
}

std::string ExpenseExportLines(Database& db, const std::vector<int>& columns) {
  std::string content;
  EmployeeColumns employee(db);
  Statement waiting = db.OpenStoredQuery("SelectForInterface");
  while (waiting.Step()) content += ExportLine(employee, waiting, columns) + "\r\n";
  return content;
}

constexpr Html kListColumns[] = {"<B>Report Name</B>", "<b>Sunday's Date</B>",
                                        "<B>Advance</B>", "<B>Total Expenses</B>",
                                        "<B>Amount Due</B>"};

}  // namespace

const RecordKind kExpenseReports = {
    .names = {"Expense Report", "expense report", "an expense report", "Expense Reports",
              "expense reports"},
    .pages = {{"review", 10}, {"getexpense", 13}, {"getexpense2", 14}, {"approve", 12},
              {"delete", 11}, {"interface", 15}, "approveexpense", "deleteexpense", "newexpense"},
    .table = {"\"Expense Reports\"", "ExpenseReportID", "Approve", "DeleteExistingExpense",
              "GetExpRpts", "GetExpenseReport", "expense-after-delete"},
    .list = {kListColumns, kListColumns, RowStart::TagOnOwnLine, "5", "Expenses", nullptr,
             "Total Expenses:", "No Unapproved Expense Reports!", ExpenseListCells},
    .review = {"Retrieve Expense", {"UserID", "EmployeeID"},
               "<TR><TD align=right>Sunday's Date (MM/DD/YY):</TD><TD><INPUT TYPE=TEXT "
               "NAME=Sunday_Date size=8></TD></TR>",
               "GetEmployeeInfo", ExtraRule::BelowNavigation, ShowStoredExpenseReport,
               ShowMissingExpenseReport},
    .exports = {"expense reports", "Expense report(s)", "NumIntExpRpts", "SumOfExpenseItemAmount",
                "ExpenseReportID", "\"Interface Export Spec\"", "Interface", ExpenseExportLines},
};

}  // namespace tallibox
