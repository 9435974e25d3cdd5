// tallibox-server run as it is in use: a site, the server on a free loopback port, requests over
// HTTP.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "db/database.hpp"
#include "server/static_files.hpp"
#include "site/site_tool.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"
#include "support/running_server.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::kProbe;
using test::RunningServer;

// SetUpTestSuite builds one demo site in a temporary folder shared by every test in the suite.
// Each test also gets its own scratch folder for logs and scripts. The shared objects are raw
// pointers created in SetUpTestSuite and deleted in TearDownTestSuite, so they outlive each test
// object.
class Server : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir();
    CreateSiteOptions options;
    options.site = (dir->path() / "site").string();
    options.password = "Admin-Pass-1";
    options.demo = true;
    // CreateSite reports the accounts it made, and the second one's password is reused for the two
    // demo logins in the export test.
    demoPassword = new std::string(CreateSite(options).accounts[1].password);
    // The CSV lands in the site's html folder, which the tests reach under /zel/, as title.jpg
    // shows. It is the file whose download the export test restricts.
    test::WriteFile(dir->path() / "site" / "html" / "TS20261213.csv", "1,ACME,\r\n");
  }
  static void TearDownTestSuite() {
    delete demoPassword;
    delete dir;
  }
  static fs::path SitePath() { return dir->path() / "site"; }

  static std::string LoginCookie(test::HttpClient& client, const std::string& user,
                                 const std::string& password) {
    // The Referer points at the program's own path, as a login from its page would.
    auto res = client.PostForm("/cgi-bin/Tallibox.exe/checkpassword",
                               {{"Username", user}, {"Password", password}},
                               {{"Referer", "http://127.0.0.1/cgi-bin/Tallibox.exe/"}});
    if (!res) return {};
    const std::string cookie = res->Header("Set-Cookie");
    // Only the "name=value" part before the first ';' is kept, ready to send back as a Cookie
    // header. With no ';', find gives npos and substr keeps the whole header.
    return cookie.substr(0, cookie.find(';'));
  }

  static TempDir* dir;
  static std::string* demoPassword;
  TempDir scratch;
};
TempDir* Server::dir = nullptr;
std::string* Server::demoPassword = nullptr;

TEST_F(Server, ServesTheLoginPageAndTheSiteFiles) {
  // Each server logs into the test's own scratch folder. A port of 0 means it never came up, and
  // the log is printed to show why.
  RunningServer server(SitePath(), {}, scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  auto client = server.Client();

  auto root = client.Get("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 302);
  EXPECT_EQ(root->Header("Location"), "/cgi-bin/Tallibox.exe/");

  auto login = client.Get("/cgi-bin/Tallibox.exe/");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_EQ(login->Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(login->Header("X-CGI-prog"), "Pellbrook");
  EXPECT_NE(login->body.find("Quorvane Tallimo: Login"), std::string::npos);

  auto image = client.Get("/zel/title.jpg");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->Header("Content-Type"), "image/jpeg");
  EXPECT_EQ(image->Header("Cache-Control"), "public, max-age=86400");
  EXPECT_EQ(image->body, test::ReadFile(SitePath() / "html" / "title.jpg"));

  // A HEAD request for a program page must come back with headers only and no body.
  auto head = client.Head("/cgi-bin/Tallibox.exe/menu/1");
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->body.empty());

  // The program's fatal-error page keeps its status.
  auto fatal = client.Get("/cgi-bin/Tallibox.exe/menu");
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->status, 500);
  EXPECT_NE(fatal->body.find("Invalid procedure call or argument (error #5)"), std::string::npos);

  EXPECT_EQ(server.Stop(), 0);  // a clean stop on SIGTERM
}

