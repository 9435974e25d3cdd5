/*
 * Builds the whole route table by adding the frame, timesheet, expense and admin routes in that
 * order, and returns it by value.
 */
#include "routes/standard_routes.hpp"

#include "admin/admin_routes.hpp"
#include "auth/login.hpp"
#include "expenses/expense_routes.hpp"
#include "timesheets/timesheet_routes.hpp"

namespace tallibox {

Routes StandardRoutes() {
  Routes routes;
  AddFrameRoutes(routes);
  AddTimesheetRoutes(routes);
  AddExpenseRoutes(routes);
  AddAdminRoutes(routes);
  return routes;
}

}  // namespace tallibox
