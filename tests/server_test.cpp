// tallibox-server run as it is in use: a site, the server on a free loopback port, requests over
// HTTP.
#include <httplib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <set>
#include <thread>

#include "app/database.hpp"
#include "site/site_tool.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kServer = TALLIBOX_SERVER_BINARY;
using test::kProbe;

// A server process on a free port; stopped with SIGTERM.
class RunningServer {
 public:
  RunningServer(const fs::path& site, const std::vector<std::string>& extraArgs, const fs::path& log)
      : log_(log) {
    std::vector<std::string> args{kServer, "--site", site.string(), "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // Each server keeps its requests' folders in a temporary folder of its own.
    fs::create_directories(log.parent_path() / "tmp");
    std::vector<std::string> environment{"PATH=/usr/bin:/bin",
                                         "TMPDIR=" + (log.parent_path() / "tmp").string()};
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      execve(kServer.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    // The first line names the address.
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      const std::string text = test::ReadFile(log);
      const std::size_t at = text.find("http://127.0.0.1:");
      if (at != std::string::npos) port_ = std::stoi(text.substr(at + 17));
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RunningServer() { Stop(); }
  int Stop() {
    if (pid_ <= 0) return exitStatus_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
  }
  int Port() const { return port_; }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20, 0);
    return client;
  }
  std::string Log() const { return test::ReadFile(log_); }

 private:
  fs::path log_;
  pid_t pid_ = 0;
  int port_ = 0;
  int exitStatus_ = -1;
};

class Server : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir();
    CreateSiteOptions options;
    options.site = (dir->path() / "site").string();
    options.password = "Admin-Pass-1";
    options.demo = true;
    demoPassword = new std::string(CreateSite(options).accounts[1].password);
    test::WriteFile(dir->path() / "site" / "html" / "TS20261213.csv", "1,ACME,\r\n");
  }
  static void TearDownTestSuite() {
    delete demoPassword;
    delete dir;
  }
  static fs::path SitePath() { return dir->path() / "site"; }

  static std::string LoginCookie(httplib::Client& client, int port, const std::string& user,
                                 const std::string& password) {
    const std::string root = "http://127.0.0.1:" + std::to_string(port);
    httplib::Headers headers{{"Referer", root + "/cgi-bin/Tallibox.exe/"}, {"Origin", root}};
    auto res = client.Post("/cgi-bin/Tallibox.exe/checkpassword", headers,
                           "Username=" + user + "&Password=" + password,
                           "application/x-www-form-urlencoded");
    if (!res) return {};
    const std::string cookie = res->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  static TempDir* dir;
  static std::string* demoPassword;
  TempDir scratch;
};
TempDir* Server::dir = nullptr;
std::string* Server::demoPassword = nullptr;

TEST_F(Server, ServesTheLoginPageAndTheSiteFiles) {
  RunningServer server(SitePath(), {}, scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  auto client = server.Client();

  auto root = client.Get("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 302);
  EXPECT_EQ(root->get_header_value("Location"), "/cgi-bin/Tallibox.exe/");

  auto login = client.Get("/cgi-bin/Tallibox.exe/");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_EQ(login->get_header_value("Content-Type"), "text/html");
  EXPECT_EQ(login->get_header_value("X-CGI-prog"), "Pellbrook");
  EXPECT_NE(login->body.find("Quorvane Tallimo: Login"), std::string::npos);

  auto image = client.Get("/zel/title.jpg");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(image->get_header_value("Cache-Control"), "public, max-age=86400");
  EXPECT_EQ(image->body, test::ReadFile(SitePath() / "html" / "title.jpg"));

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

TEST_F(Server, NoWayOutOfTheSiteFolder) {
  RunningServer server(SitePath(), {}, scratch / "log");
  auto client = server.Client();
  struct Case {
    std::string path;
    int status;
  };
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
  httplib::Params params(fields.begin(), fields.end());
  auto res = client.Post("/cgi-bin/Tallibox.exe/dumpfields",
                         httplib::Headers{{"Cookie", "TallimoSession=abc"},
                                          {"Referer", "http://x/cgi-bin/Tallibox.exe/menu/1"}},
                         params);
  ASSERT_TRUE(res);
  for (const auto& [name, value] : fields) {
    EXPECT_NE(res->body.find("field " + hex(name) + " " + hex(value) + "\r\n"), std::string::npos)
        << name << "\n" << res->body;
  }
  EXPECT_NE(res->body.find("cookie " + hex("TallimoSession=abc")), std::string::npos);
  EXPECT_NE(res->body.find("referer " + hex("http://x/cgi-bin/Tallibox.exe/menu/1")), std::string::npos);

  httplib::MultipartFormDataItems parts = {{"Note", "multi part", "", ""},
                                           {"Receipt", std::string(5000, 'r'), "scan 1.png", "image/png"}};
  auto upload = client.Post("/cgi-bin/Tallibox.exe/dumpfields", parts);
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
  auto tooLarge = client.Post("/cgi-bin/Tallibox.exe/dumpfields", std::string(17u << 20, 'x'),
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  auto still = client.Get("/zel/nav1.gif");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
  // Nothing of a request is left behind in the temporary folder.
  EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
}

TEST_F(Server, ExportFilesOnlyForAnAdministrator) {
  RunningServer server(SitePath(), {}, scratch / "log");
  auto client = server.Client();
  auto download = [&](const std::string& cookie) {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    auto res = client.Get("/zel/TS20261213.csv", headers);
    return res ? res->status : -1;
  };
  EXPECT_EQ(download(""), 404);
  EXPECT_EQ(download("TallimoSession=forged"), 404);
  EXPECT_EQ(download(LoginCookie(client, server.Port(), "jchen", *demoPassword)), 404);
  EXPECT_EQ(download(LoginCookie(client, server.Port(), "mreyes", *demoPassword)), 404);
  const std::string admin = LoginCookie(client, server.Port(), "admin", "Admin-Pass-1");
  ASSERT_FALSE(admin.empty());
  EXPECT_EQ(download(admin), 200);

  // The access log holds neither the password nor the session.
  server.Stop();
  const std::string log = server.Log();
  EXPECT_EQ(log.find("Admin-Pass-1"), std::string::npos);
  EXPECT_EQ(log.find(admin.substr(admin.find('=') + 1)), std::string::npos);
  EXPECT_NE(log.find("POST /cgi-bin/Tallibox.exe/checkpassword 200"), std::string::npos) << log;
}

TEST_F(Server, ProgramsThatFailHangOrCrowd) {
  const fs::path silent = scratch / "silent.sh";
  test::WriteFile(silent, "#!/bin/sh\nexit 3\n");
  const fs::path slow = scratch / "slow.sh";
  test::WriteFile(slow, "#!/bin/sh\nsleep 30\n");
  const fs::path steady = scratch / "steady.sh";
  // Writes its answer into the output file the profile names, after a second.
  test::WriteFile(steady,
                  "#!/bin/sh\nout=$(sed -n 's/^Output File=//p' \"$1\" | tr -d '\\r')\n"
                  "sleep 1\nprintf 'Content-type: text/html\\r\\n\\r\\ndone' > \"$out\"\n");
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto second = server.Client().Get("/cgi-bin/Tallibox.exe/b");
    auto firstResult = first.get();
    ASSERT_TRUE(firstResult && second);
    std::multiset<int> statuses{firstResult->status, second->status};
    EXPECT_EQ(statuses, (std::multiset<int>{200, 503}));
    EXPECT_EQ((firstResult->status == 200 ? firstResult : second)->body, "done");
  }
}

}  // namespace
}  // namespace tallibox
