// Login, sessions, page authorization and the main menu, through the program run on profiles.
#include "auth/login.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <csignal>
#include <ctime>
#include <fstream>

#include "db/database.hpp"
#include "auth/passwords.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

using test::Profile;
using test::RunResult;
using test::Site;

using test::Contains;
using test::kBanner;
using test::kNotice;
using test::kProbe;
using test::kProgram;

// Login pages insert a Set-Cookie line among the headers: tests add the empty line themselves.
using test::kBodyLine;
using test::kHeaderLines;
const std::string kRoot = test::kProgramRoot;
const std::string kNoticeBlock = "<P><HR WIDTH=85%>" + kNotice;
const std::string kUnauthorizedPage =
    kHeaderLines + "\r\n<HTML><TITLE>Quorvane Tallimo: Unauthorized Access!</TITLE>\r\n" + kBodyLine +
    kBanner + "<H2>Unauthorized Access!!!!</H2>\r\n" + kNoticeBlock + "</CENTER></BODY></HTML>\r\n";

// The session token that a response's Set-Cookie header carries; empty when there is none.
std::string CookieOf(const RunResult& r) {
  const std::string header = "\r\nSet-Cookie: TallimoSession=";
  const std::size_t at = r.output.find(header);
  if (at == std::string::npos || at > r.output.find("\r\n\r\n")) return {};
  const std::size_t start = at + header.size();
  return r.output.substr(start, r.output.find(';', start) - start);
}

class Login : public ::testing::Test {
 protected:
  Profile LoginProfile(const std::string& username, const std::string& password,
                       const std::string& referer = kRoot + "/") {
    Profile p = site.NewProfile("POST", "/checkpassword");
    p.Set("CGI", "Referer", referer).Set("Form Literal", "Username", username)
        .Set("Form Literal", "Password", password);
    return p;
  }
  RunResult PostLogin(const std::string& username, const std::string& password,
                      const std::string& referer = kRoot + "/") {
    return site.Run(kProgram, LoginProfile(username, password, referer));
  }
  // A login from another client address.
  RunResult PostLoginFrom(const std::string& address, const std::string& username,
                          const std::string& password) {
    Profile p = LoginProfile(username, password);
    p.Set("CGI", "Remote Address", address);
    return site.Run(kProgram, p);
  }
  RunResult GetMenu(std::int64_t who, const std::string& token, const std::string& referer) {
    Profile p = site.NewProfile("GET", "/menu/" + std::to_string(who), token);
    if (!referer.empty()) p.Set("CGI", "Referer", referer);
    return site.Run(kProgram, p);
  }
  static std::int64_t Count(Database& db, const std::string& from) {
    Statement s = db.Prepare("SELECT COUNT(*) AS N FROM " + from);
    EXPECT_TRUE(s.Step());
    return s.Integer("N");
  }
  std::int64_t Sessions(const std::string& where = "1 = 1") {
    Database& db = site.Db();
    Statement s = db.Prepare("SELECT COUNT(*) AS N FROM Sessions WHERE " + where);
    EXPECT_TRUE(s.Step());
    return s.Integer("N");
  }

  Site site;
  std::int64_t admin = site.AddEmployee("Ada", "SuperUser", "ada.admin", "Secret-Pass1");
  std::int64_t manager = site.AddEmployee("Max", "Manager", "max", "Manager-Pass2");
  std::int64_t user = site.AddEmployee("Uma", "User", "uma", "User-Pass3", manager);
  std::int64_t irish = site.AddEmployee("Orla", "User", "o'brien", "Quote-Pass4", manager);
};

