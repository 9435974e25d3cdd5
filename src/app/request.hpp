// One request: the parsed profile and the response being written (the CGI layer's part), the
// site settings and the open database. Handlers take it by reference; nothing of a request
// lives in globals.
#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"
#include "app/access.hpp"
#include "app/settings.hpp"
#include "cgi/exchange.hpp"

namespace tallibox {

struct Request : Exchange {
  SiteSettings settings;
  std::string Selector;
  std::optional<Database> db;
  std::optional<Session> session;  // the login the request's page or form was allowed for

  // Opens the site's database for this request alone; it is closed when the request ends. A
  // resident program's requests borrow the connection it keeps instead (app/resident_program).
  virtual void OpenDatabase(const std::string& path) { db.emplace(Database::Open(path)); }
  void ReleaseResources() override { db.reset(); }
};

}  // namespace tallibox
