// The resident program (`tallibox --worker`) against the program run per request: the same
// requests, of several employees and levels in turn, sent to one resident program on one copy of
// a site and to a program run for each on another copy must give the same answers byte for byte
// and leave the same rows, and nothing of one request may reach the next.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>

#include "auth/sessions.hpp"
#include "db/database.hpp"
#include "server/resident_programs.hpp"
#include "support/expense_forms.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using test::kProbe;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::Site;

using Fields = std::map<std::string, std::string>;

constexpr auto kTimeLimit = std::chrono::seconds(30);

// What differs between two runs of one request by design: the session a login makes and the
// date the fatal-error page gives.
std::string Comparable(std::string output) {
  static const std::regex cookie("TallimoSession=[0-9a-f]+");
  static const std::regex date("\r\nDate: [^\r]*\r\n");
  output = std::regex_replace(output, cookie, "TallimoSession=(token)");
  return std::regex_replace(output, date, "\r\nDate: (now)\r\n");
}

// Every row of a table, one line each.
std::string Rows(const Site& site, const std::string& sql) {
  Database db = site.OpenDatabase();
  Statement rows = db.Prepare(sql);
  std::string text;
  while (rows.Step()) text += TextOrEmpty(rows, "Row") + "\n";
  return text;
}

// Two copies of one site with the same employees and sessions: `alone` is served by a program
// run for each request, `kept` by one resident program of `binary`.
class ResidentProgram : public ::testing::Test {
 protected:
  void SetUpSites(const std::string& binary, const std::vector<std::string>& environment = {}) {
    binary_ = binary;
    environment_ = environment;
    for (const Site* site : {&alone, &kept}) {
      admin = site->AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass-1");
      manager = site->AddEmployee("Mo", "Manager", "mo", "Manager-Pass-1");
      user = site->AddEmployee("Uli", "User", "uli", "User-Pass-1", manager);
      other = site->AddEmployee("Ola", "User", "ola", "Other-Pass-1", manager);
      for (const std::int64_t who : {admin, manager, user, other}) {
        site->OpenDatabase()
            .Prepare("INSERT INTO Sessions (TokenHash, EmployeeID, Created, LastSeen) "
                     "VALUES (:hash, :employee, :now, :now)")
            .Bind(":hash", SessionTokenHash(Token(who)))
            .Bind(":employee", who)
            .Bind(":now", static_cast<std::int64_t>(std::time(nullptr)))
            .Run();
      }
    }
    // The environment the harness runs the program in.
    std::vector<std::string> variables{"PATH=/usr/bin:/bin", "TZ=UTC",
                                       "VENDRAKE_INI=" + kept.SettingsPath().string()};
    variables.insert(variables.end(), environment.begin(), environment.end());
    resident_ = std::make_unique<server::ResidentPrograms>(binary, variables, 1,
                                                           server::ResidentLimits{}, nullptr);
  }

  static std::string Token(std::int64_t who) { return "resident-test-" + std::to_string(who); }

  // A request of `who` (0: none logged in) sent from the page `referer` of the site.
  static Profile Request(const Site& site, std::int64_t who, const std::string& method,
                         const std::string& path, const std::string& referer,
                         const Fields& fields = {}) {
    Profile p = who == 0 ? site.NewProfile(method, path) : site.NewProfile(method, path, Token(who));
    p.Set("CGI", "Referer", kProgramRoot + referer);
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return p;
  }

  // `errors`: the file for the request's standard error.
  RunResult RunKept(const Profile& profile, fs::path errors = {}) {
    test::WriteFile(kept.ProfilePath(), profile.Text());
    std::error_code ec;
    fs::remove(kept.OutputPath(), ec);
    if (errors.empty()) errors = kept.Dir() / "stderr.txt";
    const server::ProgramRun run = resident_->Run(kept.ProfilePath().string(), errors.string(), kTimeLimit);
    RunResult result;
    result.exitCode = run.started ? run.exitStatus : -1;
    result.output = test::ReadFile(kept.OutputPath());
    if (fs::is_regular_file(errors)) result.errors = test::ReadFile(errors);
    test::TakePolicyLines(result);
    return result;
  }

  // Sends the request to both sites; expects the same answer, which holds `expected`.
  void Compare(const std::string& label, const std::function<Profile(const Site&)>& request,
               const std::string& expected) {
    SCOPED_TRACE(label);
    const RunResult one = alone.Run(binary_, request(alone), environment_);
    const RunResult resident = RunKept(request(kept));
    EXPECT_EQ(resident.exitCode, one.exitCode);
    EXPECT_EQ(Comparable(resident.output), Comparable(one.output));
    EXPECT_EQ(resident.policyLines, one.policyLines);
    EXPECT_EQ(resident.errors, one.errors);
    EXPECT_NE(one.output.find(expected), std::string::npos) << one.output;
  }

