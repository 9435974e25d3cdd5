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
  s.HelpDeskAddress = store.Value("Help Desk Address");
  if (s.HelpDeskAddress.empty()) {
    s.HelpDeskAddress =
        s.SupportAddress.empty() ? "/zel/help/index.html" : "mailto:" + s.SupportAddress;
  }
  s.BrowserMakerAddress = store.Value("Browser Maker Address");
  if (s.BrowserMakerAddress.empty()) s.BrowserMakerAddress = "https://www.mozilla.org/";
  s.Notice = store.Value("Notice");
  if (s.Notice.empty()) s.Notice = "Quorvane Tallimo. Copyright and terms of use.";
  return s;
}

}  // namespace tallibox
