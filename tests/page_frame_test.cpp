// The shared page frame and the small shared pages, through the program run on profile files.
#include "app/page_frame.hpp"

#include <type_traits>

#include <gtest/gtest.h>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "cgi/html.hpp"
#include "cgi/exchange.hpp"
#include "cgi/response.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

using test::Profile;
using test::RunResult;
using test::Site;

using test::kBannerNoP;
using test::kHeaders;
using test::kNotice;
using test::kProbe;
using test::kProgram;

using test::kBodyLine;

using test::Footer;

class PageFrame : public ::testing::Test {
 protected:
  RunResult Post(const std::string& binary, const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& fields) {
    Profile p = site.NewProfile("POST", path, token);
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(binary, p);
  }
  std::int64_t StoredNotes() {
    Database& db = site.Db();
    Statement count = db.Prepare("SELECT COUNT(*) AS N FROM Probe");
    EXPECT_TRUE(count.Step());
    return count.Integer("N");
  }
  Site site;
  std::int64_t employee = site.AddEmployee("Pat", "User", "pat", "password-1");
  std::string token = site.StartSession(employee);
};

TEST_F(PageFrame, ReadOnlyFormPage) {
  const std::string user = std::to_string(employee);
  const RunResult r = Post(kProgram, "/nosubmit", {{"UserID", user}, {"Other", "x"}});
  EXPECT_EQ(r.output,
            kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Error!</TITLE></HEAD>\r\n" + kBodyLine +
                kBannerNoP + "<H2>You cannot submit this form. It is READ-ONLY.</H2>\r\n" +
                "<H3>Please press the BACK button on your browser to go back to the previous "
                "page.</H3>\r\n" +
                Footer(user, false));

  const RunResult missing = Post(kProgram, "/NOSUBMIT", {{"Other", "x"}});
  EXPECT_EQ(missing.output.rfind("HTTP/1.0 500 Internal Error", 0), 0u);
  EXPECT_NE(missing.output.find("<PRE>Unknown form field (error #32757)</PRE>"), std::string::npos);
}

TEST_F(PageFrame, InsertedUserIdCannotLeaveItsAttribute) {
  const RunResult r =
      Post(kProbe, "/guarded", {{"MSIE", "0"}, {"UserID", "12 onclick=\"x\"><b>"}, {"Note", "n"}});
  EXPECT_NE(r.output.find("/menu/12%20onclick=%22x%22%3E%3Cb%3E><IMG"), std::string::npos)
      << r.output;
}

// Every page names the program through one URL, encoded for its place: a directory of the settings
// with a quote, a space or markup in it stays inside each attribute and the login page's script.
TEST_F(PageFrame, TheProgramsUrlStaysInItsPlaceWhateverTheDirectory) {
  std::string settings = test::ReadFile(site.SettingsPath());
  settings.replace(settings.find("cgi-win\n"), 8, "cgi \"x'<q>&y\n");
  test::WriteFile(site.SettingsPath(), settings);
  const std::string admin = std::to_string(site.AddEmployee("Ada", "SuperUser", "ada", "password-2"));
  const std::string program = "/cgi%20%22x%27%3Cq%3E&amp;y/Tallibox.exe";
  const std::string session = site.StartSession(std::stoll(admin));
  const auto get = [&](const std::string& path, const std::string& from) {
    Profile p = site.NewProfile("GET", path + "/" + admin, session);
    p.Set("CGI", "Referer", test::kProgramRoot + from + "/" + admin);
    return site.Run(kProgram, p).output;
  };
  for (const std::string& page : {get("/menu", "/menu"), get("/admin", "/menu"), get("/create_ts", "/menu"),
                                  get("/create", "/menu"), get("/addprofile", "/admin")}) {
    EXPECT_EQ(page.find("cgi \""), std::string::npos) << page;
    EXPECT_EQ(page.find("<q>"), std::string::npos) << page;
    EXPECT_NE(page.find(program), std::string::npos) << page;
  }
  // The login page writes its form from a script, which reads each \xNN as its character.
  const std::string login = site.Run(kProgram, site.NewProfile("GET", "/")).output;
  EXPECT_NE(login.find("ACTION=\"/cgi\\x2520\\x2522x\\x2527\\x253Cq\\x253E\\x26amp\\x3By/Tallibox.exe/"
                       "checkpassword\">"),
            std::string::npos) << login;
}