  // The rows both sites hold must be the same.
  void CompareRows(const std::string& sql) {
    EXPECT_EQ(Rows(kept, sql), Rows(alone, sql)) << sql;
  }

  Site alone;
  Site kept;
  std::int64_t admin = 0, manager = 0, user = 0, other = 0;
  std::string binary_;
  std::vector<std::string> environment_;
  std::unique_ptr<server::ResidentPrograms> resident_;
};

Fields TimesheetForm(std::int64_t who, const std::string& name, const std::string& client) {
  Fields form = {{"MSIE", "1"}, {"UserID", std::to_string(who)}, {"PageID", "0"},
                 {"CALLFUNC", "0"}, {"TimesheetID", "0"},
                 {"EmployeeID", "Tester, " + name + "-" + std::to_string(who)},
                 {"Sunday_Date", "12/06/26"}, {"Another", "0"}, {"totalhours", "16"}};
  const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  for (int n = 1; n <= 3; ++n) {
    const std::string row = "client" + std::to_string(n) + "_";
    for (const char* day : days) form[row + day] = "0";
    form[row + "ClientName"] = n == 1 ? client : "";
    form[row + "Engagement"] = n == 1 ? "E1" : "";
    form[row + "WorkCode"] = "";
    form[row + "total"] = n == 1 ? "16" : "0";
    form[row + "rate"] = "0";
    form[row + "charge"] = "Hourly";
    form["ProfileID_" + std::to_string(n)] = "0";
  }
  form["client1_mon"] = "8";
  form["client1_tue"] = "8";
  return form;
}

TEST_F(ResidentProgram, AnswersEveryPageAsTheProgramRunPerRequest) {
  SetUpSites(kProgram);
  const std::string u = std::to_string(user), m = std::to_string(manager),
                    a = std::to_string(admin), o = std::to_string(other);
  const auto get = [](std::int64_t who, std::string path, std::string from) {
    return [=](const Site& site) { return Request(site, who, "GET", path, from); };
  };
  const auto post = [](std::int64_t who, std::string path, std::string from, Fields fields) {
    return [=](const Site& site) { return Request(site, who, "POST", path, from, fields); };
  };
  // label, request, a text its page holds; employees and levels take turns.
  const std::vector<std::tuple<std::string, std::function<Profile(const Site&)>, std::string>> cases = {
      {"login page", get(0, "/", "/"), "Username"},
      {"login", post(0, "/checkpassword", "/", {{"Username", "uli"}, {"Password", "User-Pass-1"}}),
       "Set-Cookie: TallimoSession="},
      {"manager's menu", get(manager, "/menu/" + m, "/checkpassword"), "Main Menu"},
      {"wrong password", post(0, "/checkpassword", "/", {{"Username", "mo"}, {"Password", "nope-nope"}}),
       "Invalid Password!"},
      {"user's timesheet form", get(user, "/create_ts/" + u, "/menu/" + u), "client1_ClientName"},
      {"administration page", get(admin, "/admin/" + a, "/menu/" + a), "</HTML>"},
      {"another user's menu", get(user, "/menu/" + a, "/checkpassword"), "Unauthorized Access"},
      {"manager's expense form", get(manager, "/create/" + m, "/menu/" + m), "GRID_COUNTER"},
      {"user's timesheet", post(user, "/newtimesheet", "/create_ts/" + u, TimesheetForm(user, "Uli", "Acme")),
       "Modify Timesheet"},
      {"employee list", get(admin, "/listemployees/" + a, "/admin/" + a), "Uli"},
      {"manager's expense report", post(manager, "/newexpense", "/create/" + m, test::ReportFields(manager, "Mo", test::kExample)),
       "/getexpense2/"},
      {"other user's timesheet", post(other, "/newtimesheet", "/create_ts/" + o, TimesheetForm(other, "Ola", "Birch")),
       "Modify Timesheet"},
      {"timesheet list", post(user, "/gettimesheet", "/review_ts/" + u,
                              {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}}),
       "Acme"},
      {"a field missing", post(user, "/gettimesheet", "/review_ts/" + u, {{"UserID", u}}),
       "Unknown form field"},
      {"approval select", get(manager, "/approve_ts/" + m, "/menu/" + m), "</HTML>"},
      {"approval list", post(manager, "/approvetimesheet", "/approve_ts/" + m,
                             {{"UserID", m}, {"EmployeeID", u}}),
       "itemcount"},
      {"a manager's page for a user", get(user, "/approve_ts/" + u, "/menu/" + u), "Unauthorized Access"},
      {"interface page", get(admin, "/interface_ts/" + a, "/menu/" + a), "</HTML>"},
      {"expense list", post(manager, "/getexpense", "/review/" + m,
                            {{"UserID", m}, {"EmployeeID", m}, {"Sunday_Date", ""}}),
       "/getexpense2/"},
      {"deletion select", get(other, "/delete_ts/" + o, "/menu/" + o), "</HTML>"},
      {"no session", get(0, "/menu/" + u, "/checkpassword"), "Unauthorized Access"},
      {"profile list", get(user, "/listprofiles/" + u, "/menu/" + u), "</HTML>"},
      {"password form", get(other, "/changepassword/" + o, "/menu/" + o), "</HTML>"},
      {"unknown page", get(user, "/nosuchpage/" + u, "/menu/" + u), "Bad *GET* selector"},
      {"the login page again", get(0, "/", "/"), "Username"},
  };
  for (const auto& [label, request, expected] : cases) Compare(label, request, expected);
  CompareRows("SELECT TimesheetID || ' ' || EmployeeID || ' ' || DateSubmitted || ' ' || TotalHours AS Row "
              "FROM Timesheets");
  CompareRows("SELECT ExpenseReportID || ' ' || EmployeeID AS Row FROM \"Expense Reports\"");
  CompareRows("SELECT EmployeeID || ' ' || COUNT(*) AS Row FROM Sessions GROUP BY EmployeeID");
}

