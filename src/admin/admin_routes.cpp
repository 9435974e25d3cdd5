#include "admin/admin_routes.hpp"

#include <optional>

#include "admin/administration.hpp"
#include "admin/employees.hpp"
#include "app/dispatch.hpp"
#include "app/request.hpp"

namespace tallibox {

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
      {"CHANGEPASSWORD", 26, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) {
         ShowChangePasswordPage(request, a.UserID, kNoMessage);
       }},
  });
  routes.post.insert(routes.post.end(), {
      {"ADDEMPLOYEE", Access::SuperUser, AddEmployee},
      {"ADDMANAGER", Access::SuperUser, AddManager},
      {"MODEMPLOYEE", Access::SuperUser, ShowModifyEmployeeForm},
      {"MODEMPLOYEE2", Access::SuperUser, ModifyEmployee},
      {"DELEMPLOYEE", Access::SuperUser, DeleteEmployee},
      {"CHANGEPASSWORD", Access::Employee, ChangePassword},
  });
}

}  // namespace tallibox
