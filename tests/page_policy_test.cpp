// The policies every page is sent with. The Content-Security-Policy lets exactly the page's own
// script blocks and event handlers run, by their hashes (the site's runs check that for every page
// of every test, support/page_policy.hpp); here each kind of page is shown to have what it runs,
// so that the check is not empty, and the two exceptions to the plain policy stand where they
// are needed only.
#include <gtest/gtest.h>

#include "scripts/script_blocks.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

using test::Contains;
using test::kProbe;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::Site;

class PagePolicy : public ::testing::Test {
 protected:
  RunResult Get(const std::string& path, const std::string& referer, std::int64_t who) {
    Profile p = who ? site.NewProfile("GET", path, site.StartSession(who))
                    : site.NewProfile("GET", path);
    if (!referer.empty()) p.Set("CGI", "Referer", kProgramRoot + referer);
    return site.Run(kProgram, p);
  }

  Site site;
  std::int64_t admin = site.AddEmployee("Ada", "SuperUser", "ada", "Ada-Pass-1");
};

TEST_F(PagePolicy, EveryKindOfPageLetsItsOwnScriptsRun) {
  const std::string a = std::to_string(admin);
  const std::int64_t tom = site.AddEmployee("Tom", "Employee", "tom", "Tom-Pass-1");
  const std::string t = std::to_string(tom);
  site.Db()
      .Prepare("INSERT INTO \"Expense Reports\" (EmployeeID, ExpenseRptName, DateSubmitted, Approved, "
               "Interfaced) VALUES (:e, 'Trip', '2026-11-29', 0, 0)")
      .Bind(":e", tom)
      .Run();
  struct Case {
    std::int64_t who;
    std::string path;
    std::string referer;
    std::string title;
    std::size_t blocks;
    bool handlers;
  };
  const std::vector<Case> cases = {
      {admin, "/menu/" + a, "/checkpassword", "Main Menu", 0, false},
      {admin, "/create_ts/" + a, "/menu/" + a, "Create Timesheet", 1, true},
      {admin, "/create/" + a, "/menu/" + a, "Create Expense Report", 1, true},
      {tom, "/delete/" + t, "/menu/" + t, "Delete Expense Report", 1, true},
      {admin, "/admin/" + a, "/menu/" + a, "Administration", 0, false},
      {admin, "/addemployee/" + a, "/admin/" + a, "Add Employee", 1, true},
      {admin, "/addprofile/" + a, "/admin/" + a, "Add Client Profile", 1, true},
      {admin, "/changepassword/" + a, "/admin/" + a, "Change Password", 1, true},
      {admin, "/menu/" + a, "", "Unauthorized Access!", 0, false},
  };
  for (const Case& c : cases) {
    const RunResult r = Get(c.path, c.referer, c.who);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ASSERT_TRUE(Contains(r.output, "<TITLE>Quorvane Tallimo: " + c.title + "</TITLE>"))
        << c.path << "\n" << r.output;
    const test::PageScripts scripts = test::FindPageScripts(r.output);
    EXPECT_EQ(scripts.blocks.size(), c.blocks) << c.path;
    EXPECT_EQ(!scripts.handlers.empty(), c.handlers) << c.path;
    if (c.blocks == 0) {
      EXPECT_EQ(r.policyLines, test::kNoScriptPolicyLines) << c.path;
    }
    EXPECT_FALSE(Contains(r.policyLines, "'unsafe-eval'")) << c.path;
  }
}

// The login page's block holds the site's program folder and the message, and reads the
// browser's version with eval: it alone may eval.
TEST_F(PagePolicy, TheLoginPageLetsItsBlockAsWrittenRun) {
  Profile wrong = site.NewProfile("POST", "/checkpassword");
  wrong.Set("CGI", "Referer", kProgramRoot + "/")
      .Set("Form Literal", "Username", "ada")
      .Set("Form Literal", "Password", "not-the-password");
  for (const RunResult& r : {Get("/", "", 0), site.Run(kProgram, wrong)}) {
    ASSERT_TRUE(Contains(r.output, "<TITLE>Quorvane Tallimo: Login</TITLE>")) << r.output;
    ASSERT_EQ(test::FindPageScripts(r.output).blocks.size(), 1u);
    EXPECT_TRUE(Contains(r.policyLines, "'unsafe-eval'"));
  }
  EXPECT_NE(Get("/", "", 0).policyLines, site.Run(kProgram, wrong).policyLines);
}

