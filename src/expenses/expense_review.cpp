#include "expenses/expense_review.hpp"

#include <map>
#include <vector>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/employee_identity.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "records/record_lists.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "expenses/expense_form.hpp"
#include "expenses/expense_field_lists.hpp"
#include "expenses/expense_queries.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

constexpr const char* kDayPrefixes[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string TextOrEmpty(const Statement& row, std::string_view field) {
  return row.IsNull(field) ? std::string() : row.Text(field);
}

std::string Program(const Request& request) {
  return "/" + HtmlEscape(request.settings.CgiDirectory) + "/Tallibox.exe";
}

ExpenseHeader ReadHeader(const Statement& row) {
  ExpenseHeader header;
  header.expenseReportId = row.Integer("ExpenseReportID");
  header.employeeId = row.Integer("EmployeeID");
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

// The identity of an employee; nothing when there is no such employee.
std::optional<std::string> ReadIdentity(Request& request, std::int64_t employeeId) {
  Statement row = request.db->Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetEmployeeInfo");
  row.Bind(":id", employeeId);
  if (!row.Step()) return std::nullopt;
  std::string identity = EmployeeIdentity(row.Text("LastName"), row.Text("FirstName"), employeeId);
  row.Finish();
  return identity;
}

// A justification date as the form shows it: stored dates are ISO text.
std::string FormDate(const std::string& stored) {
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
  form.dates = ExpenseWeek(header.sunday);
  for (int n = 0; n < 3; ++n) form.advances[n] = header.advances[n];
  form.gasPrice = header.gasPrice;
  form.mode = mode;
  const std::vector<std::string> cities = DecodeList(header.city);
  for (std::size_t day = 0; day < 7 && day < cities.size(); ++day) form.cities[day] = cities[day];

  Database& db = *request.db;
  Statement lines = db.Prepare(kJustificationsOfReport, "GetJustifications");
  lines.Bind(":id", header.expenseReportId);
  for (JustificationLine& line : form.justifications) {
    if (!lines.Step()) break;
    line.date = FormDate(TextOrEmpty(lines, "JustificationDate"));
    line.reason = TextOrEmpty(lines, "Justification");
    line.amount = lines.Integer("JustificationAmount");
  }
  lines.Finish();

  int count = 0;
  const std::int64_t first = DayNumber(header.sunday);
  Statement items = db.OpenStoredQuery("weekexpenses", static_cast<std::int32_t>(header.expenseReportId));
  while (items.Step()) {
    ++count;
    const std::int64_t day = DayNumber(FromIsoDate(items.Text("ExpenseDate"))) - first + 1;
    const std::int64_t category = items.Integer("ExpenseCategoryID");
    // An item outside the week or the categories has no cell of the form.
    if (day < 1 || day > 7 || category < 1 || category > kExpenseCategories) continue;
    ExpenseCell& cell = form.cells[ExpenseCellIndex(static_cast<int>(category), static_cast<int>(day))];
    cell.amount += items.Integer("ExpenseItemAmount");
    cell.cellName = std::string(kDayPrefixes[day - 1]) + "_" + std::to_string(category) + "_" +
                    std::to_string(day);
    const std::string destination = TextOrEmpty(items, "ExpenseItemDestination");
    if (cell.destination.empty()) cell.destination = destination;
  }
  return {std::move(form), count};
}

// The report's employee is gone.
void ShowInvalidEmployeePage(Request& request, std::int64_t employeeId, const std::string& userId,
                             bool extraRule) {
  EmitStandardHead(request, "Error!", TitleForm::Closed, false);
  EmitLine(request, "<H2>Error Encountered: Employee Name, " + std::to_string(employeeId) +
                        ", is not valid!</H2>");
  NavigationFooter(request, userId, false);
  if (extraRule) EmitLine(request, "<P><HR WIDTH=85%>");
  EmitNoticeLine(request);
  EmitClosingLine(request);
}

// A report without items, or no report at all (its date then "00/00/00").
void ShowEmptyReportPage(Request& request, const std::string& date, const std::string& userId) {
  EmitTitleLine(request, "Error!", TitleForm::Closed);
  EmitBodyLine(request);
  EmitLine(request, "<CENTER><H2>Error Encountered: No Expenses in Database to Process for " + date + "</H2>");
  EmitPageFooter(request, userId, false);
}

// The header of a report by its number; nothing when there is none.
std::optional<ExpenseHeader> FindHeader(Request& request, std::int32_t id) {
  Statement row = request.db->Prepare(kExpenseReportById, "GetWeekEndDate");
  row.Bind(":id", id);
  if (!row.Step()) return std::nullopt;
  ExpenseHeader header = ReadHeader(row);
  row.Finish();
  return header;
}

// The owner and a "SuperUser" may reopen a report; the owner's manager may also look at it.
bool MayOpen(Request& request, std::int64_t employeeId, bool readOnly) {
  if (MayActFor(request, employeeId)) return true;
  if (!readOnly || !request.session) return false;
  Statement owner =
      request.db->Prepare("SELECT ManagerID FROM Employees WHERE EmployeeID = :id", "GetManager");
  owner.Bind(":id", employeeId);
  return owner.Step() && !owner.IsNull("ManagerID") &&
         owner.Integer("ManagerID") == request.session->employeeId;
}

}  // namespace

void ShowReviewExpenseSelect(Request& request, const std::string& userId) {
  Statement level = request.db->Prepare(
      "SELECT AccessLevel FROM Employees WHERE EmployeeID = :id", "GetAccessLevel");
  level.Bind(":id", ToInt32(userId));
  level.StepToRow();
  const bool superUser = level.Text("AccessLevel") == "SuperUser";
  level.Finish();

  EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Expense Report</TITLE></HEAD>");
  EmitBodyLine(request);
  EmitLine(request, "<A NAME=\"top\">");
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>Modify Expense Report</I></H2>");
  const std::string formLine = "<FORM METHOD=POST ACTION=\"" + Program(request) + "/getexpense\">";
  const std::string user = UnquotedAttribute(userId);
  if (!superUser) {
    EmitLine(request, "<B>Please enter in the Sunday Week Starting Date for the requested expense report.<BR>");
    EmitLine(request, "If this field is left blank or the date cannot be found, ALL expense reports will be listed.<BR>");
    EmitLine(request, "If the date entered has more than one expense report, ONLY those will be listed.</B>");
    EmitLine(request, "<P>");
    EmitLine(request, formLine);
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    Statement employee =
        request.db->Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetEmployeeInfo");
    employee.Bind(":id", ToInt32(userId));
    employee.StepToRow();
    EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><B>" +
                          HtmlEscape(employee.Text("LastName")) + ", " +
                          HtmlEscape(employee.Text("FirstName")) + "</B></TD></TR>");
    employee.Finish();
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + user + ">");
    EmitLine(request, "<TR><TD align=right>Sunday's Date (MM/DD/YY):</TD><TD><INPUT TYPE=TEXT "
                      "NAME=Sunday_Date size=8></TD></TR>");
    EmitLine(request, "</TABLE><P>");
  } else {
    EmitLine(request, "<B>Please select the employee's name for the requested expense report.</B><P>");
    EmitLine(request, formLine);
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=\"UserID\" VALUE=" + user + ">");
    EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><SELECT NAME=\"EmployeeID\" SIZE=0>");
    Statement employees = request.db->Prepare(
        "SELECT * FROM Employees ORDER BY AccessLevel, LastName, FirstName", "GetEmployeeInfo");
    while (employees.Step()) {
      EmitLine(request, "<OPTION VALUE=" + std::to_string(employees.Integer("EmployeeID")) + ">" +
                            HtmlEscape(TextOrEmpty(employees, "LastName")) + ", " +
                            HtmlEscape(TextOrEmpty(employees, "FirstName")) + " (" +
                            HtmlEscape(TextOrEmpty(employees, "AccessLevel")) + ")");
    }
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=Sunday_Date VALUE=\"\">");
    EmitLine(request, "</SELECT></TD></TR></TABLE><P>");
  }
  EmitLine(request, "<INPUT NAME=\"Retrieve\" TYPE=\"submit\" VALUE=\"Retrieve Expense\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, false);
}

