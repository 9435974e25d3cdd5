#include "timesheets/timesheet_lists.hpp"

#include "app/currency.hpp"
#include "app/database.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"

namespace tallibox {
namespace {

std::string TextOrEmpty(const Statement& row, std::string_view field) {
  return row.IsNull(field) ? std::string() : row.Text(field);
}

// "(###) ###-####" over a phone number of digits: the digits fill the places from the right,
// the leftmost place takes any extra ones; a text that is not a number stands as it is.
std::string PhoneText(const std::string& phone) {
  if (phone.empty() || phone.find_first_not_of("0123456789") != std::string::npos) return phone;
  const std::string digits = phone.substr(std::min(phone.find_first_not_of('0'), phone.size()));
  const std::string pattern = "(###) ###-####";
  std::string out;
  std::size_t next = digits.size();
  for (std::size_t i = pattern.size(); i-- > 0;) {
    if (pattern[i] != '#') {
      out.insert(out.begin(), pattern[i]);
    } else if (next > 0) {
      out.insert(out.begin(), digits[--next]);
    }
  }
  return digits.substr(0, next) + out;
}

}  // namespace

std::optional<ListedEmployee> ReadListedEmployee(Request& request, std::int32_t employeeId) {
  Database& db = *request.db;
  Statement row = db.Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetEmployeeInfo");
  row.Bind(":id", employeeId);
  if (!row.Step()) return std::nullopt;
  ListedEmployee employee;
  employee.lastName = row.Text("LastName");
  employee.firstName = row.Text("FirstName");
  employee.title = TextOrEmpty(row, "Title");
  const std::int64_t managerId = row.Integer("ManagerID");
  employee.email = TextOrEmpty(row, "EmailName");
  employee.phone = PhoneText(TextOrEmpty(row, "WorkPhone"));
  const std::string extension = TextOrEmpty(row, "Extension");
  if (!extension.empty()) employee.phone += " x" + extension;
  row.Finish();

  Statement manager = db.Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetManagerInfo");
  manager.Bind(":id", managerId);
  manager.Step();
  employee.managerName = manager.Text("FirstName") + " " + manager.Text("LastName");
  return employee;
}

void EmitEmployeeLines(Request& request, const ListedEmployee& e, bool blankBeforeLabels) {
  const std::string blank = blankBeforeLabels ? " " : "";
  EmitLine(request, "<TR><TD><B>First Name:</B></TD><TD>" + HtmlEscape(e.firstName) +
                        " </TD><TD><B>" + blank + "Title:</B></TD><TD>" + HtmlEscape(e.title) +
                        " </TD><TD><B>Email:</B></TD><TD><A HREF=\"mailto:" + HtmlEscape(e.email) +
                        "\">" + HtmlEscape(e.email) + "</TD></TR>");
  EmitLine(request, "<TR><TD><B>Last Name:</B></TD><TD>" + HtmlEscape(e.lastName) +
                        " </TD><TD><B>" + blank + "Manager:</B></TD><TD>" +
                        HtmlEscape(e.managerName) + " </TD><TD><B>WorkPhone:</B></TD><TD>" +
                        HtmlEscape(e.phone) + "</TD></TR>");
}

std::map<std::int64_t, std::string> ClientCells(Request& request, std::int32_t employeeId,
                                                std::optional<CalendarDate> sunday) {
  // One query for the rows of every listed sheet, in the order of each sheet's rows.
  std::map<std::int64_t, std::string> cells;
  Statement rows = request.db->Prepare(
      "SELECT d.TimesheetID, d.Client FROM [Timesheet Details] d JOIN Timesheets t "
      "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee" +
          std::string(sunday ? " AND t.DateSubmitted = :sunday" : "") +
          " ORDER BY d.TimesheetID, d.DetailID",
      "TimesheetDetails");
  rows.Bind(":employee", employeeId);
  if (sunday) rows.Bind(":sunday", IsoDate(*sunday));
  while (rows.Step()) {
    const std::string client = TextOrEmpty(rows, "Client");
    cells[rows.Integer("TimesheetID")] += client.size() > 40
                                              ? HtmlEscape(client.substr(0, 40)) + "...<BR>"
                                              : HtmlEscape(client) + "<BR>";
  }
  return cells;
}

std::string ListDate(const Statement& row, const char* field) {
  return row.IsNull(field) ? std::string() : ShortDate(FromIsoDate(row.Text(field)));
}

void ListTotals::Add(std::int64_t sheetHours, std::int64_t sheetPay, bool isInterfaced) {
  hours += sheetHours;
  pay += sheetPay;
  (isInterfaced ? interfaced : uninterfaced) += sheetPay;
}

bool IsInterfaced(const Statement& sheet) {
  return !sheet.IsNull("Interfaced") && sheet.Integer("Interfaced") != 0;
}

void EmitInterfacedCells(Request& request, const Statement& sheet) {
  EmitLine(request, IsInterfaced(sheet) ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                              ListDate(sheet, "DateInterfaced") + "</TD></TR>"
                                        : std::string("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\">"
                                                      "</TD><TD>00/00/00</TD></TR>"));
}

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