TEST_F(Login, TheLoginPage) {
  const RunResult r = site.Run(kProgram, site.NewProfile("GET", "/"));
  EXPECT_EQ(r.output,
            kHeaderLines + "\r\n<HTML>\r\n<HEAD><TITLE>Quorvane Tallimo: Login</TITLE></HEAD>\r\n" +
                kBodyLine + kBanner +
                "<SCRIPT LANGUAGE=\"JavaScript\">\r\n"
                "<!--hide language from non-compatable browsers\r\n"
                "if (navigator.appName == \"Microsoft Internet Explorer\") {\r\n"
                "    document.writeln('<H3><I>Warning: Please use the SUBMIT button instead of the "
                "[ENTER]<BR>key for submitting expense reports and timesheets.</I></H3>')\r\n"
                "}\r\n"
                "if ((navigator.appName == \"Netscape\") && "
                "(eval(navigator.appVersion.substring(0, 3)) < 3)) {\r\n"
                "    document.writeln('<H2>Your browser does not support the features needed for "
                "Quorvane Tallimo.')\r\n"
                "    document.writeln('Please use either Netscape 3.0 (or greater) or Internet "
                "Explorer 3.0 (or greater).</H2>')\r\n"
                "}\r\n"
                "if (((navigator.appName == \"Netscape\") && "
                "(eval(navigator.appVersion.substring(0, 3)) >= 3)) ||\r\n"
                "   (navigator.appName == \"Microsoft Internet Explorer\")) {\r\n"
                "    document.writeln('<H2>Username and Password Required</H2>')\r\n"
                "    document.writeln('<P>')\r\n"
                "    document.writeln('<FORM METHOD=POST "
                "ACTION=\"/cgi-win/Tallibox.exe/checkpassword\">')\r\n"
                "    document.writeln('<TABLE COLSPEC=\"L20 L20\">')\r\n"
                "    document.writeln('<TR><TD align=right>Username :</TD><TD><INPUT TYPE=TEXT "
                "NAME=\"Username\"></TD></TR>')\r\n"
                "    document.writeln('<TR><TD align=right>Password :</TD><TD><INPUT "
                "TYPE=PASSWORD NAME=\"Password\"></TD></TR>')\r\n"
                "    document.writeln('</TABLE><P>')\r\n"
                "    document.writeln('<INPUT TYPE=SUBMIT VALUE=\"LOGIN\"></FORM>')\r\n"
                "}\r\n//-->\r\n</SCRIPT>\r\n" +
                kNoticeBlock + "</CENTER></BODY></HTML>\r\n");
}

TEST_F(Login, UserNamesAndPasswords) {
  struct Case {
    std::string username;
    std::string password;
    std::string outcome;  // the page's line that tells
  };
  const std::vector<Case> cases = {
      {"ada.admin", "Secret-Pass1", "<H1><I>Welcome, Ada!</I></H1>"},
      {"ADA.Admin", "Secret-Pass1", "<H1><I>Welcome, Ada!</I></H1>"},  // any letter case
      {"o'brien", "Quote-Pass4", "<H1><I>Welcome, Orla!</I></H1>"},    // an ordinary name
      {"ada.admin", "secret-pass1", "document.writeln('<H2>Invalid Password!</H2>')"},
      {"ada.admin", "Secret-Pass", "document.writeln('<H2>Invalid Password!</H2>')"},
      {"ada.admin", "", "document.writeln('<H2>Invalid Password!</H2>')"},
      {"nobody", "Secret-Pass1", "document.writeln('<H2>Invalid Username!</H2>')"},
      {"' OR '1'='1", "x", "document.writeln('<H2>Invalid Username!</H2>')"},
      {"", "", "document.writeln('<H2>Invalid Username!</H2>')"},
  };
  for (const Case& c : cases) {
    const RunResult r = PostLogin(c.username, c.password);
    EXPECT_TRUE(Contains(r.output, c.outcome)) << c.username << "/" << c.password << "\n" << r.output;
    const bool loggedIn = Contains(c.outcome, "Welcome");
    EXPECT_EQ(CookieOf(r).empty(), !loggedIn) << c.username;
    EXPECT_FALSE(Contains(r.output, "argon2")) << c.username;  // the hash never reaches a page
  }
  EXPECT_EQ(Sessions(), 3);
}

TEST_F(Login, EachLoginStartsAFreshSessionStoredOnlyAsAHash) {
  const RunResult first = PostLogin("uma", "User-Pass3");
  const RunResult second = PostLogin("uma", "User-Pass3");
  const std::string token = CookieOf(first);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(token, CookieOf(second));
  EXPECT_TRUE(Contains(first.output, "Set-Cookie: TallimoSession=" + token +
                                         "; Path=/; HttpOnly; SameSite=Strict\r\n"));
  EXPECT_EQ(Sessions("TokenHash = '" + token + "'"), 0);
  EXPECT_EQ(Sessions("EmployeeID = " + std::to_string(user)), 2);
  // The session works for the menu.
  EXPECT_TRUE(Contains(GetMenu(user, token, kRoot + "/checkpassword").output, "Main Menu"));
}

TEST_F(Login, OpeningTheLoginPageEndsTheSession) {
  const std::string token = CookieOf(PostLogin("uma", "User-Pass3"));
  const RunResult page = site.Run(kProgram, site.NewProfile("GET", "", token));
  EXPECT_TRUE(Contains(page.output, "Set-Cookie: TallimoSession=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0\r\n"));
  EXPECT_EQ(Sessions(), 0);
  EXPECT_EQ(GetMenu(user, token, kRoot + "/checkpassword").output, kUnauthorizedPage);
}

