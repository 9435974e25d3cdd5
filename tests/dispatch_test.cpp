// Request tests: the real program, and the program with a few test pages, run on profile files
// as the web server runs them.
#include <gtest/gtest.h>

#include <ctime>

#include "db/database.hpp"
#include "cgi/response.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

using test::Profile;
using test::RunResult;
using test::Site;

using test::Contains;
using test::kHeaders;
using test::kProbe;
using test::kProgram;

// The fatal error page: exit status 0, output beginning with the 500 status line (rfind at
// position 0 can only match there) and holding the closing anchor, body and HTML tags.
bool IsFatalPage(const RunResult& r) {
  return r.exitCode == 0 && r.output.rfind("HTTP/1.0 500 Internal Error\r\n", 0) == 0 &&
         Contains(r.output, "</A></BODY></HTML>\r\n");
}

// Returns the text between the first <PRE> and the first </PRE>, where the fatal page puts its
// message; 5 is the length of "<PRE>", and a missing tag gives an empty string.
std::string Pre(const RunResult& r) {
  const auto start = r.output.find("<PRE>");
  const auto end = r.output.find("</PRE>");
  if (start == std::string::npos || end == std::string::npos) return "";
  return r.output.substr(start + 5, end - start - 5);
}

// Each test has a fresh Site; Get and Post build a profile for the method and path on it and run
// the named binary with it.
class Dispatch : public ::testing::Test {
 protected:
  RunResult Get(const std::string& binary, const std::string& path,
                const std::string& referer = "") {
    Profile p = site.NewProfile("GET", path);
    // The probe's pages treat a Referer of "deny" as a refusal, as
    // AuthorizationRunsBeforeTheConversion shows.
    if (!referer.empty()) p.Set("CGI", "Referer", referer);
    return site.Run(binary, p);
  }
  RunResult Post(const std::string& binary, const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    Profile p = site.NewProfile("POST", path);
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(binary, p);
  }

  Site site;
};

