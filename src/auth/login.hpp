// The login page and the login check, page authorization by the Referer, and the main menu.
#pragma once

#include <string>
#include <string_view>

namespace tallibox {

struct Request;
struct Routes;

// The pages of the application frame: the login page and form, the main menu, the read-only
// form page; and the checks that run before the handlers. Each subsystem adds its own pages.
void AddFrameRoutes(Routes& routes);

// Returns when the Referer names a page from which this page may be opened; otherwise writes
// the Unauthorized Access page and ends the request.
void AuthorizePage(Request& request, int page);
[[noreturn]] void ShowUnauthorizedAccessPage(Request& request);
// Returns when a posted form may come from this site: its Origin header, when the browser sent
// one, names the scheme, host and port the request was sent to; otherwise the Unauthorized
// Access page.
void AuthorizePost(Request& request);
// True when an absolute http or https address (a Referer, an Origin) names the scheme, host and
// port that the request was sent to.
bool NamesThisSite(const Request& request, std::string_view url);

// 0 "Username and Password Required", 1 "Invalid Username!", 2 "Invalid Password!".
void ShowLoginPage(Request& request, int message);
// POST CHECKPASSWORD.
void CheckPassword(Request& request);
void ShowMainMenu(Request& request, const std::string& userId);

// The page selector of a Referer, as AuthorizePage compares it: upper case, "---" for the
// program's root.
std::string ReferringSelector(std::string_view referer);
// The part of the Referer that decides the main menu's welcome line.
std::string WelcomeSelector(std::string_view referer);

}  // namespace tallibox