// The fatal-error page replaces a page that was half written, its scripts with it.
TEST_F(PagePolicy, TheFatalErrorPageDropsTheScriptsOfThePageItReplaces) {
  Profile p = site.NewProfile("GET", "/scriptfail/" + std::to_string(admin));
  const RunResult r = site.Run(kProbe, p);
  ASSERT_TRUE(r.output.starts_with("HTTP/1.0 500 Internal Error\r\n")) << r.output;
  EXPECT_EQ(r.policyLines, test::kNoScriptPolicyLines);
}

// The build's hash of each block is that of its text as the page writes it; the text is ASCII, so
// that the hash holds in whatever encoding the browser reads the page.
TEST(ScriptBlocks, EachBlockIsLetRunByItsTextsHash) {
  ASSERT_FALSE(ScriptBlocks().empty());
  for (const ScriptBlock& block : ScriptBlocks()) {
    const std::string text(block.text);
    EXPECT_TRUE(block.sources.starts_with(test::Sha256Source("\n" + text))) << block.path;
    EXPECT_TRUE(text.ends_with("\n")) << block.path;
    for (const char c : text) {
      ASSERT_TRUE(c == '\n' || (c >= ' ' && c < 0x7F) || c == '\t') << block.path << ": " << int(c);
    }
    EXPECT_EQ(&FindScriptBlock(block.path), &block);
  }
}

// The check that every test's pages pass finds what a policy does not let run.
TEST(PagePolicyCheck, FindsWhatThePolicyDoesNotLetRun) {
  using test::Sha256Source;
  const std::string script = "\r\n<!--\r\nf()\r\n//-->\r\n";
  const std::string page = "<HTML><SCRIPT LANGUAGE=\"JavaScript\">" + script +
                           "</SCRIPT><BODY onLoad=f()><INPUT onClick=\"g(this, 1)\" VALUE='a>b'>";
  const std::string all = Sha256Source(script) + " " + Sha256Source("f()") + " " +
                          Sha256Source("g(this, 1)") + " 'unsafe-hashes'";
  auto output = [](const std::string& scripts, const std::string& body) {
    return "Content-type: text/html\r\nContent-Security-Policy: default-src 'self'; script-src " + scripts +
           "; object-src 'none'\r\n" + test::kReferrerPolicyLine + "\r\n\r\n" + body;
  };
  struct Case {
    std::string scripts;
    std::string body;
    bool passes;
  };
  const std::vector<Case> cases = {
      {all, page, true},
      {"'none'", "<P>plain", true},
      {Sha256Source(script) + " " + Sha256Source("f()") + " 'unsafe-hashes'", page, false},
      {Sha256Source(script) + " " + Sha256Source("f()") + " " + Sha256Source("g(this, 1)"), page, false},
      {Sha256Source("f()") + " " + Sha256Source("g(this, 1)") + " 'unsafe-hashes'", page, false},
      {all + " 'unsafe-inline'", page, false},
      {all, "<P>plain", false},
      {"'none'", "<A HREF=\"javascript:f()\">", false},
  };
  for (const Case& c : cases) {
    const test::PolicyCheck check = test::CheckPagePolicy(output(c.scripts, c.body));
    EXPECT_EQ(check.problem.empty(), c.passes) << c.scripts << "\n" << check.problem;
    EXPECT_EQ(check.output, "Content-type: text/html\r\n\r\n" + c.body);
  }
  EXPECT_FALSE(test::CheckPagePolicy("Content-type: text/html\r\n\r\n<P>").problem.empty());
}

}  // namespace
}  // namespace tallibox
