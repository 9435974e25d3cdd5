/*
 * Builds the HTML pages that list one employee's records of a kind, for three purposes: the Modify
 * list, the approval list and the deletion list. WriteList drives every page. It checks the
 * login's rights, reads the employee and the records inside one read snapshot, and emits the
 * title, the employee block and the table head. Then it writes one row per record while it sums
 * the totals, and closes either the table or the check-box form. The public functions pick the
 * purpose, bind a list's query parameters and decide which records a login may approve or delete.
 */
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
  // Leading zeros are dropped before the digits are placed; min() turns the npos of an all-zero
  // text into an empty digit string.
  const std::string digits = phone.substr(std::min(phone.find_first_not_of('0'), phone.size()));
  const std::string pattern = "(###) ###-####";
  std::string out;
  std::size_t next = digits.size();
  // The pattern is walked from its end, so the last digit lands in the last '#'. `next` counts the
  // digits still unplaced, and once it reaches 0 the remaining '#' places stay empty.
  for (std::size_t i = pattern.size(); i-- > 0;) {
    if (pattern[i] != '#') {
      out.insert(out.begin(), pattern[i]);
    } else if (next > 0) {
      out.insert(out.begin(), digits[--next]);
    }
  }
  // Any digits left over after the ten places are kept, unformatted, in front.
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
  // The same employee query is used twice, once for the employee and once for the manager, with
  // labels that tell the two reads apart.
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
  // The first statement is finished before the manager's is prepared; the manager's id was already
  // copied out of it.
  row.Finish();

  Statement manager = db.Prepare(kEmployeeById, "GetManagerInfo");
  manager.Bind(":id", managerId);
  // StepToRow expects a row, so a ManagerID that names no employee makes this step fail.
  manager.StepToRow();
  employee.managerName = manager.Text("FirstName") + " " + manager.Text("LastName");
  return employee;
}

// "First Name / Title / Email" and "Last Name / Manager / WorkPhone"; the approval lists write
// a blank before "Title:" and "Manager:".
void EmitEmployeeLines(Request& request, const ListedEmployee& e, bool blankBeforeLabels) {
  // Only the approval list passes true; the Modify and deletion lists get the labels without the
  // leading blank.
  const Html blank = blankBeforeLabels ? Html(" ") : Html();
  EmitLine(request, "<TR><TD><B>First Name:</B></TD><TD>" + Text(e.firstName) +
                        " </TD><TD><B>" + blank + "Title:</B></TD><TD>" + Text(e.title) +
                        " </TD><TD><B>Email:</B></TD><TD><A HREF=\"mailto:" + Attribute(e.email) +
                        "\">" + Text(e.email) + "</TD></TR>");
  EmitLine(request, "<TR><TD><B>Last Name:</B></TD><TD>" + Text(e.lastName) +
                        " </TD><TD><B>" + blank + "Manager:</B></TD><TD>" +
                        Text(e.managerName) + " </TD><TD><B>WorkPhone:</B></TD><TD>" +
                        Text(e.phone) + "</TD></TR>");
}

// A stored date as the lists show it, "mm/dd/yy"; "" for none.
std::string ListDate(const Statement& row, const char* field) {
  return row.IsNull(field) ? std::string() : ShortDate(FromIsoDate(row.Text(field)));
}

bool HasRecords(Request& request, const RecordKind& kind, std::int32_t employeeId) {
  // The kind's list label names this read as well as the list's own query.
  Statement any = request.db->Prepare(AnyRecordOfEmployee(kind), kind.table.listLabel);
  any.Bind(":employee", employeeId);
  any.StepToRow();
  // The EXISTS query always yields exactly one row, so StepToRow is safe to use here and Found is
  // 0 or 1.
  const bool found = any.Integer("Found") != 0;
  any.Finish();
  return found;
}

Html Title(const RecordKind& kind, Purpose purpose) {
  const Html verb = purpose == Purpose::Modify    ? Html("Modify ")
                    : purpose == Purpose::Approve ? Html("Approve ")
                                                  : Html("Delete ");
  return verb + Text(kind.names.name);
}

// A page without a list: its title, the banner, one heading and the footer.
void EmitShortPage(Request& request, const Html& title, const Html& heading,
                   const std::string& userId) {
  EmitTitleLine(request, title, TitleForm::Closed);
  EmitBodyLine(request);
  EmitTitleBanner(request, false);
  EmitLine(request, heading);
  EmitPageFooter(request, userId, false);
}

