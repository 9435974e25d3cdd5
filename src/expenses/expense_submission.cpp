#include "expenses/expense_submission.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/dates.hpp"
#include "app/employee_identity.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/response.hpp"
#include "expenses/expense_form.hpp"
#include "expenses/expense_field_lists.hpp"
#include "expenses/expense_kind.hpp"
#include "platform/fault_points.hpp"
#include "platform/request_failure.hpp"
#include "records/record_lists.hpp"
#include "records/record_submission.hpp"

namespace tallibox {
namespace {

// An amount typed into the form, rounded to cents; refused below 0 or above the bound.
std::int64_t ToCents(std::string_view text, const std::string& what) {
  return RoundToCents(TypedNumber(text, kMaxAmount, what));
}

// The entry of a list at `index`; a list with fewer entries fails the way reading past the end
// of the text did.
const std::string& Entry(const std::vector<std::string>& list, std::size_t index, const char* what) {
  if (index >= list.size()) {
    throw RequestFailure(kFailureTypeMismatch,
                         std::string("Type mismatch: ") + what + " holds fewer entries than GRID_COUNTER");
  }
  return list[index];
}

std::string OptionalEntry(const std::vector<std::string>& list, std::size_t index) {
  return index < list.size() ? list[index] : std::string();
}

// A cell name such as "Wed_10_4": the category between the first and second "_", the day
// after the second; the day prefix is not used.
std::pair<int, int> CategoryAndDay(const std::string& cell) {
  const std::size_t first = cell.find('_');
  const std::size_t second = first == std::string::npos ? std::string::npos : cell.find('_', first + 1);
  if (second == std::string::npos) {
    throw RequestFailure(kFailureTypeMismatch, "Type mismatch: expense cell \"" + cell + "\"");
  }
  const std::int32_t category = ToInt32(cell.substr(first + 1, second - first - 1));
  const std::int32_t day = ToInt32(cell.substr(second + 1));
  if (category < 1 || category > kExpenseCategories || day < 1 || day > 7) {
    throw RequestFailure(kFailureSubscriptOutOfRange,
                         "Subscript out of range: expense cell \"" + cell + "\"");
  }
  return {category, day};
}

}  // namespace

std::vector<ExpenseItem> ReadExpenseItems(const std::vector<std::string>& values,
                                          const std::vector<std::string>& cells,
                                          const std::vector<std::string>& destinations,
                                          std::int32_t counter) {
  std::vector<ExpenseItem> items;
  std::size_t nextDestination = 0;
  for (std::int32_t n = 0; n < counter; ++n) {
    ExpenseItem item;
    const std::string& amount = Entry(values, static_cast<std::size_t>(n), "GRID_VALUES");
    item.amount = ToCents(amount, "the amount \"" + amount + "\"");
    const std::string& cell = Entry(cells, static_cast<std::size_t>(n), "GRID_CELLS");
    std::tie(item.category, item.day) = CategoryAndDay(cell);
    // Each mileage cell takes the next destination: the form sends one for each, in order.
    if (item.category == kAutoMileage && nextDestination < destinations.size()) {
      item.destination = destinations[nextDestination++];
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<JustificationLine> ReadJustifications(const std::vector<std::string>& dates,
                                                  const std::vector<std::string>& reasons,
                                                  const std::vector<std::string>& amounts) {
  std::vector<JustificationLine> justifications;
  for (std::size_t k = 0; k < 3; ++k) {
    JustificationLine line;
    const std::string date = OptionalEntry(dates, k);
    line.date = date.empty() ? std::string() : IsoDate(ToDate(date));
    line.reason = OptionalEntry(reasons, k);
    const std::string amount = OptionalEntry(amounts, k);
    line.amount = amount.empty() ? 0 : ToCents(amount, "the justification amount \"" + amount + "\"");
    // A line without a date, a reason or an amount above 0 is not kept (the form's script
    // warns about such a line before the report is sent).
    if (line.amount > 0 && !line.reason.empty() && !line.date.empty()) justifications.push_back(line);
  }
  return justifications;
}

std::int64_t RoundToCents(std::int64_t value) {
  // The magnitude as unsigned, so that the amounts at the ends of the range round too: the
  // largest rounded magnitude, of the most negative amount, is 9223372036854775800.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto rounded = static_cast<std::int64_t>((magnitude + 50) / 100 * 100);
  return value < 0 ? -rounded : rounded;
}

namespace {

// Stores the posted report, or writes the page that says why not; a FormRefusal comes before
// anything is stored.
void StoreExpenseReport(Request& request, const std::string& userId) {
  const CgiRequest& cgi = request.cgi;
  ToInt32(FormValue(cgi, "CALLFUNC"));
  StoredExpenseReport report;
  report.employeeId = ToInt32(IdentityNumber(FormValue(cgi, "EmployeeID")));
  RequireActFor(request, report.employeeId);
  report.purpose = FormValue(cgi, "purpose");
  report.reportName = FormValue(cgi, "customer");
  report.sunday = ToDate(FormValue(cgi, "Sunday_Date"));
  RequireStorableWeek(report.sunday);
  // A price per mile, kept to four decimals (0.655 stays 0.655).
  report.gasPrice = TypedNumber(FormValue(cgi, "GasPrice2"), kMaxAmount, "the rate per mile");
  report.city = FormValue(cgi, "City");
  const std::vector<std::string> miscDates = DecodeList(FormValue(cgi, "MiscDate"));
  const std::vector<std::string> miscReasons = DecodeList(FormValue(cgi, "MiscRea"));
  const std::vector<std::string> miscAmounts = DecodeList(FormValue(cgi, "MiscAmt"));
  const std::int32_t counter = ToInt32(FormValue(cgi, "GRID_COUNTER"));
  for (int n = 0; n < 3; ++n) {
    const std::string advance = FormValue(cgi, "ADJ_VALUE" + std::to_string(n + 1));
    report.advances[n] = ToCents(advance, "the advance \"" + advance + "\"");
  }
  std::string valueText, cellText;
  for (int category = 1; category <= kExpenseCategories; ++category) {
    valueText += FormValue(cgi, "GRID_VALUES_" + std::to_string(category));
  }
  for (int category = 1; category <= kExpenseCategories; ++category) {
    cellText += FormValue(cgi, "GRID_CELLS_" + std::to_string(category));
  }
  const std::vector<std::string> destinations = DecodeList(FormValue(cgi, "GRID_DEST"));
  const std::int32_t earlier = ToInt32(FormValue(cgi, "ExpenseReportID"));

  // Everything converts before anything is stored.
  report.items = ReadExpenseItems(DecodeList(valueText), DecodeList(cellText), destinations, counter);
  report.justifications = ReadJustifications(miscDates, miscReasons, miscAmounts);

  // One transaction, begun before the first read: a re-submission replaces the stored report
  // whole or not at all, and a failure anywhere stores nothing and deletes nothing.
  Transaction transaction(*request.db);
  if (!BeginSubmission(request, kExpenseReports, earlier, report.employeeId, userId)) return;
  ExpenseReportWriter(*request.db).Add(report);
  FaultPoint("expense-before-commit");
  transaction.Commit();

  ListRecords(request, kExpenseReports, ToInt32(userId), static_cast<std::int32_t>(report.employeeId),
              std::nullopt);
}

}  // namespace

void SubmitExpenseReport(Request& request) { RunSubmission(request, kExpenseReports, StoreExpenseReport); }

}  // namespace tallibox
