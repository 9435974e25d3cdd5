/*
 * Keeps login sessions in the database and in a cookie. StartSession draws a random token, stores
 * only its hash with the employee and times, and sends the token itself as the cookie. Later
 * requests read the cookie back, hash it and look the session up. A session stays live through use
 * within the idle time and through its age within the lifetime, and each lookup refreshes its
 * last-seen time. RequireAccess must run before MayActFor or RequireActFor, because it fills
 * request.session, which they read.
 */
#include "auth/sessions.hpp"

#include <sodium.h>

#include <ctime>
#include <stdexcept>

#include "auth/login.hpp"
#include "auth/login_queries.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "platform/request_failure.hpp"
#include "cgi/response.hpp"
#include "platform/profile_file.hpp"

namespace tallibox {
namespace {

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// sodium_bin2hex writes a closing NUL, so the buffer holds one character more than the hex digits
// and that NUL is dropped afterwards: 32 bytes give 64 characters.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

// Secure is added when the settings ask for it or when the request itself came over HTTPS.
std::string CookieAttributes(const Request& request) {
  return std::string("; Path=/; HttpOnly; SameSite=Strict") +
         (request.settings.SecureCookies || request.cgi.Https ? "; Secure" : "");
}

// A session is live while it was used within the idle time and began within the lifetime.
bool IsLive(const SiteSettings& settings, std::int64_t created, std::int64_t lastSeen) {
  // Both bounds are strict: with 30 idle minutes, a session last seen exactly 1800 seconds ago is
  // no longer live.
  const std::int64_t now = Now();
  return lastSeen > now - settings.SessionIdleMinutes * std::int64_t{60} &&
         created > now - settings.SessionLifetimeHours * std::int64_t{3600};
}

}  // namespace

// The token goes through libsodium's unkeyed generic hash, so the database keys sessions by this
// hex digest and not by the token the browser holds.
std::string SessionTokenHash(std::string_view token) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialized");
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return Hex(hash, sizeof hash);
}

std::string CookieFromHeader(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    // Each ';'-separated piece is one pair. Without a further ';' the rest of the header is the
    // last piece, and remove_prefix is held to the header's size so the loop ends there. Names
    // match exactly, case included: "a=1; TallimoSession=ab" gives "ab" for TallimoSession.
    const std::size_t end = std::min(header.find(';'), header.size());
    std::string_view pair = header.substr(0, end);
    header.remove_prefix(std::min(end + 1, header.size()));
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      return std::string(pair.substr(eq + 1));
    }
  }
  // An absent cookie and a cookie with an empty value both give the empty text.
  return {};
}

std::string RequestCookie(const Request& request, std::string_view name) {
  // Header names match in any case, and several Cookie headers are searched in order until one
  // gives a non-empty value.
  for (const NameValue& header : request.cgi.ExtraHeaders) {
    if (!EqualsIgnoringCase(header.name, "Cookie")) continue;
    std::string value = CookieFromHeader(header.value, name);
    if (!value.empty()) return value;
  }
  return {};
}

void StartSession(Request& request, std::int64_t employeeId) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialized");
  unsigned char random[32];
  randombytes_buf(random, sizeof random);
  // 32 random bytes make a 64-character token.
  const std::string token = Hex(random, sizeof random);
  const std::string earlier = RequestCookie(request, kSessionCookie);
  const std::int64_t now = Now();
  Database& db = *request.db;
  // Ending the earlier session, clearing expired ones and adding the new one are committed
  // together, and the cookie header is added only after the commit.
  Transaction transaction(db);
  // A login ends the session that the browser had before it, so that a session planted in the
  // browser, or one left from an earlier login, cannot go on beside the new one.
  if (!earlier.empty()) {
    db.Prepare(kEndSession).Bind(":hash", SessionTokenHash(earlier))
        .Run();
  }
  // Sessions that can no longer be used are cleared away as new ones begin.
  db.Prepare(kEndExpiredSessions)
      .Bind(":idle", now - request.settings.SessionIdleMinutes * std::int64_t{60})
      .Bind(":lifetime", now - request.settings.SessionLifetimeHours * std::int64_t{3600})
      .Run();
  db.Prepare(kAddSession)
      .Bind(":hash", SessionTokenHash(token))
      .Bind(":employee", employeeId)
      .Bind(":now", now)
      .Run();
  transaction.Commit();
  AddResponseHeader(request, "Set-Cookie: " + std::string(kSessionCookie) + "=" + token +
                                 CookieAttributes(request));
}

