// A site as the site tool creates it: the database's tables, stored queries and seed rows, the
// first administrator, the site files, and the tool's refusals.
#include "site/site_tool.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <map>
#include <set>

#include "db/database.hpp"
#include "auth/passwords.hpp"
#include "platform/request_failure.hpp"
#include "platform/settings_store.hpp"
#include "site/site_files.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Path of the site tool's executable, taken from the build macro TALLIBOX_ADMIN_BINARY. RunTool
// starts it as a separate process, so its exit code and error text can be checked the way a user
// would see them.
const std::string kAdminTool = TALLIBOX_ADMIN_BINARY;

using test::Scalar;

// One site for all the tests that only read it.
class CreatedSiteTest : public ::testing::Test {
 protected:
  // Builds one demo site with the administrator "boss" before any test in the suite runs. The
  // returned CreatedSite is kept because tests read its settingsFile and accounts. Tests that only
  // read may use the site as it is; a test that writes must go through Scratch() so later tests
  // still see the freshly created database.
  static void SetUpTestSuite() {
    dir = new TempDir();
    CreateSiteOptions options;
    options.site = (dir->path() / "site").string();
    options.adminName = "boss";
    options.password = "correct horse";
    options.demo = true;
    created = new CreatedSite(CreateSite(options));
  }
  // The CreatedSite record is deleted before the TempDir, whose destruction removes the folder the
  // site lives in.
  static void TearDownTestSuite() {
    delete created;
    delete dir;
  }
  static fs::path SitePath() { return dir->path() / "site"; }
  // A copy of the database that a test may change.
  Database Scratch() {
    const fs::path copy = scratch.path() / "Tallibox.mdb";
    fs::copy_file(SitePath() / "db" / "Tallibox.mdb", copy);
    return Database::Open(copy.string());
  }

  // Both pointers are shared by every test in the suite and are set only between SetUpTestSuite
  // and TearDownTestSuite.
  static TempDir* dir;
  static CreatedSite* created;
  // A non-static member, so each test gets a fresh, empty folder for its Scratch() copy.
  TempDir scratch;
};
TempDir* CreatedSiteTest::dir = nullptr;
CreatedSite* CreatedSiteTest::created = nullptr;

// Each entry that SiteFiles() lists must exist under html with exactly the recorded size. The
// named images and help pages must also exist. The db folder must hold something. The suite's
// temporary folder may contain only the "site" entry.
TEST_F(CreatedSiteTest, SettingsPointAtTheSite) {
  const SettingsStore store = SettingsStore::Open(created->settingsFile);
  EXPECT_EQ(store.Value("Database"), (SitePath() / "db").string());
  EXPECT_EQ(store.Value("HTML"), (SitePath() / "html").string());
  EXPECT_EQ(store.Value("CGI-WIN"), "cgi-bin");
  EXPECT_FALSE(store.Value("Help Desk Address").empty());
  // fs::file_size throws for a missing file, so a file that was never written fails the test as
  // well as one with the wrong size.
  for (const SiteFile& file : SiteFiles()) {
    EXPECT_EQ(fs::file_size(SitePath() / "html" / file.path), file.size) << file.path;
  }
  for (const char* name : {"back.gif", "title.jpg", "nav1.gif", "nav2.gif", "nav3.gif", "nav4.gif",
                           "nav5.gif", "checked.gif", "unchecked.gif", "help/index.html",
                           "copyright.html"}) {
    EXPECT_TRUE(fs::exists(SitePath() / "html" / name)) << name;
  }
  EXPECT_TRUE(fs::is_empty(dir->path() / "site" / "db") == false);
  // Nothing of the staging folder is left beside the site.
  for (const auto& entry : fs::directory_iterator(dir->path())) {
    EXPECT_EQ(entry.path().filename(), "site");
  }
}