void FindExpenseReport(Request& request) {
  const std::string userId = FormValue(request.cgi, "UserID");
  const std::int32_t employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  const std::string sundayText = FormValue(request.cgi, "Sunday_Date");
  RequireActFor(request, employeeId);
  if (sundayText.empty()) {
    ListExpenseReports(request, ToInt32(userId), employeeId, std::nullopt);
    return;
  }
  const CalendarDate sunday = ToDate(sundayText);
  const std::optional<std::string> identity = ReadIdentity(request, employeeId);
  if (!identity) throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetEmployeeInfo)");

  Statement week = request.db->Prepare(kExpenseReportsOfWeek, "GetWeekEndDate");
  week.Bind(":sunday", IsoDate(sunday)).Bind(":employee", employeeId);
  std::vector<ExpenseHeader> found;
  while (found.size() < 2 && week.Step()) found.push_back(ReadHeader(week));
  week.Finish();
  if (found.empty()) {
    ListExpenseReports(request, ToInt32(userId), employeeId, std::nullopt);
  } else if (found.size() == 1) {
    LoadExpenseReport(request, found[0], *identity, userId, FormMode::Review);
  } else {
    ListExpenseReports(request, ToInt32(userId), employeeId, sunday);
  }
}

void OpenExpenseReport(Request& request, const std::string& expenseReportId, const std::string& userId) {
  const std::optional<ExpenseHeader> header = FindHeader(request, ToInt32(expenseReportId));
  if (!header) {
    throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetWeekEndDate)");
  }
  if (!MayOpen(request, header->employeeId, false)) ShowUnauthorizedAccessPage(request);
  const std::optional<std::string> identity = ReadIdentity(request, header->employeeId);
  if (!identity) {
    ShowInvalidEmployeePage(request, header->employeeId, userId, false);
    return;
  }
  LoadExpenseReport(request, *header, *identity, userId, FormMode::Review);
}

