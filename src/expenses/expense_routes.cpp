#include "expenses/expense_routes.hpp"

#include "app/dispatch.hpp"
#include "expenses/expense_form.hpp"

namespace tallibox {

void AddExpenseRoutes(Routes& routes) {
  routes.get.insert(routes.get.end(), {
      {"CREATE", 9, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowExpenseForm(request, a.UserID); }},
  });
}

}  // namespace tallibox