// Only requires every listed field to be present; a table may have extra columns and still pass.
TEST_F(CreatedSiteTest, EveryTableAndFieldThePagesUse) {
  const std::map<std::string, std::vector<std::string>> tables = {
      {"Employees",
       {"EmployeeID", "FirstName", "LastName", "EmployeeNumber", "Title", "Department", "ManagerID",
        "EmailName", "Address", "City", "StateOrProvince", "PostalCode", "Country", "HomePhone",
        "WorkPhone", "Extension", "Username", "Password", "Corporation", "CostCenter", "Misc1",
        "Misc2", "Misc3", "Misc4", "Misc5", "AccessLevel", "RateAccess", "Notes"}},
      {"Departments", {"DepartmentID", "Department"}},
      {"ClientProfiles", {"ProfileID", "Client", "Engagement", "Bill", "Charge", "Rate", "Comments"}},
      {"Timesheets",
       {"TimesheetID", "EmployeeID", "DateSubmitted", "TotalHours", "TotalPay", "Approved",
        "DateApproved", "Interfaced", "DateInterfaced"}},
      {"Timesheet Details",
       {"TimesheetID", "PageID", "ProfileID", "Client", "Engagement", "WorkCode", "Bill",
        "SunHours", "MonHours", "TueHours", "WedHours", "ThuHours", "FriHours", "SatHours",
        "Rate", "Charge"}},
      {"Expense Reports",
       {"ExpenseReportID", "EmployeeID", "ExpenseRptName", "DateSubmitted", "AdvancePlane",
        "AdvanceHotel", "AdvanceOther", "BusinessPurpose", "GasPrice", "City", "Account1Total",
        "Account2Total", "Account3Total", "Account4Total", "Account5Total", "Account6Total",
        "Account7Total", "Account8Total", "Account9Total", "Account10Total", "Account11Total",
        "Account12Total", "Approved", "DateApproved", "Interfaced", "DateInterfaced"}},
      {"Expense Details",
       {"ExpenseReportID", "ExpenseCategoryID", "ExpenseDate", "ExpenseItemAmount",
        "ExpenseItemDestination"}},
      {"Justifications",
       {"ExpenseReportID", "JustificationDate", "Justification", "JustificationAmount"}},
      {"HTML Pages", {"PageID", "AuthorizedURL"}},
      {"AccessFunctions", {"AccessLevel", "Function", "URL_Action"}},
      {"InterfaceTS Export Spec", {"SpecID", "OutputField", "OrderNum"}},
      {"Interface Export Spec", {"SpecID", "OutputField", "OrderNum"}},
  };
  Database db = Database::Open((SitePath() / "db" / "Tallibox.mdb").string());
  for (const auto& [table, fields] : tables) {
    std::set<std::string> present;
    Statement info = db.Prepare("SELECT name FROM pragma_table_info(:table)");
    info.Bind(":table", table);
    while (info.Step()) present.insert(info.Text("name"));
    for (const std::string& field : fields) {
      EXPECT_TRUE(present.count(field)) << table << "." << field;
    }
  }
  // "[EXPENSE REPORTS]" is the same table.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM [EXPENSE REPORTS]"), 0);
}

// The first of the four accounts is the administrator, and its password is reported as given. The
// demo User accounts are checked against accounts[1].password below, so both of them share that
// one password.
TEST_F(CreatedSiteTest, TheFirstAdministratorAndTheDemoAccounts) {
  ASSERT_EQ(created->accounts.size(), 4u);
  EXPECT_EQ(created->accounts[0].username, "boss");
  EXPECT_EQ(created->accounts[0].password, "correct horse");

  Database db = Database::Open((SitePath() / "db" / "Tallibox.mdb").string());
  // COLLATE NOCASE lets the upper-case literal find the row stored for "boss".
  Statement admin = db.Prepare("SELECT * FROM Employees WHERE Username = 'BOSS' COLLATE NOCASE");
  ASSERT_TRUE(admin.Step());
  EXPECT_EQ(admin.Text("AccessLevel"), "SuperUser");
  // The first administrator is its own manager, so the self-join used for managers always finds a
  // row for it.
  EXPECT_EQ(admin.Integer("ManagerID"), admin.Integer("EmployeeID"));
  const std::string hash = admin.Text("Password");
  // rfind with start position 0 can only match at the beginning, so this is a prefix test for an
  // Argon2id hash string.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(VerifyPassword(hash, "correct horse"));
  EXPECT_FALSE(VerifyPassword(hash, "Correct horse"));
  // These fields must already hold values for the first administrator, not NULL.
  for (const char* exported : {"Corporation", "Department", "CostCenter", "EmployeeNumber"}) {
    EXPECT_FALSE(admin.IsNull(exported)) << exported;
  }

  // The inner self-join pairs each User with its manager's row. A User whose ManagerID matched no
  // employee would be dropped and would make the count of 2 fail.
  Statement demo = db.Prepare(
      "SELECT e.Username, e.AccessLevel, e.RateAccess, m.AccessLevel AS ManagerLevel, e.Password "
      "FROM Employees e JOIN Employees m ON m.EmployeeID = e.ManagerID WHERE e.AccessLevel = 'User'");
  std::set<std::int64_t> layouts;
  int users = 0;
  while (demo.Step()) {
    ++users;
    layouts.insert(demo.Integer("RateAccess"));
    EXPECT_EQ(demo.Text("ManagerLevel"), "Manager");
    EXPECT_TRUE(VerifyPassword(demo.Text("Password"), created->accounts[1].password));
  }
  EXPECT_EQ(users, 2);
  // The two demo users must differ in RateAccess, one with 0 and one with 1.
  EXPECT_EQ(layouts, (std::set<std::int64_t>{0, 1}));  // both timesheet layouts
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM ClientProfiles"), 3);
}

