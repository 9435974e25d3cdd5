// Approving and deleting timesheets: a page to choose the employee, the employee's list with a
// check box per timesheet that may be acted on, and the action on the ticked ones.
#pragma once

#include <string>

namespace tallibox {

struct Request;

// GET APPROVE_TS and DELETE_TS.
void ShowApproveTimesheetSelect(Request& request, const std::string& userId);
void ShowDeleteTimesheetSelect(Request& request, const std::string& userId);
// POST APPROVETIMESHEET and DELETETIMESHEET. The deletion list reads the posted fields for "0".
void ListTimesheetsForApproval(Request& request, const std::string& userId,
                               const std::string& employeeId);
void ListTimesheetsForDeletion(Request& request, const std::string& userId,
                               const std::string& employeeId);
// POST APPROVE_TS and DELETE_TS: the ticked timesheets, in one transaction; then the list again.
void ApproveTimesheets(Request& request);
void DeleteTimesheets(Request& request);

}  // namespace tallibox