TEST_F(Login, ThePasswordHashIsMadeStrongerAtLogin) {
  char weak[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(weak, "User-Pass3", 10, crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN), 0);
  site.Db().Prepare("UPDATE Employees SET Password = :h WHERE EmployeeID = :id")
      .Bind(":h", std::string(weak)).Bind(":id", user).Run();
  ASSERT_FALSE(CookieOf(PostLogin("uma", "User-Pass3")).empty());
  Database& db = site.Db();
  Statement stored = db.Prepare("SELECT Password FROM Employees WHERE EmployeeID = :id");
  stored.Bind(":id", user);
  ASSERT_TRUE(stored.Step());
  EXPECT_FALSE(PasswordNeedsRehash(stored.Text("Password")));
  EXPECT_TRUE(VerifyPassword(stored.Text("Password"), "User-Pass3"));
}

TEST_F(Login, TheLoginIsAuthorizedFromTheLoginPageOnly) {
  for (const std::string& referer : {kRoot, kRoot + "/", std::string("HTTP://INTRANET/CGI-WIN/TALLIBOX.EXE")}) {
    EXPECT_FALSE(CookieOf(PostLogin("uma", "User-Pass3", referer)).empty()) << referer;
  }
  for (const std::string& referer : {std::string(), std::string("http://elsewhere/login.html"),
                                    kRoot + "/unknownpage/3"}) {
    const RunResult r = PostLogin("uma", "User-Pass3", referer);
    EXPECT_TRUE(CookieOf(r).empty()) << referer;
    EXPECT_EQ(r.output, kUnauthorizedPage) << referer;
  }
}

// A page elsewhere whose address holds the program's name, or that posts the login form from
// another origin, must not log the browser in: only this site's own pages may.
TEST_F(Login, TheRefererAndOriginMustNameThisSite) {
  struct Case {
    std::string referer;
    std::string origin;  // none when empty
    std::string host;    // the Host header; none when empty (then the server's name and port)
    bool allowed;
  };
  const std::vector<Case> cases = {
      {kRoot + "/", "http://intranet", "intranet", true},
      {"http://intranet:80/cgi-win/Tallibox.exe/", "", "intranet", true},
      {"HTTP://Intranet/cgi-win/Tallibox.exe/", "http://INTRANET:80", "intranet", true},
      {"http://intranet:8080/cgi-win/Tallibox.exe/", "http://intranet:8080", "intranet:8080", true},
      {"http://intranet:8080/cgi-win/Tallibox.exe/", "", "", true},  // Server Name and Port
      {"http://[::1]:8080/cgi-win/Tallibox.exe/", "", "[::1]:8080", true},
      {"http://evil.example/TALLIBOX.EXE/", "", "intranet", false},
      {"http://evil.example/x?u=http://intranet/cgi-win/Tallibox.exe/", "", "intranet", false},
      {"http://intranet.evil.example/cgi-win/Tallibox.exe/", "", "intranet", false},
      {"http://intranet:8080/cgi-win/Tallibox.exe/", "", "intranet", false},
      {"http://intranet@evil.example/cgi-win/Tallibox.exe/", "", "intranet", false},
      {"ftp://intranet/cgi-win/Tallibox.exe/", "", "intranet", false},
      {"/cgi-win/Tallibox.exe/", "", "intranet", false},
      {kRoot + "/", "http://evil.example", "intranet", false},
      {kRoot + "/", "null", "intranet", false},
      {kRoot + "/", "http://intranet:81", "intranet", false},
      // Another scheme on the same host and port is another site (a plain request here).
      {"https://intranet/cgi-win/Tallibox.exe/", "", "intranet", false},
      {kRoot + "/", "https://intranet", "intranet", false},
      {kRoot + "/", "https://intranet:80", "intranet", false},
      {"http://intranet:8080/cgi-win/Tallibox.exe/", "https://intranet:8080", "intranet:8080", false},
  };
  for (const Case& c : cases) {
    const std::string what = c.referer + " / " + c.origin + " / " + c.host;
    Profile p = LoginProfile("uma", "User-Pass3", c.referer);
    if (c.host.empty()) {  // a request without a Host header: the server's name and port count
      p = Profile();
      p.Set("CGI", "Request Method", "POST")
          .Set("CGI", "Logical Path", "/checkpassword")
          .Set("CGI", "Server Name", "intranet")
          .Set("CGI", "Server Port", "8080")
          .Set("CGI", "Referer", c.referer)
          .Set("System", "Output File", site.OutputPath().string())
          .Set("Form Literal", "Username", "uma")
          .Set("Form Literal", "Password", "User-Pass3");
    } else {
      p.Set("Extra Headers", "Host", c.host);
    }
    if (!c.origin.empty()) p.Set("Extra Headers", "Origin", c.origin);
    const std::int64_t before = Sessions();
    const RunResult r = site.Run(kProgram, p);
    EXPECT_EQ(!CookieOf(r).empty(), c.allowed) << what << "\n" << r.output;
    EXPECT_EQ(Sessions(), before + (c.allowed ? 1 : 0)) << what;
    if (!c.allowed) {
      EXPECT_EQ(r.output, kUnauthorizedPage) << what;
    }
  }

  // Pages and forms the same way.
  const std::string token = site.StartSession(user);
  EXPECT_EQ(GetMenu(user, token, "http://evil.example/cgi-win/Tallibox.exe/menu/1").output,
            kUnauthorizedPage);
  Profile form = site.NewProfile("POST", "/storeasemployee", token);
  form.Set("Form Literal", "UserID", std::to_string(user))
      .Set("Extra Headers", "Origin", "http://evil.example");
  EXPECT_EQ(site.Run(kProbe, form).output, kUnauthorizedPage);
  form.Set("Extra Headers", "Origin", "http://intranet");
  EXPECT_EQ(site.Run(kProbe, form).output, test::kHeaders + "stored\r\n");
}