// Gathers, for each PageID, every AuthorizedURL that may open it. Pages 1 to 29 must each have at
// least one. Using operator[] on the map for a page with no rows inserts an empty set, which then
// fails the check.
TEST_F(CreatedSiteTest, EveryGetPageCanBeReachedFromSomePage) {
  Database db = Database::Open((SitePath() / "db" / "Tallibox.mdb").string());
  std::map<int, std::set<std::string>> pages;
  Statement rows = db.Prepare("SELECT PageID, AuthorizedURL FROM \"HTML Pages\"");
  while (rows.Step()) pages[static_cast<int>(rows.Integer("PageID"))].insert(rows.Text("AuthorizedURL"));
  for (int page = 1; page <= 29; ++page) EXPECT_FALSE(pages[page].empty()) << "page " << page;
  // Page 1 must accept both the "---" entry and the "checkpassword" entry.
  EXPECT_TRUE(pages[1].count("---"));
  EXPECT_TRUE(pages[1].count("checkpassword"));
  for (const int page : {3, 4, 5, 6, 7, 8, 22, 23, 24, 25, 26, 28, 29}) {
    EXPECT_TRUE(pages[page].count("admin")) << "page " << page;
  }
  // The menu's entries are pages the menu may open.
  Statement menu = db.Prepare("SELECT DISTINCT URL_Action FROM AccessFunctions");
  // Maps each menu action to the page it opens. ASSERT stops the test at the first action missing
  // from this map. Each mapped page must accept both "menu" and "checkpassword" as a way in.
  const std::map<std::string, int> pageOf = {
      {"create_ts", 16}, {"review_ts", 17}, {"approve_ts", 20}, {"delete_ts", 21},
      {"interface_ts", 27}, {"create", 9}, {"review", 10}, {"approve", 12}, {"delete", 11},
      {"interface", 15}, {"admin", 2}};
  while (menu.Step()) {
    const std::string action = menu.Text("URL_Action");
    ASSERT_TRUE(pageOf.count(action)) << action;
    EXPECT_TRUE(pages[pageOf.at(action)].count("menu")) << action;
    EXPECT_TRUE(pages[pageOf.at(action)].count("checkpassword")) << action;
  }
  // Two rows for the same way in would only slow the lookup down.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM \"HTML Pages\""),
            Scalar(db, "SELECT COUNT(*) AS N FROM (SELECT DISTINCT PageID, AuthorizedURL FROM \"HTML Pages\")"));
}

// The query has no ORDER BY, so the rows come back in the table's stored order, and that order is
// what is checked as the display order for each level.
TEST_F(CreatedSiteTest, MenusOfEveryLevelInDisplayOrder) {
  Database db = Database::Open((SitePath() / "db" / "Tallibox.mdb").string());
  for (const char* level : {"User", "Manager", "SuperUser"}) {
    std::vector<std::string> functions;
    Statement rows = db.Prepare("SELECT * FROM AccessFunctions WHERE [AccessLevel] = :level");
    rows.Bind(":level", level);
    while (rows.Step()) functions.push_back(rows.Text("Function"));
    ASSERT_FALSE(functions.empty()) << level;
    // The three groups open with their entries, in this order, and each opener comes first.
    EXPECT_EQ(functions.front(), "Create New Timesheet") << level;
    // Both searches run over the same vector, so comparing the iterators compares positions. For
    // example, expense at index 4 and admin at index 9 pass, and a missing entry fails through the
    // end() checks.
    const auto expense = std::find(functions.begin(), functions.end(), "Create New Expense Report");
    const auto admin = std::find(functions.begin(), functions.end(), "Administration");
    EXPECT_TRUE(expense != functions.end() && admin != functions.end() && expense < admin) << level;
  }
  // Entries whose action starts with "interface" may appear only in the SuperUser menu.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM AccessFunctions WHERE URL_Action LIKE 'interface%' "
                       "AND AccessLevel <> 'SuperUser'"),
            0);
}