// A site page lets its own <script> and <style> elements run, by the hashes of their texts.
TEST(SitePagePolicy, HashesThePagesOwnScriptsAndStyles) {
  using test::Sha256Source;
  struct Case {
    std::string page;
    std::string scripts;
    std::string styles;
  };
  const std::vector<Case> cases = {
      {"<p>plain</p>", "'none'", ""},
      {"<SCRIPT LANGUAGE=x>\r\nf()\r\n</script >", Sha256Source("\nf()\n"), ""},
      {"<style>p{}</STYLE><style media=print>\r\n</style>", "'none'",
       "'self' " + Sha256Source("p{}") + " " + Sha256Source("\n")},
      {"<scripts>not one</scripts><script>a</script><script>b", Sha256Source("a") + " " + Sha256Source("b"), ""},
  };
  for (const Case& c : cases) {
    const std::string policy = server::SitePagePolicy(c.page);
    EXPECT_NE(policy.find("; script-src " + c.scripts + ";"), std::string::npos) << c.page << "\n" << policy;
    // style-src must appear exactly when the case expects style hashes, no more and no less.
    EXPECT_EQ(policy.find("style-src") != std::string::npos, !c.styles.empty()) << policy;
    if (!c.styles.empty()) {
      EXPECT_NE(policy.find("; style-src " + c.styles + ";"), std::string::npos) << policy;
    }
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  }
}

