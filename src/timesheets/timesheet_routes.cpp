/*
 * Registers the timesheet routes. A GET of CREATE_TS opens an empty form for the user, and the
 * record pages that timesheets share with expense reports are added with SubmitTimesheet as the
 * kind's store step.
 */
#include "timesheets/timesheet_routes.hpp"

#include <optional>

#include "app/dispatch.hpp"
#include "app/request.hpp"
#include "records/record_routes.hpp"
#include "timesheets/timesheet_form.hpp"
#include "timesheets/timesheet_kind.hpp"
#include "timesheets/timesheet_submission.hpp"

namespace tallibox {

void AddTimesheetRoutes(Routes& routes) {
  routes.get.push_back({"CREATE_TS", 16, GetPath::UserId, Access::Employee,
                        [](Request& request, const GetArguments& a) {
                          // There is no Sunday yet and the PageID is "0", so the sheet sent from
                          // this form begins a new series. The false here is where the
                          // submission's Log Another path passes true.
                          ShowTimesheetForm(request, a.UserID, std::nullopt, "0", false);
                        }});
  AddRecordRoutes(routes, kTimesheets, SubmitTimesheet);
}

}  // namespace tallibox
