#include "records/record_lists.hpp"

#include <algorithm>

#include "db/database.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "app/dates.hpp"
#include "app/request.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/fault_points.hpp"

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

bool IsSuperUser(const Request& request) {
  return request.session && request.session->accessLevel == "SuperUser";
}

bool IsManager(const Request& request) {
  return request.session && request.session->accessLevel == "Manager";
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
  manager.StepToRow();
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

std::string ListDate(const Statement& row, const char* field) {
  return row.IsNull(field) ? std::string() : ShortDate(FromIsoDate(row.Text(field)));
}

bool IsInterfaced(const Statement& record) {
  return !record.IsNull("Interfaced") && record.Integer("Interfaced") != 0;
}

void EmitInterfacedCells(Request& request, const Statement& record) {
  EmitLine(request, IsInterfaced(record) ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                               ListDate(record, "DateInterfaced") + "</TD></TR>"
                                         : std::string("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\">"
                                                       "</TD><TD>00/00/00</TD></TR>"));
}

bool MayActOnEmployee(Request& request, ListAction action, std::int64_t employeeId) {
  if (!request.session) return false;
  if (IsSuperUser(request)) return true;
  if (action == ListAction::Delete && !IsManager(request)) {
    return request.session->employeeId == employeeId;
  }
  Statement employee =
      request.db->Prepare("SELECT ManagerID FROM Employees WHERE EmployeeID = :id", "GetManager");
  employee.Bind(":id", employeeId);
  const bool manages = employee.Step() && !employee.IsNull("ManagerID") &&
                       employee.Integer("ManagerID") == request.session->employeeId;
  employee.Finish();
  return manages;
}

bool MayDelete(const Request& request, bool approved, bool interfaced) {
  if (interfaced) return false;
  return !approved || IsSuperUser(request) || IsManager(request);
}

bool ActsOnOwnRecordsOnly(const Request& request) {
  return !IsSuperUser(request) && !IsManager(request);
}

void EmitEmployeeSelectPage(Request& request, const std::string& userId, ListAction action,
                            const RecordKind& kind) {
  const bool approve = action == ListAction::Approve;
  const std::string title = std::string(approve ? "Approve " : "Delete ") + kind.name;
  const std::string user = UnquotedAttribute(userId);
  EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: " + title + "</TITLE></HEAD>");
  EmitBodyLine(request);
  EmitLine(request, "<A NAME=\"top\">");
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>" + title + "</I></H2>");
  EmitLine(request, std::string("<B>Please select the employee's name for the requested ") +
                        kind.lowerName + ".</B><P>");
  EmitLine(request, "<FORM METHOD=POST ACTION=\"/" + HtmlEscape(request.settings.CgiDirectory) +
                        "/Tallibox.exe/" + (approve ? kind.approveList : kind.deleteList) + "\">");
  if (approve) {
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">");
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  } else {
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=\"UserID\" VALUE=" + user + ">");
  }
  EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><SELECT NAME=\"EmployeeID\"  SIZE=0>");
  const bool everyone = IsSuperUser(request);
  Statement employees = request.db->Prepare(
      std::string("SELECT * FROM Employees ") + (everyone ? "" : "WHERE ManagerID = :manager ") +
          "ORDER BY AccessLevel, LastName, FirstName",
      "GetEmployeeInfo");
  if (!everyone) employees.Bind(":manager", request.session->employeeId);
  while (employees.Step()) {
    EmitLine(request, "<OPTION VALUE=" + std::to_string(employees.Integer("EmployeeID")) + ">" +
                          HtmlEscape(TextOrEmpty(employees, "LastName")) + ", " +
                          HtmlEscape(TextOrEmpty(employees, "FirstName")) + " (" +
                          HtmlEscape(TextOrEmpty(employees, "AccessLevel")) + ")");
  }
  EmitLine(request, "</SELECT></TD></TR></TABLE><P>");
  EmitLine(request, std::string("<INPUT NAME=\"Retrieve\" TYPE=\"submit\" VALUE=\"") +
                        kind.retrieveLabel + "\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, false);
}

void ActOnTickedRecords(Request& request, ListAction action, const RecordKind& kind) {
  // A box numbered beyond the fields the program reads cannot come from a list it wrote: the
  // count is bounded by them, however large the posted one.
  const std::int32_t count = std::min<std::int32_t>(ToInt32(FormValue(request.cgi, "itemcount")),
                                                    static_cast<std::int32_t>(kMaxFormFields));
  Database& db = *request.db;
  Transaction transaction(db);
  Statement record = db.Prepare(kind.recordQuery, "GetRecord");
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::string n = std::to_string(k);
    if (!FormHasField(request.cgi, "checked" + n)) continue;
    const std::int32_t id = ToInt32(FormValue(request.cgi, std::string(kind.idField) + "_" + n));
    record.Bind(":id", id);
    if (!record.Step()) continue;
    const std::int64_t employeeId = record.IsNull("EmployeeID") ? -1 : record.Integer("EmployeeID");
    const bool approved = record.Integer("Approved") != 0;
    const bool interfaced = IsInterfaced(record);
    record.Finish();
    if (!MayActOnEmployee(request, action, employeeId)) ShowUnauthorizedAccessPage(request);
    if (action == ListAction::Approve) {
      if (!approved) db.ExecuteStoredQuery(kind.approveQuery, id);
      FaultPoint("approval-after-record");
    } else {
      if (!MayDelete(request, approved, interfaced)) ShowUnauthorizedAccessPage(request);
      db.ExecuteStoredQuery(kind.deleteQuery, id);
      FaultPoint("deletion-after-record");
    }
  }
  transaction.Commit();
}

std::int32_t PostedIdentifier(Request& request, const std::string& given, const char* field) {
  if (ToInt32(given) != 0) return ToInt32(given);
  std::string text = FormValue(request.cgi, field);
  const std::size_t dash = text.find('-');
  if (dash != std::string::npos) text = text.substr(dash + 1);
  return ToInt32(text);
}

}  // namespace tallibox