void EndSession(Request& request) {
  const std::string token = RequestCookie(request, kSessionCookie);
  if (token.empty()) return;
  request.db->Prepare(kEndSession).Bind(":hash", SessionTokenHash(token))
      .Run();
  // An empty value with Max-Age=0 makes the browser drop the cookie.
  AddResponseHeader(request, "Set-Cookie: " + std::string(kSessionCookie) + "=" +
                                 CookieAttributes(request) + "; Max-Age=0");
}

std::optional<Session> FindLiveSession(Request& request) {
  return FindLiveSessionByToken(*request.db, request.settings,
                                RequestCookie(request, kSessionCookie));
}

std::optional<Session> FindLiveSessionByToken(Database& db, const SiteSettings& settings,
                                              std::string_view token) {
  if (token.empty()) return std::nullopt;
  const std::string hash = SessionTokenHash(token);
  Statement find = db.Prepare(kFindSession);
  find.Bind(":hash", hash);
  // An unknown hash and a session past either limit both give no session.
  if (!find.Step() || !IsLive(settings, find.Integer("Created"), find.Integer("LastSeen"))) {
    return std::nullopt;
  }
  // A null access level becomes the empty text, which passes neither the Manager test nor the
  // SuperUser test in RequireAccess.
  const Session session{find.Integer("EmployeeID"),
                        find.IsNull("AccessLevel") ? std::string() : find.Text("AccessLevel")};
  const std::int64_t lastSeen = find.Integer("LastSeen");
  find.Finish();  // the update below must not begin while this read holds its snapshot
  // Recording each use costs a write; a minute's precision is enough for the idle time.
  const std::int64_t now = Now();
  // For example, a session last seen 45 seconds ago is not written, while one last seen 61 seconds
  // ago gets LastSeen set to now.
  if (lastSeen < now - 60) {
    db.Prepare(kTouchSession)
        .Bind(":now", now)
        .Bind(":hash", hash)
        .Run();
  }
  return session;
}

void EndOtherSessions(Request& request, std::int64_t employeeId) {
  const std::string token = RequestCookie(request, kSessionCookie);
  request.db->Prepare(kEndOtherSessions)
      .Bind(":employee", employeeId)
      .Bind(":hash", token.empty() ? std::string() : SessionTokenHash(token))
      .Run();
}

void RequireAccess(Request& request, std::string_view userId, Access access) {
  if (access == Access::Public) return;
  const std::optional<Session> session = FindLiveSession(request);
  // The userId is compared as text with the session's id written in decimal, so "007" does not
  // match employee 7.
  bool allowed = session && std::to_string(session->employeeId) == userId;
  // A Manager page also admits SuperUser sessions; a Public page returns before any check.
  if (allowed && access == Access::Manager) {
    allowed = session->accessLevel == "Manager" || session->accessLevel == "SuperUser";
  } else if (allowed && access == Access::SuperUser) {
    allowed = session->accessLevel == "SuperUser";
  }
  if (!allowed) ShowUnauthorizedAccessPage(request);
  request.session = session;
}

bool MayActFor(const Request& request, std::int64_t employeeId) {
  // Without a session this is false. A Manager acts only for itself here, because only SuperUser
  // reaches other employees.
  return request.session &&
         (request.session->employeeId == employeeId || request.session->accessLevel == "SuperUser");
}

void RequireActFor(Request& request, std::int64_t employeeId) {
  if (!MayActFor(request, employeeId)) ShowUnauthorizedAccessPage(request);
}

}  // namespace tallibox
