// Keeping a site over the years: a site of schema version 1, as the first build with a version
// made it, upgraded and then used through every subsystem's pages; the program and the server on
// a database of another version; databases that must not be upgraded; a backup of a live site
// under concurrent submissions, restored and checked.
#include "site/site_maintenance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "db/database.hpp"
#include "db/schema.hpp"
#include "support/harness.hpp"
#include "support/http_client.hpp"
#include "support/pages.hpp"
#include "support/running_server.hpp"

namespace tallibox {
namespace {

using test::Contains;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::ReadFile;
using test::RunResult;
using test::Site;
namespace fs = std::filesystem;

using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kAdmin = TALLIBOX_ADMIN_BINARY;
const fs::path kFixture = fs::path(TALLIBOX_TEST_DATA) / "site_v1";
const std::string kFixturePassword = "fixture-pass-1";

// The fixture's people: the administrator, a manager and one of the manager's employees, whose
// sheets are typed in (not from client profiles).
constexpr std::int64_t kFixtureAdmin = 1;
constexpr std::int64_t kFixtureManager = 5;
constexpr std::int64_t kFixtureEmployee = 7;

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

ToolResult RunAdmin(const std::vector<std::string>& args) {
  std::string command = kAdmin;
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>&1 </dev/null";
  ToolResult result;
  FILE* tool = popen(command.c_str(), "r");
  if (tool == nullptr) return result;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, tool)) result.output.append(buffer, n);
  const int status = pclose(tool);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string SitePath(const Site& site) { return site.Dir().path().string(); }

// Puts the version-1 fixture's database and export files into a site made without a database.
void LoadFixture(const Site& site) {
  {
    Database db = Database::Create(site.DatabasePath().string());
    db.Execute(ReadFile(kFixture / "Tallibox.sql"), "Fixture");
    db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  for (const auto& entry : fs::directory_iterator(kFixture)) {
    if (entry.path().extension() == ".csv") fs::copy_file(entry.path(), site.Dir() / "html" / entry.path().filename());
  }
}

using test::Scalar;

using Columns = std::map<std::string, std::vector<std::string>>;

// The columns of every table of the database.
Columns ColumnsOf(Database& db) {
  std::vector<std::string> tables;
  Statement list = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  while (list.Step()) tables.push_back(list.Text("name"));
  Columns columns;
  for (const std::string& table : tables) {
    Statement info = db.Prepare("PRAGMA table_info(\"" + table + "\")");
    while (info.Step()) columns[table].push_back(info.Text("name"));
  }
  return columns;
}

// Every row of the tables, in these columns, as text, by table.
std::map<std::string, std::string> TableContents(Database& db, const Columns& columns) {
  std::map<std::string, std::string> contents;
  for (const auto& [table, names] : columns) {
    Statement rows = db.Prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    std::string& text = contents[table];
    while (rows.Step()) {
      for (const std::string& column : names) text += (rows.IsNull(column) ? "NULL" : "'" + rows.Text(column) + "'") + ",";
      text += "\n";
    }
  }
  return contents;
}

std::map<std::string, std::string> TableContents(Database& db) { return TableContents(db, ColumnsOf(db)); }

// The tables, indexes and their definitions.
std::vector<std::string> SchemaOf(Database& db) {
  std::vector<std::string> schema;
  Statement rows = db.Prepare("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE "
                              "'sqlite_%' AND name <> 'Probe' ORDER BY type, name");
  while (rows.Step()) {
    schema.push_back(rows.Text("type") + " " + rows.Text("name") + " on " + rows.Text("tbl_name") + ": " +
                     (rows.IsNull("sql") ? "" : rows.Text("sql")));
  }
  return schema;
}

std::vector<std::string> SchemaOfANewDatabase(const Site& site) {
  const fs::path path = site.Dir() / "new.mdb";
  Database db = Database::Create(path.string());
  CreateSchema(db);
  return SchemaOf(db);
}

std::vector<fs::path> FilesLike(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  return files;
}

// A page of the program, with the session of `who` and the Referer of a page of the site.
RunResult Page(const Site& site, std::int64_t who, const std::string& method, const std::string& path,
               const std::string& from, const Fields& fields = {}) {
  Profile p = site.NewProfile(method, path, site.StartSession(who));
  p.Set("CGI", "Referer", kProgramRoot + from);
  for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
  return site.Run(kProgram, p);
}

// What a page that failed shows.
std::string FailureSign(const std::string& page) {
  for (const char* sign : {"There was a problem:", "<H1>Error in ", "Unauthorized Access", "Bad POST selector",
                           "Bad *GET* selector", "must be upgraded", "503 Service Unavailable"}) {
    if (page.find(sign) != std::string::npos) return sign;
  }
  return "";
}

// A new timesheet of typed-in rows as its form sends it: `marker` as the first row's client,
// eight hours on Monday at 10.00 an hour.
Fields NewTimesheet(std::int64_t who, const std::string& name, const std::string& marker,
                    const std::string& sunday) {
  const std::string id = std::to_string(who);
  Fields form = {{"MSIE", "1"}, {"UserID", id}, {"PageID", "0"}, {"CALLFUNC", "0"}, {"TimesheetID", "0"},
                 {"EmployeeID", name + "-" + id}, {"Sunday_Date", sunday}, {"Another", "0"},
                 {"totalhours", "8"}};
  for (int row = 1; row <= 3; ++row) {
    const std::string p = "client" + std::to_string(row) + "_";
    for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}) {
      form.emplace_back(p + day, row == 1 && std::string(day) == "mon" ? "8" : "0");
    }
    form.insert(form.end(), {{p + "ClientName", row == 1 ? marker : ""}, {p + "Engagement", ""},
                             {p + "WorkCode", ""}, {p + "total", row == 1 ? "8" : "0"},
                             {p + "rate", row == 1 ? "10" : "0"}, {p + "charge", "Hourly"},
                             {"ProfileID_" + std::to_string(row), "0"}});
  }
  return form;
}

