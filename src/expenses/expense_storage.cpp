/*
 * Writes one expense report with its items and justification lines. The constructor prepares the
 * three inserts once, so a single writer can add many reports. Add first sums the items into the
 * twelve category totals, then inserts the report row and takes back its new id, then inserts each
 * item and each justification line under that id. Add opens no transaction of its own, so several
 * reports can be grouped under the caller's transaction.
 */
#include "expenses/expense_storage.hpp"

#include "app/currency.hpp"
#include "expenses/expense_queries.hpp"
#include "platform/fault_points.hpp"

namespace tallibox {

ExpenseReportWriter::ExpenseReportWriter(Database& db)
    : report_(db.Prepare(kAddExpenseReport, "AddExpenseReport")),
      item_(db.Prepare(kAddExpenseItem, "AddExpenseDetail")),
      justification_(db.Prepare(kAddJustification, "AddJustification")) {}

std::int64_t ExpenseReportWriter::Add(const StoredExpenseReport& report) {
  std::array<std::int64_t, kExpenseCategories> totals{};
  for (const ExpenseItem& item : report.items) {
    // Categories run from 1 to 12 (ExpenseItem), so category - 1 indexes the totals.
    std::int64_t& total = totals[static_cast<std::size_t>(item.category - 1)];
    total = AddCurrency(total, item.amount);
  }
  report_.Bind(":employee", report.employeeId)
      .Bind(":name", report.reportName)
      .Bind(":sunday", IsoDate(report.sunday))
      .Bind(":plane", report.advances[0])
      .Bind(":hotel", report.advances[1])
      .Bind(":other", report.advances[2])
      .Bind(":purpose", report.purpose)
      .Bind(":gas", report.gasPrice)
      .Bind(":city", report.city);
  for (int c = 0; c < kExpenseCategories; ++c) {
    report_.Bind(std::string(":") + kAccountTotals[c], totals[static_cast<std::size_t>(c)]);
  }
  BindRecordStatus(report_, report.status);
  // Insert returns the id from RETURNING ExpenseReportID, which links the report's rows below.
  const std::int64_t id = report_.Insert();

  const WeekDates week = WeekOf(report.sunday);
  for (const ExpenseItem& item : report.items) {
    item_.Bind(":report", id)
        .Bind(":category", item.category)
        .Bind(":date", IsoDate(week[static_cast<std::size_t>(item.day - 1)]))
        .Bind(":amount", item.amount)
        .Bind(":dest", item.destination)
        .Run();
    FaultPoint("expense-after-item");
  }
  for (const JustificationLine& line : report.justifications) {
    justification_.Bind(":report", id)
        .Bind(":date", line.date)
        .Bind(":reason", line.reason)
        .Bind(":amount", line.amount)
        .Run();
  }
  return id;
}

}  // namespace tallibox