// For each export layout, SpecID must run 1, 2, … up to the count in the order the rows are read.
// OrderNum must lie between 0 and the count, and every nonzero OrderNum must be unique while zero
// may repeat.
TEST_F(CreatedSiteTest, ExportLayoutsAndDepartments) {
  Database db = Database::Open((SitePath() / "db" / "Tallibox.mdb").string());
  for (const auto& [table, count] : std::vector<std::pair<std::string, int>>{
           {"\"InterfaceTS Export Spec\"", 13}, {"\"Interface Export Spec\"", 26}}) {
    // The names in the list already carry their double quotes because they contain blanks.
    Statement rows = db.Prepare("SELECT * FROM " + table);  // unsorted, as the format page reads it
    std::set<std::int64_t> orders;
    int expected = 1;
    while (rows.Step()) {
      EXPECT_EQ(rows.Integer("SpecID"), expected++) << table;
      EXPECT_FALSE(rows.Text("OutputField").empty());
      const std::int64_t order = rows.Integer("OrderNum");
      EXPECT_GE(order, 0);
      EXPECT_LE(order, count);
      if (order != 0) {
        EXPECT_TRUE(orders.insert(order).second) << table << " order " << order;
      }
    }
    // After the loop, expected is one past the last SpecID, so expected - 1 is the number of rows
    // read. For example, 13 rows leave expected at 14.
    EXPECT_EQ(expected - 1, count) << table;
  }
  EXPECT_GE(Scalar(db, "SELECT COUNT(*) AS N FROM Departments"), 1);
}

// ---- Stored queries ------------------------------------------------------------------------------

class StoredQueries : public CreatedSiteTest {
 protected:
  void SetUp() override {
    // Each test writes to its own scratch copy. The seed rows cover the cases the queries tell
    // apart. Approved -1 counts as approved, an Interfaced of NULL waits just like 0, 40005 is
    // already interfaced, and 40006 is unapproved. So 40001 to 40004 are the ones waiting.
    db.emplace(Scratch());
    // Employee 5's timesheets: 40001 and 40002 one series (40001), 40003 alone, 40004 without
    // rows; 40005 already interfaced, 40006 not approved.
    db->Execute(
        "INSERT INTO Timesheets (TimesheetID, EmployeeID, DateSubmitted, TotalPay, Approved, Interfaced) VALUES"
        " (40001, 5, '2026-12-06', 1000000, 1, 0), (40002, 5, '2026-12-06', 500000, 1, NULL),"
        " (40003, 6, '2026-12-06', 200000, -1, 0), (40004, 6, '2026-11-29', 0, 1, 0),"
        " (40005, 5, '2026-11-29', 300000, 1, 1), (40006, 5, '2026-12-13', 100000, 0, 0);"
        "INSERT INTO \"Timesheet Details\" (TimesheetID, PageID, Client) VALUES"
        " (40001, 40001, 'Acme'), (40001, 40001, 'Birch'), (40002, 40001, 'Cedar'),"
        " (40003, 40003, 'Acme'), (40005, 40005, 'Acme'), (40006, 40006, 'Acme');"
        "INSERT INTO \"Expense Reports\" (ExpenseReportID, EmployeeID, DateSubmitted, Approved, Interfaced) VALUES"
        " (50001, 5, '2026-12-06', 1, 0), (50002, 6, '2026-12-06', 1, NULL), (50003, 5, '2026-11-29', 0, 0);"
        "INSERT INTO \"Expense Details\" (ExpenseReportID, ExpenseCategoryID, ExpenseDate, ExpenseItemAmount) VALUES"
        " (50001, 7, '2026-12-07', 125000), (50001, 10, '2026-12-09', 280000), (50003, 1, '2026-11-30', 10000);"
        "INSERT INTO Justifications (ExpenseReportID, JustificationDate, Justification) VALUES"
        " (50001, '12/07/26', 'client lunch'), (50003, '11/30/26', 'x');");
  }
  // Runs a stored query, passing pid when given, and returns one field of every row as text. A
  // NULL becomes the string "NULL" so the expected vectors can name it.
  std::vector<std::string> Column(const std::string& query, const std::string& field,
                                  std::optional<std::int32_t> pid = {}) {
    std::vector<std::string> values;
    Statement rows = db->OpenStoredQuery(query, pid);
    while (rows.Step()) values.push_back(rows.IsNull(field) ? "NULL" : rows.Text(field));
    return values;
  }
  // The argument is a table name with an optional WHERE clause, appended after FROM.
  std::int64_t Count(const std::string& sql) { return Scalar(*db, "SELECT COUNT(*) AS N FROM " + sql); }

  // Empty until SetUp emplaces the scratch database.
  std::optional<Database> db;
};

