// The site tool: creates a site (settings file, database with schema and seed rows, the HTML
// folder with the site files, the first administrator) and sets passwords.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallibox {

// A failure of the site tool, with a message for the person who ran it.
class SiteToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CreateSiteOptions {
  std::string site;                     // the folder to create
  std::string adminName = "admin";      // the first administrator's user name
  std::optional<std::string> password;  // generated when not given
  bool demo = false;                    // add a manager, employees and client profiles
  std::string cgiDirectory = "cgi-bin";
  // A PostgreSQL connection URI of an empty database that holds the site's data; empty for a
  // database file in the site's folder.
  std::string database;
};

struct SiteAccount {
  std::string username;
  std::string password;  // shown once, never stored in the clear
  std::string role;
};

struct CreatedSite {
  std::string settingsFile;
  std::vector<SiteAccount> accounts;  // the administrator first
};

// Everything is built in a private folder beside SITE and moved into place at the end, so that
// a failure leaves nothing half-created. SITE must not exist or be an empty folder.
CreatedSite CreateSite(const CreateSiteOptions& options);

// Sets the password of the employee with this user name (matched without regard to case).
void SetSitePassword(const std::string& site, const std::string& username,
                     const std::string& password);

// Adds an administrator ("SuperUser") with this user name, which no employee may have yet:
// the way back into a site whose last administrator was deleted.
void AddSiteAdministrator(const std::string& site, const std::string& username,
                          const std::string& password);

void CheckNewPassword(const std::string& password);

// A line of the settings file, the value quoted so that blanks at its ends survive.
std::string SettingLine(const std::string& key, const std::string& value);

}  // namespace tallibox
