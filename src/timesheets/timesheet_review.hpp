// Reopening a stored timesheet: its rows loaded into the form, in the form's layout for its
// employee (records/record_review.hpp has the pages that find it).
#pragma once

#include <string>

#include "records/record_kind.hpp"

namespace tallibox {

// Writes the form of the stored timesheet `sheet` (its row of Timesheets) for the employee.
void ShowStoredTimesheet(Request& request, const Statement& sheet, const FormEmployee& employee,
                         const std::string& userId, FormMode mode);

}  // namespace tallibox
