/*
 * Builds the pages that list one employee's expense reports for approval or for deletion, and
 * handles what those pages post back. The entry points either show the shared employee selection
 * page or call WriteList, which reads the employee, each report's item total and the reports
 * themselves, then writes an HTML form. Each row that can be acted on gets a numbered checkbox
 * paired with a hidden ExpenseReportID field of the same number, and a hidden itemcount carries
 * how many there are. ApproveExpenseReports and DeleteExpenseReports pass the ticked rows to
 * ActOnTickedRecords first and then redraw the same list, so the redrawn page already shows the
 * change.
 */
#include "expenses/expense_approval.hpp"

#include <map>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "records/record_lists.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "expenses/expense_queries.hpp"

namespace tallibox {
namespace {

// Describes expense reports to the shared record-list code: the selection page and
// ActOnTickedRecords both act on reports through it.
const RecordKind kExpenseReports = {"Expense Report", "expense report", "Retrieve Expense",
                                    "approveexpense", "deleteexpense", "ExpenseReportID",
                                    kExpenseReportRecord, "Approve", "DeleteExistingExpense"};

// Each report's Total Expenses: the sum of its items.
std::map<std::int64_t, std::int64_t> ItemTotals(Request& request, std::int32_t employeeId,
                                                bool notExportedOnly) {
  // Keyed by report ID. A report with no items has no entry here, so WriteList's itemTotals[id]
  // inserts one and reads 0 for it.
  std::map<std::int64_t, std::int64_t> totals;
  // A deletion list passes true and reads only the totals of reports not yet exported, which
  // matches the reports that list reads.
  Statement items = request.db->Prepare(
      notExportedOnly ? kItemTotalsToDeleteOfEmployee : kItemTotalsOfEmployee, "weekexpenses");
  items.Bind(":employee", employeeId);
  while (items.Step()) totals[items.Integer("ExpenseReportID")] = items.Integer("Total");
  return totals;
}

bool HasExpenseReports(Request& request, std::int32_t employeeId) {
  Statement any = request.db->Prepare(kAnyExpenseReportOfEmployee, "GetExpRpts");
  any.Bind(":employee", employeeId);
  any.StepToRow();
  // The query yields a single row, so Finish ends the statement here rather than stepping it to
  // its end.
  const bool found = any.Integer("Found") != 0;
  any.Finish();
  return found;
}

// The approval or deletion list of one employee's reports.
void WriteList(Request& request, std::int32_t userId, std::int32_t employeeId, ListAction action) {
  const bool approve = action == ListAction::Approve;
  const std::string titleLine = std::string("<HTML><HEAD><TITLE>Quorvane Tallimo: ") +
                                (approve ? "Approve" : "Delete") + " Expense Report</TITLE></HEAD>";
  const std::string user = std::to_string(userId);
  if (!MayActOnEmployee(request, action, employeeId)) ShowUnauthorizedAccessPage(request);
  const std::optional<ListedEmployee> employee = ReadListedEmployee(request, employeeId);
  // A complete page with the banner, a single heading and the footer but no form. It serves both
  // the unknown employee and the case with no reports.
  const auto shortPage = [&](const std::string& heading) {
    EmitLine(request, titleLine);
    EmitBodyLine(request);
    EmitTitleBanner(request, false);
    EmitLine(request, heading);
    EmitPageFooter(request, user, false);
  };
  if (!employee) {
    shortPage("<H2>Error Encountered: Employee Name, " + std::to_string(employeeId) +
              ", is not valid!</H2>");
    return;
  }
  const std::string name = HtmlEscape(employee->firstName) + " " + HtmlEscape(employee->lastName);
  // A deletion list reads only the reports not yet exported: it shows no others.
  std::map<std::int64_t, std::int64_t> itemTotals = ItemTotals(request, employeeId, !approve);
  Statement reports = request.db->Prepare(
      approve ? kExpenseReportsOfEmployee : kExpenseReportsToDeleteOfEmployee, "GetExpRpts");
  reports.Bind(":employee", employeeId);
  // The first row is read here so that the loop below can start from it; `listed` tells whether
  // that row exists.
  const bool listed = reports.Step();
  // An empty approval list ends in the short page. An empty deletion list does so only when the
  // employee has no reports at all; otherwise the full table is drawn with its "No Unapproved
  // Expense Reports!" row.
  if (!listed && (approve || !HasExpenseReports(request, employeeId))) {
    shortPage("<H2>No Expense Reports for " + name + "!</H2>");
    return;
  }

  EmitLine(request, titleLine);
  EmitBodyLine(request);
  WriteCheckAllScript(request);
  EmitLine(request, "<FORM METHOD=POST ACTION=" + UnquotedAttribute("/" + request.settings.CgiDirectory) +
                        (approve ? "/Tallibox.exe/approve>" : "/Tallibox.exe/delete>"));
  EmitTitleBanner(request, true);
  if (approve) {
    EmitLine(request, "<H2><I>Approve Expense Report</I></H2>");
    EmitLine(request, "<I>Note</I>: You will not be able to edit an expense report once it has "
                      "been approved.<BR>You will also not be able to \"Un-Approve\" an expense "
                      "report once it has been submitted for approval.<P>");
  } else {
    EmitLine(request, "<H2><I>Delete Expense Report</I></H2>");
  }
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=20>");
  EmitEmployeeLines(request, *employee, approve);
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<BR>");
  EmitLine(request, "<TABLE BORDER=5>");
  // The approval table has a ninth column, the approval date beside the checkbox, which the
  // deletion table lacks.
  const std::string columns = approve ? "9" : "8";
  EmitLine(request, "<TR BGCOLOR=#000000><TH COLSPAN=" + columns +
                        "><B><FONT COLOR=#FFFFFF>Expense Reports for " + name + "</FONT></B></TH></TR>");
  EmitLine(request, approve ? "<TR align=center BGCOLOR=#FFFFFF><TH><B>App.</B></TH><TH><B>Date</B>"
                              "</TH><TH><B>Report Name</B></TH><TH><b>Sunday's Date</B></TH><TH><B>"
                              "Advance</B></TH><TH><B>Total Expenses</B></TH><TH><B>Amount Due</B>"
                              "</TH><TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>"
                            : "<TR align=center BGCOLOR=#FFFFFF><TH><B>Delete?</B></TH><TH><B>Report "
                              "Name</B></TH><TH><b>Sunday's Date</B></TH><TH><B>Advance</B></TH><TH>"
                              "<B>Total Expenses</B></TH><TH><B>Amount Due</B></TH><TH><B>Inter.</B>"
                              "</TH><TH><B>Date</B></TH></TR>");
  std::int64_t total = 0, interfacedTotal = 0, uninterfacedTotal = 0;
  int boxes = 0;
  const std::string program = "/" + HtmlEscape(request.settings.CgiDirectory) + "/Tallibox.exe";
  for (bool more = listed; more; more = reports.Step()) {
    const std::int64_t id = reports.Integer("ExpenseReportID");
    const bool approved = reports.Integer("Approved") != 0;
    const bool interfaced = IsInterfaced(reports);
    // A deletion list skips the rows that MayDelete rejects entirely: they get no checkbox and are
    // left out of the totals.
    if (!approve && !MayDelete(request, approved, interfaced)) continue;
    const std::int64_t advance = reports.Integer("AdvancePlane") + reports.Integer("AdvanceHotel") +
                                 reports.Integer("AdvanceOther");
    // For a report with no items this is 0, so Total Expenses shows zero and Amount Due is the
    // advance negated.
    const std::int64_t expenses = itemTotals[id];
    const std::string date = ListDate(reports, "DateSubmitted");
    const std::string link = "<TD>" + HtmlEscape(reports.IsNull("ExpenseRptName")
                                                      ? std::string() : reports.Text("ExpenseRptName")) +
                             "</TD><TD ALIGN=CENTER><A HREF=" + program + "/getexpense/" +
                             std::to_string(id) + "/" + user + ">" + date + "</A>";
    const std::string amounts = "<TD ALIGN=RIGHT>" + DollarAmount(advance) + "</TD><TD ALIGN=RIGHT>" +
                                DollarAmount(expenses) + "</TD><TD ALIGN=RIGHT>" +
                                DollarAmount(expenses - advance) + "</TD>";
    EmitLine(request, "<tr>");
    // A report that is already approved shows a check mark and its approval date but no checkbox,
    // so it cannot be ticked again.
    if (approve && approved) {
      EmitLine(request, "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                            ListDate(reports, "DateApproved") + "</TD>");
      EmitLine(request, link + "</TD>" + amounts);
    } else {
      // Boxes are numbered 1 to n without gaps, counting only rows that have one. The number k
      // pairs checkedK with ExpenseReportID_K, and n becomes itemcount, which both the script and
      // the handler use to walk the boxes.
      const std::string k = std::to_string(++boxes);
      EmitLine(request, "<TD ALIGN=CENTER><INPUT NAME=checked" + k + " TYPE=CHECKBOX VALUE=ON UNCHECKED></TD>" +
                            (approve ? "<TD>00/00/00</TD>" : ""));
      EmitLine(request, link + "<INPUT NAME=SundayDate TYPE=HIDDEN VALUE=" + date +
                            "></TD><INPUT NAME=ExpenseReportID_" + k + " TYPE=HIDDEN VALUE=" +
                            std::to_string(id) + ">" + amounts);
    }
    EmitInterfacedCells(request, reports);
    // Every row that is shown is counted, including approved ones in an approval list. Each amount
    // goes to exactly one of the interfaced and uninterfaced totals, so those two always add up to
    // the overall total.
    total += expenses;
    (interfaced ? interfacedTotal : uninterfacedTotal) += expenses;
  }
  // Every row shown was skipped or already handled, so the table gets a single row saying there is
  // nothing to tick.
  if (!approve && boxes == 0) {
    EmitLine(request, "<TR><TD COLSPAN=8 ALIGN=CENTER><I>No Unapproved Expense Reports!</I></TD></TR>");
  }
  EmitLine(request, "<TR><TD COLSPAN=" + columns + "></TD></TR>");
  const auto totalLine = [&](const char* label, std::int64_t amount) {
    EmitLine(request, "<TR><TD COLSPAN=" + columns + " ALIGN=RIGHT><FONT SIZE=+1>" + label +
                          "</FONT> " + DollarAmount(amount) + "</TD></TR>");
  };
  totalLine("Total Expenses:", total);
  totalLine("Total Interfaced:", interfacedTotal);
  totalLine("Total UnInterfaced:", uninterfacedTotal);
  const std::string k = std::to_string(boxes);
  const std::string employeeText = std::to_string(employeeId);
  if (approve) {
    EmitLine(request, "</TABLE>");
    EmitLine(request, "<BR>");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=itemcount VALUE=" + k + ">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + employeeText + ">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">");
  } else {
    EmitLine(request, "</TABLE><BR>");
  }
  // An approval list always gets its buttons and hidden fields, even with no boxes. A deletion
  // list leaves them out when nothing can be ticked.
  if (approve || boxes > 0) {
    if (!approve) {
      EmitLine(request, "<INPUT NAME=itemcount VALUE=" + k + " TYPE=HIDDEN>");
      EmitLine(request, "<INPUT NAME=EmployeeID VALUE=" + employeeText + " TYPE=HIDDEN>");
      EmitLine(request, "<INPUT NAME=UserID VALUE=" + user + " TYPE=HIDDEN>");
    }
    // Both buttons read form.itemcount, so they act on boxes 1 to itemcount.
    EmitLine(request, "<INPUT NAME=SelectAll TYPE=button VALUE=\"Select All Expenses\" "
                      "onClick=checkAll(form.itemcount.value)>");
    EmitLine(request, "<INPUT NAME=UnSelectAll TYPE=button VALUE=\"Clear Selected Expenses\" "
                      "onClick=uncheckAll(form.itemcount.value)>");
    EmitLine(request, approve ? "<INPUT NAME=Approve TYPE=submit VALUE=\"Submit for Approval\">"
                              : "<INPUT NAME=Approve TYPE=submit VALUE=\"Submit for Deletion\">");
  }
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, user, false);
}

}  // namespace

void ShowApproveExpenseSelect(Request& request, const std::string& userId) {
  EmitEmployeeSelectPage(request, userId, ListAction::Approve, kExpenseReports);
}

void ShowDeleteExpenseSelect(Request& request, const std::string& userId) {
  // A user limited to their own records skips the selection page and goes straight to their own
  // deletion list, with userId standing as both the user and the employee.
  if (ActsOnOwnRecordsOnly(request)) {
    ListExpenseReportsForDeletion(request, userId, userId);  // an employee's own list
    return;
  }
  EmitEmployeeSelectPage(request, userId, ListAction::Delete, kExpenseReports);
}

void ListExpenseReportsForApproval(Request& request, const std::string& userId,
                                   const std::string& employeeId) {
  WriteList(request, ToInt32(userId), ToInt32(employeeId), ListAction::Approve);
}

void ListExpenseReportsForDeletion(Request& request, const std::string& userId,
                                   const std::string& employeeId) {
  WriteList(request, PostedIdentifier(request, userId, "UserID"),
            PostedIdentifier(request, employeeId, "EmployeeID"), ListAction::Delete);
}

void ApproveExpenseReports(Request& request) {
  // The ticked reports are acted on before the list is read again, so the redrawn list reflects
  // the approvals.
  ActOnTickedRecords(request, ListAction::Approve, kExpenseReports);
  ListExpenseReportsForApproval(request, FormValue(request.cgi, "UserID"),
                                FormValue(request.cgi, "EmployeeID"));
}

void DeleteExpenseReports(Request& request) {
  ActOnTickedRecords(request, ListAction::Delete, kExpenseReports);
  // The redrawn list gets "0" for both IDs. ListExpenseReportsForDeletion hands each one to
  // PostedIdentifier together with the name of the form's hidden UserID or EmployeeID field,
  // whereas the approval handler reads those fields itself.
  ListExpenseReportsForDeletion(request, "0", "0");
}

}  // namespace tallibox
