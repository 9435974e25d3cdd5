#include "expenses/expense_routes.hpp"

#include "app/dispatch.hpp"
#include "app/request.hpp"
#include "cgi/cgi_request.hpp"
#include "expenses/expense_approval.hpp"
#include "expenses/expense_export.hpp"
#include "expenses/expense_form.hpp"
#include "expenses/expense_review.hpp"
#include "expenses/expense_submission.hpp"

namespace tallibox {

void AddExpenseRoutes(Routes& routes) {
  routes.get.insert(routes.get.end(), {
      {"CREATE", 9, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowExpenseForm(request, a.UserID); }},
      {"REVIEW", 10, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowReviewExpenseSelect(request, a.UserID); }},
      {"GETEXPENSE", 13, GetPath::RecordUserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ViewExpenseReport(request, a.RecordID, a.UserID); }},
      {"GETEXPENSE2", 14, GetPath::RecordUserId, Access::Employee,
       [](Request& request, const GetArguments& a) { OpenExpenseReport(request, a.RecordID, a.UserID); }},
      {"APPROVE", 12, GetPath::UserId, Access::Manager,
       [](Request& request, const GetArguments& a) { ShowApproveExpenseSelect(request, a.UserID); }},
      {"DELETE", 11, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowDeleteExpenseSelect(request, a.UserID); }},
      {"INTERFACE", 15, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { ShowInterfaceExpensePage(request, a.UserID); }},
  });
  routes.post.insert(routes.post.end(), {
      {"NEWEXPENSE", Access::Employee, SubmitExpenseReport},
      {"GETEXPENSE", Access::Employee, FindExpenseReport},
      {"APPROVEEXPENSE", Access::Manager,
       [](Request& request) {
         ListExpenseReportsForApproval(request, FormValue(request.cgi, "UserID"),
                                       FormValue(request.cgi, "EmployeeID"));
       }},
      {"DELETEEXPENSE", Access::Employee,
       [](Request& request) {
         ListExpenseReportsForDeletion(request, FormValue(request.cgi, "UserID"),
                                       FormValue(request.cgi, "EmployeeID"));
       }},
      {"APPROVE", Access::Manager, ApproveExpenseReports},
      {"DELETE", Access::Employee, DeleteExpenseReports},
      {"INTERFACE", Access::SuperUser, InterfaceExpenseReports},
  });
}

}  // namespace tallibox
