#include "timesheets/timesheet_routes.hpp"

#include <optional>

#include "app/dispatch.hpp"
#include "timesheets/timesheet_form.hpp"
#include "timesheets/timesheet_review.hpp"
#include "timesheets/timesheet_submission.hpp"

namespace tallibox {

void AddTimesheetRoutes(Routes& routes) {
  routes.get.insert(routes.get.end(), {
      {"CREATE_TS", 16, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) {
         ShowTimesheetForm(request, a.UserID, std::nullopt, "0", false);
       }},
      {"REVIEW_TS", 17, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowReviewTimesheetSelect(request, a.UserID); }},
      {"GETTIMESHEET", 18, GetPath::RecordUserId, Access::Employee,
       [](Request& request, const GetArguments& a) {
         OpenTimesheet(request, a.RecordID, a.UserID, FormMode::ReadOnly);
       }},
      {"GETTIMESHEET2", 19, GetPath::RecordUserId, Access::Employee,
       [](Request& request, const GetArguments& a) {
         OpenTimesheet(request, a.RecordID, a.UserID, FormMode::Review);
       }},
  });
  routes.post.insert(routes.post.end(), {
      {"NEWTIMESHEET", Access::Employee, SubmitTimesheet},
      {"GETTIMESHEET", Access::Employee, FindTimesheet},
  });
}

}  // namespace tallibox
