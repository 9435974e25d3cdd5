/*
 * Builds the timesheet export file and the page that reports what is waiting for it.
 * ShowInterfaceTimesheetPage first calls FinishPendingExports, then walks the stored query
 * NumIntTS to total TotalPay and count series for EmitInterfacePage. InterfaceTimesheets gives
 * ExportAndMark a callback that reads the spec's column list and collects every waiting series.
 * The callback then builds one CRLF-ended line per series with ExportLine, reusing the two
 * statements from PrepareLineQueries.
 */
#include "timesheets/timesheet_export.hpp"

#include <vector>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/dates.hpp"
#include "records/export_file.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"
#include "timesheets/timesheet_queries.hpp"

namespace tallibox {
namespace {

// The seven hour columns read from each detail row, Sunday first; their sum is the row's hours.
constexpr const char* kHourFields[] = {"SunHours", "MonHours", "TueHours", "WedHours",
                                       "ThuHours", "FriHours", "SatHours"};

const ExportPageKind kExportPage = {"Interface Timesheets", "timesheet", "timesheets",
                                    "timesheet(s)", "Timesheet(s)", "interface_ts"};

// One waiting series: its employee, its PageID key, and the date from DateSubmitted that column 10
// prints.
struct Series {
  std::int64_t employeeId = 0;
  std::int64_t pageId = 0;
  CalendarDate sunday;
};

// The statements that every line reads with, prepared once for the whole file.
struct LineQueries {
  Statement employee;
  Statement rows;
};

// ExportLine binds and finishes the employee statement once per series, and rebinds the row
// statement to each series' PageID.
LineQueries PrepareLineQueries(Database& db) {
  return {db.Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetEmployeeInfo"),
          db.Prepare(kSeriesRowsToExport, "GetTimeDetails")};
}

// One line of the file: the values of the format's columns, in their order, each followed by
// a comma.
std::string ExportLine(LineQueries& queries, const Series& series, const std::vector<int>& columns) {
  Statement& employee = queries.employee;
  employee.Bind(":id", series.employeeId);
  // The text and optional lambdas read from this row, so it must stay current until Finish at the
  // end.
  employee.StepToRow();
  const auto text = [&](const char* field) { return employee.Text(field); };
  const auto optional = [&](const char* field) {
    return employee.IsNull(field) ? std::string() : employee.Text(field);
  };

  // The rows of the series' waiting timesheets: the client list, and the series' amount. A
  // row's part is what it adds to its timesheet's pay (hours × rate when charged "Hourly",
  // else the rate); a row that is not billed enters with its sign reversed.
  Statement& rows = queries.rows;
  rows.Bind(":page", series.pageId);
  std::vector<std::string> clients;
  std::int64_t amount = 0;
  while (rows.Step()) {
    // Each detail row adds three entries, so two rows give six values in column 12; a null field
    // becomes an empty value.
    for (const char* field : {"Client", "Engagement", "WorkCode"}) {
      clients.push_back(rows.IsNull(field) ? std::string() : rows.Text(field));
    }
    std::int64_t hours = 0;
    for (const char* day : kHourFields) hours += rows.Integer(day);
    const std::int64_t rate = rows.Integer("Rate");
    // A null Charge, or any text other than "Hourly", counts as flat, and then the rate alone is
    // the part.
    const bool hourly = !rows.IsNull("Charge") && rows.Text("Charge") == "Hourly";
    const std::int64_t part = hourly ? MultiplyCurrency(hours, rate) : rate;
    // Example: a flat row with Rate 500000 adds 500000 when Bill is nonzero and subtracts 500000
    // when Bill is 0, so rows of one series can cancel.
    amount += rows.Integer("Bill") != 0 ? part : -part;
  }

  std::string line;
  // Columns are written in the spec's order; a number outside 1 to 13 writes nothing, not even a
  // comma.
  for (const int column : columns) {
    switch (column) {
      case 1: AppendExportValue(line, std::to_string(series.pageId)); break;
      case 2: AppendExportValue(line, text("Corporation")); break;
      case 3: AppendExportValue(line, text("Department")); break;
      case 4: AppendExportValue(line, text("CostCenter")); break;
      case 5: AppendExportValue(line, optional("Misc1")); break;
      case 6: AppendExportValue(line, optional("Misc2")); break;
      case 7: AppendExportValue(line, optional("Misc3")); break;
      case 8: AppendExportValue(line, optional("Misc4")); break;
      case 9: AppendExportValue(line, optional("Misc5")); break;
      case 10: {
        const std::string date = ShortDate(series.sunday);  // "mm/dd/yy" → "mmddyy"
        // Takes characters 0–1, 3–4 and 6–7 and drops the two slashes, which relies on ShortDate
        // writing two digits per part.
        AppendExportValue(line, date.substr(0, 2) + date.substr(3, 2) + date.substr(6, 2));
        break;
      }
      case 11: AppendExportValue(line, text("EmployeeNumber")); break;
      case 12:
        // Three values a row; a series without rows has one empty value here.
        if (clients.empty()) AppendExportValue(line, "");
        for (const std::string& value : clients) AppendExportValue(line, value);
        break;
      case 13: AppendExportValue(line, FixedAmount(amount)); break;
      default: break;
    }
  }
  employee.Finish();
  return line;
}

}  // namespace

void ShowInterfaceTimesheetPage(Request& request, const std::string& userId) {
  FinishPendingExports(*request.db, request.settings.HtmlDirectory);
  Statement waiting = request.db->OpenStoredQuery("NumIntTS");
  std::int64_t total = 0;
  std::int64_t series = 0;
  std::int64_t previous = 0;
  // A series is counted whenever PageID differs from the row before, so PageIDs 4, 4, 7 give two
  // series, while 4, 7, 4 would give three.
  while (waiting.Step()) {
    total += waiting.Integer("TotalPay");
    const std::int64_t pageId = waiting.Integer("PageID");
    if (pageId != previous) ++series;
    previous = pageId;
  }
  EmitInterfacePage(request, userId, kExportPage, series, total);
}

void InterfaceTimesheets(Request& request) {
  const std::string userId = FormValue(request.cgi, "UserID");
  const std::string directory = request.settings.HtmlDirectory;
  // The file content is built inside this callback; the returned name is what the result page
  // links.
  const std::string name = ExportAndMark(*request.db, directory, [&] {
    const std::vector<int> columns = ExportColumns(*request.db, "\"InterfaceTS Export Spec\"");
    std::vector<Series> waiting;
    Statement select = request.db->OpenStoredQuery("SelectForInterface_TS");
    // Every waiting series is read before any line is built, so this select is finished before the
    // per-line statements run.
    while (select.Step()) {
      waiting.push_back({select.Integer("EmployeeID"), select.Integer("PageID"),
                         FromIsoDate(select.Text("DateSubmitted"))});
    }
    LineQueries queries = PrepareLineQueries(*request.db);
    std::string content;
    for (const Series& series : waiting) content += ExportLine(queries, series, columns) + "\r\n";
    return content;
  }, "Interface_TS");

  EmitInterfacedPage(request, userId, kExportPage, name);
}

}  // namespace tallibox
