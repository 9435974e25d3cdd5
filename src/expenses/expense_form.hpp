// The weekly expense report form: one employee, one week (Sunday to Saturday), amounts per
// expense category and day, a city per day, personal car use, advances, up to three
// justification lines, the purpose of the trip and a report name. The same form creates a
// report, shows a stored one, or lets a stored one be sent again while it is not approved
// (FormMode).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/dates.hpp"
#include "records/form_mode.hpp"

namespace tallibox {

struct Request;

// The expense categories, numbered 1 to 12 as ExpenseCategoryID; 10 is the Auto-Mileage row,
// which the script fills from the miles.
inline constexpr int kExpenseCategories = 12;
inline constexpr int kAutoMileage = 10;
// 0.28 per mile, the gas price of a new report (currency).
inline constexpr std::int64_t kDefaultGasPrice = 2800;

struct ExpenseCell {
  std::int64_t amount = 0;  // currency (ten-thousandths)
  std::string cellName;     // the stored item's cell name, such as "Wed_10_4"; not shown
  std::string destination;  // Auto-Mileage cells only
};

struct JustificationLine {
  std::string date;  // as stored, text
  std::string reason;
  std::int64_t amount = 0;  // currency
};

// Cell of a category (1 to 12) on a day (1 = Sunday to 7 = Saturday) in ExpenseForm::cells.
constexpr int ExpenseCellIndex(int category, int day) { return (category - 1) * 7 + day - 1; }

// Everything the form writer shows: a new report's defaults, or what a loader read.
struct ExpenseForm {
  std::int64_t expenseReportId = 0;  // 0 for a new report
  std::string userId;                // the logged-in employee, decimal text
  std::string reportName;            // ExpenseRptName ("Customer/Report Name")
  std::string employeeIdentity;      // the report's employee (see app/employee_identity.hpp)
  std::string purpose;               // BusinessPurpose
  WeekDates dates{};                 // Sunday to Saturday
  std::array<std::int64_t, 3> advances{};  // plane, hotel, other (currency)
  std::array<ExpenseCell, kExpenseCategories * 7> cells{};  // by ExpenseCellIndex
  std::array<JustificationLine, 3> justifications{};
  std::int64_t gasPrice = kDefaultGasPrice;  // currency per mile
  std::array<std::string, 7> cities{};       // Sunday to Saturday
  FormMode mode = FormMode::Create;
};

// GET CREATE: a new report of the employee (who is also the form's user) for the current week.
void ShowExpenseForm(Request& request, const std::string& employeeId);

// The whole page; reads the database only for a stored report's approval.
void WriteExpenseForm(Request& request, const ExpenseForm& form);

}  // namespace tallibox
