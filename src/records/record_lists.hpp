// What the lists of timesheets and expense reports share: the employee's lines above the
// table, list dates, the interface cells that end a row, and the approval and deletion rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tallibox {

class Statement;
struct Request;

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
std::optional<ListedEmployee> ReadListedEmployee(Request& request, std::int32_t employeeId);
// "First Name / Title / Email" and "Last Name / Manager / WorkPhone"; the approval lists write
// a blank before "Title:" and "Manager:".
void EmitEmployeeLines(Request& request, const ListedEmployee& employee, bool blankBeforeLabels);

// A stored date as the lists show it, "mm/dd/yy"; "" for none.
std::string ListDate(const Statement& row, const char* field);

// The record's interface cells that end its row.
bool IsInterfaced(const Statement& record);
void EmitInterfacedCells(Request& request, const Statement& record);

// Whose records a login may approve or delete. Approval: the employees it manages, or
// everyone's for a "SuperUser". Deletion: the same for a "Manager" and a "SuperUser", its own
// for anyone else.
enum class ListAction { Approve, Delete };
bool MayActOnEmployee(Request& request, ListAction action, std::int64_t employeeId);
// A record the login may delete: not interfaced, and below "Manager" not approved either.
bool MayDelete(const Request& request, bool approved, bool interfaced);
// Of an action's own list: a "User" (or any level but "Manager" and "SuperUser") sees its own.
bool ActsOnOwnRecordsOnly(const Request& request);

// The kind of record an approval or deletion page is about.
struct RecordKind {
  const char* name;           // "Timesheet", "Expense Report": the pages' titles
  const char* lowerName;      // "timesheet", "expense report": the select page's request
  const char* retrieveLabel;  // the select page's button
  const char* approveList;    // the selector of the approval list ("approvetimesheet")
  const char* deleteList;     // the selector of the deletion list ("deletetimesheet")
  const char* idField;        // the records' identifier, and the list's hidden fields' stem
  const char* recordQuery;    // one record's EmployeeID, Approved and Interfaced, by :id
  const char* approveQuery;   // the stored queries that approve and delete one record
  const char* deleteQuery;
};

// The page to choose the employee whose records to approve or delete: a "SuperUser" chooses
// among everyone, anyone else among the employees it manages.
void EmitEmployeeSelectPage(Request& request, const std::string& userId, ListAction action,
                            const RecordKind& kind);

// The ticked records of a list, in one transaction, each checked again as it stands now: one
// that is gone, or was approved meanwhile, is passed over; one that the login may not act on
// refuses the whole post with the Unauthorized Access page, and nothing is changed.
void ActOnTickedRecords(Request& request, ListAction action, const RecordKind& kind);

// A posted identifier for "0": the posted field, cut after its first "-" when it has one.
std::int32_t PostedIdentifier(Request& request, const std::string& given, const char* field);

}  // namespace tallibox
