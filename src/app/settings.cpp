/*
 * Turns the raw values of the settings store into a SiteSettings for one request. Folder settings
 * get a trailing "/", and text settings fall back to built-in wording when they are empty. Numeric
 * limits go through PositiveSetting, which keeps the struct's own default unless the value is a
 * positive whole number.
 */
#include "app/settings.hpp"

#include "db/database.hpp"
#include "platform/settings_store.hpp"

namespace tallibox {
namespace {

// A whole number of at least 1; the default when the setting is missing or not such a number.
int PositiveSetting(const SettingsStore& store, const char* key, int fallback) {
  const std::string text = store.Value(key);
  // More than six digits is refused so that stoi can never overflow an int. A sign is refused too,
  // so "-5", "+5" and "1234567" all give the fallback.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return fallback;
  }
  const int value = std::stoi(text);
  // Zero, such as "0" or "000", passes the digit check and is turned away here.
  return value > 0 ? value : fallback;
}

}  // namespace

std::string DatabaseLocation(const std::string& databaseSetting) {
  // For example, a folder setting "D:/site" gives "D:/site/" followed by kDatabaseFileName, while
  // a connection URI passes through unchanged.
  return IsPostgresUri(databaseSetting) ? databaseSetting : databaseSetting + "/" + kDatabaseFileName;
}

SiteSettings ReadSiteSettings(const SettingsStore& store) {
  SiteSettings s;
  // An empty "Database" setting still yields "/" here.
  s.DatabaseDirectory = store.Value("Database") + "/";
  s.DatabaseLocation = DatabaseLocation(store.Value("Database"));
  s.HtmlDirectory = store.Value("HTML") + "/";
  const std::string cgi = store.Value("CGI-WIN");
  const std::size_t slash = cgi.find_last_of("/\\");
  // For example, "C:\web\cgi-win" keeps only "cgi-win"; a value without any slash is kept whole.
  s.CgiDirectory = slash == std::string::npos ? cgi : cgi.substr(slash + 1);
  s.SupportContact = store.Value("Support Contact");
  if (s.SupportContact.empty()) s.SupportContact = "your system administrator";
  s.SupportAddress = store.Value("Support Address");
  s.HelpDeskAddress = store.Value("Help Desk Address");
  // A help-desk link that is not set becomes a mail link to the support address when there is one,
  // and the built-in help page otherwise.
  if (s.HelpDeskAddress.empty()) {
    s.HelpDeskAddress =
        s.SupportAddress.empty() ? "/zel/help/index.html" : "mailto:" + s.SupportAddress;
  }
  s.BrowserMakerAddress = store.Value("Browser Maker Address");
  if (s.BrowserMakerAddress.empty()) s.BrowserMakerAddress = "https://www.mozilla.org/";
  s.Notice = store.Value("Notice");
  if (s.Notice.empty()) s.Notice = "Quorvane Tallimo. Copyright and terms of use.";
  s.OrganisationName = store.Value("Organisation Name");
  if (s.OrganisationName.empty()) s.OrganisationName = "Quorvane Tallimo";
  // Each limit passes the struct's initial value as its fallback, so the defaults in settings.hpp
  // apply when a setting is absent.
  s.SessionIdleMinutes = PositiveSetting(store, "Session Idle Minutes", s.SessionIdleMinutes);
  s.SessionLifetimeHours = PositiveSetting(store, "Session Lifetime Hours", s.SessionLifetimeHours);
  s.LoginFailuresPerUserAndAddress = PositiveSetting(store, "Login Failures Per User And Address",
                                                     s.LoginFailuresPerUserAndAddress);
  s.LoginFailuresPerAddress =
      PositiveSetting(store, "Login Failures Per Address", s.LoginFailuresPerAddress);
  s.LoginFailuresPerUser = PositiveSetting(store, "Login Failures Per User", s.LoginFailuresPerUser);
  s.LoginFailureWindowMinutes =
      PositiveSetting(store, "Login Failure Window Minutes", s.LoginFailureWindowMinutes);
  const std::string secure = store.Value("Secure Cookies");
  // Only the first character is read: "Yes", "y" and "1" turn the flag on, while "No", "true" and
  // an empty value leave it off.
  s.SecureCookies = !secure.empty() && (secure[0] == 'Y' || secure[0] == 'y' || secure[0] == '1');
  return s;
}

}  // namespace tallibox
