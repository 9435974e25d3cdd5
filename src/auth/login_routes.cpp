/*
 * Appends the application frame's pages to a Routes table and sets the table's three checks,
 * replacing any checks that were set before.
 */
#include "app/dispatch.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "auth/sessions.hpp"

namespace tallibox {

void AddFrameRoutes(Routes& routes) {
  routes.authorize = AuthorizePage;
  routes.authorizePost = AuthorizePost;
  routes.requireAccess = RequireAccess;
  // Inserting at the end keeps any rows already in the table ahead of these, and the dispatch
  // compares rows in that order.
  routes.get.insert(routes.get.end(), {
      // Opening the login page ends the session.
      {"", std::nullopt, GetPath::None, Access::Public,
       [](Request& request, const GetArguments&) {
         EndSession(request);
         ShowLoginPage(request, 0);
       }},
      {"MENU", 1, GetPath::UserId, Access::Employee,
       [](Request& request, const GetArguments& a) { ShowMainMenu(request, a.UserID); }},
  });
  routes.post.insert(routes.post.end(), {
      {"CHECKPASSWORD", Access::Public, CheckPassword},
      {"NOSUBMIT", Access::Employee, ShowReadOnlyFormPage},
  });
}

}  // namespace tallibox