// Over HTTPS (the server writes HTTPS=on into the profile) the session cookie is Secure without
// the setting, and only this site's HTTPS pages may log in or post: a plain page of the same
// host could be anyone's on the way. Over plain HTTP only its plain pages: the scheme is part of
// the site.
TEST_F(Login, OverHttpsTheCookieIsSecureAndOnlyHttpsPagesCount) {
  const std::string httpsRoot = "https://intranet/cgi-win/Tallibox.exe/";
  struct Case {
    std::string https;  // the profile's HTTPS key; none when empty
    std::string referer;
    std::string origin;  // none when empty
    bool allowed;
    bool secure;  // the cookie's Secure attribute
  };
  const std::vector<Case> cases = {
      {"", kRoot + "/", "", true, false},
      {"off", kRoot + "/", "http://intranet", true, false},
      {"on", httpsRoot, "", true, true},
      {"ON", httpsRoot, "https://intranet", true, true},
      {"on", kRoot + "/", "", false, false},
      {"on", httpsRoot, "http://intranet", false, false},
      {"yes", kRoot + "/", "", true, false},  // only "on" says HTTPS
      // Behind a TLS proxy that the server does not trust (so HTTPS=off), an HTTPS page is
      // another scheme's: the proxy must be trusted to say the request came over HTTPS.
      {"off", httpsRoot, "https://intranet", false, false},
      {"off", kRoot + "/", "https://intranet", false, false},
      {"", httpsRoot, "", false, false},
  };
  for (const Case& c : cases) {
    const std::string what = c.https + " / " + c.referer + " / " + c.origin;
    Profile p = LoginProfile("uma", "User-Pass3", c.referer);
    if (!c.https.empty()) p.Set("CGI", "HTTPS", c.https);
    if (!c.origin.empty()) p.Set("Extra Headers", "Origin", c.origin);
    const RunResult r = site.Run(kProgram, p);
    ASSERT_EQ(!CookieOf(r).empty(), c.allowed) << what << "\n" << r.output;
    if (!c.allowed) continue;
    const std::size_t line = r.output.find("Set-Cookie: ");
    const std::string cookie = r.output.substr(line, r.output.find("\r\n", line) - line);
    EXPECT_EQ(cookie.ends_with("; Secure"), c.secure) << what << ": " << cookie;
  }
}

TEST_F(Login, ALoginEndsTheSessionThatCameWithIt) {
  const std::string first = CookieOf(PostLogin("uma", "User-Pass3"));
  const std::string planted = site.StartSession(manager);  // someone else's, set in this browser
  for (const std::string& earlier : {first, planted}) {
    Profile p = LoginProfile("uma", "User-Pass3");
    p.Set("Extra Headers", "Cookie", std::string(kSessionCookie) + "=" + earlier);
    const std::string next = CookieOf(site.Run(kProgram, p));
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(Sessions("TokenHash = '" + SessionTokenHash(earlier) + "'"), 0);
    EXPECT_EQ(GetMenu(user, earlier, kRoot + "/menu/1").output, kUnauthorizedPage);
    EXPECT_TRUE(Contains(GetMenu(user, next, kRoot + "/menu/1").output, "Main Menu"));
  }
  EXPECT_EQ(Sessions("EmployeeID = " + std::to_string(user)), 2);  // one per login kept
  EXPECT_EQ(Sessions("EmployeeID = " + std::to_string(manager)), 0);
}

