// Storing expense reports: the one writer of the Expense Reports, Expense Details and
// Justifications rows, which the submission, the site generator and the tests share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dates.hpp"
#include "db/database.hpp"
#include "expenses/expense_form.hpp"
#include "records/record_submission.hpp"

namespace tallibox {

// A report's total of each expense category, its fields Account1Total to Account12Total.
inline constexpr const char* kAccountTotals[kExpenseCategories] = {
    "Account1Total", "Account2Total", "Account3Total",  "Account4Total",
    "Account5Total", "Account6Total", "Account7Total",  "Account8Total",
    "Account9Total", "Account10Total", "Account11Total", "Account12Total"};

// One amount of the grid: a category's cell on a day of the week.
struct ExpenseItem {
  int category = 0;  // 1 to 12
  int day = 0;       // 1 = Sunday to 7 = Saturday
  std::int64_t amount = 0;  // currency, whole cents
  std::string destination;  // Auto-Mileage cells only
};

// An expense report as stored.
struct StoredExpenseReport {
  std::int64_t employeeId = 0;
  std::string reportName;  // ExpenseRptName
  CalendarDate sunday;     // DateSubmitted
  std::array<std::int64_t, 3> advances{};  // plane, hotel, other (currency)
  std::string purpose;     // BusinessPurpose
  std::int64_t gasPrice = 0;  // currency per mile
  std::string city;        // the seven cities as a list (expense_field_lists.hpp)
  std::vector<ExpenseItem> items;
  std::vector<JustificationLine> justifications;  // their dates ISO text
  RecordStatus status;
};

class ExpenseReportWriter {
 public:
  explicit ExpenseReportWriter(Database& db);
  // Adds the report with the total of each category, then its items and its justification
  // lines, in their order; returns its ExpenseReportID.
  std::int64_t Add(const StoredExpenseReport& report);

 private:
  Statement report_, item_, justification_;
};

}  // namespace tallibox
