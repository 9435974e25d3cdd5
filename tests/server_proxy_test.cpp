// tallibox-server behind a real nginx (the sample site of deploy/, with the test's own ports and
// certificate), the site naming nginx's address as its only trusted proxy: each client counts
// on its own for the login limits and the log, and the scheme nginx names makes the cookie
// Secure. A client that sends X-Forwarded-For straight to the server changes nothing.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "site/site_tool.hpp"
#include "support/harness.hpp"
#include "support/running_server.hpp"
#include "support/text.hpp"
#include "support/tls_tools.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Contains;
using test::Curl;
using test::CurlAnswer;
using test::RunningServer;
using test::TempDir;

const std::string kNginx = "/usr/sbin/nginx";
const std::string kDeploy = TALLIBOX_DEPLOY_DIR;

fs::path MakeSite(const fs::path& dir) {
  CreateSiteOptions options;
  options.site = (dir / "site").string();
  options.password = "Admin-Pass-1";
  CreateSite(options);
  return dir / "site";
}

// The site's settings with this Trusted Proxies line at their end, in place of an earlier one.
void SetTrustedProxies(const fs::path& site, const std::string& value) {
  const fs::path settings = site / "Vendrake.ini";
  std::string text = test::ReadFile(settings);
  const std::size_t at = text.find("Trusted Proxies=");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  test::WriteFile(settings, text + "Trusted Proxies=" + value + "\n");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the nginx sample no longer holds: " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

// nginx in the foreground, one process, everything it writes in `dir`; stopped with the test.
class RunningNginx {
 public:
  RunningNginx(const fs::path& dir, const test::Certificates& certs, int serverPort)
      : port_(test::FreePort()), plainPort_(test::FreePort()) {
    std::string site = test::ReadFile(kDeploy + "/nginx-tallimo.conf");
    site = Replaced(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(plainPort_) + ";");
    site = Replaced(site, "listen [::]:80;", "");
    site = Replaced(site, "listen 443 ssl http2;",
                    "listen 127.0.0.1:" + std::to_string(port_) + " ssl http2;");
    site = Replaced(site, "listen [::]:443 ssl http2;", "");
    site = Replaced(site, "/etc/tallimo/tls/fullchain.pem", certs.chain.string());
    site = Replaced(site, "/etc/tallimo/tls/privkey.pem", certs.key.string());
    site = Replaced(site, "http://127.0.0.1:8080", "http://127.0.0.1:" + std::to_string(serverPort));
    const std::string d = dir.string();
    test::WriteFile(dir / "nginx.conf",
                    "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
                        "/error.log warn;\nevents { worker_connections 1024; }\nhttp {\n"
                        "access_log off;\nclient_body_temp_path " + d + "/body;\n"
                        "proxy_temp_path " + d + "/proxy;\nfastcgi_temp_path " + d + "/fastcgi;\n"
                        "uwsgi_temp_path " + d + "/uwsgi;\nscgi_temp_path " + d + "/scgi;\n" +
                        site + "}\n");
    nginx_ = std::make_unique<test::PipedChild>(std::vector<std::string>{
        kNginx, "-e", d + "/error.log", "-p", d, "-c", d + "/nginx.conf"});
    for (int i = 0; i < 500 && !ready_; ++i) {
      test::HttpConnection probe(port_, "", 100ms);
      ready_ = probe.Connected();
      if (!ready_) std::this_thread::sleep_for(10ms);
    }
  }
  bool Ready() const { return ready_; }
  int Port() const { return port_; }
  int PlainPort() const { return plainPort_; }

 private:
  int port_;
  int plainPort_;
  bool ready_ = false;
  std::unique_ptr<test::PipedChild> nginx_;
};

class ServerProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string tool : {"openssl", "curl"}) {
      if (!test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed: the proxy tests need it";
    }
  }
  TempDir scratch;
};