// Five wrong passwords for one name from one address, twenty from one address, a hundred for
// one name: further attempts in that scope are refused as a wrong password without looking at
// the stored password, until the window has passed.
TEST_F(Login, GuessingIsThrottledWithoutCheckingThePassword) {
  const std::string invalidPassword = "document.writeln('<H2>Invalid Password!</H2>')";
  const std::string a = "198.51.100.1", b = "198.51.100.2", c = "198.51.100.3";
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Contains(PostLoginFrom(a, "uma", "guess-" + std::to_string(i)).output, invalidPassword));
  }
  // The sixth attempt from that address, even with the right password, is refused unchecked:
  // with no stored password to read, a checked login would fail in the problem report.
  EXPECT_TRUE(CookieOf(PostLoginFrom(a, "UMA", "User-Pass3")).empty());
  Database& db = site.Db();
  const auto storedHash = [&] {
    Statement s = db.Prepare("SELECT Password FROM Employees WHERE EmployeeID = :id");
    EXPECT_TRUE(s.Bind(":id", user).Step());
    return s.Text("Password");
  }();
  db.Prepare("UPDATE Employees SET Password = NULL WHERE EmployeeID = :id").Bind(":id", user).Run();
  const RunResult unchecked = PostLoginFrom(a, "uma", "User-Pass3");
  EXPECT_TRUE(Contains(unchecked.output, invalidPassword)) << unchecked.output;
  EXPECT_TRUE(Contains(PostLoginFrom(c, "uma", "User-Pass3").output, "Invalid use of Null"));
  db.Prepare("UPDATE Employees SET Password = :h WHERE EmployeeID = :id")
      .Bind(":h", storedHash).Bind(":id", user).Run();
  EXPECT_EQ(Count(db, "LoginFailures WHERE Address = '" + a + "'"), 5);  // refusals do not count

  // The employee still logs in from another address; a success clears its own count only.
  PostLoginFrom(b, "uma", "wrong-password");
  EXPECT_FALSE(CookieOf(PostLoginFrom(b, "uma", "User-Pass3")).empty());
  EXPECT_EQ(Count(db, "LoginFailures WHERE Address = '" + b + "'"), 0);
  EXPECT_EQ(Count(db, "LoginFailures WHERE Address = '" + a + "'"), 5);

  // Once the window has passed, the address may try again.
  db.Execute("UPDATE LoginFailures SET FailedAt = FailedAt - 15 * 60");
  EXPECT_FALSE(CookieOf(PostLoginFrom(a, "uma", "User-Pass3")).empty());

  // Twenty failures from one address, whatever the names (unknown ones too).
  const std::string d = "198.51.100.4";
  for (int i = 0; i < 20; ++i) PostLoginFrom(d, "nobody" + std::to_string(i), "x");
  EXPECT_TRUE(CookieOf(PostLoginFrom(d, "max", "Manager-Pass2")).empty());
  EXPECT_FALSE(CookieOf(PostLoginFrom(c, "max", "Manager-Pass2")).empty());

  // A hundred for one name from everywhere.
  Transaction t(db);
  for (int i = 0; i < 100; ++i) {
    db.Prepare("INSERT INTO LoginFailures (Username, Address, FailedAt) VALUES ('ADA.ADMIN', :a, :t)")
        .Bind(":a", "203.0.113." + std::to_string(i))
        .Bind(":t", static_cast<std::int64_t>(std::time(nullptr)))
        .Run();
  }
  t.Commit();
  EXPECT_TRUE(CookieOf(PostLoginFrom("192.0.2.99", "ada.admin", "Secret-Pass1")).empty());
}

