/*
 * Builds the parts that the timesheet list pages share. ClientCells runs one query over an
 * employee's detail rows and turns it into an escaped Clients cell for each TimesheetID, so a page
 * can look up each sheet's cell while it writes that sheet's row. ListTotals adds up the hours and
 * pay of each listed sheet, and EmitListTotals writes those sums as the closing rows of the table.
 */
#include "timesheets/timesheet_lists.hpp"

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "cgi/utf8.hpp"
#include "cgi/response.hpp"
#include "timesheets/timesheet_queries.hpp"

namespace tallibox {
namespace {

// A NULL Client reads as empty, so its row still adds a bare "<BR>" to its sheet's cell.
std::string TextOrEmpty(const Statement& row, std::string_view field) {
  return row.IsNull(field) ? std::string() : row.Text(field);
}

}  // namespace

std::map<std::int64_t, std::string> ClientCells(Request& request, std::int32_t employeeId,
                                                std::optional<CalendarDate> sunday,
                                                bool notExportedOnly) {
  // One query for the rows of every listed sheet, in the order of each sheet's rows.
  std::map<std::int64_t, std::string> cells;
  // notExportedOnly is checked first, so it picks its query even when a week is also given.
  Statement rows = request.db->Prepare(notExportedOnly ? kClientsToDeleteOfEmployee
                                      : sunday      ? kClientsOfEmployeeWeek
                                                    : kClientsOfEmployee,
                                      "TimesheetDetails");
  rows.Bind(":employee", employeeId);
  if (sunday) rows.Bind(":sunday", IsoDate(*sunday));
  while (rows.Step()) {
    const std::string client = TextOrEmpty(rows, "Client");
    // Forty characters, not bytes: a cut never splits a letter.
    const std::string_view shown = Utf8Prefix(client, 40);
    // Escaping comes after the cut, so the cut never lands inside an entity. A 45-character client
    // gives its first 40 characters escaped and then "...<BR>"; a 40-character one gives just
    // "<BR>". The map orders the sheets by TimesheetID, while each cell keeps its rows in query
    // order.
    cells[rows.Integer("TimesheetID")] +=
        HtmlEscape(shown) + (shown.size() < client.size() ? "...<BR>" : "<BR>");
  }
  return cells;
}

// Hours go to one total only. Pay goes to the grand total and to exactly one of the two status
// totals, so interfaced plus uninterfaced equals pay.
void ListTotals::Add(std::int64_t sheetHours, std::int64_t sheetPay, bool isInterfaced) {
  hours += sheetHours;
  pay += sheetPay;
  (isInterfaced ? interfaced : uninterfaced) += sheetPay;
}

// The blank row and every total line span all `columns`. Hours print as a plain decimal and the
// three pay sums as dollar amounts.
void EmitListTotals(Request& request, const ListTotals& totals, int columns) {
  const std::string span = std::to_string(columns);
  EmitLine(request, "<TR><TD COLSPAN=" + span + "></TD></TR>");
  const auto line = [&](const char* label, const std::string& value) {
    EmitLine(request, "<TR><TD COLSPAN=" + span + " ALIGN=RIGHT><FONT SIZE=+1>" + label +
                          "</FONT> " + value + "</TD></TR>");
  };
  line("Total Hours:", PlainDecimal(totals.hours));
  line("Total Pay:", DollarAmount(totals.pay));
  line("Total Interfaced:", DollarAmount(totals.interfaced));
  line("Total UnInterfaced:", DollarAmount(totals.uninterfaced));
}

}  // namespace tallibox