// The probe program's pages that fail half-way, end early or leave a transaction open: each
// request's failure, form values and open work end with it.
TEST_F(ResidentProgram, NothingOfARequestReachesTheNext) {
  SetUpSites(kProbe);
  const auto post = [](std::string path, Fields fields) {
    return [=](const Site& site) { return Request(site, 0, "POST", path, "/", fields); };
  };
  const auto get = [](std::string path) {
    return [=](const Site& site) { return Request(site, 0, "GET", path, "/"); };
  };
  // What each engine says of a table that is not there.
  const std::string noSuchTable = test::MissingTableFailure();
  const std::vector<std::tuple<std::string, std::function<Profile(const Site&)>, std::string>> cases = {
      {"a form value", post("/echo", {{"Name", "first <value>"}}), "[first &lt;value&gt;]"},
      {"the value not sent again", post("/echo", {}), "Unknown form field"},
      {"a transaction that fails half-way", post("/dbfail", {}), "KS reports: <CODE>" + noSuchTable},
      {"a store after it", post("/store", {{"Note", "after the failure"}}), "stored"},
      {"a page that fails half-way", get("/halfpage/1"), noSuchTable},
      {"a field missing half-way", post("/missingfield", {}), "Unknown form field"},
      {"an early end", post("/endearly", {}), "early"},
      {"a transaction left open", post("/leaveopen", {}), "left open"},
      {"a store after that", post("/store", {{"Note", "after the open one"}}), "stored"},
      {"the first form again", post("/echo", {{"Name", "second"}}), "[second]"},
  };
  for (const auto& [label, request, expected] : cases) Compare(label, request, expected);
  CompareRows("SELECT Id || ' ' || Note AS Row FROM Probe");
  EXPECT_EQ(Rows(kept, "SELECT Note AS Row FROM Probe"), "after the failure\nafter the open one\n");

  // The resident program, idle, holds no lock: a writer gets the database at once.
  Database db = kept.OpenDatabase();
  db.Execute(db.Engine() == DatabaseEngine::SQLite ? "PRAGMA busy_timeout = 0" : "SET lock_timeout = 1");
  EXPECT_EQ(test::FailureOf([&] {
              Transaction writing(db);
              writing.Commit();
            }),
            0);
}

// A request whose standard error could not be written (a full disk) leaves the next request's
// lines to it.
TEST_F(ResidentProgram, ANextRequestWritesItsErrorsAfterAFailedWrite) {
  SetUpSites(kProbe);
  const auto missing = [](const Site& site) { return Request(site, 0, "POST", "/missingfield", "/"); };
  EXPECT_EQ(RunKept(missing(kept), "/dev/full").exitCode, 0);
  Compare("the next request", missing, "Unknown form field");
  EXPECT_NE(alone.Run(kProbe, missing(alone)).errors.find("Unknown form field"), std::string::npos);
}

