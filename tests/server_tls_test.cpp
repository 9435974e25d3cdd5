// tallibox-server over HTTPS, with a certificate authority made inside the test: pages and a
// login through curl, only TLS 1.2 and 1.3, the plain listener that sends browsers on to HTTPS,
// a new certificate on SIGHUP without dropping a connection, and clients that never finish
// their handshake.
#include <gtest/gtest.h>

#include <signal.h>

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
using test::Certificates;
using test::Contains;
using test::Curl;
using test::CurlAnswer;
using test::HttpConnection;
using test::RunCommand;
using test::RunningServer;
using test::TempDir;

const std::string kNotice = "served over TLS\n";

class ServerTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const std::string tool : {"openssl", "curl"}) {
      if (!test::HaveTool(tool)) {
        missing = new std::string(tool);
        return;
      }
    }
    dir = new TempDir();
    CreateSiteOptions options;
    options.site = (dir->path() / "site").string();
    options.password = "Admin-Pass-1";
    CreateSite(options);
    test::WriteFile(dir->path() / "site" / "html" / "notice.txt", kNotice);
    first = new Certificates(test::MakeCertificates(dir->path(), "first"));
    second = new Certificates(test::MakeCertificates(dir->path(), "second"));
  }
  static void TearDownTestSuite() {
    delete first;
    delete second;
    delete dir;
    delete missing;
  }
  void SetUp() override {
    if (missing) GTEST_SKIP() << *missing << " is not installed: the HTTPS tests need it";
  }
  static fs::path SitePath() { return dir->path() / "site"; }

  static std::vector<std::string> TlsArgs(const Certificates& certs) {
    return {"--tls-cert", certs.chain.string(), "--tls-key", certs.key.string()};
  }
  static std::string Url(const RunningServer& server, const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(server.Port()) + path;
  }
  CurlAnswer Get(const RunningServer& server, const Certificates& trusted, const std::string& path,
                 const std::string& extra = "") {
    return Curl(scratch.path(), "--cacert " + trusted.root.string() + " " + extra + " '" +
                                    Url(server, path) + "'");
  }
  // The login form posted as a browser on the HTTPS page posts it.
  CurlAnswer Login(const RunningServer& server, const std::string& password,
                   const std::string& scheme = "https") {
    const std::string origin = scheme + "://127.0.0.1:" + std::to_string(server.Port());
    return Get(server, *first, "/cgi-bin/Tallibox.exe/checkpassword",
               "--data 'Username=admin&Password=" + password + "' -H 'Referer: " + origin +
                   "/cgi-bin/Tallibox.exe/' -H 'Origin: " + origin + "'");
  }
  // Waits for the server's log to hold `text` `times` times.
  static bool LogSays(const RunningServer& server, const std::string& text, int times = 1) {
    for (int i = 0; i < 500; ++i) {
      const std::string log = server.Log();
      int found = 0;
      for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++found;
      }
      if (found >= times) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  static TempDir* dir;
  static Certificates* first;
  static Certificates* second;
  static std::string* missing;
  TempDir scratch;
};
TempDir* ServerTls::dir = nullptr;
Certificates* ServerTls::first = nullptr;
Certificates* ServerTls::second = nullptr;
std::string* ServerTls::missing = nullptr;

