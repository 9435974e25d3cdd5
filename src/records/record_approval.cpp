/*
 * Serves the approval and deletion of records for either kind. The select page posts the chosen
 * employee to the kind's approveList or deleteList page, and that list posts the ticked boxes
 * back. ActOnTickedRecords reads each ticked record again, checks the login against its employee,
 * runs the kind's stored approve or delete query, and commits only after the last box. The list is
 * then shown again. PostedIdentifier turns a "0" argument into the posted field's number.
 */
#include "records/record_approval.hpp"

#include <algorithm>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/login.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "db/database.hpp"
#include "platform/fault_points.hpp"
#include "records/record_lists.hpp"
#include "records/record_pages.hpp"
#include "records/record_queries.hpp"

namespace tallibox {
namespace {

void EmitEmployeeSelectPage(Request& request, const RecordKind& kind, const std::string& userId,
                            ListAction action) {
  const bool approve = action == ListAction::Approve;
  const Html user = Unquoted(userId);
  EmitSelectPageHead(request, (approve ? Html("Approve ") : Html("Delete ")) + Text(kind.names.name));
  EmitLine(request, "<B>Please select the employee's name for the requested " + Text(kind.names.lower) +
                        ".</B><P>");
  EmitLine(request, "<FORM METHOD=POST ACTION=\"" +
                        ProgramUrl(request, std::string("/") + (approve ? kind.pages.approveList : kind.pages.deleteList)) +
                        "\">");
  // The two branches write the hidden UserID on either side of the table's opening tag and quote
  // its name differently; both post the same field.
  if (approve) {
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">");
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
  } else {
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=\"UserID\" VALUE=" + user + ">");
  }
  EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><SELECT NAME=\"EmployeeID\"  SIZE=0>");
  // A "SuperUser" passes nullopt to get options for every employee; any other login passes its own
  // employeeId.
  const bool everyone = request.session && request.session->accessLevel == "SuperUser";
  EmitEmployeeOptions(request, everyone ? std::nullopt : std::optional(request.session->employeeId));
  EmitLine(request, "</SELECT></TD></TR></TABLE><P>");
  EmitLine(request, "<INPUT NAME=\"Retrieve\" TYPE=\"submit\" VALUE=\"" +
                        Attribute(kind.review.retrieveLabel) + "\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, false);
}

void ActOnTickedRecords(Request& request, const RecordKind& kind, ListAction action) {
  // A box numbered beyond the fields the program reads cannot come from a list it wrote: the
  // count is bounded by them, however large the posted one.
  const std::int32_t count = std::min<std::int32_t>(ToInt32(FormValue(request.cgi, "itemcount")),
                                                    static_cast<std::int32_t>(kMaxFormFields));
  Database& db = *request.db;
  // Every change of the post runs in this one transaction, and the commit comes only after the
  // last box.
  Transaction transaction(db);
  Statement record = db.Prepare(RecordOwnerAndStatus(kind), "GetRecord");
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::string n = std::to_string(k);
    // Boxes are numbered 1 to count, and an unticked one is passed over. The record's id comes
    // from the matching hidden field, e.g. TimesheetID_3 for box 3.
    if (!FormHasField(request.cgi, "checked" + n)) continue;
    const std::int32_t id = ToInt32(FormValue(request.cgi, std::string(kind.table.idColumn) + "_" + n));
    record.Bind(":id", id);
    // A record that is no longer there gives no row and is passed over.
    if (!record.Step()) continue;
    const std::int64_t employeeId = record.IsNull("EmployeeID") ? -1 : record.Integer("EmployeeID");
    const bool approved = record.Integer("Approved") != 0;
    const bool interfaced = IsInterfaced(record);
    record.Finish();
    if (!MayActOnEmployee(request, action, employeeId)) ShowUnauthorizedAccessPage(request);
    if (action == ListAction::Approve) {
      // A record that is already approved is left as it is, so a second post of the same box runs
      // no query.
      if (!approved) db.ExecuteStoredQuery(kind.table.approveQuery, id);
      FaultPoint("approval-after-record");
    } else {
      // Deletion gets a second check, against the record's approved and interfaced state as it was
      // just read.
      if (!MayDelete(request, approved, interfaced)) ShowUnauthorizedAccessPage(request);
      db.ExecuteStoredQuery(kind.table.deleteQuery, id);
      FaultPoint("deletion-after-record");
    }
  }
  transaction.Commit();
}

// The deletion list; an identifier "0" is taken from the posted field.
void ListForDeletion(Request& request, const RecordKind& kind, const std::string& userId,
                     const std::string& employeeId) {
  ListForAction(request, kind, ListAction::Delete, PostedIdentifier(request, userId, "UserID"),
                PostedIdentifier(request, employeeId, "EmployeeID"));
}

}  // namespace

void ShowApprovalSelect(Request& request, const RecordKind& kind, const std::string& userId) {
  EmitEmployeeSelectPage(request, kind, userId, ListAction::Approve);
}

void ShowDeletionSelect(Request& request, const RecordKind& kind, const std::string& userId) {
  // A login that acts only on its own records skips the select page, and its userId serves as both
  // the user and the employee.
  if (ActsOnOwnRecordsOnly(request)) {
    ListForDeletion(request, kind, userId, userId);  // an employee's own list
    return;
  }
  EmitEmployeeSelectPage(request, kind, userId, ListAction::Delete);
}

void ListPostedForApproval(Request& request, const RecordKind& kind) {
  const std::string userId = FormValue(request.cgi, "UserID");
  const std::string employeeId = FormValue(request.cgi, "EmployeeID");
  // Unlike the deletion list, the approval list takes both fields as plain numbers, with no "0"
  // fallback and no cut at a dash.
  ListForAction(request, kind, ListAction::Approve, ToInt32(userId), ToInt32(employeeId));
}

void ListPostedForDeletion(Request& request, const RecordKind& kind) {
  const std::string userId = FormValue(request.cgi, "UserID");
  const std::string employeeId = FormValue(request.cgi, "EmployeeID");
  ListForDeletion(request, kind, userId, employeeId);
}

void ApproveTickedRecords(Request& request, const RecordKind& kind) {
  ActOnTickedRecords(request, kind, ListAction::Approve);
  ListPostedForApproval(request, kind);
}

void DeleteTickedRecords(Request& request, const RecordKind& kind) {
  ActOnTickedRecords(request, kind, ListAction::Delete);
  // Passes "0" for both, so PostedIdentifier takes the UserID and EmployeeID that the deletion
  // list posted.
  ListForDeletion(request, kind, "0", "0");
}

std::int32_t PostedIdentifier(Request& request, const std::string& given, const char* field) {
  // A given value that converts to a non-zero number wins. Otherwise the posted field is read, cut
  // after its first dash: a posted "12-345" gives 345, and "345" gives 345.
  if (ToInt32(given) != 0) return ToInt32(given);
  std::string text = FormValue(request.cgi, field);
  const std::size_t dash = text.find('-');
  if (dash != std::string::npos) text = text.substr(dash + 1);
  return ToInt32(text);
}

}  // namespace tallibox