TEST_F(ServerProxy, BehindNginxEachClientCountsOnItsOwn) {
  if (!fs::exists(kNginx)) GTEST_SKIP() << kNginx << " is not installed (Debian nginx-light)";
  const fs::path site = MakeSite(scratch.path());
  SetTrustedProxies(site, "127.0.0.1, ::1");
  const test::Certificates certs = test::MakeCertificates(scratch.path(), "proxy");
  RunningServer server(site, {}, scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  RunningNginx nginx(scratch.path(), certs, server.Port());
  ASSERT_TRUE(nginx.Ready()) << test::ReadFile(scratch / "error.log");

  const std::string viaNginx = "https://127.0.0.1:" + std::to_string(nginx.Port());
  const std::string direct = "http://127.0.0.1:" + std::to_string(server.Port());
  // The login form posted to `base` from the loopback address `from`, by the browser on the
  // page of `page` (the same site when empty).
  const auto login = [&](const std::string& from, const std::string& base,
                         const std::string& password, const std::string& extra = "",
                         std::string page = "") {
    if (page.empty()) page = base;
    return Curl(scratch.path(), "--interface " + from + " --cacert " + certs.root.string() +
                                    " --data 'Username=admin&Password=" + password +
                                    "' -H 'Referer: " + page + "/cgi-bin/Tallibox.exe/' -H 'Origin: " +
                                    page + "' " + extra + " '" + base +
                                    "/cgi-bin/Tallibox.exe/checkpassword'");
  };
  const auto refused = [](const CurlAnswer& a) {
    return a.status == 200 && a.Header("Set-Cookie").empty() && Contains(a.body, "Invalid Password!");
  };
  const auto loggedIn = [](const CurlAnswer& a) {
    return a.status == 200 && a.Header("Set-Cookie").starts_with("TallimoSession=") &&
           Contains(a.body, "Main Menu");
  };

  // Six failed logins from one client lock that client out, even with the right password ...
  for (int i = 0; i < 6; ++i) {
    const CurlAnswer guess = login("127.0.0.2", viaNginx, "guess-" + std::to_string(i));
    EXPECT_TRUE(refused(guess)) << i << guess.errors << guess.headers;
  }
  EXPECT_TRUE(refused(login("127.0.0.2", viaNginx, "Admin-Pass-1")));
  // ... and no other client; nginx passed the browser's Host, so the Origin check holds, and
  // the scheme it names makes the cookie Secure.
  const CurlAnswer other = login("127.0.0.3", viaNginx, "Admin-Pass-1");
  EXPECT_TRUE(loggedIn(other)) << other.errors << other.headers;
  EXPECT_TRUE(Contains(other.Header("Set-Cookie"), "; Secure")) << other.headers;
  EXPECT_EQ(other.Header("Strict-Transport-Security"), "max-age=31536000");
  EXPECT_EQ(other.headers.find("max-age"), other.headers.rfind("max-age")) << "one HSTS header";
  // A client that names the locked one in its own X-Forwarded-For is still itself.
  EXPECT_TRUE(loggedIn(login("127.0.0.4", viaNginx, "Admin-Pass-1", "-H 'X-Forwarded-For: 127.0.0.2'")));
  // A plain page of the same host cannot post to the HTTPS site through nginx either.
  EXPECT_FALSE(loggedIn(login("127.0.0.3", viaNginx, "Admin-Pass-1", "",
                              "http://127.0.0.1:" + std::to_string(nginx.Port()))));

  // Straight to the server, not through nginx: its forwarding headers are ignored. The
  // failures count against the peer, not the address it names ...
  const std::string forged = "-H 'X-Forwarded-For: 127.0.0.6' -H 'X-Forwarded-Proto: https'";
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(refused(login("127.0.0.5", direct, "guess-" + std::to_string(i), forged))) << i;
  }
  EXPECT_TRUE(refused(login("127.0.0.5", direct, "Admin-Pass-1", forged)));
  EXPECT_TRUE(loggedIn(login("127.0.0.6", viaNginx, "Admin-Pass-1")));
  // ... and the scheme it names makes no cookie Secure.
  const CurlAnswer forgedScheme = login("127.0.0.7", direct, "Admin-Pass-1", forged);
  EXPECT_TRUE(loggedIn(forgedScheme)) << forgedScheme.headers;
  EXPECT_FALSE(Contains(forgedScheme.Header("Set-Cookie"), "Secure")) << forgedScheme.headers;
  EXPECT_TRUE(forgedScheme.Header("Strict-Transport-Security").empty());

  // The access log names each client, never nginx.
  ASSERT_TRUE(server.LogHas(" 127.0.0.7 POST ")) << server.Log();
  const std::string log = server.Log();
  const auto posts = [&](const std::string& client) {
    const std::regex line(" " + std::regex_replace(client, std::regex("\\."), "\\.") +
                          " POST /cgi-bin/Tallibox\\.exe/checkpassword 200 ");
    return std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator());
  };
  EXPECT_EQ(posts("127.0.0.2"), 7) << log;
  EXPECT_EQ(posts("127.0.0.3"), 2) << log;  // one of them refused as from a plain page
  EXPECT_EQ(posts("127.0.0.4"), 1) << log;
  EXPECT_EQ(posts("127.0.0.5"), 7) << log;
  EXPECT_EQ(posts("127.0.0.6"), 1) << log;
  EXPECT_EQ(posts("127.0.0.7"), 1) << log;
  EXPECT_EQ(posts("127.0.0.1"), 0) << log;

  // The sample's plain server sends browsers on to HTTPS.
  const CurlAnswer plain = Curl(scratch.path(), "http://127.0.0.1:" +
                                                    std::to_string(nginx.PlainPort()) + "/zel/x");
  EXPECT_EQ(plain.status, 301);
  EXPECT_EQ(plain.Header("Location"), "https://127.0.0.1/zel/x");
}

TEST_F(ServerProxy, ATrustedProxiesSettingThatIsNotOneStopsTheStart) {
  const fs::path site = MakeSite(scratch.path());
  for (const std::string entry : {"10.0.0.0/33", "proxy.example", "10.0.0.1/8", "2001:db8::/129",
                                  "192.0.2.1:8080"}) {
    SetTrustedProxies(site, "127.0.0.1, " + entry);
    RunningServer server(site, {}, scratch / "log");
    EXPECT_EQ(server.Port(), 0) << entry;
    EXPECT_EQ(server.Stop(), 1) << entry;
    EXPECT_TRUE(Contains(server.Log(), "Trusted Proxies: \"" + entry + "\"")) << server.Log();
  }
}

}  // namespace
}  // namespace tallibox