// Guesses sent at once are counted one at a time, each before its password is checked: of ten
// wrong passwords for one name from one address no more than that scope's limit are checked,
// and of ten unknown names from one address no more than that address's limit. The employee's
// hash is made at the product's limits, so that each check takes as long as on a real site.
TEST_F(Login, ParallelGuessesNeverPassTheLimits) {
  std::ofstream(site.SettingsPath(), std::ios::app)
      << "Login Failures Per User And Address=3\nLogin Failures Per Address=6\n";
  site.Db().Prepare("UPDATE Employees SET Password = :h WHERE EmployeeID = :id")
      .Bind(":h", HashPassword("User-Pass3")).Bind(":id", user).Run();
  const std::string a = "198.51.100.7", b = "198.51.100.8";
  std::vector<Profile> guesses;
  for (int i = 0; i < 10; ++i) {
    Profile known = LoginProfile("uma", "guess-" + std::to_string(i));
    known.Set("CGI", "Remote Address", a);
    guesses.push_back(known);
    Profile unknown = LoginProfile("nobody-" + std::to_string(i), "guess-" + std::to_string(i));
    unknown.Set("CGI", "Remote Address", b);
    guesses.push_back(unknown);
  }
  const std::vector<RunResult> results = site.RunTogether(kProgram, guesses);
  int unknownNames = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string& page = results[i].output;
    const bool checkedUnknown = Contains(page, "document.writeln('<H2>Invalid Username!</H2>')");
    EXPECT_TRUE(checkedUnknown || Contains(page, "document.writeln('<H2>Invalid Password!</H2>')"))
        << i << "\n" << page;
    EXPECT_FALSE(checkedUnknown && i % 2 == 0) << i;
    unknownNames += checkedUnknown ? 1 : 0;
  }
  EXPECT_EQ(unknownNames, 6);  // the others were refused unchecked, as a wrong password
  Database& db = site.Db();
  EXPECT_EQ(Count(db, "LoginFailures WHERE Address = '" + a + "'"), 3);
  EXPECT_EQ(Count(db, "LoginFailures WHERE Address = '" + b + "'"), 6);
  EXPECT_TRUE(CookieOf(PostLoginFrom(a, "uma", "User-Pass3")).empty());
}

// An unknown user name costs what a known one does: its typed password is checked too, against a
// hash made at the same limits, and only a refusal over the limits checks none. The program is
// stopped where it checks a password, so that which answers check one shows.
TEST_F(Login, AnUnknownNameIsCheckedAsLongAsAKnownOne) {
  Database& db = site.Db();
  for (int i = 0; i < 5; ++i) {
    db.Prepare("INSERT INTO LoginFailures (Username, Address, FailedAt) VALUES ('MAX', '198.51.100.9', :t)")
        .Bind(":t", static_cast<std::int64_t>(std::time(nullptr)))
        .Run();
  }
  struct Case {
    std::string username;
    std::string address;
    bool checked;
  };
  const std::vector<Case> cases = {
      {"nobody", "198.51.100.9", true},
      {"uma", "198.51.100.9", true},
      {"max", "198.51.100.9", false},  // over the limit for the name from this address
  };
  for (const Case& c : cases) {
    Profile p = LoginProfile(c.username, "wrong-password");
    p.Set("CGI", "Remote Address", c.address);
    const RunResult r = site.Run(kProgram, p, {"TALLIBOX_FAULT_POINT=password-verification"});
    EXPECT_EQ(r.exitCode == 128 + SIGKILL, c.checked) << c.username << " " << r.exitCode;
    if (!c.checked) {
      EXPECT_TRUE(Contains(r.output, "document.writeln('<H2>Invalid Password!</H2>')")) << r.output;
    }
  }
}

// Concurrent requests are separate processes on one database file: none may fail because
// another holds the database, whether it logs in (reads, then writes a session) or shows a
// page of a session last used over a minute ago (reads, then records the use).
// Each login comes from an address of its own: an attempt counts against the limits of its name
// and address until its password is checked, so that a sixth at once for one name from one
// address is refused unchecked, as it was now and then on a busy machine.
TEST_F(Login, ParallelLoginsAndPagesAllSucceed) {
  std::vector<Profile> requests;
  for (int i = 0; i < 20; ++i) {
    Profile login = LoginProfile(i % 2 ? "uma" : "max", i % 2 ? "User-Pass3" : "Manager-Pass2");
    login.Set("CGI", "Remote Address", "203.0.113." + std::to_string(i + 1));
    requests.push_back(login);
    Profile menu = site.NewProfile("GET", "/menu/" + std::to_string(user), site.StartSession(user, 120));
    menu.Set("CGI", "Referer", kRoot + "/menu/1");
    requests.push_back(menu);
  }
  const std::vector<RunResult> results = site.RunTogether(kProgram, requests);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string expected = i % 2 ? "<H2><I>Main Menu</I></H2>" : "<H1><I>Welcome, ";
    EXPECT_TRUE(Contains(results[i].output, expected)) << i << "\n" << results[i].output;
    EXPECT_FALSE(Contains(results[i].output, "locked")) << i;
  }
  EXPECT_EQ(Sessions("Created = LastSeen"), 20);  // the logins
  EXPECT_EQ(Sessions("Created < LastSeen"), 20);  // the pages' sessions, each use recorded
}