// The columns: the approval's two (a deletion list's check box), the kind's own, the export's two.
int ColumnCount(const RecordKind& kind, bool deletion) {
  // Example for a kind with 3 columns: a Modify or approval list spans 3 + 2 + 2 = 7 columns; a
  // deletion list spans 3 + 1 + 2 = 6. The result is used as the COLSPAN of the heading, the
  // totals and the empty-list row.
  return static_cast<int>(kind.list.columns.size()) + (deletion ? 1 : 2) + 2;
}

Html ColumnHeads(const RecordKind& kind, bool deletion) {
  Html line = "<TR align=center BGCOLOR=#FFFFFF>";
  line += deletion ? Html("<TH><B>Delete?</B></TH>") : Html("<TH><B>App.</B></TH><TH><B>Date</B></TH>");
  // A deletion list takes its heads from the kind's deletionColumns, and every other list takes
  // them from columns.
  for (const Html& head : deletion ? kind.list.deletionColumns : kind.list.columns) {
    line += "<TH>" + head + "</TH>";
  }
  return line + "<TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>";
}

// A row's first cells, after the row's start.
void EmitRowStart(Request& request, const RecordKind& kind, const Html& cells) {
  // Kinds differ only in markup: one puts a lowercase "<tr>" on a line of its own, and the other
  // joins "<TR>" to the first cells.
  if (kind.list.rowStart == RowStart::TagOnOwnLine) {
    EmitLine(request, "<tr>");
    EmitLine(request, cells);
  } else {
    EmitLine(request, "<TR>" + cells);
  }
}

// The record's interface cells that end its row.
void EmitInterfacedCells(Request& request, const Statement& record) {
  // This cell ends the row with "</TR>". A record that is not interfaced shows the placeholder
  // date 00/00/00.
  EmitLine(request, IsInterfaced(record) ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                               Text(ListDate(record, "DateInterfaced")) + "</TD></TR>"
                                         : Html("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\">"
                                                "</TD><TD>00/00/00</TD></TR>"));
}

// Sums over the rows actually written. Every amount goes to exactly one of interfaced or
// uninterfaced, so those two always add up to `amount`.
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
                const Html& span) {
  // An empty spacer row that spans the whole table.
  EmitLine(request, "<TR><TD COLSPAN=" + span + "></TD></TR>");
  const auto line = [&](std::string_view label, const Html& value) {
    EmitLine(request, "<TR><TD COLSPAN=" + span + " ALIGN=RIGHT><FONT SIZE=+1>" + Text(label) +
                          "</FONT> " + value + "</TD></TR>");
  };
  // The hours line appears only for kinds that set an hoursTotal label. The amount and the two
  // interfaced lines are written for every kind.
  if (kind.list.hoursTotal) line(kind.list.hoursTotal, Decimal(totals.hours));
  line(kind.list.amountTotal, Dollars(totals.amount));
  line("Total Interfaced:", Dollars(totals.interfaced));
  line("Total UnInterfaced:", Dollars(totals.uninterfaced));
}

// The hidden fields, the buttons and the end of the form of an approval or deletion list.
void EmitListForm(Request& request, const RecordKind& kind, bool approve, int boxes,
                  std::int32_t employeeId, const std::string& userId) {
  // Both forms give the same hidden field; only the order of its attributes differs between the
  // approval and deletion lists.
  const auto hidden = [&](const Html& name, const Html& value) {
    EmitLine(request, approve ? "<INPUT TYPE=HIDDEN NAME=" + name + " VALUE=" + value + ">"
                              : "<INPUT NAME=" + name + " VALUE=" + value + " TYPE=HIDDEN>");
  };
  if (approve) {
    EmitLine(request, "</TABLE>");
    EmitLine(request, "<BR>");
  } else {
    EmitLine(request, "</TABLE><BR>");
  }
  // A deletion list with no ticked boxes gets no hidden fields or buttons, only the closing FORM
  // tag. The approval list always gets them, even when it has no boxes.
  if (approve || boxes > 0) {
    // itemcount tells the checkAll/uncheckAll script how many boxes there are, and each is named
    // checked1 through checkedN.
    hidden("itemcount", Number(boxes));
    hidden("EmployeeID", Number(employeeId));
    hidden("UserID", Unquoted(userId));
    EmitLine(request, "<INPUT NAME=SelectAll TYPE=button VALUE=\"Select All " +
                          Attribute(kind.list.buttonPlural) + "\" onClick=checkAll(form.itemcount.value)>");
    EmitLine(request, "<INPUT NAME=UnSelectAll TYPE=button VALUE=\"Clear Selected " +
                          Attribute(kind.list.buttonPlural) + "\" onClick=uncheckAll(form.itemcount.value)>");
    EmitLine(request, "<INPUT NAME=Approve TYPE=submit VALUE=\"Submit for " +
                          (approve ? Html("Approval") : Html("Deletion")) + "\">");
  }
  EmitLine(request, "</FORM>");
}