TEST_F(StoredQueries, TimesheetQueries) {
  using V = std::vector<std::string>;
  // The parameter selects by TimesheetID. Cedar shares PageID 40001 but belongs to timesheet
  // 40002, so only Acme and Birch come back.
  EXPECT_EQ(Column("TimesheetDetails", "Client", 40001), (V{"Acme", "Birch"}));
  // NumIntTS: each waiting timesheet once, a series' rows adjacent.
  EXPECT_EQ(Column("NumIntTS", "TimesheetID"), (V{"40001", "40002", "40003", "40004"}));
  EXPECT_EQ(Column("NumIntTS", "PageID"), (V{"40001", "40001", "40003", "40004"}));
  // TotalPay comes through unchanged for each waiting timesheet, including the 0 of 40004.
  EXPECT_EQ(Column("NumIntTS", "TotalPay"), (V{"1000000", "500000", "200000", "0"}));
  // SelectForInterface_TS: one row per waiting series.
  EXPECT_EQ(Column("SelectForInterface_TS", "PageID"), (V{"40001", "40003", "40004"}));
  EXPECT_EQ(Column("SelectForInterface_TS", "EmployeeID"), (V{"5", "6", "6"}));
  EXPECT_EQ(Column("SelectForInterface_TS", "DateSubmitted"), (V{"2026-12-06", "2026-12-06", "2026-11-29"}));

  // Approving the unapproved 40006 sets Approved nonzero and stamps DateApproved with today's
  // local date.
  db->ExecuteStoredQuery("Approve Timesheet", 40006);
  EXPECT_EQ(Count("Timesheets WHERE TimesheetID = 40006 AND Approved <> 0 AND DateApproved = date('now', 'localtime')"), 1);

  // Six timesheets are seeded, and 40005 was already interfaced. The other five are marked: 40001
  // to 40004, plus 40006 now that it is approved. 40005 keeps its empty DateInterfaced, and both
  // waiting-lists are then empty.
  db->ExecuteStoredQuery("Interface_TS");
  EXPECT_EQ(Count("Timesheets WHERE Interfaced <> 0 AND DateInterfaced = date('now', 'localtime')"), 5);
  EXPECT_EQ(Count("Timesheets WHERE TimesheetID = 40005 AND DateInterfaced IS NULL"), 1);  // untouched
  EXPECT_TRUE(Column("NumIntTS", "TimesheetID").empty());
  EXPECT_TRUE(Column("SelectForInterface_TS", "PageID").empty());

  // Deleting timesheet 40001 removes its row and the two detail rows with that TimesheetID. The
  // Cedar row keeps PageID 40001 because it belongs to 40002.
  db->ExecuteStoredQuery("DeleteExistingTimesheet", 40001);
  EXPECT_EQ(Count("Timesheets WHERE TimesheetID = 40001"), 0);
  EXPECT_EQ(Count("\"Timesheet Details\" WHERE TimesheetID = 40001"), 0);
  EXPECT_EQ(Count("\"Timesheet Details\" WHERE PageID = 40001"), 1);  // 40002's row stays
}

TEST_F(StoredQueries, ExpenseReportQueries) {
  using V = std::vector<std::string>;
  // Only report 50001's two details come back, in the order 7 then 10. Their destinations were
  // never set, so both read as NULL.
  EXPECT_EQ(Column("weekexpenses", "ExpenseCategoryID", 50001), (V{"7", "10"}));
  EXPECT_EQ(Column("weekexpenses", "ExpenseItemDestination", 50001), (V{"NULL", "NULL"}));
  EXPECT_EQ(Column("NumIntExpRpts", "ExpenseReportID"), (V{"50001", "50002"}));
  // 125000 + 280000 = 405000 for 50001. Report 50002 has no details and sums to 0, not NULL. The
  // unapproved 50003 is not listed.
  EXPECT_EQ(Column("NumIntExpRpts", "SumOfExpenseItemAmount"), (V{"405000", "0"}));
  EXPECT_EQ(Column("SelectForInterface", "ExpenseReportID"), (V{"50001", "50002"}));
  // EXPECT_NO_THROW only requires that each named field can be read from the first row; the value
  // itself may be NULL.
  Statement row = db->OpenStoredQuery("SelectForInterface");
  ASSERT_TRUE(row.Step());
  for (const char* field : {"EmployeeID", "DateSubmitted", "Account1Total", "Account12Total",
                            "AdvancePlane", "AdvanceHotel", "AdvanceOther"}) {
    EXPECT_NO_THROW(row.IsNull(field)) << field;
  }
  EXPECT_TRUE(row.IsNull("BusinessPurpose"));
  // The reading statement is finished before the stored queries below change the same tables.
  row.Finish();

  // After 50003 is approved, all three seeded reports are waiting, so Interface marks 3.
  db->ExecuteStoredQuery("Approve", 50003);
  EXPECT_EQ(Count("\"Expense Reports\" WHERE ExpenseReportID = 50003 AND Approved <> 0 AND DateApproved IS NOT NULL"), 1);
  db->ExecuteStoredQuery("Interface");
  EXPECT_EQ(Count("\"Expense Reports\" WHERE Interfaced <> 0 AND DateInterfaced = date('now', 'localtime')"), 3);
  EXPECT_TRUE(Column("NumIntExpRpts", "ExpenseReportID").empty());

  // Deleting report 50001 also removes its details and its one justification. Only 50003's
  // justification remains, hence the count of 1.
  db->ExecuteStoredQuery("DeleteExistingExpense", 50001);
  EXPECT_EQ(Count("\"Expense Reports\" WHERE ExpenseReportID = 50001"), 0);
  EXPECT_EQ(Count("\"Expense Details\" WHERE ExpenseReportID = 50001"), 0);
  EXPECT_EQ(Count("Justifications WHERE ExpenseReportID = 50001"), 0);
  EXPECT_EQ(Count("Justifications"), 1);
}

