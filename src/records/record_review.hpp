// Reopening stored records: the page that asks for the week (or, for a "SuperUser", the
// employee), the record of a week or the list, and a record by its number.
#pragma once

#include <string>

#include "records/record_kind.hpp"

namespace tallibox {

// GET review: the week to look for (an employee or manager), or the employee (a "SuperUser").
void ShowReviewSelect(Request& request, const RecordKind& kind, const std::string& userId);
// POST view: the employee's record of the posted week when there is exactly one (to be sent
// again), else the Modify list of that week's records, or of all when the week has none.
void FindRecord(Request& request, const RecordKind& kind);
// GET open (FormMode Review) and view (ReadOnly): a record in its form. The owner and a
// "SuperUser" may open it; the owner's manager may also view it.
void OpenRecord(Request& request, const RecordKind& kind, const std::string& recordId,
                const std::string& userId, FormMode mode);

}  // namespace tallibox
