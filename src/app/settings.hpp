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
};

SiteSettings ReadSiteSettings(const SettingsStore& store);

}  // namespace tallibox