// Exactly twelve stored queries exist. Opening any of the listed names must fail with
// RequestFailure rather than return rows.
TEST_F(StoredQueries, TwelveStoredQueriesAndNoTemporaryNames) {
  EXPECT_EQ(Count("StoredQueries"), 12);
  for (const char* temporary : {"GetEmployeeInfo", "GetURL", "GetSpec", "GetTIID", "GetEXID"}) {
    EXPECT_THROW(db->OpenStoredQuery(temporary), RequestFailure) << temporary;
  }
}

// ---- The tool's refusals ---------------------------------------------------------------------------

struct ToolRun {
  // The tool's process exit code; nonzero means it refused.
  int exitCode;
  // Everything the tool wrote to its error output.
  std::string errors;
};

// Runs the site tool with no extra environment and sends its error output to "tool-errors" inside
// dir. That file is why the refusal test expects a "tool-errors" entry.
ToolRun RunTool(const std::vector<std::string>& args, const TempDir& dir) {
  const test::RunResult r = test::RunProgram(kAdminTool, args, {}, dir / "tool-errors");
  return {r.exitCode, r.errors};
}

// Each refused case must exit nonzero and print its message. For example, "seven77" has 7
// characters and the long password has 65, both outside 8 to 64. No arguments at all gives the
// usage text.
TEST(SiteTool, RefusesWithAClearMessageAndLeavesNothingBehind) {
  TempDir dir;
  fs::create_directories(dir / "full");
  test::WriteFile(dir / "full" / "keep.txt", "x");
  test::WriteFile(dir / "plainfile", "x");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"create", (dir / "short").string(), "--password", "seven77"}, "8 to 64 characters"},
      {{"create", (dir / "long").string(), "--password", std::string(64, 'x') + "y"}, "8 to 64 characters"},
      {{"create", (dir / "same").string(), "--password", "aaaaaaaa"}, "one character repeated"},
      {{"create", (dir / "blank").string(), "--password", "        "}, "begin or end with a blank"},
      {{"create", (dir / "lead").string(), "--password", " padded-pass"}, "begin or end with a blank"},
      {{"create", (dir / "full").string()}, "is not empty"},
      {{"create", (dir / "plainfile").string()}, "is not a folder"},
      {{"create", (dir / "plainfile" / "site").string()}, "does not exist"},
      {{"create", "/proc/tallibox-site"}, "cannot create the site in /proc"},
      {{"create", (dir / "x").string(), "--admin", ""}, "1 to 50 characters"},
      {{"create"}, "usage"},
  };
  // Every case runs against the same folder, so a case that left anything behind is caught by the
  // listing after the loop.
  for (const Case& c : cases) {
    const ToolRun r = RunTool(c.args, dir);
    EXPECT_NE(r.exitCode, 0) << c.message;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
  }
  // Only the two prepared entries and the error file may remain, so no refused create left a
  // folder of its own.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"full", "plainfile", "tool-errors"}));
}

TEST(SiteTool, NeverOverwritesAnExistingSite) {
  TempDir dir;
  const std::string site = (dir / "site").string();
  // The first create must succeed; its database bytes are kept to compare after the refused second
  // run.
  ASSERT_EQ(RunTool({"create", site, "--password", "first-password"}, dir).exitCode, 0);
  const std::string before = test::ReadFile(dir / "site" / "db" / "Tallibox.mdb");
  const ToolRun again = RunTool({"create", site, "--password", "second-password"}, dir);
  EXPECT_NE(again.exitCode, 0);
  EXPECT_NE(again.errors.find("already holds a site"), std::string::npos) << again.errors;
  // Byte-for-byte equality shows the refused run changed nothing in the database.
  EXPECT_EQ(test::ReadFile(dir / "site" / "db" / "Tallibox.mdb"), before);
}