TEST(ReferringSelector, ReadsThePageSelectorAfterTheProgram) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://h/c/TALLIBOX.EXE/ADMIN/12", "ADMIN"},
      {"http://h/c/tallibox.exe/admin/12", "ADMIN"},
      {"http://h/c/Tallibox.exe/checkpassword", "CHECKPASSWORD"},
      {"http://h/c/Tallibox.exe", "---"},
      {"http://h/c/Tallibox.exe/", "---"},
      {"http://h/c/other.exe/menu/1", ""},
      {"", ""},
  };
  for (const auto& [referer, selector] : cases) EXPECT_EQ(ReferringSelector(referer), selector) << referer;

  EXPECT_EQ(WelcomeSelector("http://h/c/Tallibox.exe/checkpassword"), "checkpassword");
  EXPECT_EQ(WelcomeSelector("http://h/c/Tallibox.exe/"), "---");
  EXPECT_EQ(WelcomeSelector("http://h/c/Tallibox.exe/menu/3"), "menu");
  // Only "Tallibox.exe" in exact case counts; otherwise the text from the 13th character.
  EXPECT_EQ(WelcomeSelector("http://h/c/TALLIBOX.EXE/checkpassword"), "ALLIBOX.EXE");
}

TEST_F(Login, TheWelcomeLineRightAfterTheLoginOnly) {
  const std::string token = site.StartSession(user);
  const std::string welcome = "<H1><I>Welcome, Uma!</I></H1>";
  EXPECT_TRUE(Contains(GetMenu(user, token, kRoot + "/checkpassword").output, welcome));
  EXPECT_FALSE(Contains(GetMenu(user, token, kRoot + "/admin/" + std::to_string(user)).output, welcome));
  EXPECT_FALSE(Contains(GetMenu(user, token, kRoot + "/menu/" + std::to_string(user)).output, welcome));
}

TEST_F(Login, TheMenuOfEachLevel) {
  const std::string u = std::to_string(user);
  const RunResult r = GetMenu(user, site.StartSession(user), kRoot + "/menu/" + u);
  auto row = [&](const std::string& action, const std::string& label) {
    return "<tr><td align=center><a href=\"/cgi-win/Tallibox.exe/" + action + "/" + u + "\"><b>" +
           label + "</a></b></td></tr>\r\n";
  };
  EXPECT_EQ(r.output,
            kHeaderLines + "\r\n<HTML><HEAD><TITLE>Quorvane Tallimo: Main Menu</TITLE>\r\n" + kBodyLine +
                kBanner + "<P>\r\n<H2><I>Main Menu</I></H2>\r\n"
                "<table border=5 WIDTH=60% bgcolor=#000000>\r\n"
                "<th bgcolor=#FFFFFF><b>Timesheets</b></th>\r\n" +
                row("create_ts", "Create New Timesheet") + row("review_ts", "Review Timesheets") +
                "</TABLE><P>\r\n<table border=5 WIDTH=60% bgcolor=#000000>\r\n"
                "<th bgcolor=#FFFFFF><b>Expense Reports</b></th>\r\n" +
                row("create", "Create New Expense Report") + row("review", "Review Expense Reports") +
                "</TABLE><P>\r\n<table border=5 WIDTH=60% bgcolor=#000000>\r\n"
                "<th bgcolor=#FFFFFF><b>Miscellaneous</b></th>\r\n" +
                row("admin", "Administration") + "</TABLE>\r\n<P><HR WIDTH=85%>\r\n"
                "<A HREF=/cgi-win/Tallibox.exe><IMG WIDTH=90 HEIGHT=36 SRC=\"/zel/nav1.gif\" BORDER=0>"
                "<A HREF=/cgi-win/Tallibox.exe/menu/" + u +
                "><IMG WIDTH=88 HEIGHT=36 SRC=\"/zel/nav2.gif\" BORDER=0>"
                "<A HREF=/zel/help/index.html><IMG WIDTH=89 HEIGHT=36 SRC=\"/zel/nav4.gif\" BORDER=0>"
                "<A HREF=mailto:help@example.com><IMG WIDTH=133 HEIGHT=36 SRC=\"/zel/nav5.gif\" "
                "BORDER=0></A><P>\r\n"
                "<FONT SIZE=2><I>&copy <A HREF=\"/zel/copyright.html\">Quorvane Tallimo. Copyright "
                "and terms of use.</A></I></FONT>\r\n</CENTER></BODY></HTML>\r\n");

  auto entries = [&](std::int64_t who) {
    const std::string out = GetMenu(who, site.StartSession(who), kRoot + "/menu/1").output;
    std::size_t count = 0;
    for (std::size_t at = out.find("<tr><td"); at != std::string::npos; at = out.find("<tr><td", at + 1)) ++count;
    return count;
  };
  EXPECT_EQ(entries(manager), 9u);
  EXPECT_EQ(entries(admin), 11u);

  // A level without menu rows gets an empty menu table.
  const std::int64_t guest = site.AddEmployee("Gus", "Guest", "gus", "Guest-Pass5");
  const RunResult empty = GetMenu(guest, site.StartSession(guest), kRoot + "/menu/1");
  EXPECT_TRUE(Contains(empty.output,
                       "<H2><I>Main Menu</I></H2>\r\n<table border=5 WIDTH=60% bgcolor=#000000>\r\n"
                       "</TABLE>\r\n<P><HR WIDTH=85%>\r\n"));
}

