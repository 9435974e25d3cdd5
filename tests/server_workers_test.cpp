// tallibox-server with its resident programs: a program killed or held past the time limit in the
// middle of a request, programs replaced after their number of requests or past their memory cap,
// a changed setting on the next page, and no program left once the server has gone.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "db/database.hpp"
#include "site/site_tool.hpp"
#include "support/harness.hpp"
#include "support/running_server.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using test::RunningServer;
using test::TempDir;

// Base path of the program: it is the login page, and other pages are reached by appending to it,
// as with the checkpassword path below.
const std::string kLoginPage = "/cgi-bin/Tallibox.exe/";

// The resident programs of the server: its children that run with --worker.
std::set<pid_t> Workers(pid_t server) {
  // Collects the process ids of the direct children of `server` whose command line contains the
  // argument --worker.
  std::set<pid_t> workers;
  std::error_code ec;
  // The error_code overload makes a missing or unreadable /proc give an empty set instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only numeric entries of /proc are processes; entries like self or sys are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = test::ReadFile(entry.path() / "stat");
    // The command name in stat sits in parentheses and may itself hold ')' or spaces, so the last
    // ')' is searched for.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After ") S " comes the parent's process id.
    const pid_t parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
    const std::string cmdline = test::ReadFile(entry.path() / "cmdline");
    // cmdline separates arguments with NUL bytes, so appending '\0' matches an argument exactly
    // "--worker" and not "--workers" or "--worker-requests"; pids that test::ProcessEnded already
    // reports as ended are left out.
    if (parent == server && cmdline.find(std::string("--worker") + '\0') != std::string::npos &&
        !test::ProcessEnded(static_cast<pid_t>(std::stol(name)))) {
      workers.insert(static_cast<pid_t>(std::stol(name)));
    }
  }
  return workers;
}

// Polls every 10 ms until every pid has ended or `within` passes. An empty set gives true on the
// first pass, but a zero `within` gives false without checking at all.
bool AllEnded(const std::set<pid_t>& pids, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    bool ended = true;
    for (const pid_t pid : pids) ended = ended && test::ProcessEnded(pid);
    if (ended) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Each test gets its own TempDir, with a new site in it whose administrator password is
// Admin-Pass-1.
class ServerWorkers : public ::testing::Test {
 protected:
  ServerWorkers() {
    CreateSiteOptions options;
    options.site = Site().string();
    options.password = "Admin-Pass-1";
    CreateSite(options);
  }
  fs::path Site() const { return dir.path() / "site"; }

  // A login: it counts the attempt in the database before anything else, so that it waits
  // while another connection holds the database's write lock.
  std::future<std::optional<test::HttpResponse>> LoginLater(const RunningServer& server) const {
    // std::launch::async runs the POST on its own thread, so the test can go on while the worker
    // waits; `server` is captured by reference and must outlive the future.
    return std::async(std::launch::async, [&server] {
      return server.Client().PostForm(kLoginPage + "checkpassword",
                                      {{"Username", "admin"}, {"Password", "Admin-Pass-1"}},
                                      {{"Referer", "http://127.0.0.1" + kLoginPage}});
    });
  }
  // Holds the database's write lock until the transaction ends.
  Database Locked() const {
    // BEGIN IMMEDIATE takes the write lock at once; the returned Database keeps it until ROLLBACK
    // is executed on it.
    Database db = Database::Open((Site() / "db" / "Tallibox.mdb").string());
    db.Execute("BEGIN IMMEDIATE");
    return db;
  }

  TempDir dir;
};

TEST_F(ServerWorkers, AWorkerKilledMidRequestIsReplaced) {
  RunningServer server(Site(), {"--workers", "1"}, dir / "log");
  const std::set<pid_t> first = Workers(server.Pid());
  ASSERT_EQ(first.size(), 1u);
  std::optional<std::future<std::optional<test::HttpResponse>>> login;
  {
    Database lock = Locked();
    login.emplace(LoginLater(server));
    // The pause gives the login time to reach the only worker and block on the lock before that
    // worker is killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker waits for the lock
    kill(*first.begin(), SIGKILL);
    // get() blocks until the server has answered for the killed worker.
    const auto killed = login->get();
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->status, 502);  // as for a program killed in the middle of a request
    // Releasing the lock lets the replacement worker serve the three pages below.
    lock.Execute("ROLLBACK");
  }
  for (int i = 0; i < 3; ++i) {
    const auto res = server.Client().Get(kLoginPage);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  const std::set<pid_t> now = Workers(server.Pid());
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(*now.begin(), *first.begin());
}

TEST_F(ServerWorkers, ARequestPastTheTimeLimitFreesItsWorker) {
  // With a 1-second limit the login, blocked on the lock, must get 504 well under 5 seconds.
  RunningServer server(Site(), {"--workers", "1", "--time-limit", "1"}, dir / "log");
  const std::set<pid_t> first = Workers(server.Pid());
  {
    Database lock = Locked();
    const auto started = std::chrono::steady_clock::now();
    const auto slow = LoginLater(server).get();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 504);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    lock.Execute("ROLLBACK");
  }
  // The worker that held the timed-out request must be gone within 2 seconds.
  EXPECT_TRUE(AllEnded(first, std::chrono::seconds(2)));  // killed with its process group
  const auto res = server.Client().Get(kLoginPage);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(ServerWorkers, AChangedNoticeShowsOnTheNextPage) {
  RunningServer server(Site(), {"--workers", "1"}, dir / "log");
  auto before = server.Client().Get(kLoginPage);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->body.find("Closed on Friday for the move"), std::string::npos);
  const std::string settings = test::ReadFile(Site() / "Vendrake.ini");
  // Without a Notice line, regex_replace would change nothing and the check below would fail for
  // the wrong reason.
  ASSERT_NE(settings.find("\nNotice="), std::string::npos);
  // The pattern stops before CR or LF, so only the value changes and the file's line endings are
  // kept.
  test::WriteFile(Site() / "Vendrake.ini", std::regex_replace(settings, std::regex("\nNotice=[^\r\n]*"),
                                                              "\nNotice=Closed on Friday for the move"));
  auto after = server.Client().Get(kLoginPage);
  ASSERT_TRUE(after);
  EXPECT_NE(after->body.find("Closed on Friday for the move"), std::string::npos) << after->body;
}