// The selector is the first path segment, upper-cased and HTML-escaped before it is echoed:
// "/a<b>/1" shows as A&lt;B&gt;, and the later segments never appear.
TEST_F(Dispatch, GetSelectorsOfTheRealProgram) {
  struct Case {
    std::string path;
    std::string body;
  };
  // No page of the program is built into this table yet: every selector is answered as unknown.
  const std::vector<Case> cases = {
      {"/COPYRIGHT", "<H2>Bad *GET* selector \"COPYRIGHT\"</H2>\r\n"},
      {"/XYZ/1", "<H2>Bad *GET* selector \"XYZ\"</H2>\r\n"},
      {"/xyz/<b>/1", "<H2>Bad *GET* selector \"XYZ\"</H2>\r\n"},
      {"/a<b>/1", "<H2>Bad *GET* selector \"A&lt;B&gt;\"</H2>\r\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Get(kProgram, c.path);
    EXPECT_EQ(r.exitCode, 0) << c.path;
    EXPECT_EQ(r.output, kHeaders + c.body) << c.path;
  }
}

TEST_F(Dispatch, OtherMethodsCannotBeDone) {
  // HEAD and a lower-case put are both refused, and each name is echoed exactly as sent.
  for (const std::string method : {"HEAD", "put"}) {
    const RunResult r = site.Run(kProgram, site.NewProfile(method, "/menu/12"));
    EXPECT_EQ(r.output, kHeaders + "<H2>Cannot do \"" + method + "\" method</H2>\r\n");
  }
}

// A POST takes its whole path after the leading slash as one selector, not split at slashes as a
// GET's is; an empty selector, from "/" or an empty path, gives the headers alone.
TEST_F(Dispatch, PostSelectorIsTheWholePath) {
  RunResult r = Post(kProgram, "/checkpassword/12");
  EXPECT_EQ(r.output, kHeaders + "<H2>Bad POST selector \"CHECKPASSWORD/12\"</H2>\r\n");
  r = Post(kProgram, "/");
  EXPECT_EQ(r.output, kHeaders);  // an empty selector writes nothing
  r = Post(kProgram, "");
  EXPECT_EQ(r.output, kHeaders);
}

// The probe echoes what it parsed: the selector matches in any case, "0012" reads as 12, segments
// past the expected ones are dropped, a missing GETTIMESHEET user reads as 0, and MENU2 is not
// MENU.
TEST_F(Dispatch, GetPathGrammar) {
  struct Case {
    std::string path;
    std::string body;  // after the headers
  };
  const std::vector<Case> cases = {
      {"", "LOGIN\r\n"},
      {"/", "LOGIN\r\n"},
      {"/menu/12", "AUTHORIZE 1\r\nMENU user=12\r\n"},
      {"/MENU/12", "AUTHORIZE 1\r\nMENU user=12\r\n"},
      {"/Menu/0012", "AUTHORIZE 1\r\nMENU user=12\r\n"},
      {"/menu/12/more/segments", "AUTHORIZE 1\r\nMENU user=12\r\n"},
      {"/menu/40000", "AUTHORIZE 1\r\nMENU user=40000\r\n"},
      {"/GETTIMESHEET/345/12", "AUTHORIZE 18\r\nGETTIMESHEET record=345 user=12\r\n"},
      {"/gettimesheet/345", "AUTHORIZE 18\r\nGETTIMESHEET record=345 user=0\r\n"},
      {"/MENU2/12", "<H2>Bad *GET* selector \"MENU2\"</H2>\r\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Get(kProbe, c.path);
    EXPECT_EQ(r.output, kHeaders + c.body) << c.path;
  }
}

TEST_F(Dispatch, GetPathsThatEndInTheFatalErrorPage) {
  struct Case {
    std::string path;
    std::string message;
  };
  // A missing segment, an empty or non-numeric one, and one too large to hold (40000 fits,
  // 99999999999 does not); an empty segment between two slashes counts as empty, not as skipped.
  const std::vector<Case> cases = {
      {"/MENU", "Invalid procedure call or argument (error #5)"},
      {"/MENU/", "Type mismatch (error #13)"},
      {"/menu/12a", "Type mismatch (error #13)"},
      {"/menu/99999999999", "Overflow (error #6)"},
      {"/GETTIMESHEET/345/", "Type mismatch (error #13)"},
      {"/GETTIMESHEET//12", "Type mismatch (error #13)"},
  };
  for (const Case& c : cases) {
    const RunResult r = Get(kProbe, c.path);
    EXPECT_TRUE(IsFatalPage(r)) << c.path << "\n" << r.output;
    EXPECT_EQ(Pre(r), c.message) << c.path;
    EXPECT_FALSE(Contains(r.output, "X-CGI-prog")) << c.path;  // headers replaced too
  }
}

TEST_F(Dispatch, AuthorizationRunsBeforeTheConversion) {
  // "notanumber" would fail to convert, yet the output is DENIED and not the fatal page, so the
  // authorisation check comes first.
  const RunResult r = Get(kProbe, "/menu/notanumber", "deny");
  EXPECT_EQ(r.output, kHeaders + "AUTHORIZE 1\r\nDENIED\r\n");
}

TEST_F(Dispatch, GetPageFailuresReplaceThePartialPage) {
  // The page writes part of its output and then fails on the database; the test expects only the
  // fatal page with the database's failure text, and none of that part.
  RunResult r = Get(kProbe, "/halfpage/12");
  ASSERT_TRUE(IsFatalPage(r)) << r.output;
  EXPECT_FALSE(Contains(r.output, "half a page"));
  EXPECT_EQ(Pre(r), test::MissingTableFailure());

  r = Get(kProbe, "/askfield/12");
  ASSERT_TRUE(IsFatalPage(r));
  EXPECT_EQ(Pre(r), "Unknown form field (error #32757)");
}

TEST_F(Dispatch, PostHandlersGetTheirFields) {
  // The value comes back trimmed of its outer spaces and HTML-escaped, with the apostrophe as
  // &#39;.
  RunResult r = Post(kProbe, "/echo", {{"Name", "  <b>O'Neil</b>  "}});
  EXPECT_EQ(r.output, kHeaders + "[&lt;b&gt;O&#39;Neil&lt;/b&gt;]\r\n");

  r = Post(kProbe, "/store", {{"Note", "kept"}});
  EXPECT_EQ(r.output, kHeaders + "stored 1\r\n");

  r = Post(kProbe, "/endearly");
  EXPECT_EQ(r.output, kHeaders + "early\r\n");
}

TEST_F(Dispatch, AMissingFormFieldInAPostEndsInTheFatalErrorPage) {
  // Text written before the missing field is dropped here, unlike the database failure below,
  // which keeps it.
  const RunResult r = Post(kProbe, "/missingfield");
  ASSERT_TRUE(IsFatalPage(r));
  EXPECT_FALSE(Contains(r.output, "before the field"));
  EXPECT_EQ(Pre(r), "Unknown form field (error #32757)");
}

TEST_F(Dispatch, ADatabaseFailureInAPostShowsThePartialPageAndTheErrorBlock) {
  // A database failure in a POST keeps the handler's output, appends the problem block and still
  // exits with 0.
  const RunResult r = Post(kProbe, "/dbfail");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, kHeaders +
                          "<P>partial page\r\n"
                          "<H2>There was a problem:</H2>\r\n"
                          "KS reports: <CODE>" + test::MissingTableFailure() +
                          "</CODE><H3>Best Guess: <BR>\r\n"
                          "Please report the error and associated messages to the Help Desk <BR>\r\n"
                          "Or Via <A HREF=\"mailto:help@example.com\">E-Mail!</A> Thank You!\r\n"
                          "</H3>\r\n");
  // Nothing of the failed handler's transaction was stored, and the database is not left locked.
  Database& db = site.Db();
  Statement count = db.Prepare("SELECT COUNT(*) AS N FROM Probe");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Integer("N"), 0);
  // Finish closes the statement before the next run of the program opens the same database.
  count.Finish();
  // (A database server does not give a key back that a rolled-back insert drew.)
  EXPECT_EQ(Post(kProbe, "/store", {{"Note", "after"}}).output,
            kHeaders + (test::OnPostgres() ? "stored 2\r\n" : "stored 1\r\n"));
}

