#include "timesheets/timesheet_routes.hpp"

#include <optional>

#include "app/dispatch.hpp"
#include "app/request.hpp"
#include "cgi/cgi_request.hpp"
#include "timesheets/timesheet_approval.hpp"
#include "timesheets/timesheet_export.hpp"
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
      {"APPROVE_TS", 20, GetPath::UserId, Access::Manager,
       [](Request& request, const GetArguments& a) { ShowApproveTimesheetSelect(request, a.UserID); }},
      {"DELETE_TS", 21, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowDeleteTimesheetSelect(request, a.UserID); }},
      {"INTERFACE_TS", 27, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { ShowInterfaceTimesheetPage(request, a.UserID); }},
  });
  routes.post.insert(routes.post.end(), {
      {"NEWTIMESHEET", Access::Employee, SubmitTimesheet},
      {"GETTIMESHEET", Access::Employee, FindTimesheet},
      {"APPROVETIMESHEET", Access::Manager,
       [](Request& request) {
         ListTimesheetsForApproval(request, FormValue(request.cgi, "UserID"),
                                   FormValue(request.cgi, "EmployeeID"));
       }},
      {"DELETETIMESHEET", Access::Employee,
       [](Request& request) {
         ListTimesheetsForDeletion(request, FormValue(request.cgi, "UserID"),
                                   FormValue(request.cgi, "EmployeeID"));
       }},
      {"APPROVE_TS", Access::Manager, ApproveTimesheets},
      {"DELETE_TS", Access::Employee, DeleteTimesheets},
      {"INTERFACE_TS", Access::SuperUser, InterfaceTimesheets},
  });
}

}  // namespace tallibox
