#include "app/dispatch.hpp"
#include "app/login.hpp"
#include "app/page_frame.hpp"
#include "app/sessions.hpp"

namespace tallibox {

// Each page adds its row here as it is built, in the order the dispatch compares them.
Routes StandardRoutes() {
  Routes routes;
  routes.authorize = AuthorizePage;
  routes.authorizePost = AuthorizePost;
  routes.requireAccess = RequireAccess;
  routes.get = {
      // Opening the login page ends the session.
      {"", std::nullopt, GetPath::None, Access::Public,
       [](Request& request, const GetArguments&) {
         EndSession(request);
         ShowLoginPage(request, 0);
       }},
      {"MENU", 1, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowMainMenu(request, a.UserID); }},
  };
  routes.post = {
      {"CHECKPASSWORD", Access::Public, CheckPassword},
      {"NOSUBMIT", Access::Employee, ShowReadOnlyFormPage},
  };
  return routes;
}

}  // namespace tallibox
