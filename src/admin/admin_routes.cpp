/*
 * Registers the administration pages in the shared route table. Each GET row gives a path segment,
 * a number, how the path is parsed (here always a user ID), the access level the route requires
 * and a handler. Each POST row gives a form action, its level and a handler, which reads UserID
 * and its other fields from the posted form rather than from the path. Modify functions take two
 * POST rows: the first shows the form for the chosen record, and the row with the 2 suffix saves
 * it. The two export-format routes in each table share one handler and differ only in the
 * ExportFormatKind passed.
 */
#include "admin/admin_routes.hpp"

#include <optional>

#include "admin/administration.hpp"
#include "admin/client_profiles.hpp"
#include "admin/compaction.hpp"
#include "admin/employees.hpp"
#include "admin/export_formats.hpp"
#include "app/dispatch.hpp"
#include "app/request.hpp"

namespace tallibox {

// Rows are appended after any already in the table, so this group can be added alongside the other
// route groups without replacing them.
void AddAdminRoutes(Routes& routes) {
  routes.get.insert(routes.get.end(), {
      // Every level opens it; what it offers depends on the level.
      {"ADMIN", 2, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowAdministrationPage(request, a.UserID); }},
      {"ADDEMPLOYEE", 3, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { ShowAddEmployeeForm(request, a.UserID); }},
      {"DELEMPLOYEE", 4, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { ShowDeleteEmployeeSelect(request, a.UserID); }},
      {"MODEMPLOYEE", 5, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { ShowModifyEmployeeSelect(request, a.UserID); }},
      {"LISTEMPLOYEES", 6, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { ListEmployees(request, a.UserID); }},
      {"ADDMANAGER", 7, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { ShowAddManagerForm(request, a.UserID); }},
      {"COMPACTDBASE", 8, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) { RunCompaction(request, a.UserID); }},
      {"ADDPROFILE", 22, GetPath::UserId, Access::Manager,
       [](Request& request, const GetArguments& a) { ShowAddProfileForm(request, a.UserID); }},
      {"MODPROFILE", 23, GetPath::UserId, Access::Manager,
       [](Request& request, const GetArguments& a) { ShowModifyProfileSelect(request, a.UserID); }},
      {"DELPROFILE", 24, GetPath::UserId, Access::Manager,
       [](Request& request, const GetArguments& a) { ShowDeleteProfileSelect(request, a.UserID); }},
      // Also for the employees whose timesheet form links to it; the page checks the rest.
      {"LISTPROFILES", 25, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ListProfiles(request, a.UserID); }},
      {"MODEXPORT", 28, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) {
         // The kind is the only difference between this route and MODEXPORT_TS below.
         ShowExportFormatPage(request, ExportFormatKind::ExpenseReport, a.UserID);
       }},
      {"MODEXPORT_TS", 29, GetPath::UserId, Access::SuperUser,
       [](Request& request, const GetArguments& a) {
         ShowExportFormatPage(request, ExportFormatKind::Timesheet, a.UserID);
       }},
      {"CHANGEPASSWORD", 26, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) {
         // kNoMessage shows the form with no error heading, as on a first visit.
         ShowChangePasswordPage(request, a.UserID, kNoMessage);
       }},
  });
  // POST actions match the form ACTION paths written by the pages, such as /modprofile2 from the
  // Modify Client Profile form.
  routes.post.insert(routes.post.end(), {
      {"ADDEMPLOYEE", Access::SuperUser, AddEmployee},
      {"ADDMANAGER", Access::SuperUser, AddManager},
      {"MODEMPLOYEE", Access::SuperUser, ShowModifyEmployeeForm},
      {"MODEMPLOYEE2", Access::SuperUser, ModifyEmployee},
      {"DELEMPLOYEE", Access::SuperUser, DeleteEmployee},
      {"CHANGEPASSWORD", Access::Employee, ChangePassword},
      {"ADDPROFILE", Access::Manager, AddProfile},
      {"MODPROFILE", Access::Manager, ShowModifyProfileForm},
      {"MODPROFILE2", Access::Manager, ModifyProfile},
      {"DELPROFILE", Access::Manager, DeleteProfile},
      {"MODEXPORT", Access::SuperUser,
       [](Request& request) { SaveExportFormat(request, ExportFormatKind::ExpenseReport); }},
      {"MODEXPORT_TS", Access::SuperUser,
       [](Request& request) { SaveExportFormat(request, ExportFormatKind::Timesheet); }},
  });
}

}  // namespace tallibox
