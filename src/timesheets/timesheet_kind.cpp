#include "timesheets/timesheet_kind.hpp"

#include <map>
#include <string>
#include <vector>

#include "app/currency.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "cgi/utf8.hpp"
#include "db/database.hpp"
#include "records/export_file.hpp"
#include "records/record_export.hpp"
#include "records/record_lists.hpp"
#include "timesheets/timesheet_queries.hpp"
#include "timesheets/timesheet_review.hpp"
#include "timesheets/timesheet_storage.hpp"

namespace tallibox {
namespace {

// The lists' own columns: the sheet's clients, its hours and its pay. The Clients cell holds
// each row's client and "<BR>", a client longer than 40 characters cut to 40 and "...".
ListCells TimesheetListCells(Request& request, const ListScope& scope) {
  // One query for the rows of every listed sheet, in the order of each sheet's rows.
  std::map<std::int64_t, Html> clients;
  Statement rows = PrepareForScope(request, kClientsOfListedSheets.For(scope), scope, "TimesheetDetails");
  while (rows.Step()) {
    const std::string client = TextOrEmpty(rows, "Client");
    // Forty characters, not bytes: a cut never splits a letter.
    const std::string_view shown = Utf8Prefix(client, 40);
    clients[rows.Integer("TimesheetID")] +=
        Text(shown) + (shown.size() < client.size() ? Html("...<BR>") : Html("<BR>"));
  }
  return [clients = std::move(clients)](const Statement& sheet) {
    const auto found = clients.find(sheet.Integer("TimesheetID"));
    const std::int64_t hours = sheet.Integer("TotalHours");
    const std::int64_t pay = sheet.Integer("TotalPay");
    return ListedCells{found == clients.end() ? Html() : found->second,
                       "<TD ALIGN=RIGHT>" + Decimal(hours) + "</TD><TD ALIGN=RIGHT>" +
                           Dollars(pay) + "</TD>",
                       hours, pay};
  };
}

// A series of timesheets that waits for the export: one line of the file.
struct Series {
  std::int64_t employeeId = 0;
  std::int64_t pageId = 0;
  CalendarDate sunday;
};

// One line of the file: the values of the format's columns, in their order, each followed by
// a comma. The series' own columns: 1 its PageID, 12 the client, engagement and work code of
// each of its rows, 13 its amount.
std::string ExportLine(EmployeeColumns& employee, Statement& rows, const Series& series,
                       const std::vector<int>& columns) {
  employee.Read(series.employeeId);
  // The rows of the series' waiting timesheets: the client list, and the series' amount, the
  // sum of what each row adds to its timesheet's pay; a row that is not billed enters with its
  // sign reversed.
  rows.Bind(":page", series.pageId);
  std::vector<std::string> clients;
  CurrencySum amount;
  while (rows.Step()) {
    for (const char* field : {"Client", "Engagement", "WorkCode"}) {
      clients.push_back(TextOrEmpty(rows, field));
    }
    std::int64_t hours = 0;
    for (const char* day : kHourFields) hours = AddCurrency(hours, rows.Integer(day));
    const std::int64_t part = RowPay(hours, rows.Integer("Rate"), TextOrEmpty(rows, "Charge"));
    amount += rows.Integer("Bill") != 0 ? CurrencySum(part) : -CurrencySum(part);
  }

  std::string line;
  for (const int column : columns) {
    if (employee.Append(line, column, series.sunday)) continue;
    switch (column) {
      case 1: AppendExportValue(line, std::to_string(series.pageId)); break;
      case 12:
        // Three values a row; a series without rows has one empty value here.
        if (clients.empty()) AppendExportValue(line, "");
        for (const std::string& value : clients) AppendExportText(line, value);
        break;
      case 13: AppendExportValue(line, FixedAmount(amount)); break;
      default: break;
    }
  }
  employee.Finish();
  return line;
}

std::string TimesheetExportLines(Database& db, const std::vector<int>& columns) {
  std::vector<Series> waiting;
  Statement select = db.OpenStoredQuery("SelectForInterface_TS");
  while (select.Step()) {
    waiting.push_back({select.Integer("EmployeeID"), select.Integer("PageID"),
                       FromIsoDate(select.Text("DateSubmitted"))});
  }
  EmployeeColumns employee(db);
  Statement rows = db.Prepare(kSeriesRowsToExport, "GetTimeDetails");
  std::string content;
  for (const Series& series : waiting) content += ExportLine(employee, rows, series, columns) + "\r\n";
  return content;
}

// The deletion list spells one head in lower case.
constexpr Html kListColumns[] = {"<B>Clients</B>", "<B>Sunday's<BR>Date</B>",
                                        "<B>Total<BR>Hours</B>", "<B>Total<BR>Pay</B>"};
constexpr Html kDeletionColumns[] = {"<B>Clients</B>", "<b>Sunday's<BR>Date</B>",
                                            "<B>Total<BR>Hours</B>", "<B>Total<BR>Pay</B>"};

}  // namespace

const RecordKind kTimesheets = {
    .names = {"Timesheet", "timesheet", "a timesheet", "Timesheets", "timesheets"},
    .pages = {{"review_ts", 17}, {"gettimesheet", 18}, {"gettimesheet2", 19}, {"approve_ts", 20},
              {"delete_ts", 21}, {"interface_ts", 27}, "approvetimesheet", "deletetimesheet",
              "newtimesheet"},
    .table = {"Timesheets", "TimesheetID", "Approve Timesheet", "DeleteExistingTimesheet",
              "GetTimesheets", "GetTimesheet", "timesheet-after-delete"},
    .list = {kListColumns, kDeletionColumns, RowStart::TagBeforeCells, "7", "Timesheets",
             "Total Hours:", "Total Pay:", nullptr, TimesheetListCells},
    .review = {"Retrieve Timesheet", {"EmployeeID", "UserID"},
               "<TR><TD align=right>Sunday's Date (MM/DD/YY):</TD><TD><INPUT TYPE=TEXT "
               "NAME=Sunday_Date size=8)></TD></TR>",
               "GetEmployeeID", ExtraRule::AboveNavigation, ShowStoredTimesheet, nullptr},
    .exports = {"timesheet(s)", "Timesheet(s)", "NumIntTS", "TotalPay", "PageID",
                "\"InterfaceTS Export Spec\"", "Interface_TS", TimesheetExportLines},
};

}  // namespace tallibox