TEST_F(Login, PagesNeedTheReferer) {
  const std::string token = site.StartSession(user);
  EXPECT_EQ(GetMenu(user, token, "").output, kUnauthorizedPage);  // a typed URL
  EXPECT_EQ(GetMenu(user, token, "http://elsewhere/page").output, kUnauthorizedPage);
}

TEST_F(Login, PagesAndFormsNeedALiveSessionOfTheirUser) {
  const std::int64_t now = std::time(nullptr);
  const std::string expiredIdle = site.StartSession(user, 31 * 60);
  const std::string tooOld = site.StartSession(user);
  site.Db().Execute("UPDATE Sessions SET Created = " + std::to_string(now - 13 * 3600) +
                              " WHERE LastSeen >= " + std::to_string(now - 5));
  const std::string live = site.StartSession(user);
  const std::string otherUsers = site.StartSession(manager);

  struct Case {
    std::string name;
    std::string token;
  };
  const std::vector<Case> refused = {{"no cookie", ""}, {"forged", std::string(64, 'a')},
                                     {"idle too long", expiredIdle}, {"too old", tooOld},
                                     {"another employee's", otherUsers}};
  for (const Case& c : refused) {
    EXPECT_EQ(GetMenu(user, c.token, kRoot + "/menu/1").output, kUnauthorizedPage) << c.name;
    Profile form = site.NewProfile("POST", "/storeasemployee", c.token);
    form.Set("Form Literal", "UserID", std::to_string(user));
    EXPECT_EQ(site.Run(kProbe, form).output, kUnauthorizedPage) << c.name;
  }
  Database& db = site.Db();
  Statement stored = db.Prepare("SELECT COUNT(*) AS N FROM Probe");
  ASSERT_TRUE(stored.Step());
  EXPECT_EQ(stored.Integer("N"), 0);

  EXPECT_TRUE(Contains(GetMenu(user, live, kRoot + "/menu/1").output, "<H2><I>Main Menu</I></H2>"));
  Profile form = site.NewProfile("POST", "/storeasemployee", live);
  form.Set("Form Literal", "UserID", "00" + std::to_string(user));
  EXPECT_EQ(site.Run(kProbe, form).output, kHeaderLines + "\r\nstored\r\n");
}

TEST_F(Login, AccessLevelsOfForms) {
  struct Case {
    std::int64_t employee;
    bool allowed;
  };
  for (const Case& c : {Case{user, false}, Case{manager, true}, Case{admin, true}}) {
    Profile form = site.NewProfile("POST", "/storeasmanager", site.StartSession(c.employee));
    form.Set("Form Literal", "UserID", std::to_string(c.employee));
    const RunResult r = site.Run(kProbe, form);
    EXPECT_EQ(r.output == kUnauthorizedPage, !c.allowed) << c.employee;
  }
  // A form without its UserID field ends in the fatal-error page; a UserID that is not a
  // number in the problem report.
  Profile missing = site.NewProfile("POST", "/nosubmit", site.StartSession(user));
  EXPECT_TRUE(Contains(site.Run(kProgram, missing).output, "Unknown form field (error #32757)"));
  Profile bad = site.NewProfile("POST", "/nosubmit", site.StartSession(user));
  bad.Set("Form Literal", "UserID", "twelve");
  EXPECT_TRUE(Contains(site.Run(kProgram, bad).output, "<H2>There was a problem:</H2>"));
}

}  // namespace
}  // namespace tallibox