TEST_F(Dispatch, DateLineHonoursTheGmtOffset) {
  // The program runs with TZ=UTC, so its local time is GMT; five hours behind shows GMT + 5h.
  Profile p = site.NewProfile("GET", "/MENU");
  // The /MENU request ends in the fatal page, and that page's headers must still carry the shifted
  // Date line.
  p.Set("System", "GMT Offset", "-18000");
  const std::int64_t before = std::time(nullptr);
  const RunResult r = site.Run(kProbe, p);
  const std::int64_t after = std::time(nullptr);
  bool found = false;
  // The run may cross a second boundary, so each second between the clock readings taken before
  // and after it is tried, and one match is enough.
  for (std::int64_t t = before; t <= after; ++t) {
    found = found || Contains(r.output, "\r\nDate: " + HttpDate(t + 18000, 0) + "\r\n");
  }
  EXPECT_TRUE(found) << r.output;
}

// ---- Bad input -----------------------------------------------------------------------------------

TEST(BadInput, FailuresBeforeTheOutputFileAreOneLineOnStandardError) {
  // A failure before the output file is open gives a non-zero exit, no output and a single line on
  // standard error.
  Site site;
  struct Case {
    std::string name;
    std::function<Profile()> profile;
    std::string stderrPart;
  };
  const std::vector<Case> cases = {
      {"no output file", [&] { return Profile().Set("CGI", "Request Method", "GET"); },
       "names no Output File"},
      {"content length",
       [&] { return site.NewProfile("GET", "/").Set("CGI", "Content Length", "12abc"); },
       "Content Length \"12abc\": Type mismatch"},
      {"server port",
       [&] { return site.NewProfile("GET", "/").Set("CGI", "Server Port", "http"); },
       "Server Port \"http\": Type mismatch"},
      {"uncreatable output",
       [&] {
         return site.NewProfile("GET", "/").Set("System", "Output File",
                                                (site.Dir() / "no/such/dir/out").string());
       },
       "Cannot create the output file"},
  };
  for (const Case& c : cases) {
    const RunResult r = site.Run(kProgram, c.profile());
    EXPECT_NE(r.exitCode, 0) << c.name;
    EXPECT_TRUE(r.output.empty()) << c.name;
    EXPECT_TRUE(Contains(r.errors, c.stderrPart)) << c.name << ": " << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << c.name;
  }
}

TEST(BadInput, AMissingOrUnreadableProfile) {
  test::TempDir dir;
  // A named profile that does not exist must be named in the message; no argument at all and a
  // folder are refused too, the folder checked by its exit status alone.
  RunResult r = test::RunProgram(kProgram, {(dir / "missing.ini").string()}, {}, dir / "err");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.errors, "missing.ini")) << r.errors;

  r = test::RunProgram(kProgram, {}, {}, dir / "err");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.errors, "No CGI profile path")) << r.errors;

  r = test::RunProgram(kProgram, {dir.path().string()}, {}, dir / "err");  // a folder
  EXPECT_NE(r.exitCode, 0);
}

TEST(BadInput, FailuresAfterTheOutputFileGiveTheFatalErrorPage) {
  {
    // Once the output file exists, failures show the fatal page; here the database cannot be
    // opened, and the attempt must not leave a database file behind.
    Site noDatabase(false);
    const RunResult r = noDatabase.Run(kProgram, noDatabase.NewProfile("GET", "/"));
    ASSERT_TRUE(IsFatalPage(r)) << r.output;
    EXPECT_EQ(Pre(r), "unable to open database file: Tallibox.mdb (error #14)");
    EXPECT_FALSE(std::filesystem::exists(noDatabase.DatabasePath()));
  }
  {
    Site site;
    std::filesystem::remove(site.SettingsPath());  // every setting reads as empty
    const RunResult r = site.Run(kProgram, site.NewProfile("GET", "/"));
    ASSERT_TRUE(IsFatalPage(r));
    EXPECT_TRUE(Contains(Pre(r), "unable to open database file")) << Pre(r);
  }
  {
    Site site;
    Profile p = site.NewProfile("POST", "/anything");
    // The file named in the Form External value is never created, so reading the form fails.
    p.Set("Form External", "Notes", (site.Dir() / "gone").string() + " 10");
    const RunResult r = site.Run(kProgram, p);
    ASSERT_TRUE(IsFatalPage(r));
    EXPECT_TRUE(Contains(Pre(r), "Cannot open form field file")) << Pre(r);
  }
}

}  // namespace
}  // namespace tallibox