TEST_F(Server, SitePagesProgramPagesAndRefusalsCarryPolicies) {
  RunningServer server(SitePath(), {}, scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  auto client = server.Client();

  auto help = client.Get("/zel/help/index.html");
  ASSERT_TRUE(help);
  // "<style>" is 7 characters, so style points at the first style's text, and the text up to
  // "</style>" is hashed to predict the header.
  const std::size_t style = help->body.find("<style>") + 7;
  const std::string styleText = help->body.substr(style, help->body.find("</style>") - style);
  EXPECT_EQ(help->Header("Content-Security-Policy"),
            "default-src 'self'; script-src 'none'; style-src 'self' " + test::Sha256Source(styleText) +
                "; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
  EXPECT_EQ(help->Header("Referrer-Policy"), "same-origin");
  EXPECT_EQ(help->Header("X-Content-Type-Options"), "nosniff");

  // The program's pages keep the program's policy; the server adds none of its own.
  auto login = client.Get("/cgi-bin/Tallibox.exe/");
  ASSERT_TRUE(login);
  // The opening SCRIPT tag with its LANGUAGE attribute is 30 characters, so script points at the
  // script's text.
  const std::size_t script = login->body.find("<SCRIPT LANGUAGE=\"JavaScript\">") + 30;
  const std::string scriptText = login->body.substr(script, login->body.find("</SCRIPT>") - script);
  EXPECT_EQ(login->Header("Content-Security-Policy"),
            "default-src 'self'; script-src " + test::Sha256Source(scriptText) +
                " 'unsafe-eval'; object-src 'none'; base-uri 'none'; form-action 'self'; "
                "frame-ancestors 'none'");
  EXPECT_EQ(login->Header("Referrer-Policy"), "same-origin");
  int policies = 0;
  for (const auto& [name, value] : login->headers) {
    // Counting these headers by lower-cased name shows each appears once, with no server copy
    // beside the program's.
    policies += test::LowerText(name) == "content-security-policy" || test::LowerText(name) == "referrer-policy";
  }
  EXPECT_EQ(policies, 2);

  // A missing file under the site folder and an unknown path both get 404, still with a no-script
  // policy.
  for (const std::string path : {"/zel/no-such-page.html", "/nowhere"}) {
    auto refused = client.Get(path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
    EXPECT_NE(refused->Header("Content-Security-Policy").find("script-src 'none'"), std::string::npos);
    EXPECT_EQ(refused->Header("Referrer-Policy"), "same-origin");
  }
}

TEST_F(Server, NoWayOutOfTheSiteFolder) {
  RunningServer server(SitePath(), {}, scratch / "log");
  auto client = server.Client();
  struct Case {
    std::string path;
    int status;
  };
  // Each path tries to leave the served folder: plain or encoded dot segments, encoded slashes or
  // backslashes, a hidden file, files at the site root, or a near-match of the program path. All
  // get 404, except an encoded NUL, which is refused with 400.
  for (const Case& c : std::vector<Case>{{"/zel/../Vendrake.ini", 404},
                                         {"/zel/%2e%2e/Vendrake.ini", 404},
                                         {"/zel/%2e%2e/", 404},
                                         {"/zel/.hidden", 404},
                                         {"/zel/help/..%2f..%2fVendrake.ini", 404},
                                         {"/zel/..%5cVendrake.ini", 404},
                                         {"/zel/a%00b", 400},
                                         {"/Vendrake.ini", 404},
                                         {"/db/Tallibox.mdb", 404},
                                         {"/cgi-bin/Tallibox.exe.bak", 404}}) {
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->body.find("[ZEL]"), std::string::npos) << c.path;
  }
}

TEST_F(Server, FormsArriveIntactInTheProgram) {
  // kProbe is run as the program, and its reply writes each field, upload, cookie and referer as
  // hex. Any change to a byte shows up as a mismatch.
  RunningServer server(SitePath(), {"--program", kProbe}, scratch / "log");
  auto client = server.Client();
  const auto hex = test::Hex;
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"Plain", "value"},
      {"Lines", "one\r\ntwo"},
      {"Quote", "say \"cheese\""},
      {"Blanks", "  both ends  "},
      {"Long", std::string(300, 'L')},
  };
  auto res = client.PostForm("/cgi-bin/Tallibox.exe/dumpfields", {fields.begin(), fields.end()},
                             {{"Cookie", "TallimoSession=abc"},
                              {"Referer", "http://x/cgi-bin/Tallibox.exe/menu/1"}});
  ASSERT_TRUE(res);
  for (const auto& [name, value] : fields) {
    EXPECT_NE(res->body.find("field " + hex(name) + " " + hex(value) + "\r\n"), std::string::npos)
        << name << "\n" << res->body;
  }
  EXPECT_NE(res->body.find("cookie " + hex("TallimoSession=abc")), std::string::npos);
  EXPECT_NE(res->body.find("referer " + hex("http://x/cgi-bin/Tallibox.exe/menu/1")), std::string::npos);

  auto upload = client.PostMultipart("/cgi-bin/Tallibox.exe/dumpfields",
                                     {{"Note", "multi part", "", ""},
                                      {"Receipt", std::string(5000, 'r'), "scan 1.png", "image/png"}});
  ASSERT_TRUE(upload);
  EXPECT_NE(upload->body.find("field " + hex("Note") + " " + hex("multi part")), std::string::npos) << upload->body;
  EXPECT_NE(upload->body.find("upload " + hex("Receipt") + " 5000 " + hex("scan 1.png") + " image/png"),
            std::string::npos) << upload->body;

  // Names that a profile key cannot hold are refused, and the server goes on serving.
  for (const std::string body : {"a%3Db=v", "a%5Db=v", "a%0D%0Ab=v", "%5Bsection=v"}) {
    auto refused = client.Post("/cgi-bin/Tallibox.exe/dumpfields", body,
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << body;
  }
  // 17u << 20 is 17,825,792 bytes. A body this large must get 413.
  auto tooLarge = client.Post("/cgi-bin/Tallibox.exe/dumpfields", std::string(17u << 20, 'x'),
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  // A static file still comes back after the refusals, so the server kept serving.
  auto still = client.Get("/zel/nav1.gif");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
  // Nothing of a request is left behind: the server's private folder is empty, and goes when
  // the server stops.
  const fs::path folder = server.PrivateFolder();
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  // Only the owner may read, write or enter the private folder.
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  server.Stop();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(server.TempFolder()));
}

// Only an administrator's session can download the export file. No cookie, a forged one, or a demo
// user's session all get the same 404 as a missing file.
TEST_F(Server, ExportFilesOnlyForAnAdministrator) {
  RunningServer server(SitePath(), {}, scratch / "log");
  auto client = server.Client();
  auto download = [&](const std::string& cookie) {
    test::Headers headers;
    if (!cookie.empty()) headers.emplace_back("Cookie", cookie);
    auto res = client.Get("/zel/TS20261213.csv", headers);
    return res ? res->status : -1;
  };
  EXPECT_EQ(download(""), 404);
  EXPECT_EQ(download("TallimoSession=forged"), 404);
  EXPECT_EQ(download(LoginCookie(client, "jchen", *demoPassword)), 404);
  EXPECT_EQ(download(LoginCookie(client, "mreyes", *demoPassword)), 404);
  const std::string admin = LoginCookie(client, "admin", "Admin-Pass-1");
  ASSERT_FALSE(admin.empty());
  EXPECT_EQ(download(admin), 200);

  // The access log holds neither the password nor the session.
  server.Stop();
  const std::string log = server.Log();
  EXPECT_EQ(log.find("Admin-Pass-1"), std::string::npos);
  // Only the session value after '=' is searched for, since the cookie name alone would appear in
  // harmless log lines.
  EXPECT_EQ(log.find(admin.substr(admin.find('=') + 1)), std::string::npos);
  EXPECT_NE(log.find("POST /cgi-bin/Tallibox.exe/checkpassword 200"), std::string::npos) << log;
}

TEST_F(Server, ProgramsThatFailHangOrCrowd) {
  // Three shell scripts are run as the program in turn. One exits with status 3 and writes nothing
  // (502). One sleeps past a one-second limit (504, and static files are still served). One
  // answers after a second.
  const fs::path silent = scratch / "silent.sh";
  test::WriteFile(silent, "#!/bin/sh\nexit 3\n");
  const fs::path slow = scratch / "slow.sh";
  test::WriteFile(slow, "#!/bin/sh\nsleep 30\n");
  const fs::path steady = scratch / "steady.sh";
  // Writes its answer into the output file the profile names, after a second.
  test::WriteFile(steady,
                  "#!/bin/sh\nout=$(sed -n 's/^Output File=//p' \"$1\" | tr -d '\\r')\n"
                  "sleep 1\nprintf 'Content-type: text/html\\r\\n\\r\\ndone' > \"$out\"\n");
  // owner_all makes each script executable, which running it as the program requires.
  for (const fs::path& script : {silent, slow, steady}) fs::permissions(script, fs::perms::owner_all);

  {
    RunningServer server(SitePath(), {"--program", silent.string()}, scratch / "log1");
    auto res = server.Client().Get("/cgi-bin/Tallibox.exe/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 502);
  }
  {
    RunningServer server(SitePath(), {"--program", slow.string(), "--time-limit", "1"}, scratch / "log2");
    auto res = server.Client().Get("/cgi-bin/Tallibox.exe/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 504);
    auto after = server.Client().Get("/zel/nav2.gif");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
  }
  {
    RunningServer server(SitePath(),
                         {"--program", steady.string(), "--programs-at-once", "1", "--program-queue", "0"},
                         scratch / "log3");
    // Two requests at once with room for one program and none waiting: one is served, the other
    // is told the server is busy, whichever comes first.
    auto first = std::async(std::launch::async, [&] { return server.Client().Get("/cgi-bin/Tallibox.exe/a"); });
    // The 300 ms pause usually lets the first program start before the second request arrives. The
    // multiset accepts either order, since one slot and no queue leave one 200 and one 503.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto second = server.Client().Get("/cgi-bin/Tallibox.exe/b");
    auto firstResult = first.get();
    ASSERT_TRUE(firstResult && second);
    std::multiset<int> statuses{firstResult->status, second->status};
    EXPECT_EQ(statuses, (std::multiset<int>{200, 503}));
    // Whichever request got 200 must carry the script's "done" body.
    EXPECT_EQ((firstResult->status == 200 ? firstResult : second)->body, "done");
  }
}

}  // namespace
}  // namespace tallibox