TEST(SiteMaintenance, AVersionOneSiteIsUpgradedWithEveryRowAndWorksAfterwards) {
  Site site(false);
  LoadFixture(site);
  const std::string session = site.StartSession(kFixtureAdmin);
  std::map<std::string, std::string> before;
  Columns version1;
  {
    Database db = site.OpenDatabase();
    ASSERT_EQ(db.SchemaVersion(), 1);
    version1 = ColumnsOf(db);
    before = TableContents(db);
  }

  // Before the upgrade every request gets the page that asks for it, and nothing else runs.
  for (const char* method : {"GET", "POST"}) {
    Profile p = site.NewProfile(method, "/menu/1", session);
    p.Set("CGI", "Referer", kProgramRoot + "/");
    const RunResult page = site.Run(kProgram, p);
    EXPECT_EQ(page.exitCode, 0);
    EXPECT_TRUE(page.output.starts_with("HTTP/1.0 503 Service Unavailable\r\n")) << page.output;
    EXPECT_TRUE(Contains(page.output, "<H2>This site's database must be upgraded.</H2>")) << page.output;
    EXPECT_TRUE(Contains(page.output, "Its tables are of version 1; this program needs version " +
                                          std::to_string(kSchemaVersion))) << page.output;
  }
  {
    Database db = site.OpenDatabase();
    EXPECT_EQ(TableContents(db), before);
  }

  const ToolResult upgrade = RunAdmin({"upgrade", SitePath(site)});
  ASSERT_EQ(upgrade.exitCode, 0) << upgrade.output;
  EXPECT_TRUE(Contains(upgrade.output, "Step 2: ") && Contains(upgrade.output, "Step 3: ")) << upgrade.output;
  EXPECT_TRUE(Contains(upgrade.output, "The database is now at schema version " + std::to_string(kSchemaVersion)))
      << upgrade.output;
  // The backup taken first is the database as it was.
  const std::vector<fs::path> backups = FilesLike(site.Dir() / "db", ".bak");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(Contains(upgrade.output, "Backup of the database at schema version 1: " + backups[0].string()))
      << upgrade.output;
  {
    Database backup = Database::Open(backups[0].string());
    EXPECT_EQ(backup.SchemaVersion(), 1);
    EXPECT_EQ(TableContents(backup), before);
  }

  // Every row is kept, the tables are those of a new site, and the sums are what they were. The
  // stored queries have this program's texts, and the menu its order.
  std::map<std::string, std::string> after;
  {
    Database db = site.OpenDatabase();
    EXPECT_EQ(db.SchemaVersion(), kSchemaVersion);
    EXPECT_EQ(SchemaOf(db), SchemaOfANewDatabase(site));
    const std::map<std::string, std::string> kept = TableContents(db, version1);
    for (const auto& [table, rows] : before) {
      if (table != "StoredQueries") {
        EXPECT_EQ(kept.at(table), rows) << table;
      }
    }
    for (const StoredQueryDefinition& query : StoredQueryDefinitions()) {
      Statement text = db.Prepare("SELECT SqlText FROM StoredQueries WHERE Name = :name");
      ASSERT_TRUE(text.Bind(":name", query.name).Step()) << query.name;
      EXPECT_EQ(text.Text("SqlText"), query.sql);
    }
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM StoredQueries"),
              static_cast<std::int64_t>(StoredQueryDefinitions().size()));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM AccessFunctions a JOIN AccessFunctions b "
                         "ON a.rowid < b.rowid WHERE a.SortOrder >= b.SortOrder"), 0);
    EXPECT_EQ(Scalar(db, "SELECT SUM(TotalPay) AS N FROM Timesheets"), 1063875000);
    EXPECT_EQ(Scalar(db, "SELECT SUM(ExpenseItemAmount) AS N FROM \"Expense Details\""),
              Scalar(db, "SELECT SUM(Account1Total + Account2Total + Account3Total + Account4Total + "
                         "Account5Total + Account6Total + Account7Total + Account8Total + Account9Total + "
                         "Account10Total + Account11Total + Account12Total) AS N FROM \"Expense Reports\""));
    after = TableContents(db);
  }

  // A second upgrade changes nothing and takes no backup.
  const ToolResult again = RunAdmin({"upgrade", SitePath(site)});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(Contains(again.output, "nothing to do")) << again.output;
  EXPECT_EQ(FilesLike(site.Dir() / "db", ".bak").size(), 1u);
  {
    Database db = site.OpenDatabase();
    EXPECT_EQ(TableContents(db), after);
  }
  const ToolResult check = RunAdmin({"check", SitePath(site)});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_TRUE(Contains(check.output, "Everything is in order.")) << check.output;

  // Every subsystem's pages on the upgraded site.
  struct Visit {
    std::int64_t who;
    const char* method;
    std::string path;
    std::string from;
    Fields fields;
    std::string shows;
  };
  const std::string a = std::to_string(kFixtureAdmin), m = std::to_string(kFixtureManager),
                    u = std::to_string(kFixtureEmployee);
  const Visit visits[] = {
      {kFixtureAdmin, "GET", "/menu/" + a, "/", {}, "Interface Timesheets"},
      {kFixtureAdmin, "GET", "/admin/" + a, "/menu/" + a, {}, "/listemployees/" + a},
      {kFixtureAdmin, "GET", "/listemployees/" + a, "/admin/" + a, {}, "emp0010"},
      {kFixtureAdmin, "GET", "/listprofiles/" + a, "/admin/" + a, {}, "Birchwood Clinic"},
      {kFixtureEmployee, "GET", "/review_ts/" + u, "/menu/" + u, {}, "Retrieve"},
      {kFixtureEmployee, "POST", "/gettimesheet", "/review_ts/" + u,
       {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}}, "/gettimesheet2/"},
      {kFixtureEmployee, "POST", "/getexpense", "/review/" + u,
       {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}}, "/getexpense2/"},
      {kFixtureEmployee, "GET", "/create_ts/" + u, "/menu/" + u, {}, "Submit Timesheet"},
      {kFixtureEmployee, "GET", "/create/" + u, "/menu/" + u, {}, "Submit Expense Report"},
      {kFixtureEmployee, "POST", "/newtimesheet", "/create_ts/" + u,
       NewTimesheet(kFixtureEmployee, "Tester, Upgraded", "After the upgrade", "12/13/26"), "After the upgrade"},
      {kFixtureManager, "POST", "/approvetimesheet", "/approve_ts/" + m, {{"UserID", m}, {"EmployeeID", u}},
       "/gettimesheet/"},
      {kFixtureManager, "POST", "/approveexpense", "/approve/" + m, {{"UserID", m}, {"EmployeeID", u}},
       "/getexpense/"},
      {kFixtureManager, "POST", "/deletetimesheet", "/delete_ts/" + m, {{"UserID", m}, {"EmployeeID", u}},
       "/gettimesheet/"},
      {kFixtureAdmin, "GET", "/interface_ts/" + a, "/menu/" + a, {}, "approved timesheet"},
      {kFixtureAdmin, "POST", "/interface_ts", "/interface_ts/" + a, {{"UserID", a}}, "interfaced successfully"},
      {kFixtureAdmin, "GET", "/interface/" + a, "/menu/" + a, {}, "approved expense report"},
      {kFixtureAdmin, "POST", "/interface", "/interface/" + a, {{"UserID", a}}, "interfaced successfully"},
      {kFixtureAdmin, "GET", "/compactdbase/" + a, "/admin/" + a, {}, "ompact"},
  };
  for (const Visit& visit : visits) {
    SCOPED_TRACE(visit.method + std::string(" ") + visit.path);
    const RunResult page = Page(site, visit.who, visit.method, visit.path, visit.from, visit.fields);
    EXPECT_EQ(FailureSign(page.output), "") << page.output;
    EXPECT_TRUE(Contains(page.output, visit.shows)) << page.output;
  }
  // The login with the password the version-1 site had.
  Profile login = site.NewProfile("POST", "/checkpassword");
  login.Set("CGI", "Referer", kProgramRoot + "/").Set("Form Literal", "Username", "emp0001")
      .Set("Form Literal", "Password", kFixturePassword);
  const RunResult welcome = site.Run(kProgram, login);
  EXPECT_TRUE(Contains(welcome.output, "Set-Cookie: TallimoSession=")) << welcome.output;

  // The two exports wrote their files, and the site is still in order.
  EXPECT_EQ(FilesLike(site.Dir() / "html", ".csv").size(), 4u);
  const ToolResult checkAfter = RunAdmin({"check", SitePath(site)});
  EXPECT_EQ(checkAfter.exitCode, 0) << checkAfter.output;
}