// A resident program killed in the middle of a request (here by a fault point inside a
// submission's transaction) answers as the program run per request does when killed there: no
// output, nothing stored; the next request is served by a new one.
TEST_F(ResidentProgram, AProgramKilledMidRequestIsReplaced) {
  SetUpSites(kProgram, {"TALLIBOX_FAULT_POINT=timesheet-before-commit"});
  const std::string u = std::to_string(user);
  const auto submit = [&](const Site& site) {
    return Request(site, user, "POST", "/newtimesheet", "/create_ts/" + u, TimesheetForm(user, "Uli", "Acme"));
  };
  const auto menu = [&](const Site& site) { return Request(site, user, "GET", "/menu/" + u, "/checkpassword"); };
  Compare("menu", menu, "Main Menu");
  const RunResult killed = RunKept(submit(kept));
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
  EXPECT_EQ(killed.output, "");
  Compare("killed submission", submit, "");
  Compare("menu after it", menu, "Main Menu");
  EXPECT_EQ(Rows(kept, "SELECT TimesheetID AS Row FROM Timesheets"), "");
}

// A connection to a database server that the server dropped (it restarted) fails the one request
// that finds it so, with the error block; the next request connects again.
TEST_F(ResidentProgram, AConnectionLostBetweenRequestsFailsOneRequestAndIsMadeAgain) {
  if (!test::OnPostgres()) GTEST_SKIP() << "PostgreSQL only";
  SetUpSites(kProbe);
  const auto store = [](const std::string& note) {
    return [=](const Site& site) { return Request(site, 0, "POST", "/store", "/", {{"Note", note}}); };
  };
  EXPECT_TRUE(test::Contains(RunKept(store("before")(kept)).output, "stored"));
  kept.OpenDatabase().Execute(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  const RunResult lost = RunKept(store("lost")(kept));
  EXPECT_EQ(lost.exitCode, 0);
  EXPECT_TRUE(test::Contains(lost.output, "(error #3146)")) << lost.output;
  EXPECT_TRUE(test::Contains(RunKept(store("after")(kept)).output, "stored")) << "the next request";
  EXPECT_EQ(Rows(kept, "SELECT Note AS Row FROM Probe ORDER BY Id"), "before\nafter\n");
}

// The database is opened again when the settings name another folder or another file has taken
// the place of the one open.
TEST_F(ResidentProgram, FollowsTheDatabaseFile) {
  TALLIBOX_SQLITE_ONLY("a file put in the database's place");
  SetUpSites(kProbe);
  const auto store = [](const std::string& note) {
    return [=](const Site& site) { return Request(site, 0, "POST", "/store", "/", {{"Note", note}}); };
  };
  Compare("first", store("first"), "stored 1");

  // Another file in the database's place: the next request writes into that one. (Each file is
  // complete, its log moved into it, before it is copied or moved.)
  const fs::path database = kept.DatabasePath();
  kept.OpenDatabase().Checkpoint();
  fs::copy_file(database, kept.Dir() / "replacement.mdb");
  {
    Database replacement = Database::Open((kept.Dir() / "replacement.mdb").string());
    replacement.Execute("INSERT INTO Probe (Note) VALUES ('only in the replacement')");
    replacement.Checkpoint();
  }
  fs::rename(kept.Dir() / "replacement.mdb", database);
  EXPECT_EQ(RunKept(store("second")(kept)).output, test::kHeaders + "stored 3\r\n");
  EXPECT_EQ(Rows(kept, "SELECT Note AS Row FROM Probe"), "first\nonly in the replacement\nsecond\n");

  // Another folder in the settings: the next request writes there.
  fs::create_directories(kept.Dir() / "elsewhere");
  kept.OpenDatabase().Checkpoint();
  fs::copy_file(database, kept.Dir() / "elsewhere" / "Tallibox.mdb");
  const std::string settings = test::ReadFile(kept.SettingsPath());
  test::WriteFile(kept.SettingsPath(),
                  std::regex_replace(settings, std::regex("Database=[^\n]*"),
                                     "Database=" + (kept.Dir() / "elsewhere").string()));
  EXPECT_EQ(RunKept(store("third")(kept)).output, test::kHeaders + "stored 4\r\n");
  EXPECT_EQ(Rows(kept, "SELECT Note AS Row FROM Probe"), "first\nonly in the replacement\nsecond\n");
}

}  // namespace
}  // namespace tallibox
