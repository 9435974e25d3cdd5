// Small parts that the record pages and the kinds' forms share: the program's path, the list of
// employees to choose from, the employee of a form, whether a record is approved, and whom a
// login manages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cgi/html.hpp"
#include "records/record_kind.hpp"

namespace tallibox {

// The head of a page that asks for an employee or a week: title line, BODY line, the "top"
// anchor, the banner and the title again as the heading.
void EmitSelectPageHead(Request& request, const Html& title);

// The options of an employee list: every employee, or those of a manager; each
// "LastName, FirstName (AccessLevel)", by access level and name.
void EmitEmployeeOptions(Request& request, std::optional<std::int64_t> managerId);

// The employee of a form; nothing when there is no such employee. `label` names the read.
std::optional<FormEmployee> ReadFormEmployee(Request& request, std::int64_t employeeId,
                                             const char* label = "GetEmployeeInfo");
// The same for an employee who must be there: none fails with "No current record".
FormEmployee RequireFormEmployee(Request& request, std::int64_t employeeId);

// The FORM line of a record's form, which posts to the kind's processor when the form may be
// sent and to the read-only page otherwise, and its first hidden fields: CALLFUNC (the form's
// mode), UserID, the record's identifier (0 for a new record) and, when it may be sent, its
// one-time token.
void EmitRecordFormStart(Request& request, const RecordKind& kind, bool submittable, FormMode mode,
                         const std::string& userId, std::int64_t recordId);

// Whether a stored record is approved; false for a new one (an identifier below 1).
bool IsRecordApproved(Request& request, const RecordKind& kind, std::int64_t recordId);
// Whether a form may be sent: a new record, or a stored one under review that is not approved.
bool MaySubmitForm(FormMode mode, bool approved);

// Whether the request's login is the employee's manager.
bool Manages(Request& request, std::int64_t employeeId);

}  // namespace tallibox