// Databases that the site tool must not upgrade: each is refused with its reason, the file stays
// byte for byte as it was, no backup is taken, the check reports it, and the program's pages say
// what the administrator must do.
TEST(SiteMaintenance, ADamagedOrNewerDatabaseIsRefusedAndReported) {
  struct Case {
    const char* name;
    std::function<void(const Site&)> spoil;
    std::string refusal;    // in the upgrade's message
    std::string finding;    // in the check's report
    std::string page;       // in the program's page; "" when the page cannot be made
  };
  const Case cases[] = {
      {"a page of the timesheet rows overwritten",
       [](const Site& site) {
         std::int64_t page = 0;
         {
           Database db = site.OpenDatabase();
           page = Scalar(db, "SELECT rootpage AS N FROM sqlite_master WHERE name = 'Timesheet Details'");
         }
         std::FILE* file = std::fopen(site.DatabasePath().c_str(), "r+b");
         ASSERT_NE(file, nullptr);
         const std::string garbage(4096, '\x5a');
         std::fseek(file, static_cast<long>((page - 1) * 4096), SEEK_SET);
         std::fwrite(garbage.data(), 1, garbage.size(), file);
         std::fclose(file);
       },
       "fails its integrity check", "FAILED  the database file is damaged", ""},
      {"a version newer than the program's",
       [](const Site& site) { site.OpenDatabase().SetSchemaVersion(kSchemaVersion + 1); },
       "newer than this program knows", "newer than this program knows",
       "<H2>This site's database is newer than its program.</H2>"},
      {"no version at all",
       [](const Site& site) { site.OpenDatabase().SetSchemaVersion(0); },
       "has no schema version", "has no schema version", "<H2>This site's database must be upgraded.</H2>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site(false);
    LoadFixture(site);
    c.spoil(site);
    const std::string bytes = ReadFile(site.DatabasePath());

    const ToolResult upgrade = RunAdmin({"upgrade", SitePath(site)});
    EXPECT_EQ(upgrade.exitCode, 1) << upgrade.output;
    EXPECT_TRUE(Contains(upgrade.output, c.refusal)) << upgrade.output;
    EXPECT_TRUE(Contains(upgrade.output, "nothing was changed")) << upgrade.output;
    EXPECT_EQ(ReadFile(site.DatabasePath()), bytes);
    EXPECT_TRUE(FilesLike(site.Dir() / "db", ".bak").empty());

    const ToolResult check = RunAdmin({"check", SitePath(site)});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_TRUE(Contains(check.output, c.finding)) << check.output;

    if (!c.page.empty()) {
      const RunResult page = Page(site, kFixtureAdmin, "GET", "/menu/1", "/");
      EXPECT_TRUE(Contains(page.output, c.page)) << page.output;
    }
  }
}

TEST(SiteMaintenance, TheCheckFindsBrokenRules) {
  Site site(false);
  LoadFixture(site);
  ASSERT_EQ(RunAdmin({"upgrade", SitePath(site)}).exitCode, 0);
  {
    Database db = site.OpenDatabase();
    db.Execute("DELETE FROM Timesheets WHERE TimesheetID = 3");
    db.Execute("DELETE FROM \"Expense Reports\" WHERE ExpenseReportID = 3");
    db.Execute("DELETE FROM Employees WHERE Username = 'emp0001'");
  }
  fs::remove(site.Dir() / "html" / "4636971696-2.csv");
  const ToolResult check = RunAdmin({"check", SitePath(site)});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  for (const char* finding :
       {"FAILED  1 timesheet rows without their timesheet: TimesheetID 3\n",
        "FAILED  1 expense items without their report: ExpenseReportID 3\n",
        "FAILED  1 justifications without their report: ExpenseReportID 3\n",
        "FAILED  9 employees whose manager is gone: EmployeeID 6, 7, 8, 9, 10, …\n",
        "ok      no exported timesheets without their export file\n",
        "4 problems found.\n"}) {
    EXPECT_TRUE(Contains(check.output, finding)) << finding << "\n" << check.output;
  }
  // Every export of the day gone: its records have no file.
  fs::remove(site.Dir() / "html" / "4636971696.csv");
  const ToolResult noFiles = RunAdmin({"check", SitePath(site)});
  EXPECT_TRUE(Contains(noFiles.output, "FAILED  9 exported timesheets without their export file: TimesheetID 1, 2, 4,"))
      << noFiles.output;
  EXPECT_TRUE(Contains(noFiles.output, "FAILED  9 exported expense reports without their export file: ExpenseReportID 1, 2, 4,"))
      << noFiles.output;
}

TEST(SiteMaintenance, TheServerRefusesAnOlderDatabaseOrUpgradesItWhenAsked) {
  Site site(false);
  LoadFixture(site);
  {
    test::RunningServer server(site.Dir().path(), {}, site.Dir() / "refused.log");
    EXPECT_EQ(server.Port(), 0);
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_TRUE(Contains(server.Log(), "tallibox-admin upgrade " + SitePath(site))) << server.Log();
  }
  {
    Database db = site.OpenDatabase();
    EXPECT_EQ(db.SchemaVersion(), 1);
  }
  test::RunningServer server(site.Dir().path(), {"--upgrade"}, site.Dir() / "upgraded.log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  EXPECT_TRUE(Contains(server.Log(), "Step 2: ")) << server.Log();
  EXPECT_EQ(FilesLike(site.Dir() / "db", ".bak").size(), 1u);
  const auto page = server.Client().Get("/cgi-win/Tallibox.exe");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << page->body;
  Database db = site.OpenDatabase();
  EXPECT_EQ(db.SchemaVersion(), kSchemaVersion);
}

// Ten employees submit new timesheets through the server without pause while the backup runs;
// the restored site passes the check and holds every submission answered before it began.
// A site whose database is on a database server is backed up with the server's tools: the
// command says so and writes nothing. Its check and upgrade work as on a file.
TEST(SiteMaintenance, ASiteOnADatabaseServerIsCheckedButNotCopiedByTheTool) {
  if (!test::OnPostgres()) GTEST_SKIP() << "PostgreSQL only";
  Site site;
  const fs::path file = site.Dir() / "site.tallibox-backup";
  const ToolResult backup = RunAdmin({"backup", SitePath(site), file.string()});
  EXPECT_NE(backup.exitCode, 0);
  EXPECT_TRUE(Contains(backup.output, "on a database server: back it up with the server's own tools (pg_dump)"))
      << backup.output;
  EXPECT_FALSE(fs::exists(file));
  const ToolResult check = RunAdmin({"check", SitePath(site)});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const ToolResult upgrade = RunAdmin({"upgrade", SitePath(site)});
  EXPECT_EQ(upgrade.exitCode, 0) << upgrade.output;
  EXPECT_TRUE(Contains(upgrade.output, "nothing to do")) << upgrade.output;
}

// An empty database of the test cluster, dropped at the end of the test.
class ClusterDatabase {
 public:
  explicit ClusterDatabase(const std::string& stem)
      : name_(stem + "_" + std::to_string(getpid()) + "_" + std::to_string(std::time(nullptr))) {
    Database::Open(test::TestClusterUri()).Execute("CREATE DATABASE " + name_);
  }
  ~ClusterDatabase() { Database::Open(test::TestClusterUri()).Execute("DROP DATABASE " + name_ + " WITH (FORCE)"); }
  ClusterDatabase(const ClusterDatabase&) = delete;
  ClusterDatabase& operator=(const ClusterDatabase&) = delete;
  std::string Uri() const { return test::TestClusterDatabase(name_); }

 private:
  std::string name_;
};

TEST(SiteMaintenance, ASiteIsCreatedOnADatabaseServerOnlyWhenItsDatabaseIsEmpty) {
  if (!test::OnPostgres()) GTEST_SKIP() << "PostgreSQL only";
  const ClusterDatabase database("created");
  test::TempDir dir;
  const ToolResult created =
      RunAdmin({"create", (dir / "site").string(), "--database", database.Uri(), "--demo", "--password", "First-Pass1"});
  ASSERT_EQ(created.exitCode, 0) << created.output;
  EXPECT_TRUE(Contains(ReadFile(dir / "site" / "Vendrake.ini"), "Database=\"" + database.Uri() + "\""));
  EXPECT_FALSE(fs::exists(dir / "site" / "db" / "Tallibox.mdb"));
  const ToolResult check = RunAdmin({"check", (dir / "site").string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // A second site in the same database is refused and leaves no folder behind.
  const ToolResult again = RunAdmin({"create", (dir / "other").string(), "--database", database.Uri()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(Contains(again.output, "is not empty")) << again.output;
  EXPECT_FALSE(fs::exists(dir / "other"));
  Database db = Database::Open(database.Uri());
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM Employees WHERE AccessLevel = 'SuperUser'"), 1);
}

// A site's database file moves to a database server whole: every row and amount, with new rows
// keyed after the copied ones; the setting changes only once the copy agrees with the file.
TEST(SiteMaintenance, ASiteMovesFromItsFileToADatabaseServer) {
  if (!test::OnPostgres()) GTEST_SKIP() << "PostgreSQL only";
  Site site(false);
  LoadFixture(site);
  ASSERT_EQ(RunAdmin({"upgrade", SitePath(site)}).exitCode, 0);
  const ClusterDatabase database("moved");
  const std::string before = ReadFile(site.SettingsPath());

  Database::Open(database.Uri()).Execute("CREATE TABLE Stranger (Id BIGINT)");
  const ToolResult refused = RunAdmin({"copy-database", SitePath(site), database.Uri()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.output, "not empty; nothing was copied")) << refused.output;
  EXPECT_EQ(ReadFile(site.SettingsPath()), before);
  Database::Open(database.Uri()).Execute("DROP TABLE Stranger");

  const ToolResult copied = RunAdmin({"copy-database", SitePath(site), database.Uri()});
  ASSERT_EQ(copied.exitCode, 0) << copied.output;
  EXPECT_TRUE(Contains(ReadFile(site.SettingsPath()), "Database=\"" + database.Uri() + "\""));
  const ToolResult check = RunAdmin({"check", SitePath(site)});
  EXPECT_EQ(check.exitCode, 0) << check.output;

  Database file = Database::Open(site.DatabasePath().string());
  Database server = Database::Open(database.Uri());
  for (const std::string sql : {"SELECT COUNT(*) AS N FROM Employees", "SELECT COUNT(*) AS N FROM Timesheets",
                                "SELECT SUM(ExpenseItemAmount) AS N FROM \"Expense Details\"",
                                "SELECT MAX(TimesheetID) AS N FROM Timesheets"}) {
    EXPECT_EQ(Scalar(server, sql), Scalar(file, sql)) << sql;
  }
  const std::int64_t next = server.Prepare("INSERT INTO Timesheets (EmployeeID) VALUES (1) RETURNING TimesheetID").Insert();
  EXPECT_EQ(next, Scalar(file, "SELECT MAX(TimesheetID) AS N FROM Timesheets") + 1);
  // Moved once: the site no longer has a file to copy.
  EXPECT_TRUE(Contains(RunAdmin({"copy-database", SitePath(site), database.Uri()}).output, "already on a database server"));
}

TEST(SiteMaintenance, ABackupOfALiveSiteRestoresEverySubmissionAnsweredBeforeIt) {
  TALLIBOX_SQLITE_ONLY("a copy of the database file");
  Site site;
  constexpr int kClients = 10;
  std::vector<std::int64_t> employees;
  std::vector<std::string> cookies;
  for (int c = 0; c < kClients; ++c) {
    employees.push_back(site.AddEmployee("Client" + std::to_string(c), "User", "client" + std::to_string(c), "Client-Pass1"));
    cookies.push_back(std::string(kSessionCookie) + "=" + site.StartSession(employees.back()));
  }
  test::RunningServer server(site.Dir().path(), {}, site.Dir() / "server.log");
  ASSERT_NE(server.Port(), 0) << server.Log();

  std::mutex mutex;
  std::set<std::string> answered;  // the markers of the submissions that got their page
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      test::HttpClient http(server.Port(), std::chrono::seconds(60));
      const std::string id = std::to_string(employees[static_cast<std::size_t>(c)]);
      for (int n = 0; !stop; ++n) {
        const std::string marker = "client" + std::to_string(c) + "-sheet" + std::to_string(n);
        const Fields fields = NewTimesheet(employees[static_cast<std::size_t>(c)], "Tester, Client" + std::to_string(c),
                                           marker, "12/06/26");
        const auto response = http.PostForm(
            "/cgi-win/Tallibox.exe/newtimesheet", fields,
            {{"Cookie", cookies[static_cast<std::size_t>(c)]},
             {"Referer", "http://127.0.0.1/cgi-win/Tallibox.exe/create_ts/" + id},
             {"Origin", "http://127.0.0.1"}});
        if (!response || response->status != 200 || !FailureSign(response->body).empty() ||
            !Contains(response->body, marker)) {
          ++failures;
          continue;
        }
        std::lock_guard lock(mutex);
        answered.insert(marker);
      }
    });
  }
  const auto waitForAnswers = [&](std::size_t count) {
    for (int i = 0; i < 6000; ++i) {
      {
        std::lock_guard lock(mutex);
        if (answered.size() >= count) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  waitForAnswers(3 * kClients);
  std::set<std::string> beforeBackup;
  {
    std::lock_guard lock(mutex);
    beforeBackup = answered;
  }
  const fs::path file = site.Dir() / "backup.tgz";
  const ToolResult backup = RunAdmin({"backup", SitePath(site), file.string()});
  std::size_t duringBackup = 0;
  {
    std::lock_guard lock(mutex);
    duringBackup = answered.size() - beforeBackup.size();
  }
  waitForAnswers(answered.size() + kClients);
  stop = true;
  for (std::thread& client : clients) client.join();
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  EXPECT_EQ(failures, 0);
  EXPECT_GT(duringBackup, 0u) << "the backup did not run beside the submissions";

  const fs::path restored = site.Dir() / "restored";
  const ToolResult restore = RunAdmin({"restore", restored.string(), file.string()});
  ASSERT_EQ(restore.exitCode, 0) << restore.output;
  const ToolResult check = RunAdmin({"check", restored.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  Database db = Database::Open((restored / "db" / "Tallibox.mdb").string());
  for (const std::string& marker : beforeBackup) {
    Statement sheets = db.Prepare("SELECT COUNT(*) AS N FROM \"Timesheet Details\" WHERE Client = :marker");
    ASSERT_TRUE(sheets.Bind(":marker", marker).Step());
    EXPECT_EQ(sheets.Integer("N"), 1) << marker;
  }
  // The restored site is its own: its settings name its own folders.
  const std::string settings = ReadFile(restored / "Vendrake.ini");
  EXPECT_TRUE(Contains(settings, "Database=\"" + (restored / "db").string() + "\"")) << settings;
  EXPECT_TRUE(Contains(settings, "HTML=\"" + (restored / "html").string() + "\"")) << settings;
}

// A backup keeps the export files exactly as the database has them marked, restores into an
// empty folder or over a stopped site (whose files move aside), and refuses to overwrite.
TEST(SiteMaintenance, BackupAndRestoreKeepTheExportFilesAndTheEarlierSite) {
  Site site(false);
  LoadFixture(site);
  ASSERT_EQ(RunAdmin({"upgrade", SitePath(site)}).exitCode, 0);
  const fs::path file = site.Dir() / "site.tgz";
  const ToolResult backup = RunAdmin({"backup", SitePath(site), file.string()});
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  EXPECT_TRUE(Contains(backup.output, "the database (schema version " + std::to_string(kSchemaVersion) +
                                          "), 2 export files")) << backup.output;
  EXPECT_EQ(RunAdmin({"backup", SitePath(site), file.string()}).exitCode, 1);

  // Over the stopped site itself, after a change that the backup does not hold.
  {
    Database db = site.OpenDatabase();
    db.Execute("DELETE FROM Timesheets");
  }
  const ToolResult restore = RunAdmin({"restore", SitePath(site), file.string()});
  ASSERT_EQ(restore.exitCode, 0) << restore.output;
  EXPECT_TRUE(Contains(restore.output, "earlier settings, database and HTML folder are in")) << restore.output;
  {
    Database db = site.OpenDatabase();
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM Timesheets"), 21);
  }
  EXPECT_EQ(FilesLike(site.Dir() / "html", ".csv").size(), 2u);
  for (const auto& entry : fs::directory_iterator(kFixture)) {
    if (entry.path().extension() != ".csv") continue;
    EXPECT_EQ(ReadFile(site.Dir() / "html" / entry.path().filename()), ReadFile(entry.path()));
  }
  EXPECT_EQ(RunAdmin({"check", SitePath(site)}).exitCode, 0);

  // Not into a folder that holds something other than a site, nor from a file that is no backup.
  fs::create_directory(site.Dir() / "busy");
  test::WriteFile(site.Dir() / "busy" / "notes.txt", "mine");
  const ToolResult refused = RunAdmin({"restore", (site.Dir() / "busy").string(), file.string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.output, "neither empty nor a site")) << refused.output;
  const ToolResult notABackup = RunAdmin({"restore", (site.Dir() / "fresh").string(),
                                          (site.Dir() / "busy" / "notes.txt").string()});
  EXPECT_EQ(notABackup.exitCode, 1);
  EXPECT_FALSE(fs::exists(site.Dir() / "fresh"));
}

}  // namespace
}  // namespace tallibox
