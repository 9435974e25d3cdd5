// Whether a request may have an export file: export files hold payroll data, so only a
// logged-in "SuperUser" gets them.
#pragma once

#include <string>

#include "app/settings.hpp"

namespace tallibox::server {

// The site's database file.
std::string DatabasePath(const SiteSettings& settings);

// Whether the live session of `token` belongs to a "SuperUser". Reads the database, so it runs
// away from the event loops; a database that cannot be read answers no.
bool IsSuperUser(const SiteSettings& settings, const std::string& token);

}  // namespace tallibox::server
