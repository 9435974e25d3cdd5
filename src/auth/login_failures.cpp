#include "auth/login_failures.hpp"

#include <ctime>
#include <string>

#include "db/database.hpp"
#include "auth/login_queries.hpp"
#include "app/request.hpp"
#include "platform/profile_file.hpp"

namespace tallibox {
namespace {

// User names are matched without regard to case, as the login matches them; a name longer
// than any stored one is cut so that a guesser cannot fill the table with long texts.
std::string NameKey(std::string_view username) { return UpperAscii(username.substr(0, 255)); }

std::int64_t WindowStart(const Request& request) {
  return static_cast<std::int64_t>(std::time(nullptr)) -
         request.settings.LoginFailureWindowMinutes * std::int64_t{60};
}

}  // namespace

bool CountLoginAttempt(Request& request, std::string_view username) {
  Database& db = *request.db;
  const std::string name = NameKey(username);
  const std::int64_t since = WindowStart(request);
  Transaction transaction(db);  // BEGIN IMMEDIATE: one attempt at a time counts and checks
  // Failures older than the window no longer count; they are cleared away as new ones come.
  db.Prepare(kForgetOldLoginFailures, "CountLoginAttempt").Bind(":since", since).Run();
  Statement counts = db.Prepare(kCountLoginFailures, "CountLoginAttempt");
  counts.Bind(":name", name).Bind(":address", request.cgi.RemoteAddress).Bind(":since", since);
  counts.StepToRow();
  const SiteSettings& s = request.settings;
  const bool overLimit = counts.Integer("ByUserAndAddress") >= s.LoginFailuresPerUserAndAddress ||
                         counts.Integer("ByAddress") >= s.LoginFailuresPerAddress ||
                         counts.Integer("ByUser") >= s.LoginFailuresPerUser;
  counts.Finish();
  if (overLimit) return false;  // the transaction rolls back: a refusal is not counted
  db.Prepare(kAddLoginFailure, "CountLoginAttempt")
      .Bind(":name", name)
      .Bind(":address", request.cgi.RemoteAddress)
      .Bind(":now", static_cast<std::int64_t>(std::time(nullptr)))
      .Run();
  transaction.Commit();
  return true;
}

void ClearLoginFailures(Request& request, std::string_view username) {
  request.db
      ->Prepare(kClearLoginFailuresOfAddress, "ClearLoginFailures")
      .Bind(":name", NameKey(username))
      .Bind(":address", request.cgi.RemoteAddress)
      .Run();
}

void ClearLoginFailures(Database& db, std::string_view username) {
  db.Prepare(kClearLoginFailures, "ClearLoginFailures")
      .Bind(":name", NameKey(username))
      .Run();
}

}  // namespace tallibox
