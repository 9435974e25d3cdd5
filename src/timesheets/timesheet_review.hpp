// Reopening stored timesheets: the week or employee to look for, a timesheet by its number, and
// the Modify Timesheet list of one employee's timesheets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/dates.hpp"
#include "records/form_mode.hpp"

namespace tallibox {

struct Request;

// GET REVIEW_TS: the week to look for (an employee), or the employee (a "SuperUser").
void ShowReviewTimesheetSelect(Request& request, const std::string& userId);
// POST GETTIMESHEET: the employee's timesheet of the week when there is one, else a list.
void FindTimesheet(Request& request);
// GET GETTIMESHEET2 (re-submittable, FormMode Review) and GETTIMESHEET (read-only).
void OpenTimesheet(Request& request, const std::string& timesheetId, const std::string& userId,
                   FormMode mode);
// The employee's timesheets, of all weeks or of one; `userId` is the logged-in employee.
void ListTimesheets(Request& request, std::int32_t userId, std::int32_t employeeId,
                    std::optional<CalendarDate> sunday);

}  // namespace tallibox
