/*
 * Tests the CGI response layer: HttpDate formatting, RunRequest driving an application against an
 * Exchange and writing its output file, the fatal error page, EndRequest, the 204 reply, and the
 * script policy lines built with HashSource. RunRequestTest writes a profile naming the output
 * file, runs a lambda through RunRequest, and then reads that file back. WriteProfile must come
 * before Run, because RunRequest reads the profile from req.ini.
 */
#include "cgi/response.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "cgi/exchange.hpp"
#include "platform/request_failure.hpp"
#include "support/harness.hpp"

namespace tallibox {
namespace {

using test::Profile;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Builds Unix seconds from a civil date and time, with no leap seconds: the whole days since the
// epoch times 86400, plus the time of day. For example, 1970-01-02 00:00:01 gives 1*86400 + 1 =
// 86401.
std::int64_t Seconds(int year, unsigned month, unsigned day, int h, int m, int s) {
  const std::chrono::sys_days d = std::chrono::year_month_day{
      std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  return d.time_since_epoch().count() * 86400 + h * 3600 + m * 60 + s;
}

TEST(HttpDate, FormatsWithoutACommaAndHonoursTheOffset) {
  // The offset is in seconds east of GMT, and HttpDate subtracts it from the local time. With
  // -18000, 10:00 local becomes 10:00 + 5h = 15:00 GMT; with 3600, 00:30 on Jan 1 becomes 23:30 on
  // the previous day.
  EXPECT_EQ(HttpDate(Seconds(1996, 10, 31, 21, 42, 13), 0), "Thu 31 Oct 1996 21:42:13 GMT");
  // Five hours behind GMT: 10:00 local is 15:00 GMT.
  EXPECT_EQ(HttpDate(Seconds(2026, 12, 13, 10, 0, 0), -18000), "Sun 13 Dec 2026 15:00:00 GMT");
  // An hour ahead, just after midnight: the day before.
  EXPECT_EQ(HttpDate(Seconds(2027, 1, 1, 0, 30, 5), 3600), "Thu 31 Dec 2026 23:30:05 GMT");
}

class RunRequestTest : public ::testing::Test {
 protected:
  // A GMT Offset of 0 leaves the error page's Date line in GMT unchanged. The executable and admin
  // values show up in the error page, so callers can override them.
  void WriteProfile(const std::string& executable = "/cgi-win/Tallibox.exe",
                    const std::string& admin = "webmaster@example.com") {
    Profile p;
    p.Set("CGI", "Server Software", "srv/1")
        .Set("CGI", "Server Admin", admin)
        .Set("CGI", "Executable Path", executable)
        .Set("System", "Output File", (dir / "out.txt").string())
        .Set("System", "GMT Offset", "0");
    WriteFile(dir / "req.ini", p.Text());
  }
  // The lambda captures the local Exchange by reference, so the application writes into the same
  // Exchange that RunRequest flushes to the output file.
  int Run(const std::function<void(Exchange&)>& application) {
    Exchange request;
    return RunRequest(request, (dir / "req.ini").string(), [&] { application(request); });
  }
  std::string Output() { return ReadFile(dir / "out.txt"); }

  TempDir dir;
};

TEST_F(RunRequestTest, WritesThePageLinesWithCrLf) {
  WriteProfile();
  EXPECT_EQ(Run([](Exchange& r) {
              EmitLine(r, "Content-type: text/html");
              EmitLine(r, "");
              EmitLine(r, "<P>page");
            }),
            0);
  // EmitLine ends each line with CRLF. The policy header lines are inserted after the page's own
  // header lines and before the blank line that ends the head.
  EXPECT_EQ(Output(), "Content-type: text/html\r\n" + test::kNoScriptPolicyLines + "\r\n<P>page\r\n");
}

TEST_F(RunRequestTest, FatalErrorPageReplacesAHalfWrittenPage) {
  WriteProfile();
  EXPECT_EQ(Run([](Exchange& r) {
              EmitLine(r, "Content-type: text/html");
              EmitLine(r, "");
              EmitLine(r, "<P>half a page");
              // The failure comes after part of the page is written. RunRequest still returns 0,
              // and the half page is discarded in favour of a complete 500 page.
              throw RequestFailure(3021, "No current record");
            }),
            0);
  const std::string out = Output();
  // The Date value depends on the clock, so the test first checks its shape and then replaces it
  // with X before comparing the page exactly.
  const std::regex dateLine("\r\nDate: [A-Z][a-z]{2} \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT\r\n");
  EXPECT_TRUE(std::regex_search(out, dateLine)) << out;
  const std::string withoutDate = std::regex_replace(out, dateLine, "\r\nDate: X\r\n");
  EXPECT_EQ(withoutDate,
            "HTTP/1.0 500 Internal Error\r\n"
            "Server: srv/1\r\n"
            "Date: X\r\n"
            "Content-type: text/html\r\n" +
                test::kNoScriptPolicyLines +
                "\r\n"
                "<HTML><HEAD>\r\n"
            "<TITLE>Error in /cgi-win/Tallibox.exe</TITLE>\r\n"
            "</HEAD><BODY>\r\n"
            "<H1>Error in /cgi-win/Tallibox.exe</H1>\r\n"
            "An internal Kestrel error has occurred in /cgi-win/Tallibox.exe.\r\n"
            "<PRE>No current record (error #3021)</PRE>\r\n"
            "<I>Please</I> note what you were doing when this problem occurred,\r\n"
            "so we can identify and correct it. Write down the Web page you were using,\r\n"
            "any data you may have entered into a form or search box, and\r\n"
            "anything else that may help us duplicate the problem. Then contact the\r\n"
            "administrator of this service: \r\n"
            "<A HREF=\"mailto:webmaster@example.com\">\r\n"
            "<ADDRESS>&lt;webmaster@example.com&gt;</ADDRESS>\r\n"
            "</A></BODY></HTML>\r\n");
}

TEST_F(RunRequestTest, FatalErrorPageMessages) {
  struct Case {
    std::function<void()> fail;
    std::string pre;
  };
  // The message is HTML-escaped. An exception that is not a RequestFailure is shown as "Internal
  // error: " plus its text, under error number 51.
  const std::vector<Case> cases = {
      {[] { throw RequestFailure(kFailureUnknownFormField, "anything"); },
       "<PRE>Unknown form field (error #32757)</PRE>"},
      {[] { throw RequestFailure(13, "Type mismatch <\"x\">"); },
       "<PRE>Type mismatch &lt;&quot;x&quot;&gt; (error #13)</PRE>"},
      {[] { throw std::length_error("too long"); }, "<PRE>Internal error: too long (error #51)</PRE>"},
  };
  WriteProfile();
  for (const Case& c : cases) {
    EXPECT_EQ(Run([&](Exchange&) { c.fail(); }), 0);
    EXPECT_NE(Output().find(c.pre), std::string::npos) << Output();
  }
}

TEST_F(RunRequestTest, FatalErrorPageWithAnEmptyAdministratorIsComplete) {
  // With an empty admin the mailto and ADDRESS parts stay in place, so the page still closes
  // properly. The angle brackets in the path are escaped in the heading.
  WriteProfile("/cgi-win/<b>.exe", "");
  Run([](Exchange&) { throw RequestFailure(5, "x"); });
  const std::string out = Output();
  EXPECT_NE(out.find("<A HREF=\"mailto:\">\r\n<ADDRESS>&lt;&gt;</ADDRESS>\r\n</A></BODY></HTML>\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("<H1>Error in /cgi-win/&lt;b&gt;.exe</H1>"), std::string::npos);
}

TEST_F(RunRequestTest, EndRequestSendsWhatWasWrittenAndNothingMore) {
  WriteProfile();
  bool resumed = false;
  EXPECT_EQ(Run([&](Exchange& r) {
              EmitLine(r, "early");
              // EndRequest does not return into the application, so resumed stays false. Only the
              // line already emitted is sent, with no policy lines added, because no header block
              // was ever closed.
              EndRequest();
              resumed = true;
            }),
            0);
  EXPECT_FALSE(resumed);
  EXPECT_EQ(Output(), "early\r\n");
}

TEST_F(RunRequestTest, NoContentResponse) {
  WriteProfile();
  Run([](Exchange& r) { EmitNoContent(r); });
  EXPECT_EQ(Output(), "HTTP/1.0 204 No Response\r\nServer: srv/1\r\n" + test::kNoScriptPolicyLines + "\r\n");
}

// The policy lets run what the page says it runs, with the hashes of texts read as a browser
// reads them; the header lines after the page's own.
TEST_F(RunRequestTest, ThePolicyLetsThePagesScriptsRun) {
  WriteProfile();
  Run([](Exchange& r) {
    EmitLine(r, "Content-type: text/html");
    EmitLine(r, "Set-Cookie: a=b");
    EmitLine(r, "");
    EmitLine(r, "<SCRIPT LANGUAGE=\"JavaScript\">");
    // The offset is taken after the opening tag, so the allowed hash covers only the script's own
    // text between the tags.
    const std::size_t start = r.output.buffer.size();
    EmitLine(r, "<!--");
    EmitLine(r, "document.writeln('<P>x')");
    EmitLine(r, "//-->");
    AllowScriptWrittenSince(r, start);
    EmitLine(r, "</SCRIPT>");
    EmitLine(r, "<INPUT TYPE=BUTTON onClick=\"go(this)\">");
    // An inline event handler can only be allowed by its hash together with 'unsafe-hashes'.
    AllowScriptSources(r, HashSource("go(this)") + " 'unsafe-hashes'");
  });
  const std::string out = Output();
  const test::PolicyCheck check = test::CheckPagePolicy(out);
  EXPECT_EQ(check.problem, "");
  EXPECT_TRUE(out.starts_with("Content-type: text/html\r\nSet-Cookie: a=b\r\n" + check.policyLines +
                              "\r\n<SCRIPT"))
      << out;
}

TEST(HashSource, ReadsLineEndsAsABrowserDoes) {
  struct Case {
    std::string text;
    std::string same;
  };
  const std::vector<Case> cases = {
      {"", ""}, {"a\r\nb\r\n", "a\nb\n"}, {"a\rb", "a\nb"}, {"a\r\r\nb", "a\n\nb"}, {"x\r", "x\n"}};
  for (const Case& c : cases) EXPECT_EQ(HashSource(c.text), test::Sha256Source(c.same)) << c.same;
  EXPECT_EQ(HashSource(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace tallibox
