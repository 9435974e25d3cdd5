/*
 * Writes the approved expense reports waiting for the accounting system into one comma-separated
 * file, and shows how many wait and what their items total. ShowInterfaceExpensePage tallies the
 * rows of the NumIntExpRpts query. InterfaceExpenseReports reads the column order of the export
 * spec. Inside ExportAndMark it then turns each SelectForInterface row into one CRLF-ended line
 * through ExportLine, sharing one prepared employee lookup across all rows.
 */
#include "expenses/expense_export.hpp"

#include <vector>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/dates.hpp"
#include "records/export_file.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

namespace tallibox {
namespace {

const ExportPageKind kExportPage = {"Interface Expense Reports", "expense report", "expense reports",
                                    "expense reports", "Expense report(s)", "interface"};

// One line of the file: the values of the format's columns, in their order, each followed by
// a comma. `report` is a record of SelectForInterface; `employee` reads its employee, prepared
// once for the whole file.
std::string ExportLine(Statement& employee, const Statement& report, const std::vector<int>& columns) {
  // The same statement serves every report: it is bound to this report's employee, stepped to its
  // row, and the Finish at the end readies it for the next call.
  employee.Bind(":id", report.Integer("EmployeeID"));
  employee.StepToRow();
  const auto optional = [&](const char* field) {
    return employee.IsNull(field) ? std::string() : employee.Text(field);
  };
  // Expenses are the twelve account totals and advances the three prepaid amounts, so expenses of
  // 500 and advances of 120 give -120 in column 25 and 380 in column 26.
  std::int64_t expenses = 0;
  for (int account = 1; account <= 12; ++account) {
    expenses += report.Integer("Account" + std::to_string(account) + "Total");
  }
  const std::int64_t advances = report.Integer("AdvancePlane") + report.Integer("AdvanceHotel") +
                                report.Integer("AdvanceOther");
  std::string line;
  for (const int column : columns) {
    // Columns 13 to 24 map to the account totals in order: 13 is Account1Total, 24 is
    // Account12Total.
    if (column >= 13 && column <= 24) {
      AppendExportValue(line, FixedAmount(report.Integer("Account" + std::to_string(column - 12) + "Total")));
      continue;
    }
    switch (column) {
      case 1: AppendExportValue(line, std::to_string(report.Integer("ExpenseReportID"))); break;
      case 2: AppendExportValue(line, employee.Text("Corporation")); break;
      case 3: AppendExportValue(line, employee.Text("Department")); break;
      case 4: AppendExportValue(line, employee.Text("CostCenter")); break;
      case 5: AppendExportValue(line, optional("Misc1")); break;
      case 6: AppendExportValue(line, optional("Misc2")); break;
      case 7: AppendExportValue(line, optional("Misc3")); break;
      case 8: AppendExportValue(line, optional("Misc4")); break;
      case 9: AppendExportValue(line, optional("Misc5")); break;
      case 10: {
        // Taking characters 0–1, 3–4 and 6–7 drops the two separators of the short date, so
        // 03/15/24 becomes 031524.
        const std::string date = ShortDate(FromIsoDate(report.Text("DateSubmitted")));  // "mmddyy"
        AppendExportValue(line, date.substr(0, 2) + date.substr(3, 2) + date.substr(6, 2));
        break;
      }
      case 11: AppendExportValue(line, employee.Text("EmployeeNumber")); break;
      case 12:
        AppendExportValue(line, report.IsNull("BusinessPurpose") ? std::string()
                                                                 : report.Text("BusinessPurpose"));
        break;
      case 25: AppendExportValue(line, FixedAmount(-advances)); break;
      case 26: AppendExportValue(line, FixedAmount(expenses - advances)); break;
      default: AppendExportValue(line, ""); break;  // a column of its own, empty
    }
  }
  employee.Finish();
  return line;
}

}  // namespace

void ShowInterfaceExpensePage(Request& request, const std::string& userId) {
  FinishPendingExports(*request.db, request.settings.HtmlDirectory);
  Statement waiting = request.db->OpenStoredQuery("NumIntExpRpts");
  std::int64_t total = 0;
  std::int64_t reports = 0;
  std::int64_t previous = 0;
  // Rows come per item, and every amount goes into the total. A report is counted whenever the id
  // differs from the previous row's, which relies on each report's rows arriving together.
  while (waiting.Step()) {
    total += waiting.Integer("SumOfExpenseItemAmount");
    const std::int64_t id = waiting.Integer("ExpenseReportID");
    if (id != previous) ++reports;
    previous = id;
  }
  EmitInterfacePage(request, userId, kExportPage, reports, total);
}

void InterfaceExpenseReports(Request& request) {
  const std::string userId = FormValue(request.cgi, "UserID");
  const std::string directory = request.settings.HtmlDirectory;
  const std::string name = ExportAndMark(*request.db, directory, [&] {
    // Column numbers in file order; a number ExportLine does not know still writes an empty field,
    // so later columns keep their places.
    const std::vector<int> columns = ExportColumns(*request.db, "\"Interface Export Spec\"");
    std::string content;
    Statement employee =
        request.db->Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetEmployeeInfo");
    Statement waiting = request.db->OpenStoredQuery("SelectForInterface");
    while (waiting.Step()) content += ExportLine(employee, waiting, columns) + "\r\n";
    return content;
  }, "Interface");

  EmitInterfacedPage(request, userId, kExportPage, name);
}

}  // namespace tallibox
