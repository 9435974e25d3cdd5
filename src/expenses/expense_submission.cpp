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
#include "expenses/expense_queries.hpp"
#include "expenses/expense_review.hpp"
#include "platform/fault_points.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

constexpr const char* kAccountTotals[kExpenseCategories] = {
    "Account1Total", "Account2Total", "Account3Total",  "Account4Total",
    "Account5Total", "Account6Total", "Account7Total",  "Account8Total",
    "Account9Total", "Account10Total", "Account11Total", "Account12Total"};

// A stored report that is approved cannot be replaced: its page, and nothing is changed.
void ShowApprovedExpensePage(Request& request, const std::string& userId) {
  EmitStandardHead(request, "Error!", TitleForm::Closed, false);
  EmitLine(request, "<H2>You cannot re-submit this expense report. It has been approved.</H2>");
  EmitLine(request, "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>");
  EmitPageFooter(request, userId, false);
}

std::int64_t ToCents(std::string_view text) { return RoundToCents(ToCurrency(text)); }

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
    item.amount = ToCents(Entry(values, static_cast<std::size_t>(n), "GRID_VALUES"));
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
    line.amount = amount.empty() ? 0 : ToCents(amount);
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

void SubmitExpenseReport(Request& request) {
  if (!EnterGuard(request, false)) return;
  const CgiRequest& cgi = request.cgi;
  const std::string userId = FormValue(cgi, "UserID");
  ToInt32(FormValue(cgi, "CALLFUNC"));
  const std::int32_t employeeId = ToInt32(IdentityNumber(FormValue(cgi, "EmployeeID")));
  RequireActFor(request, employeeId);
  const std::string purpose = FormValue(cgi, "purpose");
  const std::string reportName = FormValue(cgi, "customer");
  const CalendarDate sunday = ToDate(FormValue(cgi, "Sunday_Date"));
  const std::array<CalendarDate, 7> week = ExpenseWeek(sunday);
  // A price per mile, kept to four decimals (0.325 stays 0.325).
  const std::int64_t gasPrice = ToCurrency(FormValue(cgi, "GasPrice2"));
  const std::string city = FormValue(cgi, "City");
  const std::vector<std::string> miscDates = DecodeList(FormValue(cgi, "MiscDate"));
  const std::vector<std::string> miscReasons = DecodeList(FormValue(cgi, "MiscRea"));
  const std::vector<std::string> miscAmounts = DecodeList(FormValue(cgi, "MiscAmt"));
  const std::int32_t counter = ToInt32(FormValue(cgi, "GRID_COUNTER"));
  std::array<std::int64_t, 3> advances{};
  for (int n = 0; n < 3; ++n) advances[n] = ToCents(FormValue(cgi, "ADJ_VALUE" + std::to_string(n + 1)));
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
  const std::vector<std::string> values = DecodeList(valueText);
  const std::vector<std::string> cells = DecodeList(cellText);
  const std::vector<ExpenseItem> items = ReadExpenseItems(values, cells, destinations, counter);
  const std::vector<JustificationLine> justifications =
      ReadJustifications(miscDates, miscReasons, miscAmounts);

  Database& db = *request.db;
  // One transaction, begun before the first read: a re-submission replaces the stored report
  // whole or not at all, and a failure anywhere stores nothing and deletes nothing.
  Transaction transaction(db);
  if (earlier != 0) {
    Statement stored = db.Prepare(kExpenseReportOwnerAndApproval, "GetExpenseReport");
    stored.Bind(":id", earlier);
    // A report of another employee is out of reach; one that is gone has nothing to replace.
    std::optional<bool> approved;
    if (stored.Step()) {
      if (stored.IsNull("EmployeeID") || stored.Integer("EmployeeID") != employeeId) {
        ShowUnauthorizedAccessPage(request);
      }
      approved = stored.Integer("Approved") != 0;
    }
    stored.Finish();
    if (approved.value_or(false)) {
      ShowApprovedExpensePage(request, userId);
      return;
    }
    db.ExecuteStoredQuery("DeleteExistingExpense", earlier);
    FaultPoint("expense-after-delete");
  }

  const std::int64_t reportId =
      db.Prepare("INSERT INTO \"Expense Reports\" (EmployeeID, ExpenseRptName, DateSubmitted, "
                 "AdvancePlane, AdvanceHotel, AdvanceOther, BusinessPurpose, GasPrice, City) "
                 "VALUES (:employee, :name, :sunday, :plane, :hotel, :other, :purpose, :gas, :city)",
                 "AddExpenseReport")
          .Bind(":employee", employeeId)
          .Bind(":name", reportName)
          .Bind(":sunday", IsoDate(sunday))
          .Bind(":plane", advances[0])
          .Bind(":hotel", advances[1])
          .Bind(":other", advances[2])
          .Bind(":purpose", purpose)
          .Bind(":gas", gasPrice)
          .Bind(":city", city)
          .Insert();

  std::array<std::int64_t, kExpenseCategories> totals{};
  Statement addItem = db.Prepare(
      "INSERT INTO \"Expense Details\" (ExpenseReportID, ExpenseCategoryID, ExpenseDate, "
      "ExpenseItemAmount, ExpenseItemDestination) VALUES (:report, :category, :date, :amount, :dest)",
      "AddExpenseDetail");
  for (const ExpenseItem& item : items) {
    addItem.Bind(":report", reportId)
        .Bind(":category", item.category)
        .Bind(":date", IsoDate(week[static_cast<std::size_t>(item.day - 1)]))
        .Bind(":amount", item.amount)
        .Bind(":dest", item.destination)
        .Run();
    std::int64_t& total = totals[static_cast<std::size_t>(item.category - 1)];
    total = AddCurrency(total, item.amount);
    FaultPoint("expense-after-item");
  }
  Statement addLine = db.Prepare(
      "INSERT INTO Justifications (ExpenseReportID, JustificationDate, Justification, "
      "JustificationAmount) VALUES (:report, :date, :reason, :amount)",
      "AddJustification");
  for (const JustificationLine& line : justifications) {
    addLine.Bind(":report", reportId)
        .Bind(":date", line.date)
        .Bind(":reason", line.reason)
        .Bind(":amount", line.amount)
        .Run();
  }
  std::string setTotals;
  for (const char* column : kAccountTotals) {
    setTotals += std::string(setTotals.empty() ? "" : ", ") + column + " = :" + column;
  }
  Statement addTotals = db.Prepare(
      "UPDATE \"Expense Reports\" SET " + setTotals + " WHERE ExpenseReportID = :id", "AddAccountTotals");
  for (int c = 0; c < kExpenseCategories; ++c) {
    addTotals.Bind(std::string(":") + kAccountTotals[c], totals[static_cast<std::size_t>(c)]);
  }
  addTotals.Bind(":id", reportId).Run();
  FaultPoint("expense-before-commit");
  transaction.Commit();

  ListExpenseReports(request, ToInt32(userId), employeeId, std::nullopt);
}

}  // namespace tallibox
