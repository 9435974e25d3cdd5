// Approving and deleting expense reports: a page to choose the employee, the employee's list
// with a check box per report that may be acted on, and the action on the ticked ones.
#pragma once

#include <string>

namespace tallibox {

struct Request;

// GET APPROVE and DELETE.
void ShowApproveExpenseSelect(Request& request, const std::string& userId);
void ShowDeleteExpenseSelect(Request& request, const std::string& userId);
// POST APPROVEEXPENSE and DELETEEXPENSE. The deletion list reads the posted fields for "0".
void ListExpenseReportsForApproval(Request& request, const std::string& userId,
                                   const std::string& employeeId);
void ListExpenseReportsForDeletion(Request& request, const std::string& userId,
                                   const std::string& employeeId);
// POST APPROVE and DELETE: the ticked reports, in one transaction; then the list again.
void ApproveExpenseReports(Request& request);
void DeleteExpenseReports(Request& request);

}  // namespace tallibox
