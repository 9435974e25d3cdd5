// The lists of one employee's records: the Modify list, whose records link to their forms, and
// the approval and deletion lists, with a check box for each record that may be acted on; and
// whose records a login may approve or delete.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/dates.hpp"
#include "db/database.hpp"
#include "records/record_kind.hpp"

namespace tallibox {

// The Modify list of the employee's records, of all weeks or of one; `userId` is the logged-in
// employee. A userId or employeeId of 0 is taken from the posted field of that name.
void ListRecords(Request& request, const RecordKind& kind, std::int32_t userId,
                 std::int32_t employeeId, std::optional<CalendarDate> sunday);

enum class ListAction { Approve, Delete };

// The approval or deletion list of the employee's records: the records a box may be ticked for,
// and for approval the approved ones with their date. A deletion list reads only the records
// not yet exported.
void ListForAction(Request& request, const RecordKind& kind, ListAction action,
                   std::int32_t userId, std::int32_t employeeId);

// A query over what a list shows, prepared with its :employee and, for one week, its :sunday.
Statement PrepareForScope(Request& request, std::string_view sql, const ListScope& scope,
                          const char* label);

// Whose records a login may approve or delete. Approval: the employees it manages, or
// everyone's for a "SuperUser". Deletion: the same for a "Manager" and a "SuperUser", its own
// for anyone else.
bool MayActOnEmployee(Request& request, ListAction action, std::int64_t employeeId);
// A record the login may delete: not interfaced, and below "Manager" not approved either.
bool MayDelete(const Request& request, bool approved, bool interfaced);
// Of an action's own list: a "User" (or any level but "Manager" and "SuperUser") sees its own.
bool ActsOnOwnRecordsOnly(const Request& request);
// Whether a record (a row with its Interfaced field) has been exported.
bool IsInterfaced(const Statement& record);

}  // namespace tallibox