void WriteList(Request& request, const RecordKind& kind, Purpose purpose, std::int32_t userId,
               std::int32_t employeeId, std::optional<CalendarDate> sunday) {
  // Exactly one of these three flags is true, and the rest of the function branches on them.
  const bool modify = purpose == Purpose::Modify;
  const bool approve = purpose == Purpose::Approve;
  const bool deletion = purpose == Purpose::Delete;
  const Html title = Title(kind, purpose);
  const std::string user = std::to_string(userId);
  if (modify) {
    // The Modify list uses RequireActFor, while the approval and deletion lists use the per-action
    // rule of MayActOnEmployee.
    RequireActFor(request, employeeId);
  } else if (!MayActOnEmployee(request, approve ? ListAction::Approve : ListAction::Delete,
                               employeeId)) {
    ShowUnauthorizedAccessPage(request);
  }
  // The list and its rows' cells are read in separate queries: from one state of the database,
  // a record stored between them would be listed without its cells.
  ReadSnapshot snapshot(*request.db);
  const std::optional<ListedEmployee> employee = ReadListedEmployee(request, employeeId);
  // A missing employee is a request failure for the Modify list. The approval and deletion lists
  // show an error page instead.
  if (!employee && modify) {
    throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetEmployeeInfo)");
  }
  if (!employee) {
    EmitShortPage(request, title, "<H2>Error Encountered: Employee Name, " + Number(employeeId) +
                                      ", is not valid!</H2>", user);
    return;
  }
  const Html name = Text(employee->firstName) + " " + Text(employee->lastName);
  const ListScope scope{employeeId, sunday, deletion};
  // The kind's cell reader is built for the same scope before the records query runs, and it is
  // applied to each row below.
  const ListCells cellsOf = kind.list.cells(request, scope);
  Statement records = PrepareForScope(request, RecordsOfScope(kind, scope), scope, kind.table.listLabel);
  // `listed` records whether the first row exists, because the row loop below starts from that
  // step instead of stepping again.
  const bool listed = records.Step();
  // A deletion list of exported records only is a list without rows.
  if (!listed && (!deletion || !HasRecords(request, kind, employeeId))) {
    EmitShortPage(request, title, "<H2>No " + Text(kind.names.plural) + " for " + name + "!</H2>", user);
    return;
  }

  EmitTitleLine(request, title, TitleForm::Closed);
  EmitBodyLine(request);
  // Only the approval and deletion lists are forms: they post the ticked boxes to the kind's
  // approve or remove page.
  if (!modify) {
    WriteCheckAllScript(request);
    EmitLine(request, "<FORM METHOD=POST ACTION=" +
                          ProgramUrl(request, std::string("/") + (approve ? kind.pages.approve : kind.pages.remove).selector) +
                          ">");
  }
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>" + title + "</I></H2>");
  const Html note = "<I>Note</I>: You will not be able to edit " + Text(kind.names.withArticle) +
                    " once it has been approved.";
  // The Modify list shows the note alone; the approval list adds the warning about un-approving;
  // the deletion list shows neither.
  if (modify) EmitLine(request, note + "<P>");
  if (approve) {
    EmitLine(request, note + "<BR>You will also not be able to \"Un-Approve\" " +
                          Text(kind.names.withArticle) + " once it has been submitted for approval.<P>");
  }
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=20>");
  EmitEmployeeLines(request, *employee, approve);
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<BR>");
  // The deletion list takes its border from the kind, and the other two use 5.
  EmitLine(request, "<TABLE BORDER=" + (deletion ? Unquoted(kind.list.deletionBorder) : Html("5")) + ">");
  const Html span = Number(ColumnCount(kind, deletion));
  EmitLine(request, "<TR BGCOLOR=#000000><TH COLSPAN=" + span + "><B><FONT COLOR=#FFFFFF>" +
                        Text(kind.names.plural) + " for " + name + "</FONT></B></TH></TR>");
  EmitLine(request, ColumnHeads(kind, deletion));

  ListTotals totals;
  int boxes = 0;
  // The first row was already stepped into by `listed`; each later pass steps again until no row
  // is left.
  for (bool more = listed; more; more = records.Step()) {
    const std::int64_t id = records.Integer(kind.table.idColumn);
    const bool approved = records.Integer("Approved") != 0;
    const bool interfaced = IsInterfaced(records);
    // Records that the login may not delete are skipped before anything is written, so they get no
    // box and no share of the totals.
    if (deletion && !MayDelete(request, approved, interfaced)) continue;
    const ListedCells cells = cellsOf(records);
    const std::string date = ListDate(records, "DateSubmitted");
    // The Modify list reopens a record to send it again; the others show it.
    const Html link = "<TD>" + cells.first + "</TD><TD ALIGN=CENTER><A HREF=" +
                      ProgramUrl(request, std::string("/") + (modify ? kind.pages.open : kind.pages.view).selector +
                                              "/" + std::to_string(id) + "/" + user) +
                      ">" + Text(date) + "</A>";
    // Rows that cannot be ticked show their approval state: every row of the Modify list, and the
    // approved rows of the approval list. Every other row gets a box.
    if (modify || (approve && approved)) {
      EmitRowStart(request, kind,
                   approved ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                  Text(ListDate(records, "DateApproved")) + "</TD>"
                            : Html("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\"></TD>"
                                   "<TD>00/00/00</TD>"));
      EmitLine(request, link + "</TD>" + cells.amounts);
    } else {
      // Boxes are numbered from 1 over the ticked-able rows only. Each box checkedk is paired with
      // a hidden field named after the identifier column plus "_k", which carries the record's id.
      const Html k = Number(++boxes);
      EmitRowStart(request, kind, "<TD ALIGN=CENTER><INPUT NAME=checked" + k +
                                      " TYPE=CHECKBOX VALUE=ON UNCHECKED></TD>" +
                                      (approve ? Html("<TD>00/00/00</TD>") : Html()));
      EmitLine(request, link + "<INPUT NAME=SundayDate TYPE=HIDDEN VALUE=" + Unquoted(date) +
                            "></TD><INPUT NAME=" + Unquoted(kind.table.idColumn) + "_" + k +
                            " TYPE=HIDDEN VALUE=" + Number(id) + ">" + cells.amounts);
    }
    EmitInterfacedCells(request, records);
    totals.Add(cells, interfaced);
  }
  // Shown only when the kind defines the text and no written row got a box.
  if (deletion && boxes == 0 && kind.list.noneDeletable) {
    EmitLine(request, "<TR><TD COLSPAN=" + span + " ALIGN=CENTER><I>" + Text(kind.list.noneDeletable) +
                          "</I></TD></TR>");
  }
  EmitTotals(request, kind, totals, span);
  // The Modify list is not a form, so it only closes its table. EmitListForm closes both the table
  // and the form.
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
  // A zero for either identifier means the caller had none, so the value posted under that field
  // name is used instead.
  if (userId == 0) userId = ToInt32(FormValue(request.cgi, "UserID"));
  if (employeeId == 0) employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  WriteList(request, kind, Purpose::Modify, userId, employeeId, sunday);
}

