#include "app/settings.hpp"

#include "platform/settings_store.hpp"

namespace tallibox {

SiteSettings ReadSiteSettings(const SettingsStore& store) {
  SiteSettings s;
  s.DatabaseDirectory = store.Value("Database") + "/";
  s.HtmlDirectory = store.Value("HTML") + "/";
  const std::string cgi = store.Value("CGI-WIN");
  const std::size_t slash = cgi.find_last_of("/\\");
  s.CgiDirectory = slash == std::string::npos ? cgi : cgi.substr(slash + 1);
  s.SupportContact = store.Value("Support Contact");
  if (s.SupportContact.empty()) s.SupportContact = "your system administrator";
  s.SupportAddress = store.Value("Support Address");
  return s;
}

}  // namespace tallibox