TEST_F(PageFrame, EnterGuardStopsAFormSentByEnter) {
  const std::string guardPage =
      "<HTML><HEAD><TITLE>Quorvane Tallimo: Error!</TITLE></HEAD>\r\n" + kBodyLine + kBannerNoP +
      "<H2>You cannot submit this form by pressing ENTER.</H2>\r\n"
      "<H2>You must use the SUBMIT button at the bottom of the form.</H2>\r\n"
      "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>\r\n"
      "<HR WIDTH=60% ALIGN=center SIZE=7><P>\r\n"
      "<H4>This is a problem with Microsoft Internet Explorer. It does not exist in <A "
      "HREF=\"https://www.mozilla.org/\">Netscape Navigator</A>. Another benefit of using "
      "Netscape is faster form painting.</H4>\r\n";

  RunResult r = Post(kProbe, "/guarded", {{"MSIE", "0"}, {"UserID", "27"}, {"Note", "n"}});
  EXPECT_EQ(r.output, kHeaders + guardPage + Footer("27", false));
  r = Post(kProbe, "/guardedadmin", {{"MSIE", "0"}, {"UserID", "27"}, {"Note", "n"}});
  EXPECT_EQ(r.output, kHeaders + guardPage + Footer("27", true));
  EXPECT_EQ(StoredNotes(), 0);

  for (const char* pass : {"1", "2", "-1"}) {
    r = Post(kProbe, "/guarded", {{"MSIE", pass}, {"UserID", "27"}, {"Note", "n"}});
    EXPECT_EQ(r.output, kHeaders + "stored\r\n") << pass;
  }
  EXPECT_EQ(StoredNotes(), 3);
}