void ListForAction(Request& request, const RecordKind& kind, ListAction action,
                   std::int32_t userId, std::int32_t employeeId) {
  // Approval and deletion lists always cover every week, so no Sunday is passed.
  WriteList(request, kind, action == ListAction::Approve ? Purpose::Approve : Purpose::Delete,
            userId, employeeId, std::nullopt);
}

Statement PrepareForScope(Request& request, std::string_view sql, const ListScope& scope,
                          const char* label) {
  Statement query = request.db->Prepare(sql, label);
  query.Bind(":employee", scope.employeeId);
  // :sunday is bound only for a one-week scope, as an ISO date. A query text that uses :sunday has
  // to come with such a scope.
  if (scope.sunday) query.Bind(":sunday", IsoDate(*scope.sunday));
  return query;
}

bool MayActOnEmployee(Request& request, ListAction action, std::int64_t employeeId) {
  // Without a session nothing may be acted on.
  if (!request.session) return false;
  if (IsSuperUser(request)) return true;
  // Example: a "User" may delete only when the employee is itself. For approval, and for a
  // "Manager" deleting, the employee must be one the login manages.
  if (action == ListAction::Delete && !IsManager(request)) {
    return request.session->employeeId == employeeId;
  }
  return Manages(request, employeeId);
}

bool MayDelete(const Request& request, bool approved, bool interfaced) {
  // Interfaced records can never be deleted, whatever the level. Unapproved ones can be deleted by
  // anyone who reaches the list, and approved ones only by a "Manager" or "SuperUser".
  if (interfaced) return false;
  return !approved || IsSuperUser(request) || IsManager(request);
}

bool ActsOnOwnRecordsOnly(const Request& request) {
  return !IsSuperUser(request) && !IsManager(request);
}

bool IsInterfaced(const Statement& record) {
  // A NULL Interfaced field counts as not exported, which matches the COALESCE in the deletion
  // list's query.
  return !record.IsNull("Interfaced") && record.Integer("Interfaced") != 0;
}

}  // namespace tallibox