TEST(SiteTool, SetsAPassword) {
  TempDir dir;
  const std::string site = (dir / "site").string();
  ASSERT_EQ(RunTool({"create", site, "--admin", "Chief", "--password", "first-password"}, dir).exitCode, 0);
  // The site stores "Chief", and the lower-case "chief" still selects it, so the user-name match
  // ignores case.
  SetSitePassword(site, "chief", "second-password");
  Database db = Database::Open((dir / "site" / "db" / "Tallibox.mdb").string());
  Statement admin = db.Prepare("SELECT Password FROM Employees WHERE Username = 'Chief'");
  ASSERT_TRUE(admin.Step());
  EXPECT_TRUE(VerifyPassword(admin.Text("Password"), "second-password"));
  // A user name with no employee row is refused with SiteToolError.
  EXPECT_THROW(SetSitePassword(site, "nobody", "second-password"), SiteToolError);
  // A password the login form could never send, too weak or too long, is refused and nothing
  // changes.
  const std::string tooLong = std::string(64, 'x') + "y";
  // The list holds a five-character password, a trailing blank, a leading tab, one repeated
  // character, and 65 characters. Each is refused before anything is written.
  for (const std::string& refused : std::vector<std::string>{
           "short", "second-password ", "\tsecond-password", "zzzzzzzzzz", tooLong}) {
    EXPECT_THROW(SetSitePassword(site, "chief", refused), SiteToolError) << refused;
  }
  // Finishing resets the statement so the next Step runs the query again and reads the stored hash
  // afresh.
  admin.Finish();
  ASSERT_TRUE(admin.Step());
  EXPECT_TRUE(VerifyPassword(admin.Text("Password"), "second-password"));
  admin.Finish();

  // A new password lets the employee log in at once, whatever was guessed before.
  db.Execute("INSERT INTO LoginFailures VALUES ('CHIEF', '192.0.2.1', 4102444800),"
             " ('OTHER', '192.0.2.1', 4102444800)");
  // The failure row stored as 'CHIEF' belongs to "Chief" despite the case, so it is cleared. The
  // 'OTHER' row must survive.
  SetSitePassword(site, "Chief", "third-password");
  Statement left = db.Prepare("SELECT Username FROM LoginFailures");
  ASSERT_TRUE(left.Step());
  EXPECT_EQ(left.Text("Username"), "OTHER");
  EXPECT_FALSE(left.Step());
}

// The way back into a site whose last administrator was deleted.
TEST(SiteTool, AddsAnAdministrator) {
  TempDir dir;
  const std::string site = (dir / "site").string();
  ASSERT_EQ(RunTool({"create", site, "--admin", "Chief", "--password", "first-password"}, dir).exitCode, 0);
  // "CHIEF" is refused as already taken even though it differs in case from "Chief". A weak
  // password and an empty name are also refused.
  AddSiteAdministrator(site, "deputy", "deputy-password");
  EXPECT_THROW(AddSiteAdministrator(site, "CHIEF", "other-password"), SiteToolError);  // taken
  EXPECT_THROW(AddSiteAdministrator(site, "third", "short"), SiteToolError);
  EXPECT_THROW(AddSiteAdministrator(site, "", "third-password"), SiteToolError);
  Database db = Database::Open((dir / "site" / "db" / "Tallibox.mdb").string());
  Statement added = db.Prepare("SELECT * FROM Employees WHERE Username = 'deputy'");
  ASSERT_TRUE(added.Step());
  EXPECT_EQ(added.Text("AccessLevel"), "SuperUser");
  EXPECT_EQ(added.Integer("ManagerID"), added.Integer("EmployeeID"));
  EXPECT_TRUE(VerifyPassword(added.Text("Password"), "deputy-password"));
  // Exactly one row matches 'deputy'.
  EXPECT_FALSE(added.Step());
  added.Finish();
  Statement all = db.Prepare("SELECT COUNT(*) AS N FROM Employees");
  ASSERT_TRUE(all.Step());
  // The non-demo site started with only Chief, so 2 rows means deputy was added once and none of
  // the refused calls added anyone.
  EXPECT_EQ(all.Integer("N"), 2);
}