TEST_F(ServerWorkers, WorkersAreReplacedAfterTheirRequestsOrPastTheirMemory) {
  // Starts a server with `options`, makes three requests and returns how many distinct worker pids
  // it saw; with --worker-requests 2 the pids run A, A, B, giving 2.
  const auto serveThree = [&](const std::vector<std::string>& options) {
    RunningServer server(Site(), options, dir / "log");
    std::vector<pid_t> seen;
    for (int i = 0; i < 3; ++i) {
      const auto res = server.Client().Get(kLoginPage);
      EXPECT_TRUE(res && res->status == 200);
      const std::set<pid_t> workers = Workers(server.Pid());
      EXPECT_EQ(workers.size(), 1u);
      if (!workers.empty()) seen.push_back(*workers.begin());
    }
    return std::set<pid_t>(seen.begin(), seen.end()).size();
  };
  EXPECT_EQ(serveThree({"--workers", "1"}), 1u);
  EXPECT_EQ(serveThree({"--workers", "1", "--worker-requests", "2"}), 2u);
  EXPECT_EQ(serveThree({"--workers", "1", "--worker-memory", "1"}), 3u);
}

TEST_F(ServerWorkers, NoWorkerOutlivesItsServer) {
  // SIGKILL cannot be caught by the server, so its workers must end without any cleanup by it.
  for (const int signal : {SIGTERM, SIGKILL}) {
    RunningServer server(Site(), {"--workers", "3"}, dir / "log");
    const auto res = server.Client().Get(kLoginPage);
    ASSERT_TRUE(res);
    const std::set<pid_t> workers = Workers(server.Pid());
    EXPECT_EQ(workers.size(), 3u);
    server.Stop(signal);
    EXPECT_TRUE(AllEnded(workers, std::chrono::seconds(2))) << "signal " << signal;
  }
}

TEST_F(ServerWorkers, ZeroWorkersRunAProgramPerRequest) {
  RunningServer server(Site(), {"--workers", "0"}, dir / "log");
  const auto res = server.Client().Get(kLoginPage);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // With zero workers a page is still served, yet no child carrying --worker remains.
  EXPECT_TRUE(Workers(server.Pid()).empty());
}

}  // namespace
}  // namespace tallibox