TEST_F(ServerTls, PagesAndALoginOverHttps) {
  std::vector<std::string> args = TlsArgs(*first);
  args.insert(args.end(), {"--redirect-http", "127.0.0.1:0"});
  RunningServer server(SitePath(), args, scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  ASSERT_NE(server.RedirectPort(), 0) << server.Log();

  // The whole chain comes from the file: the client trusts only the root.
  const CurlAnswer page = Get(server, *first, "/cgi-bin/Tallibox.exe/");
  ASSERT_EQ(page.exitCode, 0) << page.errors;
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(Contains(page.body, "Quorvane Tallimo: Login"));
  EXPECT_EQ(page.Header("Strict-Transport-Security"), "max-age=31536000");
  const CurlAnswer file = Get(server, *first, "/zel/notice.txt");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, kNotice);
  EXPECT_EQ(file.Header("Strict-Transport-Security"), "max-age=31536000");
  // A client that does not trust that authority gets nothing.
  EXPECT_NE(Get(server, *second, "/zel/notice.txt").exitCode, 0);

  // The session cookie is Secure with no setting for it.
  const CurlAnswer login = Login(server, "Admin-Pass-1");
  EXPECT_EQ(login.status, 200) << login.errors;
  const std::string cookie = login.Header("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with("TallimoSession=")) << login.headers;
  EXPECT_TRUE(Contains(cookie, "; Secure")) << cookie;
  EXPECT_TRUE(Contains(cookie, "; HttpOnly")) << cookie;
  EXPECT_TRUE(Contains(login.body, "Main Menu"));
  // A plain page of the same host cannot log in to the HTTPS site.
  const CurlAnswer plainOrigin = Login(server, "Admin-Pass-1", "http");
  EXPECT_TRUE(plainOrigin.Header("Set-Cookie").empty()) << plainOrigin.headers;
  EXPECT_TRUE(Contains(plainOrigin.body, "Unauthorized Access!"));

  // The plain listener sends every request on to the same address over HTTPS.
  const std::string https = "https://127.0.0.1:" + std::to_string(server.Port());
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.RedirectPort());
  struct Case {
    std::string curl;
    int status;
    std::string location;
  };
  const std::vector<Case> cases = {
      {"'" + plain + "/cgi-bin/Tallibox.exe/?a=1&b=%41'", 301,
       https + "/cgi-bin/Tallibox.exe/?a=1&b=%41"},
      {"-I '" + plain + "/zel/notice.txt'", 301, https + "/zel/notice.txt"},
      {"--data x=1 '" + plain + "/cgi-bin/Tallibox.exe/checkpassword'", 308,
       https + "/cgi-bin/Tallibox.exe/checkpassword"},
      {"-H 'Host: tallimo.example' '" + plain + "/'", 301,
       "https://tallimo.example:" + std::to_string(server.Port()) + "/"},
  };
  for (const Case& c : cases) {
    const CurlAnswer answer = Curl(scratch.path(), c.curl);
    EXPECT_EQ(answer.status, c.status) << c.curl << answer.errors;
    EXPECT_EQ(answer.Header("Location"), c.location) << c.curl;
    EXPECT_FALSE(answer.HasHeader("Set-Cookie")) << c.curl;
  }
  const CurlAnswer followed = Curl(scratch.path(), "-L --cacert " + first->root.string() + " '" +
                                                       plain + "/zel/notice.txt'");
  EXPECT_EQ(followed.body, kNotice) << followed.errors;

  // The access log names the client and the path, never the query or the form.
  EXPECT_TRUE(server.LogHas(" 127.0.0.1 POST /cgi-bin/Tallibox.exe/checkpassword 200 "))
      << server.Log();
  EXPECT_FALSE(Contains(server.Log(), "Admin-Pass-1"));
}

TEST_F(ServerTls, OnlyTls12And13WithForwardSecretCiphers) {
  RunningServer server(SitePath(), TlsArgs(*first), scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  const std::string connect = "openssl s_client -connect 127.0.0.1:" +
                              std::to_string(server.Port()) + " -servername localhost -CAfile " +
                              first->root.string() + " ";
  struct Case {
    std::string options;
    bool accepted;
    std::string says;  // in s_client's output
  };
  const std::vector<Case> cases = {
      // The client offers the old protocols (security level 0 lets it): the server's alert
      // refuses them.
      {"-tls1_1 -cipher DEFAULT:@SECLEVEL=0", false, "alert protocol version"},
      {"-tls1 -cipher DEFAULT:@SECLEVEL=0", false, "alert protocol version"},
      {"-tls1_2 -cipher AES128-SHA:@SECLEVEL=0", false, "alert handshake failure"},
      {"-tls1_2 -cipher AES256-GCM-SHA384", false, "alert handshake failure"},
      {"-tls1_2", true, "Verify return code: 0 (ok)"},
      {"-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305", true, "ECDHE-ECDSA-CHACHA20-POLY1305"},
      {"-tls1_3", true, "TLSv1.3"},
  };
  for (const Case& c : cases) {
    const test::CommandResult r = RunCommand(connect + c.options + " </dev/null");
    EXPECT_EQ(r.exitCode == 0, c.accepted) << c.options << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, c.says)) << c.options << "\n" << r.output;
  }
  // The same client that was refused TLS 1.1 by the server can speak it: against a server of
  // openssl's own that allows it, the handshake succeeds. So the refusal above is the server's.
  const int port = test::FreePort();
  test::PipedChild permissive({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                               "-cert", first->chain.string(), "-key", first->key.string(),
                               "-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0", "-naccept", "1"});
  std::this_thread::sleep_for(300ms);
  const test::CommandResult control =
      RunCommand("openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
                 " -tls1_1 -cipher DEFAULT:@SECLEVEL=0 </dev/null");
  EXPECT_TRUE(Contains(control.output, "TLSv1.1")) << control.output;
}

