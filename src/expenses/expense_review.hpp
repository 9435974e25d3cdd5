// Reopening a stored expense report: its header, items and justification lines loaded into the
// form (records/record_review.hpp has the pages that find it).
#pragma once

#include <string>

#include "records/record_kind.hpp"

namespace tallibox {

// Writes the form of the stored report `report` (its row of Expense Reports) for the employee;
// a read-only report without items gets the page that says it has none instead.
void ShowStoredExpenseReport(Request& request, const Statement& report,
                             const FormEmployee& employee, const std::string& userId,
                             FormMode mode);
// The page of a read-only report that is not there.
void ShowMissingExpenseReport(Request& request, const std::string& userId);

}  // namespace tallibox
