// The site settings, read on every request from the settings store, and the values derived
// from them.
#pragma once

#include <string>

namespace tallibox {

class SettingsStore;

inline constexpr const char* TitleImage = "title.jpg";

struct SiteSettings {
  std::string DatabaseDirectory;  // "Database" + "/"
  std::string HtmlDirectory;      // "HTML" + "/"
  std::string CgiDirectory;       // "CGI-WIN" after its last "/" or "\"
  std::string SupportContact;     // "Support Contact": who to report a problem to
  std::string SupportAddress;     // "Support Address": the mail address for that
  std::string HelpDeskAddress;    // "Help Desk Address": the navigation bar's help-desk link
  std::string BrowserMakerAddress;  // "Browser Maker Address": the ENTER guard page's link
  std::string Notice;             // "Notice": the wording of the notice line
  int SessionIdleMinutes = 30;    // "Session Idle Minutes": a login ends after this long unused
  int SessionLifetimeHours = 12;  // "Session Lifetime Hours": and after this long in any case
  bool SecureCookies = false;     // "Secure Cookies" = Yes: the site is served over HTTPS only
};

SiteSettings ReadSiteSettings(const SettingsStore& store);

}  // namespace tallibox
