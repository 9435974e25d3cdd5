/*
 * Builds and saves the column order of the timesheet and expense-report export files. Describe
 * maps each ExportFormatKind to its statements, row count, form action and page texts, so the page
 * and the processor share one description. ShowExportFormatPage writes one order-number list per
 * stored row, named 1, 2 and so on by position. SaveExportFormat reads those names back and
 * rejects numbers out of range. When FirstOrderClash finds two equal non-zero numbers it shows an
 * error page; otherwise it writes every row's number inside one transaction.
 */
#include "admin/export_formats.hpp"

#include <algorithm>

#include "admin/admin_queries.hpp"
#include "admin/employee_fields.hpp"
#include "db/database.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// Everything that differs between the two formats. The four strings are statements passed to
// Prepare, and rows is both the highest order number offered and how many rows the stored table
// must hold.
struct FormatKind {
  const char* orders;    // its rows' fields and order numbers
  const char* pair;      // the rows :first and :second
  const char* count;     // how many rows it has
  const char* setOrder;  // the order number of a row
  int rows;
  const char* action;
  Html name;
  Html successLine;
};

// Any kind other than Timesheet gets the expense-report description, with 26 rows against the
// timesheet's 13.
FormatKind Describe(ExportFormatKind kind) {
  if (kind == ExportFormatKind::Timesheet) {
    return {kTimesheetSpecOrders, kTimesheetSpecPair, kCountTimesheetSpecs, kSetTimesheetSpecOrder,
            13, "/modexport_ts", "Modify Timesheet Export File Format",
            "<H2>Timesheet Export File Format modified successfully.</H2>"};
  }
  return {kExpenseSpecOrders, kExpenseSpecPair, kCountExpenseSpecs, kSetExpenseSpecOrder, 26,
          "/modexport", "Modify Expense Report Export File Format",
          "<H2>Expense Report Export File Format modified successfully.</H2>"};
}

}  // namespace

// Pairs each number with its 1-based field, sorts stably by number so that equal numbers keep
// field order, then compares neighbours, skipping zeros. For {2, 0, 1, 2, 1} the sorted pairs are
// (0,2) (1,3) (1,5) (2,1) (2,4); the zero is skipped and the first equal neighbours give fields 3
// and 5.
std::optional<std::pair<int, int>> FirstOrderClash(const std::vector<std::int32_t>& orderNumbers) {
  std::vector<std::pair<std::int32_t, int>> sorted;  // number, field
  for (std::size_t i = 0; i < orderNumbers.size(); ++i) {
    sorted.emplace_back(orderNumbers[i], static_cast<int>(i + 1));
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<std::pair<std::int32_t, int>> last;
  for (const auto& [number, field] : sorted) {
    if (number == 0) continue;
    if (last && last->first == number) return std::make_pair(last->second, field);
    last = std::make_pair(number, field);
  }
  return std::nullopt;
}

void ShowExportFormatPage(Request& request, ExportFormatKind kind, const std::string& userId) {
  const FormatKind k = Describe(kind);
  EmitStandardHead(request, k.name, TitleForm::Closed, true);
  EmitLine(request, "<H2><I>" + k.name + "</I></H2>");
  EmitLine(request, "<H3>Choose the order in which you want the fields below to be output in the "
                    "export file. If zero is chosen for a particular field, that field will not be "
                    "exported.</H3>");
  if (kind == ExportFormatKind::Timesheet) {
    EmitLine(request, "<H4>Note: <I>The Client Profile field actually contains three fields: Client "
                      "Name, Engagement, and Work Code. If there is more than one client on a "
                      "timesheet, three more columns (corresponding to each of the three fields) "
                      "will be added to the export file.</I></H4>");
  }
  EmitLine(request, "<FORM METHOD=POST NAME=input_form ACTION=" + ProgramUrl(request, k.action) + ">");
  EmitLine(request, "<TABLE>");
  Statement rows = request.db->Prepare(k.orders, "GetSpec");
  // n counts rows from 1 and names each list. SaveExportFormat reads list n and updates the row
  // with id n, so the n-th row this statement yields must be the row of id n.
  for (int n = 1; rows.Step(); ++n) {
    const std::int64_t stored = rows.Integer("OrderNum");
    EmitLine(request, "<TR><TD><SELECT NAME=" + Number(n) + ">");
    // Options run from 0 to the row count, which is exactly the range SaveExportFormat accepts.
    for (int option = 0; option <= k.rows; ++option) {
      EmitLine(request, (option == stored ? Html("<OPTION SELECTED>") : Html("<OPTION>")) + Number(option));
    }
    EmitLine(request, "</SELECT></TD><TD> " + Text(rows.Text("OutputField")) + "</TD></TR>");
  }
  EmitLine(request, "</TABLE><P>");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + Unquoted(userId) + ">");
  EmitLine(request, "<INPUT TYPE=SUBMIT VALUE=\"Modify Format\">");
  EmitLine(request, "<INPUT TYPE=RESET VALUE=\"Reset Format\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, true);
}

void SaveExportFormat(Request& request, ExportFormatKind kind) {
  const FormatKind k = Describe(kind);
  const std::string userId = FormValue(request.cgi, "UserID");
  std::vector<std::int32_t> entered;
  for (int n = 1; n <= k.rows; ++n) {
    const std::int32_t number = ToInt32(FormValue(request.cgi, std::to_string(n)));
    // The page offers 0 to the number of rows; anything else would put a column nowhere.
    if (number < 0 || number > k.rows) {
      throw RequestFailure(kFailureInvalidArgument,
                           "Order number " + std::to_string(number) + " is out of range.");
    }
    entered.push_back(number);
  }

  if (const auto clash = FirstOrderClash(entered)) {
    std::vector<std::string> labels;
    Statement rows = request.db->Prepare(k.pair, "GetSpec");
    rows.Bind(":first", clash->first).Bind(":second", clash->second);
    // Both labels must come back; fewer than two rows fails the request instead of showing a
    // half-empty message.
    while (labels.size() < 2) {
      if (!rows.Step()) throw RequestFailure(kFailureNoCurrentRecord, "No current record.");
      labels.push_back(rows.Text("OutputField"));
    }
    rows.Finish();
    EmitStandardHead(request, "Error!", TitleForm::Closed, false);
    EmitLine(request, "<H2>These two fields have the same order number:<br><i>" + Text(labels[0]) +
                          "</i><br>and<br><i>" + Text(labels[1]) + "</i></H2>");
    EmitLine(request, "<H3>Please press the BACK button on your browser and correct this.</H3>");
    EmitPageFooter(request, userId, true);
    // Returns before the transaction, so a clash leaves every stored order as it was.
    return;
  }

  // The row-count check and all the updates share one transaction, committed only after the last
  // row is set.
  Transaction transaction(*request.db);
  Statement rows = request.db->Prepare(k.count, "GetSpec");
  rows.StepToRow();
  const std::int64_t stored = rows.Integer("N");
  rows.Finish();
  // Each list belongs to the row of its number; a table that lacks rows cannot take the order.
  if (stored != k.rows) {
    throw RequestFailure(kFailureNoCurrentRecord, "No current record.");
  }
  Statement update = request.db->Prepare(k.setOrder, "GetSpec");
  for (int n = 1; n <= k.rows; ++n) {
    update.Bind(":order", entered[n - 1]).Bind(":id", n).Run();
  }
  transaction.Commit();
  EmitStandardHead(request, k.name, TitleForm::NoHead, true);
  EmitLine(request, k.successLine);
  EmitPageFooter(request, userId, true);
}

}  // namespace tallibox
