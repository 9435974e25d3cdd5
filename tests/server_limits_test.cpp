// tallibox-server against clients that are slow, hostile or merely many: limits enforced while
// reading, strict framing, the cap on connections per client, and the programs' lifetimes.
// Every exchange is a short bounded loop against 127.0.0.1.
#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <regex>
#include <set>

#include "site/site_tool.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"
#include "support/running_server.hpp"
#include "support/text.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HttpConnection;
using test::HttpResponse;
using test::RunningServer;
using test::TempDir;

const std::string kProgram = "/cgi-bin/Tallibox.exe";

class ServerLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir();
    CreateSiteOptions options;
    options.site = (dir->path() / "site").string();
    options.password = "Admin-Pass-1";
    options.demo = true;
    CreateSite(options);
    test::WriteFile(dir->path() / "site" / "html" / "TS20261213.csv", "1,ACME,\r\n");
  }
  static void TearDownTestSuite() { delete dir; }
  static fs::path SitePath() { return dir->path() / "site"; }
  static std::string SiteFile(const std::string& name) {
    return test::ReadFile(SitePath() / "html" / name);
  }

  // Sends raw bytes on a new connection and reads one answer.
  static std::optional<HttpResponse> Exchange(const RunningServer& server, const std::string& bytes) {
    HttpConnection connection = server.Connect("", 5s);
    connection.Send(bytes);
    return connection.Read();
  }

  // A script as the program; `body` is shell text that may use $out, the output file.
  fs::path Script(const std::string& name, const std::string& body) {
    const fs::path path = scratch / name;
    test::WriteFile(path,
                    "#!/bin/sh\nout=$(sed -n 's/^Output File=//p' \"$1\" | tr -d '\\r')\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  static TempDir* dir;
  TempDir scratch;
};
TempDir* ServerLimits::dir = nullptr;

TEST_F(ServerLimits, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
  RunningServer server(SitePath(), {}, scratch / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  // Each would let the GET inside the body pass as a request of its own.
  const std::string smuggled = "GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string length = std::to_string(smuggled.size());
  const std::vector<std::string> heads = {
      "Content-Length: 0\r\nContent-Length: " + length + "\r\n",
      "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n",
      "Content-Length: " + length + ", " + length + "\r\n",
      "Transfer-Encoding: identity, chunked\r\n",
      "Transfer-Encoding: gzip\r\n",
      "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
      "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n",
      "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n",
  };
  for (const std::string& head : heads) {
    for (const std::string& path : {kProgram + "/", std::string("/zel/nav2.gif")}) {
      HttpConnection connection = server.Connect("", 5s);
      connection.Send("POST " + path + " HTTP/1.1\r\nHost: a\r\n" + head + "\r\n" + smuggled);
      const auto answer = connection.Read();
      ASSERT_TRUE(answer) << head;
      EXPECT_EQ(answer->status, 400) << head << path;
      EXPECT_EQ(answer->Header("Connection"), "close") << head;
      EXPECT_TRUE(connection.ClosedByServer(3s)) << head;  // and no second answer
    }
  }
  // The server goes on serving.
  auto after = server.Client().Get("/zel/nav1.gif");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST_F(ServerLimits, PipelinedRequestsAreAnsweredInOrder) {
  RunningServer server(SitePath(), {"--program", test::kProbe}, scratch / "log");
  HttpConnection connection = server.Connect();
  const std::string form = "Name=piped";
  ASSERT_TRUE(connection.Send(
      "GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n\r\n"
      "GET /nothing HTTP/1.1\r\nHost: a\r\n\r\n"
      "POST " +
      kProgram +
      "/echo HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(form.size()) + "\r\n\r\n" + form +
      "HEAD /zel/nav2.gif HTTP/1.1\r\nHost: a\r\n\r\n"
      "GET /zel/nav2.gif HTTP/1.1\r\nHost: a\r\n\r\n"));
  const auto first = connection.Read();
  const auto second = connection.Read();
  const auto third = connection.Read();
  const auto fourth = connection.Read(true);
  const auto fifth = connection.Read();
  ASSERT_TRUE(first && second && third && fourth && fifth);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, SiteFile("nav1.gif"));
  EXPECT_EQ(second->status, 404);
  EXPECT_EQ(third->status, 200);
  EXPECT_TRUE(test::Contains(third->body, "[piped]")) << third->body;
  EXPECT_EQ(fourth->status, 200);
  EXPECT_EQ(fourth->Header("Content-Length"), std::to_string(SiteFile("nav2.gif").size()));
  EXPECT_EQ(fifth->body, SiteFile("nav2.gif"));
}

TEST_F(ServerLimits, LimitsHoldWhileReading) {
  RunningServer server(SitePath(), {"--program", test::kProbe}, scratch / "log");
  const std::string post = "POST " + kProgram + "/echo HTTP/1.1\r\nHost: a\r\n";

  // A declared length over the limit is refused at once: the body is never sent.
  {
    HttpConnection connection = server.Connect("", 5s);
    ASSERT_TRUE(connection.Send(post + "Content-Length: 1000000000\r\n\r\n"));
    const auto answer = connection.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_TRUE(connection.ClosedByServer(5s));
  }
  // A chunked body is counted as it comes: refused once it passes 16 MiB, long before the
  // 40 MiB this client would send.
  {
    HttpConnection connection = server.Connect("", 5s);
    ASSERT_TRUE(connection.Send(post + "Content-Type: application/x-www-form-urlencoded\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(1u << 20, 'x') + "\r\n";
    int sent = 0;
    while (sent < 40 && connection.Send(chunk)) ++sent;
    EXPECT_LT(sent, 40);
    const auto answer = connection.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
  }
  // A chunked body within the limit reaches the program whole.
  {
    const auto answer = Exchange(server, post + "Content-Type: application/x-www-form-urlencoded\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n"
                                                "5\r\nName=\r\n6\r\nchunky\r\n0\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(test::Contains(answer->body, "[chunky]")) << answer->body;
  }
  // Endless header lines: the answer comes once the head passes its limit, and the client
  // cannot push the 8 MiB it has.
  {
    HttpConnection connection = server.Connect("", 5s);
    std::string lines;
    for (int i = 0; i < 1000; ++i)
      lines += "X-Filler-" + std::to_string(i % 90) + ": " + std::string(100, 'h') + "\r\n";
    ASSERT_TRUE(connection.Send("GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n"));
    int sent = 0;
    while (sent < 80 && connection.Send(lines)) ++sent;
    EXPECT_LT(sent, 80);
    const auto answer = connection.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 431);
  }
  // Refusals that the head alone decides.
  struct Case {
    std::string request;
    int status;
  };
  std::string manyHeaders;
  for (int i = 0; i < 101; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
  const std::vector<Case> cases = {
      {"GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n" + manyHeaders + "\r\n", 431},
      {"GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\nX-Long: " + std::string(70000, 'l') + "\r\n\r\n",
       431},
      {"GET /zel/" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", 414},
      // The body is passed as sent or not at all: an encoded body is refused, not expanded.
      {post + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", 415},
      {"GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nabcd", 400},
      {"BREW " + kProgram + "/ HTTP/1.1\r\nHost: a\r\n\r\n", 405},
      {"GET nowhere HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    const auto answer = Exchange(server, c.request);
    ASSERT_TRUE(answer) << c.request.substr(0, 80);
    EXPECT_EQ(answer->status, c.status) << c.request.substr(0, 80);
  }
  // Through it all the server serves.
  auto still = server.Client().Get("/zel/nav1.gif");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
}

TEST_F(ServerLimits, ABodyIsSentOnlyWhenTheServerAsksForIt) {
  RunningServer server(SitePath(), {"--program", test::kProbe}, scratch / "log");
  HttpConnection connection = server.Connect("", 5s);
  const std::string form = "Name=continued";
  ASSERT_TRUE(
      connection.Send("POST " + kProgram +
                      "/echo HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(form.size()) + "\r\n\r\n"));
  // "100 Continue" first; the answer once the body is there.
  ASSERT_TRUE(connection.WaitFor("HTTP/1.1 100 Continue\r\n\r\n"));
  ASSERT_TRUE(connection.Send(form));
  const auto answer = connection.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(test::Contains(answer->body, "[continued]")) << answer->body;
}

TEST_F(ServerLimits, RangesAndRevalidation) {
  RunningServer server(SitePath(), {}, scratch / "log");
  auto client = server.Client();
  const std::string image = SiteFile("title.jpg");
  const std::string size = std::to_string(image.size());

  auto part = client.Get("/zel/title.jpg", {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->Header("Content-Range"), "bytes 10-19/" + size);
  EXPECT_EQ(part->body, image.substr(10, 10));

  auto tail = client.Get("/zel/title.jpg", {{"Range", "bytes=-5"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, image.substr(image.size() - 5));

  // Thousands of ranges: the file once, not thousands of copies of it.
  std::string many = "bytes=0-";
  for (int i = 1; i < 2600; ++i) many += ",0-";
  auto whole = client.Get("/zel/title.jpg", {{"Range", many}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, image);

  auto beyond = client.Get("/zel/title.jpg", {{"Range", "bytes=" + size + "-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->Header("Content-Range"), "bytes */" + size);

  // A range of another version of the file: the whole of this one.
  auto changed = client.Get("/zel/title.jpg", {{"Range", "bytes=0-9"}, {"If-Range", "\"old\""}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, image);

  const std::string etag = whole->Header("ETag");
  ASSERT_FALSE(etag.empty());
  auto same = client.Get("/zel/title.jpg", {{"If-None-Match", etag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_TRUE(same->body.empty());
  auto since = client.Get("/zel/title.jpg", {{"If-Modified-Since", whole->Header("Last-Modified")}});
  ASSERT_TRUE(since);
  EXPECT_EQ(since->status, 304);
  auto other = client.Get("/zel/title.jpg", {{"If-None-Match", "\"other\""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);

  // A file that changes is served as it is now.
  test::WriteFile(SitePath() / "html" / "changing.txt", "first");
  auto before = client.Get("/zel/changing.txt");
  test::WriteFile(SitePath() / "html" / "changing.txt", "second version");
  auto now = client.Get("/zel/changing.txt");
  ASSERT_TRUE(before && now);
  EXPECT_EQ(before->body, "first");
  EXPECT_EQ(now->body, "second version");
  fs::remove(SitePath() / "html" / "changing.txt");
  auto gone = client.Get("/zel/changing.txt");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
}

TEST_F(ServerLimits, SlowAndIdleClientsCannotStopTheServer) {
  RunningServer server(
      SitePath(),
      {"--head-time-limit", "2", "--body-time-limit", "2", "--connections-per-client", "1000"},
      scratch / "log");
  // Clients that trickle a head and never finish it, and clients that keep a connection open
  // after a request: more of them than the old server had threads.
  std::vector<HttpConnection> slow;
  for (int i = 0; i < 150; ++i) {
    slow.push_back(server.Connect("", 5s));
    slow.back().Send("GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\nX-Slow: ");
  }
  std::vector<HttpConnection> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(server.Connect("", 5s));
    idle.back().Send("GET /zel/nav2.gif HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(idle.back().Read()) << i;
  }
  // A new visitor is served all the same.
  for (const std::string path : {"/zel/nav1.gif", "/cgi-bin/Tallibox.exe/"}) {
    HttpConnection visitor = server.Connect("", 5s);
    visitor.Send("GET " + path + " HTTP/1.1\r\nHost: a\r\n\r\n");
    const auto answer = visitor.Read();
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
  }
  // A head must be whole within its time limit, however steadily it trickles.
  HttpConnection trickle = server.Connect("", 5s);
  trickle.Send("GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n");
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    closed =
        !trickle.Send("X-Line-" + std::to_string(i) + ": v\r\n") || trickle.ClosedByServer(100ms);
  }
  EXPECT_TRUE(closed);
  // So must a body.
  HttpConnection slowBody = server.Connect("", 5s);
  slowBody.Send("POST " + kProgram + "/ HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\n");
  closed = false;
  for (int i = 0; i < 40 && !closed; ++i)
    closed = !slowBody.Send("x") || slowBody.ClosedByServer(100ms);
  EXPECT_TRUE(closed);
  for (HttpConnection* c : {&slow.front(), &slow.back()}) EXPECT_TRUE(c->ClosedByServer(4s));
}

TEST_F(ServerLimits, ConnectionsPerClientAreCapped) {
  RunningServer server(SitePath(), {"--connections-per-client", "4"}, scratch / "log");
  std::vector<HttpConnection> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(server.Connect("127.0.0.1", 5s));
    held.back().Send("GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n");
  }
  // A fifth from the same address is turned away ...
  HttpConnection fifth = server.Connect("127.0.0.1", 5s);
  const auto refused = fifth.Read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_TRUE(fifth.ClosedByServer(5s));
  // ... while another address is served.
  HttpConnection other = server.Connect("127.0.0.2", 5s);
  ASSERT_TRUE(other.Connected());
  other.Send("GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n\r\n");
  const auto served = other.Read();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  // A finished connection makes room again.
  held.front().Send("\r\n");
  ASSERT_TRUE(held.front().Read());
  held.erase(held.begin());
  int status = 0;
  for (int i = 0; i < 20 && status != 200; ++i) {
    std::this_thread::sleep_for(50ms);
    HttpConnection again = server.Connect("127.0.0.1", 5s);
    again.Send("GET /zel/nav1.gif HTTP/1.1\r\nHost: a\r\n\r\n");
    const auto answer = again.Read();
    status = answer ? answer->status : -1;
  }
  EXPECT_EQ(status, 200);
  // The refusal's line in the access log gives its own time, not the time since the clock began.
  server.Stop();
  std::smatch took;
  const std::string log = server.Log();
  ASSERT_TRUE(std::regex_search(log, took, std::regex(" 503 [0-9]+ ([0-9]+)ms"))) << log;
  EXPECT_LT(std::stol(took[1]), 5000) << log;
}

TEST_F(ServerLimits, SeveralOrLongCookieHeadersKeepTheSession) {
  RunningServer server(SitePath(), {}, scratch / "log");
  auto client = server.Client();
  auto login = client.PostForm(kProgram + "/checkpassword",
                               {{"Username", "admin"}, {"Password", "Admin-Pass-1"}},
                               {{"Referer", "http://127.0.0.1" + kProgram + "/"}});
  ASSERT_TRUE(login);
  const std::string setCookie = login->Header("Set-Cookie");
  const std::string session = setCookie.substr(0, setCookie.find(';'));
  ASSERT_TRUE(test::Contains(session, "TallimoSession=")) << setCookie;
  std::smatch link;
  ASSERT_TRUE(std::regex_search(login->body, link, std::regex("Tallibox.exe/[A-Za-z]+/([0-9]+)\"")))
      << login->body;
  const std::string menu = kProgram + "/menu/" + link[1].str();
  const std::string longCookie = "prefs=" + std::string(5000, 'p');

  struct Case {
    test::Headers cookies;
  };
  const std::vector<Case> cases = {
      {{{"Cookie", session}}},
      {{{"Cookie", longCookie + "; " + session}}},
      {{{"Cookie", longCookie}, {"Cookie", session}}},
      {{{"Cookie", "a=1"}, {"Cookie", "b=2; " + session + "; c=3"}}},
  };
  for (const Case& c : cases) {
    test::Headers headers = c.cookies;
    headers.emplace_back("Referer", "http://127.0.0.1" + kProgram + "/");
    auto page = client.Get(menu, headers);
    ASSERT_TRUE(page);
    EXPECT_TRUE(test::Contains(page->body, "Main Menu"))
        << c.cookies.size() << " " << page->body.substr(0, 300);
    auto download = client.Get("/zel/TS20261213.csv", c.cookies);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
  }
  // Without the session neither the page nor the export.
  auto page =
      client.Get(menu, {{"Cookie", longCookie}, {"Referer", "http://127.0.0.1" + kProgram + "/"}});
  ASSERT_TRUE(page);
  EXPECT_FALSE(test::Contains(page->body, "Main Menu"));
  auto download = client.Get("/zel/TS20261213.csv", {{"Cookie", longCookie}});
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 404);
}

TEST_F(ServerLimits, ProgramsStartCleanAndEndWithTheServer) {
  const fs::path report = Script("report.sh",
                                 "{ printf 'Content-type: text/plain\\r\\n\\r\\n'\n"
                                 // Read by the shell itself: around a fork of its own
                                 // the shell blocks every signal for a moment.
                                 "  while read -r key value; do case $key in SigBlk:|SigIgn:)\n"
                                 "    printf '%s\\t%s\\n' $key $value;; esac; done < /proc/$$/status\n"
                                 "  echo \"pid=$$ group=$(cut -d' ' -f5 /proc/$$/stat)\"\n"
                                 "  echo \"sockets=$(ls -l /proc/$$/fd | grep -c socket)\"\n"
                                 "} > \"$out\"\n");
  {
    RunningServer server(SitePath(), {"--program", report.string()}, scratch / "log1");
    auto answer = server.Client().Get(kProgram + "/");
    ASSERT_TRUE(answer);
    // No signal blocked, none of the standard ones ignored (glibc itself sets up its two
    // internal real-time signals in every program it starts).
    std::smatch masks;
    ASSERT_TRUE(std::regex_search(answer->body, masks,
                                  std::regex("SigBlk:\t([0-9a-f]+)\nSigIgn:\t([0-9a-f]+)")))
        << answer->body;
    EXPECT_EQ(std::stoull(masks[1].str(), nullptr, 16), 0u) << answer->body;
    EXPECT_EQ(std::stoull(masks[2].str(), nullptr, 16) & 0x7FFFFFFFu, 0u) << answer->body;
    EXPECT_TRUE(test::Contains(answer->body, "sockets=0")) << answer->body;
    std::smatch ids;
    ASSERT_TRUE(std::regex_search(answer->body, ids, std::regex("pid=([0-9]+) group=([0-9]+)")));
    EXPECT_EQ(ids[1].str(), ids[2].str());  // a process group of its own
  }

  // A program running when the server stops is killed, with what it started.
  const fs::path pids = scratch / "pids";
  const fs::path slow =
      Script("slow.sh", "sleep 30 &\necho \"$$ $!\" > " + pids.string() + "\nwait\n");
  RunningServer server(SitePath(), {"--program", slow.string()}, scratch / "log2");
  HttpConnection pending = server.Connect("", 5s);
  pending.Send("GET " + kProgram + "/ HTTP/1.1\r\nHost: a\r\n\r\n");
  for (int i = 0; i < 100 && test::ReadFile(pids).find(' ') == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  const std::string text = test::ReadFile(pids);
  ASSERT_NE(text.find(' '), std::string::npos);
  const pid_t program = std::stoi(text);
  const pid_t child = std::stoi(text.substr(text.find(' ') + 1));
  EXPECT_EQ(server.Stop(), 0);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = test::ProcessEnded(program) && test::ProcessEnded(child);
    if (!ended) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(ended);
}

TEST_F(ServerLimits, AStartingServerClearsWhatAKilledOneLeft) {
  const fs::path pids = scratch / "pid";
  const fs::path slow = Script("slow.sh", "echo $$ > " + pids.string() + "\nsleep 30\n");
  RunningServer first(SitePath(), {"--program", slow.string()}, scratch / "log");
  ASSERT_NE(first.Port(), 0);
  const std::string listen = "127.0.0.1:" + std::to_string(first.Port());
  HttpConnection pending = first.Connect("", 5s);
  pending.Send("POST " + kProgram +
               "/ HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: 26\r\n\r\nPassword=secret-of-someone");
  for (int i = 0; i < 100 && test::ReadFile(pids).empty(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(test::ReadFile(pids).empty());
  first.Stop(SIGKILL);
  const pid_t orphan = std::stoi(test::ReadFile(pids));
  EXPECT_FALSE(test::ProcessEnded(orphan));  // the killed server could not stop it

  const fs::path folder = first.PrivateFolder();
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::is_empty(folder));  // the request's files, the password among them
  // A link planted there goes, and what it leads to stays.
  test::WriteFile(scratch / "outside", "keep me");
  fs::create_directory_symlink(scratch.path(), folder / "planted");

  // A new server on the same address (so with the same private folder) starts clean: the
  // program is stopped, its files are gone.
  RunningServer second(SitePath(), {}, scratch / "log", listen);
  ASSERT_EQ(second.Port(), first.Port()) << second.Log();
  EXPECT_TRUE(fs::is_empty(folder));
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = test::ProcessEnded(orphan);
    if (!ended) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(ended);
  kill(-orphan, SIGKILL);  // in any case
  EXPECT_EQ(test::ReadFile(scratch / "outside"), "keep me");
  EXPECT_EQ(second.Stop(), 0);
  EXPECT_FALSE(fs::exists(folder));

  // A private folder that is a link (planted by someone else) is not used at all.
  fs::create_directory_symlink(scratch.path(), folder);
  RunningServer third(SitePath(), {}, scratch / "log", listen);
  EXPECT_EQ(third.Port(), 0);
  EXPECT_NE(third.Stop(), 0);
  EXPECT_TRUE(fs::exists(scratch / "outside"));
}

// Programs wait in a queue that each client address shares with the others: one address that
// floods it is refused its own excess, and another is still served, next.
TEST_F(ServerLimits, OneAddressCannotCrowdOutTheOthers) {
  const fs::path steady = Script(
      "steady.sh", "sleep 1\nprintf 'Content-type: text/plain\\r\\n\\r\\ndone' > \"$out\"\n");
  RunningServer server(SitePath(),
                       {"--program", steady.string(), "--programs-at-once", "1", "--program-queue", "2"},
                       scratch / "log");
  const auto ask = [&](const std::string& from) {
    HttpConnection connection = server.Connect(from, 10s);
    connection.Send("GET " + kProgram + "/ HTTP/1.1\r\nHost: a\r\n\r\n");
    return connection;
  };
  // One running, two waiting, three refused at once.
  std::vector<HttpConnection> flood;
  for (int i = 0; i < 6; ++i) flood.push_back(ask("127.0.0.1"));
  std::this_thread::sleep_for(300ms);
  const auto asked = std::chrono::steady_clock::now();
  HttpConnection other = ask("127.0.0.2");
  const auto answer = other.Read();
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "done");
  // After the program that was running, before the flood's next.
  EXPECT_LT(waited, 2500ms);
  std::multiset<int> statuses;
  for (HttpConnection& connection : flood) {
    const auto reply = connection.Read();
    ASSERT_TRUE(reply);
    statuses.insert(reply->status);
    if (reply->status == 503) {
      EXPECT_EQ(reply->Header("Retry-After"), "5");
    }
  }
  // The newest waiting one gave its place to the other address.
  EXPECT_EQ(statuses, (std::multiset<int>{200, 200, 503, 503, 503, 503}));
}

// A body goes into its file as it comes, and the form is read from there: after a burst of the
// largest bodies, every one held at once, the server is back near the memory it had before.
TEST_F(ServerLimits, LargeBodiesLeaveNoMemoryBehind) {
  const fs::path quick =
      Script("quick.sh", "printf 'Content-type: text/plain\\r\\n\\r\\nstored' > \"$out\"\n");
  RunningServer server(SitePath(), {"--program", quick.string()}, scratch / "log");
  const auto memory = [&](const std::string& key) {  // kilobytes
    const std::string status = test::ReadFile("/proc/" + std::to_string(server.Pid()) + "/status");
    const std::size_t at = status.find(key + ":");
    return at == std::string::npos ? 0L : std::stol(status.substr(at + key.size() + 1));
  };
  ASSERT_TRUE(server.Client().Get(kProgram + "/"));
  const long idle = memory("VmRSS");

  const std::size_t size = (16u << 20) - 4096;  // just under the limit
  const std::string encoded = "Small=1&Big=" + std::string(size - 12, 'b');
  const std::string upload(size - 512, 'u');
  std::vector<std::future<int>> posts;
  for (int i = 0; i < 8; ++i) {
    posts.push_back(std::async(std::launch::async, [&, i] {
      auto reply = i % 2 == 0
                       ? test::HttpClient(server.Port(), 60s)
                             .Post(kProgram + "/x", encoded, "application/x-www-form-urlencoded")
                       : test::HttpClient(server.Port(), 60s)
                             .PostMultipart(kProgram + "/x", {{"Receipt", upload, "r.pdf", "application/pdf"}});
      return reply && reply->body == "stored" ? reply->status : -1;
    }));
  }
  for (auto& post : posts) EXPECT_EQ(post.get(), 200);
  const long after = memory("VmRSS");
  std::cout << "server memory: " << idle / 1024 << " MB idle, " << after / 1024
            << " MB after eight 16 MB posts (" << memory("VmHWM") / 1024 << " MB at the peak)\n";
  EXPECT_LT(after, idle + 16 * 1024) << idle << " kB before, " << after << " kB after";
}

// The private folder lies where only the site's user can create a folder: in $XDG_RUNTIME_DIR
// when that is a folder of this user's, else in the site's folder; never in the temporary
// folder that every user shares, where another user could take its name first and so keep the
// server from starting.
TEST_F(ServerLimits, ThePrivateFolderIsWhereOnlyTheSiteUserCanCreateFolders) {
  // Answers with the path of its profile.
  const fs::path where =
      Script("where.sh", "printf 'Content-type: text/plain\\r\\n\\r\\n%s' \"$1\" > \"$out\"\n");
  const fs::path runtime = scratch / "runtime";
  fs::create_directory(runtime);
  fs::create_directory_symlink(runtime, scratch / "runtime-link");
  struct Case {
    std::string environment;  // none when empty
    fs::path parent;          // where the private folder is
  };
  const std::vector<Case> cases = {
      {"", SitePath()},
      {"XDG_RUNTIME_DIR=" + runtime.string(), runtime},
      // Not a folder of this user's, or not one at all: the site's folder.
      {"XDG_RUNTIME_DIR=", SitePath()},
      {"XDG_RUNTIME_DIR=runtime", SitePath()},
      {"XDG_RUNTIME_DIR=" + (scratch / "runtime-link").string(), SitePath()},
      {"XDG_RUNTIME_DIR=" + (scratch / "missing").string(), SitePath()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> environment;
    if (!c.environment.empty()) environment.push_back(c.environment);
    RunningServer server(SitePath(), {"--program", where.string()}, scratch / "log", "127.0.0.1:0",
                         environment);
    ASSERT_NE(server.Port(), 0) << c.environment << "\n" << server.Log();
    const fs::path folder = server.PrivateFolderIn(c.parent);
    auto answer = server.Client().Get(kProgram + "/");
    ASSERT_TRUE(answer) << c.environment;
    EXPECT_TRUE(answer->body.starts_with(folder.string() + "/request-")) << c.environment << "\n"
                                                                         << answer->body;
    EXPECT_EQ(fs::symlink_status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
        << c.environment;
    EXPECT_TRUE(fs::is_empty(server.TempFolder())) << c.environment;
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_FALSE(fs::exists(folder)) << c.environment;
  }
}

}  // namespace
}  // namespace tallibox
