// The site settings, read on every request from the settings store, and the values derived
// from them.
#pragma once

#include <string>

#include "cgi/html.hpp"

namespace tallibox {

class SettingsStore;

// The banner image of the pages, in the site's /zel/ folder.
inline constexpr Html TitleImage = "title.jpg";
// The database file in DatabaseDirectory.
inline constexpr const char* kDatabaseFileName = "Tallibox.mdb";

// The database that a site's "Database" setting names: the file kDatabaseFileName in that folder,
// or, for a PostgreSQL connection URI, the database that it names.
std::string DatabaseLocation(const std::string& databaseSetting);

struct SiteSettings {
  std::string DatabaseDirectory;  // "Database" + "/"
  std::string DatabaseLocation;   // what Database::Open opens: see DatabaseLocation()
  std::string HtmlDirectory;      // "HTML" + "/"
  std::string CgiDirectory;       // "CGI-WIN" after its last "/" or "\"
  std::string SupportContact;     // "Support Contact": who to report a problem to
  std::string SupportAddress;     // "Support Address": the mail address for that
  std::string HelpDeskAddress;    // "Help Desk Address": the navigation bar's help-desk link
  std::string BrowserMakerAddress;  // "Browser Maker Address": the ENTER guard page's link
  std::string Notice;             // "Notice": the wording of the notice line
  std::string OrganisationName;   // "Organisation Name": who the expense form's instructions name
  int SessionIdleMinutes = 30;    // "Session Idle Minutes": a login ends after this long unused
  int SessionLifetimeHours = 12;  // "Session Lifetime Hours": and after this long in any case
  bool SecureCookies = false;     // "Secure Cookies" = Yes: the site is served over HTTPS only
  // Failed logins within "Login Failure Window Minutes" after which further attempts are
  // refused unchecked: for one user name from one address, from one address for any names,
  // and for one user name from all addresses.
  int LoginFailuresPerUserAndAddress = 5;  // "Login Failures Per User And Address"
  int LoginFailuresPerAddress = 20;        // "Login Failures Per Address"
  int LoginFailuresPerUser = 100;          // "Login Failures Per User"
  int LoginFailureWindowMinutes = 15;      // "Login Failure Window Minutes"
};

SiteSettings ReadSiteSettings(const SettingsStore& store);

}  // namespace tallibox
