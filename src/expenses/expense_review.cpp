/*
 * Reopens a stored expense report as its form. ShowStoredExpenseReport takes the report's row,
 * copies its header into an ExpenseHeader, then ReadReport builds the ExpenseForm from the header,
 * the report's justification lines and its items from the stored query "weekexpenses". ReadReport
 * also counts the items, so that a read-only report with none gets the error page instead of the
 * form. ShowMissingExpenseReport gives that same page, dated "00/00/00", when no report was found.
 */
#include "expenses/expense_review.hpp"

#include <vector>

#include "app/currency.hpp"
#include "app/dates.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"
#include "db/database.hpp"
#include "expenses/expense_field_lists.hpp"
#include "expenses/expense_form.hpp"
#include "expenses/expense_queries.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// The header row of a stored report, as the form needs it.
struct ExpenseHeader {
  std::int64_t expenseReportId = 0;
  std::string reportName;  // ExpenseRptName
  std::string purpose;     // BusinessPurpose
  CalendarDate sunday;     // DateSubmitted
  std::int64_t advances[3] = {};  // AdvancePlane, AdvanceHotel, AdvanceOther (currency)
  std::int64_t gasPrice = 0;
  std::string city;  // the seven cities as a list (expense_field_lists.hpp)
};

ExpenseHeader ReadHeader(const Statement& row) {
  ExpenseHeader header;
  header.expenseReportId = row.Integer("ExpenseReportID");
  header.advances[0] = row.Integer("AdvancePlane");
  header.advances[1] = row.Integer("AdvanceHotel");
  header.advances[2] = row.Integer("AdvanceOther");
  header.purpose = TextOrEmpty(row, "BusinessPurpose");
  header.reportName = TextOrEmpty(row, "ExpenseRptName");
  header.sunday = FromIsoDate(row.Text("DateSubmitted"));
  header.gasPrice = row.Integer("GasPrice");
  header.city = TextOrEmpty(row, "City");
  return header;
}

// A justification date as the form shows it: stored dates are ISO text.
std::string FormDate(const std::string& stored) {
  // A stored date that FromIsoDate refuses is shown as its stored text rather than failing the
  // whole page.
  try {
    return ShortDate(FromIsoDate(stored));
  } catch (const RequestFailure&) {
    return stored;
  }
}

// The form of a stored report, and how many items it holds.
std::pair<ExpenseForm, int> ReadReport(Request& request, const ExpenseHeader& header,
                                       const std::string& identity, const std::string& userId,
                                       FormMode mode) {
  ExpenseForm form;
  form.expenseReportId = header.expenseReportId;
  form.userId = userId;
  form.reportName = header.reportName;
  form.employeeIdentity = identity;
  form.purpose = header.purpose;
  form.dates = WeekOf(header.sunday);
  for (int n = 0; n < 3; ++n) form.advances[n] = header.advances[n];
  form.gasPrice = header.gasPrice;
  form.mode = mode;
  const std::vector<std::string> cities = DecodeList(header.city);
  // Entries past the seventh are ignored, and days without an entry keep the form's default city.
  for (std::size_t day = 0; day < 7 && day < cities.size(); ++day) form.cities[day] = cities[day];

  Database& db = *request.db;
  Statement lines = db.Prepare(kJustificationsOfReport, "GetJustifications");
  lines.Bind(":id", header.expenseReportId);
  // The form has a fixed number of justification lines: rows beyond them are not read, and lines
  // without a row keep their defaults.
  for (JustificationLine& line : form.justifications) {
    if (!lines.Step()) break;
    line.date = FormDate(TextOrEmpty(lines, "JustificationDate"));
    line.reason = TextOrEmpty(lines, "Justification");
    line.amount = lines.Integer("JustificationAmount");
  }
  lines.Finish();

  // The count includes items that have no cell, so a report whose items all fall outside the grid
  // is still not treated as empty.
  int count = 0;
  const std::int64_t first = DayNumber(header.sunday);
  Statement items = db.OpenStoredQuery("weekexpenses", static_cast<std::int32_t>(header.expenseReportId));
  while (items.Step()) {
    ++count;
    // The day is 1 for Sunday: an item dated the Tuesday after the report's Sunday gives (N + 2) -
    // N + 1 = 3.
    const std::int64_t day = DayNumber(FromIsoDate(items.Text("ExpenseDate"))) - first + 1;
    const std::int64_t category = items.Integer("ExpenseCategoryID");
    // An item outside the week or the categories has no cell of the form.
    if (day < 1 || day > 7 || category < 1 || category > kExpenseCategories) continue;
    ExpenseCell& cell = form.cells[ExpenseCellIndex(static_cast<int>(category), static_cast<int>(day))];
    // Several items in the same category and day add into one cell.
    cell.amount = AddCurrency(cell.amount, items.Integer("ExpenseItemAmount"));
    // Category 10 on day 4 gives kDayAbbreviations[3] + "_10_4", the form that the submission's
    // CategoryAndDay parses back into category and day.
    cell.cellName = std::string(kDayAbbreviations[day - 1]) + "_" + std::to_string(category) + "_" +
                    std::to_string(day);
    const std::string destination = TextOrEmpty(items, "ExpenseItemDestination");
    // The cell keeps the first non-empty destination among its items.
    if (cell.destination.empty()) cell.destination = destination;
  }
  return {std::move(form), count};
}

// A report without items, or no report at all (its date then "00/00/00").
void ShowEmptyReportPage(Request& request, const std::string& date, const std::string& userId) {
  EmitTitleLine(request, "Error!", TitleForm::Closed);
  EmitBodyLine(request);
  EmitLine(request, "<CENTER><H2>Error Encountered: No Expenses in Database to Process for " + Text(date) +
                        "</H2>");
  EmitPageFooter(request, userId, false);
}

}  // namespace

void ShowStoredExpenseReport(Request& request, const Statement& report,
                             const FormEmployee& employee, const std::string& userId,
                             FormMode mode) {
  const ExpenseHeader header = ReadHeader(report);
  const auto [form, items] = ReadReport(request, header, employee.identity, userId, mode);
  // Only read-only mode refuses a report without items; other modes show it as an empty form.
  if (mode == FormMode::ReadOnly && items == 0) {
    ShowEmptyReportPage(request, ShortDate(header.sunday), userId);
    return;
  }
  WriteExpenseForm(request, form);
}

void ShowMissingExpenseReport(Request& request, const std::string& userId) {
  ShowEmptyReportPage(request, "00/00/00", userId);
}

}  // namespace tallibox
