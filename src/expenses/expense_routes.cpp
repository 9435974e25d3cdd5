/*
 * Adds the expense report rows to the route table. A GET of "CREATE" from an employee shows a
 * blank form for the user id, and the shared record routes for kExpenseReports post to
 * SubmitExpenseReport.
 */
#include "expenses/expense_routes.hpp"

#include "app/dispatch.hpp"
#include "app/request.hpp"
#include "expenses/expense_form.hpp"
#include "expenses/expense_kind.hpp"
#include "expenses/expense_submission.hpp"
#include "records/record_routes.hpp"

namespace tallibox {

void AddExpenseRoutes(Routes& routes) {
  routes.get.push_back({"CREATE", 9, GetPath::UserId, Access::Employee,
                        [](Request& request, const GetArguments& a) {
                          ShowExpenseForm(request, a.UserID);
                        }});
  AddRecordRoutes(routes, kExpenseReports, SubmitExpenseReport);
}

}  // namespace tallibox
