#include "timesheets/timesheet_routes.hpp"

#include <optional>

#include "app/dispatch.hpp"
#include "timesheets/timesheet_form.hpp"

namespace tallibox {

void AddTimesheetRoutes(Routes& routes) {
  routes.get.insert(routes.get.end(), {
      {"CREATE_TS", 16, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) {
         ShowTimesheetForm(request, a.UserID, std::nullopt, "0", false);
       }},
  });
}

}  // namespace tallibox
