#include "records/record_lists.hpp"

#include <algorithm>
#include <string>

#include "app/currency.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/login.hpp"
#include "auth/sessions.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "db/database.hpp"
#include "platform/request_failure.hpp"
#include "records/record_pages.hpp"
#include "records/record_queries.hpp"

namespace tallibox {
namespace {

enum class Purpose { Modify, Approve, Delete };

bool IsSuperUser(const Request& request) {
  return request.session && request.session->accessLevel == "SuperUser";
}

bool IsManager(const Request& request) {
  return request.session && request.session->accessLevel == "Manager";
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

struct ListedEmployee {
  std::string firstName;
  std::string lastName;
  std::string title;
  std::string managerName;
  std::string email;
  std::string phone;  // "(###) ###-####", then " x" and the extension when there is one
};

// The employee and the manager's name; nothing when there is no such employee. An employee
// without a manager fails (the manager's name cannot be read).
std::optional<ListedEmployee> ReadListedEmployee(Request& request, std::int32_t employeeId) {
  Database& db = *request.db;
  Statement row = db.Prepare(kEmployeeById, "GetEmployeeInfo");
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

  Statement manager = db.Prepare(kEmployeeById, "GetManagerInfo");
  manager.Bind(":id", managerId);
  manager.StepToRow();
  employee.managerName = manager.Text("FirstName") + " " + manager.Text("LastName");
  return employee;
}

// "First Name / Title / Email" and "Last Name / Manager / WorkPhone"; the approval lists write
// a blank before "Title:" and "Manager:".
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

// A stored date as the lists show it, "mm/dd/yy"; "" for none.
std::string ListDate(const Statement& row, const char* field) {
  return row.IsNull(field) ? std::string() : ShortDate(FromIsoDate(row.Text(field)));
}

bool HasRecords(Request& request, const RecordKind& kind, std::int32_t employeeId) {
  Statement any = request.db->Prepare(AnyRecordOfEmployee(kind), kind.table.listLabel);
  any.Bind(":employee", employeeId);
  any.StepToRow();
  const bool found = any.Integer("Found") != 0;
  any.Finish();
  return found;
}

std::string Title(const RecordKind& kind, Purpose purpose) {
  const char* verb = purpose == Purpose::Modify ? "Modify " : purpose == Purpose::Approve ? "Approve " : "Delete ";
  return verb + std::string(kind.names.name);
}

// A page without a list: its title, the banner, one heading and the footer.
void EmitShortPage(Request& request, const std::string& title, const std::string& heading,
                   const std::string& userId) {
  EmitTitleLine(request, title, TitleForm::Closed);
  EmitBodyLine(request);
  EmitTitleBanner(request, false);
  EmitLine(request, heading);
  EmitPageFooter(request, userId, false);
}

// The columns: the approval's two (a deletion list's check box), the kind's own, the export's two.
int ColumnCount(const RecordKind& kind, bool deletion) {
  return static_cast<int>(kind.list.columns.size()) + (deletion ? 1 : 2) + 2;
}

std::string ColumnHeads(const RecordKind& kind, bool deletion) {
  std::string line = "<TR align=center BGCOLOR=#FFFFFF>";
  line += deletion ? "<TH><B>Delete?</B></TH>" : "<TH><B>App.</B></TH><TH><B>Date</B></TH>";
  for (const char* head : deletion ? kind.list.deletionColumns : kind.list.columns) {
    line += std::string("<TH>") + head + "</TH>";
  }
  return line + "<TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>";
}

// A row's first cells, after the row's start.
void EmitRowStart(Request& request, const RecordKind& kind, const std::string& cells) {
  if (kind.list.rowStart == RowStart::TagOnOwnLine) {
    EmitLine(request, "<tr>");
    EmitLine(request, cells);
  } else {
    EmitLine(request, "<TR>" + cells);
  }
}

// The record's interface cells that end its row.
void EmitInterfacedCells(Request& request, const Statement& record) {
  EmitLine(request, IsInterfaced(record) ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                               ListDate(record, "DateInterfaced") + "</TD></TR>"
                                         : std::string("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\">"
                                                       "</TD><TD>00/00/00</TD></TR>"));
}

struct ListTotals {
  CurrencySum hours;
  CurrencySum amount;
  CurrencySum interfaced;
  CurrencySum uninterfaced;

  void Add(const ListedCells& cells, bool isInterfaced) {
    hours += cells.hours;
    amount += cells.amount;
    (isInterfaced ? interfaced : uninterfaced) += cells.amount;
  }
};

// The empty row and the total lines.
void EmitTotals(Request& request, const RecordKind& kind, const ListTotals& totals,
                const std::string& span) {
  EmitLine(request, "<TR><TD COLSPAN=" + span + "></TD></TR>");
  const auto line = [&](const char* label, const std::string& value) {
    EmitLine(request, "<TR><TD COLSPAN=" + span + " ALIGN=RIGHT><FONT SIZE=+1>" + label +
                          "</FONT> " + value + "</TD></TR>");
  };
  if (kind.list.hoursTotal) line(kind.list.hoursTotal, PlainDecimal(totals.hours));
  line(kind.list.amountTotal, DollarAmount(totals.amount));
  line("Total Interfaced:", DollarAmount(totals.interfaced));
  line("Total UnInterfaced:", DollarAmount(totals.uninterfaced));
}

// The hidden fields, the buttons and the end of the form of an approval or deletion list.
void EmitListForm(Request& request, const RecordKind& kind, bool approve, int boxes,
                  std::int32_t employeeId, const std::string& userId) {
  const auto hidden = [&](const char* name, const std::string& value) {
    EmitLine(request, approve ? std::string("<INPUT TYPE=HIDDEN NAME=") + name + " VALUE=" + value + ">"
                              : std::string("<INPUT NAME=") + name + " VALUE=" + value + " TYPE=HIDDEN>");
  };
  if (approve) {
    EmitLine(request, "</TABLE>");
    EmitLine(request, "<BR>");
  } else {
    EmitLine(request, "</TABLE><BR>");
  }
  if (approve || boxes > 0) {
    hidden("itemcount", std::to_string(boxes));
    hidden("EmployeeID", std::to_string(employeeId));
    hidden("UserID", userId);
    EmitLine(request, std::string("<INPUT NAME=SelectAll TYPE=button VALUE=\"Select All ") +
                          kind.list.buttonPlural + "\" onClick=checkAll(form.itemcount.value)>");
    EmitLine(request, std::string("<INPUT NAME=UnSelectAll TYPE=button VALUE=\"Clear Selected ") +
                          kind.list.buttonPlural + "\" onClick=uncheckAll(form.itemcount.value)>");
    EmitLine(request, approve ? "<INPUT NAME=Approve TYPE=submit VALUE=\"Submit for Approval\">"
                              : "<INPUT NAME=Approve TYPE=submit VALUE=\"Submit for Deletion\">");
  }
  EmitLine(request, "</FORM>");
}

void WriteList(Request& request, const RecordKind& kind, Purpose purpose, std::int32_t userId,
               std::int32_t employeeId, std::optional<CalendarDate> sunday) {
  const bool modify = purpose == Purpose::Modify;
  const bool approve = purpose == Purpose::Approve;
  const bool deletion = purpose == Purpose::Delete;
  const std::string title = Title(kind, purpose);
  const std::string user = std::to_string(userId);
  if (modify) {
    RequireActFor(request, employeeId);
  } else if (!MayActOnEmployee(request, approve ? ListAction::Approve : ListAction::Delete,
                               employeeId)) {
    ShowUnauthorizedAccessPage(request);
  }
  const std::optional<ListedEmployee> employee = ReadListedEmployee(request, employeeId);
  if (!employee && modify) {
    throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetEmployeeInfo)");
  }
  if (!employee) {
    EmitShortPage(request, title, "<H2>Error Encountered: Employee Name, " +
                                      std::to_string(employeeId) + ", is not valid!</H2>", user);
    return;
  }
  const std::string name = HtmlEscape(employee->firstName) + " " + HtmlEscape(employee->lastName);
  const ListScope scope{employeeId, sunday, deletion};
  const ListCells cellsOf = kind.list.cells(request, scope);
  Statement records = PrepareForScope(request, RecordsOfScope(kind, scope), scope, kind.table.listLabel);
  const bool listed = records.Step();
  // A deletion list of exported records only is a list without rows.
  if (!listed && (!deletion || !HasRecords(request, kind, employeeId))) {
    EmitShortPage(request, title, std::string("<H2>No ") + kind.names.plural + " for " + name + "!</H2>", user);
    return;
  }

  EmitTitleLine(request, title, TitleForm::Closed);
  EmitBodyLine(request);
  if (!modify) {
    WriteCheckAllScript(request);
    EmitLine(request, "<FORM METHOD=POST ACTION=" +
                          ProgramUrl(request, std::string("/") + (approve ? kind.pages.approve : kind.pages.remove).selector) +
                          ">");
  }
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>" + title + "</I></H2>");
  const std::string note = std::string("<I>Note</I>: You will not be able to edit ") +
                           kind.names.withArticle + " once it has been approved.";
  if (modify) EmitLine(request, note + "<P>");
  if (approve) {
    EmitLine(request, note + "<BR>You will also not be able to \"Un-Approve\" " +
                          kind.names.withArticle + " once it has been submitted for approval.<P>");
  }
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=20>");
  EmitEmployeeLines(request, *employee, approve);
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<BR>");
  EmitLine(request, std::string("<TABLE BORDER=") + (deletion ? kind.list.deletionBorder : "5") + ">");
  const std::string span = std::to_string(ColumnCount(kind, deletion));
  EmitLine(request, "<TR BGCOLOR=#000000><TH COLSPAN=" + span + "><B><FONT COLOR=#FFFFFF>" +
                        kind.names.plural + " for " + name + "</FONT></B></TH></TR>");
  EmitLine(request, ColumnHeads(kind, deletion));

  ListTotals totals;
  int boxes = 0;
  for (bool more = listed; more; more = records.Step()) {
    const std::int64_t id = records.Integer(kind.table.idColumn);
    const bool approved = records.Integer("Approved") != 0;
    const bool interfaced = IsInterfaced(records);
    if (deletion && !MayDelete(request, approved, interfaced)) continue;
    const ListedCells cells = cellsOf(records);
    const std::string date = ListDate(records, "DateSubmitted");
    // The Modify list reopens a record to send it again; the others show it.
    const std::string link = "<TD>" + cells.first + "</TD><TD ALIGN=CENTER><A HREF=" +
                             ProgramUrl(request, std::string("/") + (modify ? kind.pages.open : kind.pages.view).selector +
                                                     "/" + std::to_string(id) + "/" + user) +
                             ">" + date + "</A>";
    if (modify || (approve && approved)) {
      EmitRowStart(request, kind,
                   approved ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                  ListDate(records, "DateApproved") + "</TD>"
                            : std::string("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\"></TD>"
                                          "<TD>00/00/00</TD>"));
      EmitLine(request, link + "</TD>" + cells.amounts);
    } else {
      const std::string k = std::to_string(++boxes);
      EmitRowStart(request, kind, "<TD ALIGN=CENTER><INPUT NAME=checked" + k +
                                      " TYPE=CHECKBOX VALUE=ON UNCHECKED></TD>" +
                                      (approve ? "<TD>00/00/00</TD>" : ""));
      EmitLine(request, link + "<INPUT NAME=SundayDate TYPE=HIDDEN VALUE=" + date + "></TD><INPUT NAME=" +
                            kind.table.idColumn + "_" + k + " TYPE=HIDDEN VALUE=" +
                            std::to_string(id) + ">" + cells.amounts);
    }
    EmitInterfacedCells(request, records);
    totals.Add(cells, interfaced);
  }
  if (deletion && boxes == 0 && kind.list.noneDeletable) {
    EmitLine(request, "<TR><TD COLSPAN=" + span + " ALIGN=CENTER><I>" + kind.list.noneDeletable +
                          "</I></TD></TR>");
  }
  EmitTotals(request, kind, totals, span);
  if (modify) {
    EmitLine(request, "</TABLE>");
  } else {
    EmitListForm(request, kind, approve, boxes, employeeId, user);
  }
  EmitPageFooter(request, user, false);
}

}  // namespace

void ListRecords(Request& request, const RecordKind& kind, std::int32_t userId,
                 std::int32_t employeeId, std::optional<CalendarDate> sunday) {
  if (userId == 0) userId = ToInt32(FormValue(request.cgi, "UserID"));
  if (employeeId == 0) employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  WriteList(request, kind, Purpose::Modify, userId, employeeId, sunday);
}

void ListForAction(Request& request, const RecordKind& kind, ListAction action,
                   std::int32_t userId, std::int32_t employeeId) {
  WriteList(request, kind, action == ListAction::Approve ? Purpose::Approve : Purpose::Delete,
            userId, employeeId, std::nullopt);
}

Statement PrepareForScope(Request& request, std::string_view sql, const ListScope& scope,
                          const char* label) {
  Statement query = request.db->Prepare(sql, label);
  query.Bind(":employee", scope.employeeId);
  if (scope.sunday) query.Bind(":sunday", IsoDate(*scope.sunday));
  return query;
}

bool MayActOnEmployee(Request& request, ListAction action, std::int64_t employeeId) {
  if (!request.session) return false;
  if (IsSuperUser(request)) return true;
  if (action == ListAction::Delete && !IsManager(request)) {
    return request.session->employeeId == employeeId;
  }
  return Manages(request, employeeId);
}

bool MayDelete(const Request& request, bool approved, bool interfaced) {
  if (interfaced) return false;
  return !approved || IsSuperUser(request) || IsManager(request);
}

bool ActsOnOwnRecordsOnly(const Request& request) {
  return !IsSuperUser(request) && !IsManager(request);
}

bool IsInterfaced(const Statement& record) {
  return !record.IsNull("Interfaced") && record.Integer("Interfaced") != 0;
}

}  // namespace tallibox
