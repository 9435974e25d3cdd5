/*
 * Answers whether a session token belongs to a SuperUser by opening the site database on each
 * call; a missing session, another access level or any thrown exception gives false.
 */
#include "server/super_user.hpp"

#include <exception>

#include "db/database.hpp"
#include "auth/sessions.hpp"

namespace tallibox::server {

std::string DatabasePath(const SiteSettings& settings) {
  return settings.DatabaseLocation;
}

bool IsSuperUser(const SiteSettings& settings, const std::string& token) {
  try {
    Database db = Database::Open(DatabasePath(settings));
    const auto session = FindLiveSessionByToken(db, settings, token);
    return session && session->accessLevel == "SuperUser";
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tallibox::server