TEST_F(ServerTls, SighupLoadsANewCertificateAndKeepsOpenConnections) {
  const fs::path liveChain = scratch / "live.pem", liveKey = scratch / "live.key";
  const auto install = [&](const fs::path& chain, const fs::path& key) {
    fs::copy_file(chain, liveChain, fs::copy_options::overwrite_existing);
    fs::copy_file(key, liveKey, fs::copy_options::overwrite_existing);
  };
  install(first->chain, first->key);
  RunningServer server(SitePath(),
                       {"--tls-cert", liveChain.string(), "--tls-key", liveKey.string()},
                       scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();

  // A keep-alive connection made with the first certificate.
  test::PipedChild open({"openssl", "s_client", "-quiet", "-verify_return_error", "-connect",
                         "127.0.0.1:" + std::to_string(server.Port()), "-CAfile",
                         first->root.string()});
  const std::string request = "GET /zel/notice.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_TRUE(open.Write(request));
  ASSERT_TRUE(open.WaitFor(kNotice));

  install(second->chain, second->key);
  kill(server.Pid(), SIGHUP);
  ASSERT_TRUE(LogSays(server, "reloaded the certificate and key")) << server.Log();
  // New connections see the new certificate, and only it.
  EXPECT_EQ(Get(server, *second, "/zel/notice.txt").body, kNotice);
  EXPECT_NE(Get(server, *first, "/zel/notice.txt").exitCode, 0);
  // The open connection goes on.
  ASSERT_TRUE(open.Write(request));
  EXPECT_TRUE(open.WaitFor(kNotice));

  // A pair that does not belong together, and a file that is no certificate, are refused with
  // a line in the log; the certificate in use stays.
  const fs::path garbage = scratch / "garbage.pem";
  test::WriteFile(garbage, "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n");
  struct Case {
    fs::path chain, key;
    std::string why;
  };
  const std::vector<Case> cases = {
      {first->chain, second->key, "key values mismatch"},
      {garbage, second->key, "cannot use the certificate file"},
      {second->chain, garbage, "cannot use the key file"},
  };
  int refusals = 0;
  for (const Case& c : cases) {
    install(c.chain, c.key);
    kill(server.Pid(), SIGHUP);
    ASSERT_TRUE(LogSays(server, "the new certificate and key are refused", ++refusals))
        << server.Log();
    EXPECT_TRUE(Contains(server.Log(), c.why)) << server.Log();
    EXPECT_EQ(Get(server, *second, "/zel/notice.txt").body, kNotice) << c.why;
  }
  ASSERT_TRUE(open.Write(request));
  EXPECT_TRUE(open.WaitFor(kNotice));
  // Nothing of a key reaches the log.
  const std::string key = test::ReadFile(second->key);
  const std::string keyLine = key.substr(key.find('\n') + 1, 40);
  EXPECT_FALSE(Contains(server.Log(), keyLine));
  EXPECT_FALSE(Contains(server.Log(), "PRIVATE KEY"));
}

TEST_F(ServerTls, HandshakesThatNeverFinishDoNotStopOthers) {
  std::vector<std::string> args = TlsArgs(*first);
  // The stalled handshakes end at the head's time limit: an answer that waited for them would
  // take nearly that long, an answer beside them far less, however busy the machine.
  args.insert(args.end(), {"--head-time-limit", "4"});
  RunningServer server(SitePath(), args, scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  // 200 clients from another address: half say nothing, half begin a ClientHello and stop.
  std::vector<HttpConnection> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(server.Connect("127.0.0.2", 5s));
    ASSERT_TRUE(slow.back().Connected()) << i;
    if (i % 2) slow.back().Send(std::string("\x16\x03\x01\x00\xc8\x01\x00\x00", 8));
  }
  std::this_thread::sleep_for(100ms);
  for (const std::string path : {"/zel/notice.txt", "/cgi-bin/Tallibox.exe/"}) {
    const auto started = std::chrono::steady_clock::now();
    const CurlAnswer answer = Get(server, *first, path);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(answer.status, 200) << path << answer.errors;
    EXPECT_LT(took, 2s) << path;
  }
  // An unfinished handshake has the head's time limit.
  for (HttpConnection* c : {&slow.front(), &slow[1], &slow.back()}) {
    EXPECT_TRUE(c->ClosedByServer(6s));
  }
}

TEST_F(ServerTls, OptionsAndFilesThatCannotServeStopTheStart) {
  const fs::path empty = scratch / "empty.pem";
  test::WriteFile(empty, "");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--tls-cert", first->chain.string()}, 2, "usage"},
      {{"--tls-key", first->key.string()}, 2, "usage"},
      {{"--redirect-http", "127.0.0.1:0"}, 2, "usage"},
      {{"--tls-cert", first->chain.string(), "--tls-key", second->key.string()}, 1,
       "key values mismatch"},
      {{"--tls-cert", empty.string(), "--tls-key", first->key.string()}, 1,
       "cannot use the certificate file"},
      {{"--tls-cert", first->chain.string(), "--tls-key", (scratch / "none").string()}, 1,
       "cannot use the key file"},
  };
  for (const Case& c : cases) {
    RunningServer server(SitePath(), c.args, scratch / "log");
    EXPECT_EQ(server.Port(), 0);
    EXPECT_EQ(server.Stop(), c.exitCode) << c.says;
    EXPECT_TRUE(Contains(server.Log(), c.says)) << server.Log();
    EXPECT_FALSE(Contains(server.Log(), "PRIVATE KEY"));
  }
}

}  // namespace
}  // namespace tallibox
