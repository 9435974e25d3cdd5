// Logins. A successful login starts a session: a random token sent to the browser as a cookie
// and stored only as a hash, with its employee and times. Every page but the login page, and
// every form but the login form, needs a live session whose employee is the UserID that the
// path or the form carries, and the access level that the page declares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/access.hpp"

namespace tallibox {

class Database;
struct Request;
struct SiteSettings;

inline constexpr const char* kSessionCookie = "TallimoSession";

// Starts a new session for the employee and sends its cookie with the response headers.
void StartSession(Request& request, std::int64_t employeeId);
// Ends the session of the request's cookie, if any, and tells the browser to forget it.
void EndSession(Request& request);
// The live session of the request's cookie; it counts as used now.
std::optional<Session> FindLiveSession(Request& request);
// The same for a token from elsewhere (the web server's export downloads).
std::optional<Session> FindLiveSessionByToken(Database& db, const SiteSettings& settings,
                                              std::string_view token);
// Ends every session of an employee but the request's own (a changed password).
void EndOtherSessions(Request& request, std::int64_t employeeId);

// Returns when the request's session belongs to the employee `userId` names and has the level;
// otherwise writes the Unauthorized Access page and ends the request.
void RequireAccess(Request& request, std::string_view userId, Access access);

// True when the request's login may act on the records of the employee: its own, or any
// employee's for a "SuperUser".
bool MayActFor(const Request& request, std::int64_t employeeId);
// Returns when it may; otherwise writes the Unauthorized Access page and ends the request.
void RequireActFor(Request& request, std::int64_t employeeId);

// The value of a cookie of the request's Cookie header; empty when there is none.
std::string RequestCookie(const Request& request, std::string_view name);
// The same within one Cookie header's value ("a=1; b=2").
std::string CookieFromHeader(std::string_view header, std::string_view name);
std::string SessionTokenHash(std::string_view token);

}  // namespace tallibox
