#include "expenses/expense_routes.hpp"

#include "app/dispatch.hpp"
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
  });
  routes.post.insert(routes.post.end(), {
      {"NEWEXPENSE", Access::Employee, SubmitExpenseReport},
      {"GETEXPENSE", Access::Employee, FindExpenseReport},
  });
}

}  // namespace tallibox