// Payroll data: the tool and the program create no file that another user of the machine can
// read, the database's write-ahead log and index among them.
TEST(SiteTool, NoFileOfASiteIsOpenToOthers) {
  TempDir dir;
  const fs::path site = dir / "site";
  // A demo site is created, then the program serves one GET of "/" with its settings file given
  // through the environment. That run is what creates the database's write-ahead log and
  // shared-memory files.
  ASSERT_EQ(RunTool({"create", site.string(), "--password", "first-password", "--demo"}, dir).exitCode, 0);
  test::Profile login;
  login.Set("CGI", "Request Method", "GET")
      .Set("CGI", "Logical Path", "/")
      .Set("System", "Output File", (dir / "page.out").string());
  test::WriteFile(dir / "request.ini", login.Text());
  const test::RunResult r = test::RunProgram(test::kProgram, {(dir / "request.ini").string()},
                                             {"VENDRAKE_INI=" + (site / "Vendrake.ini").string()},
                                             dir / "errors");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    // Any group or other permission bit counts as open. Every entry under the site, folders
    // included, must have none of them.
    const fs::perms open = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(entry.status().permissions() & open, fs::perms::none) << entry.path();
    files.insert(entry.path().filename());
  }
  // Both files must exist, so the permission check above has covered them.
  EXPECT_TRUE(files.count("Tallibox.mdb-wal") && files.count("Tallibox.mdb-shm"));
  // The served page may not be readable by others.
  EXPECT_EQ(fs::status(dir / "page.out").permissions() & fs::perms::others_all, fs::perms::none);
}

// NewPasswordProblem returns an empty string for an acceptable password, else a message. When no
// problem is expected, find("") always returns 0, so only the emptiness check matters. Length
// counts characters: 李, 62 x and é make 64 characters in 67 bytes, which is accepted.
TEST(Passwords, NewPasswordRules) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Good-Pass1", ""},
      {"12345678", ""},
      {"ab ab ab ab", ""},  // blanks inside are kept
      {"seven77", "8 to 64 characters"},
      {"", "8 to 64 characters"},
      {"Seventeen-chars-1", ""},
      {std::string(63, 'x') + "y", ""},
      {std::string(64, 'x') + "y", "8 to 64 characters"},
      // Characters, not bytes: "é" takes two bytes, "李" three.
      {"\u00e9t\u00e9-\u674e", "8 to 64 characters"},  // 6 characters, 11 bytes
      {"\u674e" + std::string(62, 'x') + "\u00e9", ""},      // 64 characters, 67 bytes
      {"aaaaaaaa", "one character repeated"},
      {"        ", "begin or end with a blank"},
      {" leading-blank", "begin or end with a blank"},
      {"trailing-blank ", "begin or end with a blank"},
      {"tab-at-end\t", "begin or end with a blank"},
  };
  for (const auto& [password, problem] : cases) {
    const std::string found = NewPasswordProblem(password);
    EXPECT_EQ(found.empty(), problem.empty()) << "[" << password << "] " << found;
    EXPECT_NE(found.find(problem), std::string::npos) << "[" << password << "] " << found;
  }
}

// Checks that hashes verify only for the exact password, and that anything not a hash never
// verifies. A hash at today's limits needs no rehash.
TEST(Passwords, HashesVerifyAndGrowStronger) {
  const std::string hash = HashPassword("Pa55word");
  EXPECT_TRUE(VerifyPassword(hash, "Pa55word"));
  EXPECT_FALSE(VerifyPassword(hash, "pa55word"));
  EXPECT_FALSE(VerifyPassword("not a hash", "Pa55word"));
  EXPECT_FALSE(PasswordNeedsRehash(hash));
  // Hashed at libsodium's interactive limits, which the hash names (memory in KiB); the test
  // sites' employees have hashes at the least limits (test::TestPasswordHash).
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=" +
                           std::to_string(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024) +
                           ",t=" + std::to_string(crypto_pwhash_OPSLIMIT_INTERACTIVE) + ",p=1$",
                       0),
            0u)
      << hash;
  // A hash made with weaker limits than today's still verifies, and asks to be made again.
  char weak[crypto_pwhash_STRBYTES];
  // crypto_pwhash_str writes a NUL-terminated hash into weak and returns 0 on success. The length
  // 8 is the byte count of "Pa55word".
  ASSERT_EQ(crypto_pwhash_str(weak, "Pa55word", 8, crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN),
            0);
  EXPECT_TRUE(VerifyPassword(weak, "Pa55word"));
  EXPECT_TRUE(PasswordNeedsRehash(weak));
  // The hash an unknown user name's password is checked against costs what a stored one does.
  EXPECT_FALSE(PasswordNeedsRehash(kNobodysPasswordHash));
  EXPECT_FALSE(VerifyPassword(kNobodysPasswordHash, ""));
  // Two generated passwords must differ. With a length given, exactly that many characters come
  // back.
  EXPECT_NE(GeneratePassword(), GeneratePassword());
  EXPECT_EQ(GeneratePassword(12).size(), 12u);
}

}  // namespace
}  // namespace tallibox