void ViewExpenseReport(Request& request, const std::string& expenseReportId, const std::string& userId) {
  const std::optional<ExpenseHeader> header = FindHeader(request, ToInt32(expenseReportId));
  if (!header) {
    ShowEmptyReportPage(request, "00/00/00", userId);
    return;
  }
  if (!MayOpen(request, header->employeeId, true)) ShowUnauthorizedAccessPage(request);
  const std::optional<std::string> identity = ReadIdentity(request, header->employeeId);
  if (!identity) {
    ShowInvalidEmployeePage(request, header->employeeId, userId, true);
    return;
  }
  auto [form, items] = ReadReport(request, *header, *identity, userId, FormMode::ReadOnly);
  if (items == 0) {
    ShowEmptyReportPage(request, ShortDate(header->sunday), userId);
    return;
  }
  WriteExpenseForm(request, form);
}

void LoadExpenseReport(Request& request, const ExpenseHeader& header, const std::string& identity,
                       const std::string& userId, FormMode mode) {
  WriteExpenseForm(request, ReadReport(request, header, identity, userId, mode).first);
}

void ListExpenseReports(Request& request, std::int32_t userId, std::int32_t employeeId,
                        std::optional<CalendarDate> sunday) {
  if (userId == 0) userId = ToInt32(FormValue(request.cgi, "UserID"));
  if (employeeId == 0) employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  RequireActFor(request, employeeId);
  const std::string user = std::to_string(userId);
  Database& db = *request.db;

  const std::optional<ListedEmployee> employee = ReadListedEmployee(request, employeeId);
  if (!employee) throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetEmployeeInfo)");

  // Total Expenses of every listed report, in one query: the sum of its items.
  std::map<std::int64_t, std::int64_t> expenses;
  Statement sums =
      db.Prepare(sunday ? kItemTotalsOfEmployeeWeek : kItemTotalsOfEmployee, "weekexpenses");
  sums.Bind(":employee", employeeId);
  if (sunday) sums.Bind(":sunday", IsoDate(*sunday));
  while (sums.Step()) expenses[sums.Integer("ExpenseReportID")] = sums.Integer("Total");

  Statement reports = db.Prepare(
      sunday ? kExpenseReportsOfEmployeeWeek : kExpenseReportsOfEmployee, "GetExpRpts");
  reports.Bind(":employee", employeeId);
  if (sunday) reports.Bind(":sunday", IsoDate(*sunday));
  const std::string name = HtmlEscape(employee->firstName) + " " + HtmlEscape(employee->lastName);
  if (!reports.Step()) {
    EmitTitleLine(request, "Modify Expense Report", TitleForm::Closed);
    EmitBodyLine(request);
    EmitTitleBanner(request, false);
    EmitLine(request, "<H2>No Expense Reports for " + name + "!</H2>");
    EmitPageFooter(request, user, false);
    return;
  }
  EmitTitleLine(request, "Modify Expense Report", TitleForm::Closed);
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>Modify Expense Report</I></H2>");
  EmitLine(request, "<I>Note</I>: You will not be able to edit an expense report once it has been approved.<P>");
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=20>");
  EmitEmployeeLines(request, *employee, false);
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<BR>");
  EmitLine(request, "<TABLE BORDER=5>");
  EmitLine(request, "<TR BGCOLOR=#000000><TH COLSPAN=9><B><FONT COLOR=#FFFFFF>Expense Reports for " +
                        name + "</FONT></B></TH></TR>");
  EmitLine(request,
           "<TR align=center BGCOLOR=#FFFFFF><TH><B>App.</B></TH><TH><B>Date</B></TH><TH><B>Report "
           "Name</B></TH><TH><b>Sunday's Date</B></TH><TH><B>Advance</B></TH><TH><B>Total "
           "Expenses</B></TH><TH><B>Amount Due</B></TH><TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>");
  const std::string program = Program(request);
  std::int64_t total = 0, interfacedTotal = 0, uninterfacedTotal = 0;
  do {
    const std::int64_t id = reports.Integer("ExpenseReportID");
    const std::int64_t advance = reports.Integer("AdvancePlane") + reports.Integer("AdvanceHotel") +
                                 reports.Integer("AdvanceOther");
    const std::int64_t spent = expenses[id];
    const bool interfaced = IsInterfaced(reports);
    EmitLine(request, "<tr>");
    EmitLine(request, reports.Integer("Approved") != 0
                          ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                ListDate(reports, "DateApproved") + "</TD>"
                          : std::string("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\"></TD>"
                                        "<TD>00/00/00</TD>"));
    EmitLine(request, "<TD>" + HtmlEscape(TextOrEmpty(reports, "ExpenseRptName")) +
                          "</TD><TD ALIGN=CENTER><A HREF=" + program + "/getexpense2/" +
                          std::to_string(id) + "/" + user + ">" + ListDate(reports, "DateSubmitted") +
                          "</A></TD><TD ALIGN=RIGHT>" + DollarAmount(advance) +
                          "</TD><TD ALIGN=RIGHT>" + DollarAmount(spent) + "</TD><TD ALIGN=RIGHT>" +
                          DollarAmount(spent - advance) + "</TD>");
    EmitInterfacedCells(request, reports);
    total += spent;
    (interfaced ? interfacedTotal : uninterfacedTotal) += spent;
  } while (reports.Step());
  EmitLine(request, "<TR><TD COLSPAN=9></TD></TR>");
  const auto line = [&](const char* label, std::int64_t value) {
    EmitLine(request, std::string("<TR><TD COLSPAN=9 ALIGN=RIGHT><FONT SIZE=+1>") + label +
                          "</FONT> " + DollarAmount(value) + "</TD></TR>");
  };
  line("Total Expenses:", total);
  line("Total Interfaced:", interfacedTotal);
  line("Total UnInterfaced:", uninterfacedTotal);
  EmitLine(request, "</TABLE>");
  EmitPageFooter(request, user, false);
}

}  // namespace tallibox