TEST_F(PageFrame, EnterGuardFailures) {
  // No MSIE field: the fatal-error page.
  RunResult r = Post(kProbe, "/guarded", {{"UserID", "27"}, {"Note", "n"}});
  EXPECT_EQ(r.output.rfind("HTTP/1.0 500 Internal Error", 0), 0u);
  EXPECT_NE(r.output.find("Unknown form field (error #32757)"), std::string::npos);
  // A value that is not a number: the POST error block.
  r = Post(kProbe, "/guarded", {{"MSIE", "yes"}, {"UserID", "27"}, {"Note", "n"}});
  EXPECT_EQ(r.output.rfind(kHeaders + "<H2>There was a problem:</H2>\r\n", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("Type mismatch (error #13)"), std::string::npos);
  EXPECT_EQ(StoredNotes(), 0);
}

TEST_F(PageFrame, CheckTimesheetProfiles) {
  const std::string missingPage =
      "<HTML><HEAD><TITLE>Quorvane Tallimo: Review Timesheet</TITLE></HEAD>\r\n" + kBodyLine +
      kBannerNoP +
      "<H2>You cannot review this timesheet because at least one of the clients used cannot be "
      "found in the Client Profiles database.</H2>\r\n" +
      Footer("5", false);
  struct Case {
    std::string ids;
    bool shown;
  };
  for (const Case& c : std::vector<Case>{{"3,4", true}, {"", true}, {"40000", true},
                                         {"3,0", false}, {"0", false}, {"0,0,0", false}}) {
    const RunResult r = Post(kProbe, "/checkprofiles", {{"Ids", c.ids}, {"UserID", "5"}});
    EXPECT_EQ(r.output, kHeaders + (c.shown ? "timesheet shown\r\n" : missingPage)) << c.ids;
  }
}

TEST(Html, EscapesEveryInsertedValue) {
  EXPECT_EQ(HtmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
  EXPECT_EQ(UnquotedAttribute("/cgi-bin/Tallibox.exe/menu/12"), "/cgi-bin/Tallibox.exe/menu/12");
  EXPECT_EQ(UnquotedAttribute("mailto:a@b.c?subject=x&y"), "mailto:a@b.c?subject=x&amp;y");
  EXPECT_EQ(UnquotedAttribute("a b\t'\"<>`"), "a%20b%09%27%22%3C%3E%60");
}

// A page line is built only from literals, other Html and the helpers: no runtime string turns
// into page text by itself.
static_assert(!std::is_constructible_v<Html, std::string>);
static_assert(!std::is_constructible_v<Html, std::string_view>);
static_assert(!std::is_constructible_v<Html, const char*>);
template <typename Line>
constexpr bool kEmitsLine = requires(Exchange& request, const Line& line) { EmitLine(request, line); };
static_assert(kEmitsLine<Html>);
static_assert(!kEmitsLine<std::string>);
static_assert(!kEmitsLine<std::string_view>);

TEST(Html, EachPlaceEscapesItsValue) {
  struct Case {
    std::string value;
    std::string text;      // Text and Attribute
    std::string unquoted;  // Unquoted
    std::string url;       // Url
  };
  for (const Case& c : std::vector<Case>{
           {"", "", "\"\"", ""},
           {"12", "12", "12", "12"},
           {"a<b", "a&lt;b", "\"a&lt;b\"", "a%3Cb"},
           {"a&b", "a&amp;b", "\"a&amp;b\"", "a&amp;b"},
           {"say \"hi\"", "say &quot;hi&quot;", "\"say &quot;hi&quot;\"", "say%20%22hi%22"},
           {"o'k", "o&#39;k", "\"o&#39;k\"", "o%27k"},
           {"a b", "a b", "\"a b\"", "a%20b"},
           {"x=1 onclick=y", "x=1 onclick=y", "\"x=1 onclick=y\"", "x=1%20onclick=y"},
           {"a`b", "a`b", "\"a`b\"", "a%60b"},
           {"01/02/03", "01/02/03", "01/02/03", "01/02/03"},
           {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\xB3" "d\xC5\xBA",
            "\"\xC5\x81\xC3\xB3" "d\xC5\xBA\"", "%C5%81%C3%B3d%C5%BA"},
           {"\xE6\x9D\x8E", "\xE6\x9D\x8E", "\"\xE6\x9D\x8E\"", "%E6%9D%8E"},
           {"jo.doe@site-1", "jo.doe@site-1", "jo.doe@site-1", "jo.doe@site-1"},
       }) {
    EXPECT_EQ(Text(c.value).View(), c.text) << c.value;
    EXPECT_EQ(Attribute(c.value).View(), c.text) << c.value;
    EXPECT_EQ(Unquoted(c.value).View(), c.unquoted) << c.value;
    EXPECT_EQ(Url(c.value).View(), c.url) << c.value;
  }
}

TEST(Html, NumbersMoneyAndJoinedFragments) {
  EXPECT_EQ(Number(0).View(), "0");
  EXPECT_EQ(Number(-32768).View(), "-32768");
  EXPECT_EQ(Number(4000000000).View(), "4000000000");
  EXPECT_EQ(Dollars(12345000).View(), "$1,234.50");
  EXPECT_EQ(Dollars(-5000).View(), "-$0.50");
  EXPECT_EQ(Decimal(75000).View(), "7.5");
  EXPECT_EQ(Decimal(0).View(), "0");
  const bool checked = true;
  EXPECT_EQ(("<TD>" + Text("a&b") + (checked ? Html(" CHECKED") : Html()) + "</TD>").View(),
            "<TD>a&amp;b CHECKED</TD>");
  EXPECT_EQ(Html().View(), "");
  EXPECT_EQ(TrustedHtml("<B>x</B>").View(), "<B>x</B>");
}

}  // namespace
}  // namespace tallibox
