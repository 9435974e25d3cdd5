#include "db/schema.hpp"

#include <map>
#include <utility>

#include "db/database.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// Types: counter → INTEGER PRIMARY KEY AUTOINCREMENT; currency → INTEGER in ten-thousandths;
// date → ISO text (YYYY-MM-DD); yes/no → INTEGER, any non-zero true; text and memo → TEXT.
//
// A database is made as the first build made it, at version 1, and then brought forward by every
// upgrade step in turn: a new site and an upgraded one pass through the same steps. These texts
// are history: a change to the tables is a new step, never an edit here.
constexpr const char* kVersion1Tables = R"SQL(
CREATE TABLE Employees (
  EmployeeID INTEGER PRIMARY KEY AUTOINCREMENT,
  FirstName TEXT, LastName TEXT, EmployeeNumber TEXT, Title TEXT,
  Department TEXT, ManagerID INTEGER,
  EmailName TEXT, Address TEXT, City TEXT, StateOrProvince TEXT, PostalCode TEXT, Country TEXT,
  HomePhone TEXT, WorkPhone TEXT, Extension TEXT,
  Username TEXT, Password TEXT,
  Corporation TEXT, CostCenter TEXT,
  Misc1 TEXT, Misc2 TEXT, Misc3 TEXT, Misc4 TEXT, Misc5 TEXT,
  AccessLevel TEXT, RateAccess INTEGER NOT NULL DEFAULT 0, Notes TEXT);
CREATE INDEX EmployeesByUsername ON Employees (Username COLLATE NOCASE);
CREATE INDEX EmployeesByManager ON Employees (ManagerID);

CREATE TABLE Departments (DepartmentID INTEGER PRIMARY KEY, Department TEXT);

CREATE TABLE ClientProfiles (
  ProfileID INTEGER PRIMARY KEY AUTOINCREMENT,
  Client TEXT, Engagement TEXT, Bill INTEGER NOT NULL DEFAULT 0, Charge TEXT,
  Rate INTEGER NOT NULL DEFAULT 0, Comments TEXT);
CREATE INDEX ClientProfilesByClient ON ClientProfiles (Client);

CREATE TABLE Timesheets (
  TimesheetID INTEGER PRIMARY KEY AUTOINCREMENT,
  EmployeeID INTEGER, DateSubmitted TEXT,
  TotalHours INTEGER NOT NULL DEFAULT 0, TotalPay INTEGER NOT NULL DEFAULT 0,
  Approved INTEGER NOT NULL DEFAULT 0, DateApproved TEXT,
  Interfaced INTEGER DEFAULT 0, DateInterfaced TEXT);
CREATE INDEX TimesheetsByEmployeeWeek ON Timesheets (EmployeeID, DateSubmitted);
CREATE INDEX TimesheetsWaiting ON Timesheets (Approved, Interfaced);

CREATE TABLE [Timesheet Details] (
  DetailID INTEGER PRIMARY KEY AUTOINCREMENT,
  TimesheetID INTEGER, PageID INTEGER, ProfileID INTEGER,
  Client TEXT, Engagement TEXT, WorkCode TEXT, Bill INTEGER NOT NULL DEFAULT 0,
  SunHours INTEGER NOT NULL DEFAULT 0, MonHours INTEGER NOT NULL DEFAULT 0,
  TueHours INTEGER NOT NULL DEFAULT 0, WedHours INTEGER NOT NULL DEFAULT 0,
  ThuHours INTEGER NOT NULL DEFAULT 0, FriHours INTEGER NOT NULL DEFAULT 0,
  SatHours INTEGER NOT NULL DEFAULT 0,
  Rate INTEGER NOT NULL DEFAULT 0, Charge TEXT);
CREATE INDEX TimesheetDetailsByTimesheet ON [Timesheet Details] (TimesheetID);
CREATE INDEX TimesheetDetailsBySeries ON [Timesheet Details] (PageID);

CREATE TABLE [Expense Reports] (
  ExpenseReportID INTEGER PRIMARY KEY AUTOINCREMENT,
  EmployeeID INTEGER, ExpenseRptName TEXT, DateSubmitted TEXT,
  AdvancePlane INTEGER NOT NULL DEFAULT 0, AdvanceHotel INTEGER NOT NULL DEFAULT 0,
  AdvanceOther INTEGER NOT NULL DEFAULT 0,
  BusinessPurpose TEXT, GasPrice INTEGER NOT NULL DEFAULT 0, City TEXT,
  Account1Total INTEGER NOT NULL DEFAULT 0, Account2Total INTEGER NOT NULL DEFAULT 0,
  Account3Total INTEGER NOT NULL DEFAULT 0, Account4Total INTEGER NOT NULL DEFAULT 0,
  Account5Total INTEGER NOT NULL DEFAULT 0, Account6Total INTEGER NOT NULL DEFAULT 0,
  Account7Total INTEGER NOT NULL DEFAULT 0, Account8Total INTEGER NOT NULL DEFAULT 0,
  Account9Total INTEGER NOT NULL DEFAULT 0, Account10Total INTEGER NOT NULL DEFAULT 0,
  Account11Total INTEGER NOT NULL DEFAULT 0, Account12Total INTEGER NOT NULL DEFAULT 0,
  Approved INTEGER NOT NULL DEFAULT 0, DateApproved TEXT,
  Interfaced INTEGER DEFAULT 0, DateInterfaced TEXT);
CREATE INDEX ExpenseReportsByEmployeeWeek ON [Expense Reports] (EmployeeID, DateSubmitted);
CREATE INDEX ExpenseReportsWaiting ON [Expense Reports] (Approved, Interfaced);

CREATE TABLE [Expense Details] (
  DetailID INTEGER PRIMARY KEY AUTOINCREMENT,
  ExpenseReportID INTEGER, ExpenseCategoryID INTEGER, ExpenseDate TEXT,
  ExpenseItemAmount INTEGER NOT NULL DEFAULT 0, ExpenseItemDestination TEXT);
CREATE INDEX ExpenseDetailsByReport ON [Expense Details] (ExpenseReportID);

CREATE TABLE Justifications (
  JustificationID INTEGER PRIMARY KEY AUTOINCREMENT,
  ExpenseReportID INTEGER, JustificationDate TEXT NOT NULL, Justification TEXT,
  JustificationAmount INTEGER NOT NULL DEFAULT 0);
CREATE INDEX JustificationsByReport ON Justifications (ExpenseReportID);

CREATE TABLE [HTML Pages] (PageID INTEGER NOT NULL, AuthorizedURL TEXT NOT NULL);
CREATE INDEX HtmlPagesByPage ON [HTML Pages] (PageID);

CREATE TABLE AccessFunctions (AccessLevel TEXT NOT NULL, Function TEXT NOT NULL, URL_Action TEXT NOT NULL);
CREATE INDEX AccessFunctionsByLevel ON AccessFunctions (AccessLevel);

CREATE TABLE [InterfaceTS Export Spec] (
  SpecID INTEGER PRIMARY KEY, OutputField TEXT NOT NULL, OrderNum INTEGER NOT NULL DEFAULT 0);
CREATE TABLE [Interface Export Spec] (
  SpecID INTEGER PRIMARY KEY, OutputField TEXT NOT NULL, OrderNum INTEGER NOT NULL DEFAULT 0);

CREATE TABLE StoredQueries (Name TEXT PRIMARY KEY COLLATE NOCASE, SqlText TEXT NOT NULL);
)SQL";

// Version 2: what builds that still wrote version 1 added to their new databases — the tables of
// logins, failed logins and unfinished exports, and the indexes that keep the lists and the
// exports flat as the history grows — added where missing, so that every version-1 database,
// whichever build made it, ends in the same shape. The first indexes of the records waiting for
// an export give way to the partial ones.
constexpr const char* kVersion2Changes = R"SQL(
-- The order of the employee lists and choices: by level, then name.
CREATE INDEX IF NOT EXISTS EmployeesByLevelAndName ON Employees (AccessLevel, LastName, FirstName);

DROP INDEX IF EXISTS TimesheetsWaiting;
-- The sheets awaiting export, in the order of their identifiers: the interface page and the
-- export read only these, however many were exported before. Queries name the same condition.
CREATE INDEX IF NOT EXISTS TimesheetsToExport ON Timesheets (TimesheetID)
  WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0;
-- An employee's sheets not yet exported, by week: the deletion lists show no others.
CREATE INDEX IF NOT EXISTS TimesheetsNotExported ON Timesheets (EmployeeID, DateSubmitted)
  WHERE COALESCE(Interfaced, 0) = 0;

DROP INDEX IF EXISTS ExpenseReportsWaiting;
CREATE INDEX IF NOT EXISTS ExpenseReportsToExport ON [Expense Reports] (ExpenseReportID)
  WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0;
CREATE INDEX IF NOT EXISTS ExpenseReportsNotExported ON [Expense Reports] (EmployeeID, DateSubmitted)
  WHERE COALESCE(Interfaced, 0) = 0;

-- Logins: the hash of each session's token, its employee, and when it began and was last used
-- (seconds since the epoch). The token itself is only in the browser's cookie.
CREATE TABLE IF NOT EXISTS Sessions (
  TokenHash TEXT PRIMARY KEY, EmployeeID INTEGER NOT NULL,
  Created INTEGER NOT NULL, LastSeen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS SessionsByEmployee ON Sessions (EmployeeID);
CREATE INDEX IF NOT EXISTS SessionsByLastSeen ON Sessions (LastSeen);
CREATE INDEX IF NOT EXISTS SessionsByCreated ON Sessions (Created);

-- Failed logins of the last minutes: the user name as typed, in upper case, the client's
-- address and the time (seconds since the epoch). They throttle password guessing.
CREATE TABLE IF NOT EXISTS LoginFailures (
  Username TEXT NOT NULL, Address TEXT NOT NULL, FailedAt INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS LoginFailuresByUser ON LoginFailures (Username, FailedAt);
CREATE INDEX IF NOT EXISTS LoginFailuresByAddress ON LoginFailures (Address, FailedAt);
CREATE INDEX IF NOT EXISTS LoginFailuresByTime ON LoginFailures (FailedAt);

-- Export files whose records are marked but which still wait under their hidden temporary
-- names: the temporary file's name and the name it is moved to (see ExportAndMark).
CREATE TABLE IF NOT EXISTS PendingExports (TemporaryName TEXT PRIMARY KEY, FileName TEXT NOT NULL);
)SQL";

// Version 3: what both database engines read alike. User names are matched without regard to
// case through an index of their upper-case form; the menu's entries keep their order in a column
// of their own; the stored queries name tables with spaces in double quotes and take today's date
// as the parameter :Today (see UpdateStoredQueries).
constexpr const char* kVersion3Changes = R"SQL(
DROP INDEX IF EXISTS EmployeesByUsername;
CREATE INDEX EmployeesByUsername ON Employees (UPPER(Username));
ALTER TABLE AccessFunctions ADD COLUMN SortOrder INTEGER NOT NULL DEFAULT 0;
UPDATE AccessFunctions SET SortOrder = rowid;
)SQL";

// The one-time tokens of the record forms that a submission has used up, with the day it did.
constexpr const char* kVersion4Changes = R"SQL(
CREATE TABLE UsedFormTokens (Token TEXT PRIMARY KEY, Used TEXT NOT NULL);
CREATE INDEX UsedFormTokensByDay ON UsedFormTokens (Used);
)SQL";

// The tables of the current version on PostgreSQL, made at once: a PostgreSQL database begins at
// the version that brought the second engine, and a later step names its change for each engine.
// Counters are identity columns; whole numbers are 64-bit; text compares and sorts by its bytes,
// as on SQLite (the "C" collation); unquoted names are the Parts' names without regard to case.
constexpr const char* kPostgresTables = R"SQL(
CREATE TABLE Employees (
  EmployeeID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  FirstName TEXT, LastName TEXT, EmployeeNumber TEXT, Title TEXT,
  Department TEXT, ManagerID BIGINT,
  EmailName TEXT, Address TEXT, City TEXT, StateOrProvince TEXT, PostalCode TEXT, Country TEXT,
  HomePhone TEXT, WorkPhone TEXT, Extension TEXT,
  Username TEXT, Password TEXT,
  Corporation TEXT, CostCenter TEXT,
  Misc1 TEXT, Misc2 TEXT, Misc3 TEXT, Misc4 TEXT, Misc5 TEXT,
  AccessLevel TEXT, RateAccess BIGINT NOT NULL DEFAULT 0, Notes TEXT);
CREATE INDEX EmployeesByUsername ON Employees (UPPER(Username));
CREATE INDEX EmployeesByManager ON Employees (ManagerID);
CREATE INDEX EmployeesByLevelAndName ON Employees (AccessLevel, LastName, FirstName);

CREATE TABLE Departments (DepartmentID BIGINT PRIMARY KEY, Department TEXT);

CREATE TABLE ClientProfiles (
  ProfileID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  Client TEXT, Engagement TEXT, Bill BIGINT NOT NULL DEFAULT 0, Charge TEXT,
  Rate BIGINT NOT NULL DEFAULT 0, Comments TEXT);
CREATE INDEX ClientProfilesByClient ON ClientProfiles (Client);

CREATE TABLE Timesheets (
  TimesheetID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  EmployeeID BIGINT, DateSubmitted TEXT,
  TotalHours BIGINT NOT NULL DEFAULT 0, TotalPay BIGINT NOT NULL DEFAULT 0,
  Approved BIGINT NOT NULL DEFAULT 0, DateApproved TEXT,
  Interfaced BIGINT DEFAULT 0, DateInterfaced TEXT);
CREATE INDEX TimesheetsByEmployeeWeek ON Timesheets (EmployeeID, DateSubmitted);
CREATE INDEX TimesheetsToExport ON Timesheets (TimesheetID)
  WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0;
CREATE INDEX TimesheetsNotExported ON Timesheets (EmployeeID, DateSubmitted)
  WHERE COALESCE(Interfaced, 0) = 0;

CREATE TABLE "Timesheet Details" (
  DetailID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  TimesheetID BIGINT, PageID BIGINT, ProfileID BIGINT,
  Client TEXT, Engagement TEXT, WorkCode TEXT, Bill BIGINT NOT NULL DEFAULT 0,
  SunHours BIGINT NOT NULL DEFAULT 0, MonHours BIGINT NOT NULL DEFAULT 0,
  TueHours BIGINT NOT NULL DEFAULT 0, WedHours BIGINT NOT NULL DEFAULT 0,
  ThuHours BIGINT NOT NULL DEFAULT 0, FriHours BIGINT NOT NULL DEFAULT 0,
  SatHours BIGINT NOT NULL DEFAULT 0,
  Rate BIGINT NOT NULL DEFAULT 0, Charge TEXT);
CREATE INDEX TimesheetDetailsByTimesheet ON "Timesheet Details" (TimesheetID);
CREATE INDEX TimesheetDetailsBySeries ON "Timesheet Details" (PageID);

CREATE TABLE "Expense Reports" (
  ExpenseReportID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  EmployeeID BIGINT, ExpenseRptName TEXT, DateSubmitted TEXT,
  AdvancePlane BIGINT NOT NULL DEFAULT 0, AdvanceHotel BIGINT NOT NULL DEFAULT 0,
  AdvanceOther BIGINT NOT NULL DEFAULT 0,
  BusinessPurpose TEXT, GasPrice BIGINT NOT NULL DEFAULT 0, City TEXT,
  Account1Total BIGINT NOT NULL DEFAULT 0, Account2Total BIGINT NOT NULL DEFAULT 0,
  Account3Total BIGINT NOT NULL DEFAULT 0, Account4Total BIGINT NOT NULL DEFAULT 0,
  Account5Total BIGINT NOT NULL DEFAULT 0, Account6Total BIGINT NOT NULL DEFAULT 0,
  Account7Total BIGINT NOT NULL DEFAULT 0, Account8Total BIGINT NOT NULL DEFAULT 0,
  Account9Total BIGINT NOT NULL DEFAULT 0, Account10Total BIGINT NOT NULL DEFAULT 0,
  Account11Total BIGINT NOT NULL DEFAULT 0, Account12Total BIGINT NOT NULL DEFAULT 0,
  Approved BIGINT NOT NULL DEFAULT 0, DateApproved TEXT,
  Interfaced BIGINT DEFAULT 0, DateInterfaced TEXT);
CREATE INDEX ExpenseReportsByEmployeeWeek ON "Expense Reports" (EmployeeID, DateSubmitted);
CREATE INDEX ExpenseReportsToExport ON "Expense Reports" (ExpenseReportID)
  WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0;
CREATE INDEX ExpenseReportsNotExported ON "Expense Reports" (EmployeeID, DateSubmitted)
  WHERE COALESCE(Interfaced, 0) = 0;

CREATE TABLE "Expense Details" (
  DetailID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  ExpenseReportID BIGINT, ExpenseCategoryID BIGINT, ExpenseDate TEXT,
  ExpenseItemAmount BIGINT NOT NULL DEFAULT 0, ExpenseItemDestination TEXT);
CREATE INDEX ExpenseDetailsByReport ON "Expense Details" (ExpenseReportID);

CREATE TABLE Justifications (
  JustificationID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  ExpenseReportID BIGINT, JustificationDate TEXT NOT NULL, Justification TEXT,
  JustificationAmount BIGINT NOT NULL DEFAULT 0);
CREATE INDEX JustificationsByReport ON Justifications (ExpenseReportID);

CREATE TABLE "HTML Pages" (PageID BIGINT NOT NULL, AuthorizedURL TEXT NOT NULL);
CREATE INDEX HtmlPagesByPage ON "HTML Pages" (PageID);

CREATE TABLE AccessFunctions (AccessLevel TEXT NOT NULL, Function TEXT NOT NULL, URL_Action TEXT NOT NULL,
  SortOrder BIGINT NOT NULL DEFAULT 0);
CREATE INDEX AccessFunctionsByLevel ON AccessFunctions (AccessLevel);

CREATE TABLE "InterfaceTS Export Spec" (
  SpecID BIGINT PRIMARY KEY, OutputField TEXT NOT NULL, OrderNum BIGINT NOT NULL DEFAULT 0);
CREATE TABLE "Interface Export Spec" (
  SpecID BIGINT PRIMARY KEY, OutputField TEXT NOT NULL, OrderNum BIGINT NOT NULL DEFAULT 0);

CREATE TABLE StoredQueries (Name TEXT PRIMARY KEY, SqlText TEXT NOT NULL);
CREATE UNIQUE INDEX StoredQueriesByName ON StoredQueries (UPPER(Name));

CREATE TABLE Sessions (
  TokenHash TEXT PRIMARY KEY, EmployeeID BIGINT NOT NULL,
  Created BIGINT NOT NULL, LastSeen BIGINT NOT NULL);
CREATE INDEX SessionsByEmployee ON Sessions (EmployeeID);
CREATE INDEX SessionsByLastSeen ON Sessions (LastSeen);
CREATE INDEX SessionsByCreated ON Sessions (Created);

CREATE TABLE LoginFailures (Username TEXT NOT NULL, Address TEXT NOT NULL, FailedAt BIGINT NOT NULL);
CREATE INDEX LoginFailuresByUser ON LoginFailures (Username, FailedAt);
CREATE INDEX LoginFailuresByAddress ON LoginFailures (Address, FailedAt);
CREATE INDEX LoginFailuresByTime ON LoginFailures (FailedAt);

CREATE TABLE PendingExports (TemporaryName TEXT PRIMARY KEY, FileName TEXT NOT NULL);

CREATE TABLE UsedFormTokens (Token TEXT PRIMARY KEY, Used TEXT NOT NULL);
CREATE INDEX UsedFormTokensByDay ON UsedFormTokens (Used);

CREATE TABLE SchemaVersion (Version BIGINT NOT NULL);
)SQL";

// The first version that a PostgreSQL database can have.
constexpr int kFirstPostgresVersion = 5;

// kPostgresTables with every text column in the "C" collation.
std::string PostgresTables() {
  std::string ddl = kPostgresTables;
  for (std::size_t at = ddl.find(" TEXT"); at != std::string::npos; at = ddl.find(" TEXT", at + 1)) {
    ddl.insert(at + 5, " COLLATE \"C\"");
  }
  return ddl;
}

// A timesheet's series is the PageID of its rows; one stored without rows is a series of its own.
constexpr const char* kWaitingTimesheets = R"SQL(
WITH Waiting AS (
  SELECT t.TimesheetID, t.EmployeeID, t.DateSubmitted, t.TotalPay,
         COALESCE((SELECT MIN(d.PageID) FROM "Timesheet Details" d
                   WHERE d.TimesheetID = t.TimesheetID), t.TimesheetID) AS PageID
  FROM Timesheets t
  WHERE t.Approved <> 0 AND COALESCE(t.Interfaced, 0) = 0)
)SQL";

// The sum of a column of amounts, which no stored amount makes fail: SQLite's SUM fails on a sum
// beyond 64 bits, but its whole units cannot get there, and the arithmetic that puts them back
// together gives an exact whole number inside the range and a REAL beyond it, never an error.
// PostgreSQL sums exactly in any case.
std::string SafeSum(const std::string& column) {
  return "(SUM(" + column + " / 10000) * 10000 + SUM(" + column + " % 10000))";
}

std::vector<StoredQueryDefinition> BuildStoredQueries() {
  const std::string waiting = kWaitingTimesheets;
  return {
    {"DeleteExistingTimesheet",
     "DELETE FROM \"Timesheet Details\" WHERE TimesheetID = :PID;\n"
     "DELETE FROM Timesheets WHERE TimesheetID = :PID;"},
    {"TimesheetDetails",
     "SELECT * FROM \"Timesheet Details\" WHERE TimesheetID = :PID ORDER BY DetailID"},
    {"Approve Timesheet",
     "UPDATE Timesheets SET Approved = 1, DateApproved = :Today "
     "WHERE TimesheetID = :PID"},
    {"NumIntTS",
     waiting + "SELECT TimesheetID, TotalPay, PageID FROM Waiting ORDER BY PageID, TimesheetID"},
    {"SelectForInterface_TS",
     waiting + "SELECT MIN(EmployeeID) AS EmployeeID, PageID, MIN(DateSubmitted) AS DateSubmitted, " +
               SafeSum("TotalPay") + " AS TotalPay FROM Waiting GROUP BY PageID ORDER BY PageID"},
    {"Interface_TS",
     "UPDATE Timesheets SET Interfaced = 1, DateInterfaced = :Today "
     "WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0"},
    {"DeleteExistingExpense",
     "DELETE FROM \"Expense Details\" WHERE ExpenseReportID = :PID;\n"
     "DELETE FROM Justifications WHERE ExpenseReportID = :PID;\n"
     "DELETE FROM \"Expense Reports\" WHERE ExpenseReportID = :PID;"},
    {"weekexpenses",
     "SELECT ExpenseReportID, ExpenseCategoryID, ExpenseDate, ExpenseItemAmount, "
     "ExpenseItemDestination FROM \"Expense Details\" WHERE ExpenseReportID = :PID "
     "ORDER BY DetailID"},
    {"Approve",
     "UPDATE \"Expense Reports\" SET Approved = 1, DateApproved = :Today "
     "WHERE ExpenseReportID = :PID"},
    {"NumIntExpRpts",
     "SELECT r.ExpenseReportID, COALESCE(" + SafeSum("d.ExpenseItemAmount") + ", 0) "
     "AS SumOfExpenseItemAmount "
     "FROM \"Expense Reports\" r LEFT JOIN \"Expense Details\" d "
     "ON d.ExpenseReportID = r.ExpenseReportID "
     "WHERE r.Approved <> 0 AND COALESCE(r.Interfaced, 0) = 0 "
     "GROUP BY r.ExpenseReportID ORDER BY r.ExpenseReportID"},
    {"SelectForInterface",
     "SELECT EmployeeID, ExpenseReportID, DateSubmitted, BusinessPurpose, "
     "Account1Total, Account2Total, Account3Total, Account4Total, Account5Total, Account6Total, "
     "Account7Total, Account8Total, Account9Total, Account10Total, Account11Total, "
     "Account12Total, AdvancePlane, AdvanceHotel, AdvanceOther FROM \"Expense Reports\" "
     "WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0 ORDER BY ExpenseReportID"},
    {"Interface",
     "UPDATE \"Expense Reports\" SET Interfaced = 1, DateInterfaced = :Today "
     "WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0"},
  };
}


// ---- Seed rows ------------------------------------------------------------------------------------

const std::vector<std::pair<int, const char*>> kDepartments = {
    {1, "Administration"}, {2, "Consulting"}, {3, "Engineering"}, {4, "Finance"}, {5, "Sales"}};

// SpecID, label, first order number (0: not exported until an administrator chooses it).
struct SpecRow {
  int specId;
  const char* label;
  int orderNum;
};

const std::vector<SpecRow> kTimesheetExport = {
    {1, "Timesheet Series Number", 1},
    {2, "Corporation", 2},
    {3, "Department", 3},
    {4, "Cost Center", 4},
    {5, "Miscellaneous 1", 0},
    {6, "Miscellaneous 2", 0},
    {7, "Miscellaneous 3", 0},
    {8, "Miscellaneous 4", 0},
    {9, "Miscellaneous 5", 0},
    {10, "Week Beginning (mmddyy)", 5},
    {11, "Employee Number", 6},
    {12, "Client Profile (Client, Engagement, Work Code per row)", 8},
    {13, "Amount", 7},
};

const std::vector<SpecRow> kExpenseExport = {
    {1, "Expense Report Number", 1},
    {2, "Corporation", 2},
    {3, "Department", 3},
    {4, "Cost Center", 4},
    {5, "Miscellaneous 1", 0},
    {6, "Miscellaneous 2", 0},
    {7, "Miscellaneous 3", 0},
    {8, "Miscellaneous 4", 0},
    {9, "Miscellaneous 5", 0},
    {10, "Week Beginning (mmddyy)", 5},
    {11, "Employee Number", 6},
    {12, "Business Purpose", 7},
    {13, "Airfare/Train", 8},
    {14, "Taxi/Bus", 9},
    {15, "Tolls/Parking", 10},
    {16, "Car Rental/Gas", 11},
    {17, "Lodging", 12},
    {18, "Breakfast", 13},
    {19, "Lunch", 14},
    {20, "Dinner", 15},
    {21, "Entertainment", 16},
    {22, "Auto-Mileage", 17},
    {23, "Phone/Fax/Modem", 18},
    {24, "Miscellaneous", 19},
    {25, "Advances (negative)", 20},
    {26, "Amount Due Employee", 21},
};

// Menu entries per level, in display order; each group starts with its opening entry.
const std::vector<std::pair<const char*, const char*>> kUserMenu = {
    {"Create New Timesheet", "create_ts"},
    {"Review Timesheets", "review_ts"},
    {"Create New Expense Report", "create"},
    {"Review Expense Reports", "review"},
    {"Administration", "admin"},
};
const std::vector<std::pair<const char*, const char*>> kManagerMenu = {
    {"Create New Timesheet", "create_ts"},
    {"Review Timesheets", "review_ts"},
    {"Approve Timesheets", "approve_ts"},
    {"Delete Timesheets", "delete_ts"},
    {"Create New Expense Report", "create"},
    {"Review Expense Reports", "review"},
    {"Approve Expense Reports", "approve"},
    {"Delete Expense Reports", "delete"},
    {"Administration", "admin"},
};
const std::vector<std::pair<const char*, const char*>> kSuperUserMenu = {
    {"Create New Timesheet", "create_ts"},
    {"Review Timesheets", "review_ts"},
    {"Approve Timesheets", "approve_ts"},
    {"Delete Timesheets", "delete_ts"},
    {"Interface Timesheets", "interface_ts"},
    {"Create New Expense Report", "create"},
    {"Review Expense Reports", "review"},
    {"Approve Expense Reports", "approve"},
    {"Delete Expense Reports", "delete"},
    {"Interface Expense Reports", "interface"},
    {"Administration", "admin"},
};

// Every page of the program, by the selector of the URL that shows it: GET pages by their
// selector, pages answering a form by the form's POST selector. Each of them has the Main Menu
// button, so each may lead to page 1.
const std::vector<const char*> kEveryPage = {
    "menu", "checkpassword", "create_ts", "newtimesheet", "review_ts", "gettimesheet",
    "gettimesheet2", "approve_ts", "approvetimesheet", "delete_ts", "deletetimesheet",
    "interface_ts", "create", "newexpense", "review", "getexpense", "getexpense2", "approve",
    "approveexpense", "delete", "deleteexpense", "interface", "admin", "addemployee",
    "modemployee", "modemployee2", "delemployee", "addmanager", "listemployees", "compactdbase",
    "changepassword", "addprofile", "modprofile", "modprofile2", "delprofile", "listprofiles",
    "modexport", "modexport_ts", "nosubmit"};

// Pages that carry the Administration button, and the menu with its Administration entry.
const std::vector<const char*> kAdministrationButton = {
    "menu", "checkpassword", "admin", "addemployee", "modemployee", "modemployee2",
    "delemployee", "addmanager", "listemployees", "compactdbase", "changepassword",
    "addprofile", "modprofile", "modprofile2", "delprofile", "listprofiles", "modexport",
    "modexport_ts", "interface", "interface_ts"};

// Page number → the pages that link or post to it.
std::map<int, std::vector<const char*>> PageReferrers() {
  std::map<int, std::vector<const char*>> pages;
  pages[1] = {"---"};
  pages[1].insert(pages[1].end(), kEveryPage.begin(), kEveryPage.end());
  pages[2] = kAdministrationButton;
  // The menu's entries.
  for (const int page : {16, 17, 20, 21, 27, 9, 10, 12, 11, 15}) pages[page] = {"menu", "checkpassword"};
  // The administration page's links.
  for (const int page : {3, 4, 5, 6, 7, 8, 22, 23, 24, 25, 26, 28, 29}) pages[page].push_back("admin");
  // A timesheet form submitted with "Log Another" opens a fresh form.
  for (const char* form : {"create_ts", "newtimesheet", "gettimesheet2"}) pages[16].push_back(form);
  // The client profile list is linked from the timesheet form's header.
  for (const char* form : {"create_ts", "newtimesheet", "gettimesheet", "gettimesheet2"}) {
    pages[25].push_back(form);
  }
  // Read-only timesheets and expense reports from the approval and deletion lists.
  pages[18] = {"approvetimesheet", "deletetimesheet", "approve_ts", "delete_ts"};
  pages[13] = {"approveexpense", "deleteexpense", "approve", "delete"};
  // Re-submittable ones from the employee's own lists.
  pages[19] = {"gettimesheet", "newtimesheet", "review_ts"};
  pages[14] = {"getexpense", "newexpense", "review"};
  return pages;
}

}  // namespace

const std::vector<StoredQueryDefinition>& StoredQueryDefinitions() {
  static const std::vector<StoredQueryDefinition> queries = BuildStoredQueries();
  return queries;
}

// Every stored query's text as this program defines it. A step that changes a stored query
// calls it again.
void UpdateStoredQueries(Database& db) {
  Statement update = db.Prepare("UPDATE StoredQueries SET SqlText = :sql WHERE Name = :name", "UpdateStoredQuery");
  for (const StoredQueryDefinition& q : StoredQueryDefinitions()) update.Bind(":name", q.name).Bind(":sql", q.sql).Run();
}

const std::vector<SchemaStep>& SchemaSteps() {
  static const std::vector<SchemaStep> steps = {
      {2, "completes the tables and indexes of version 1, whichever build made them",
       [](Database& db) { db.Execute(kVersion2Changes, "SchemaStep2"); }},
      {3, "user names, the menu's order and the stored queries in the SQL of both database engines",
       [](Database& db) {
         db.Execute(kVersion3Changes, "SchemaStep3");
         UpdateStoredQueries(db);
       }},
      {4, "one-time tokens of the timesheet and expense report forms, so that a form sent twice stores once",
       [](Database& db) { db.Execute(kVersion4Changes, "SchemaStep4"); }},
      {5, "the stored queries' sums of amounts, which no stored amount makes fail",
       [](Database& db) { UpdateStoredQueries(db); }},
  };
  return steps;
}

void CreateSchema(Database& db) {
  Transaction transaction(db);
  const bool postgres = db.Engine() == DatabaseEngine::PostgreSQL;
  db.Execute(postgres ? PostgresTables() : kVersion1Tables);
  for (const StoredQueryDefinition& q : StoredQueryDefinitions()) {
    db.Prepare("INSERT INTO StoredQueries (Name, SqlText) VALUES (:name, :sql)")
        .Bind(":name", q.name)
        .Bind(":sql", q.sql)
        .Run();
  }
  if (postgres) db.SetSchemaVersion(kFirstPostgresVersion);
  for (const SchemaStep& step : SchemaSteps()) {
    if (step.version > db.SchemaVersion()) step.apply(db);
  }
  db.SetSchemaVersion(kSchemaVersion);
  transaction.Commit();
}

int UpgradeSchema(Database& db, const std::function<void(const SchemaStep&)>& applied) {
  int count = 0;
  for (const SchemaStep& step : SchemaSteps()) {
    Transaction transaction(db);
    // Read again under the write lock: another upgrade may have taken this step meanwhile.
    const int version = db.SchemaVersion();
    if (version < kFirstSchemaVersion || version > kSchemaVersion) {
      throw RequestFailure(kFailureSchemaVersion,
                           "The database has schema version " + std::to_string(version) +
                               "; this program upgrades versions " +
                               std::to_string(kFirstSchemaVersion) + " to " +
                               std::to_string(kSchemaVersion));
    }
    if (version >= step.version) continue;
    step.apply(db);
    db.SetSchemaVersion(step.version);
    transaction.Commit();
    ++count;
    if (applied) applied(step);
  }
  return count;
}

void SeedDatabase(Database& db) {
  Transaction transaction(db);
  for (const auto& [id, name] : kDepartments) {
    db.Prepare("INSERT INTO Departments (DepartmentID, Department) VALUES (:id, :name)")
        .Bind(":id", id)
        .Bind(":name", name)
        .Run();
  }
  const std::pair<const char*, const std::vector<SpecRow>*> specs[] = {
      {"INSERT INTO \"InterfaceTS Export Spec\" VALUES (:id, :label, :order)", &kTimesheetExport},
      {"INSERT INTO \"Interface Export Spec\" VALUES (:id, :label, :order)", &kExpenseExport}};
  for (const auto& [sql, rows] : specs) {
    for (const SpecRow& row : *rows) {
      db.Prepare(sql).Bind(":id", row.specId).Bind(":label", row.label).Bind(":order", row.orderNum).Run();
    }
  }
  const std::pair<const char*, const std::vector<std::pair<const char*, const char*>>*> menus[] = {
      {"User", &kUserMenu}, {"Manager", &kManagerMenu}, {"SuperUser", &kSuperUserMenu}};
  int order = 0;
  for (const auto& [level, entries] : menus) {
    for (const auto& [function, action] : *entries) {
      db.Prepare("INSERT INTO AccessFunctions (AccessLevel, Function, URL_Action, SortOrder) "
                 "VALUES (:level, :function, :action, :order)")
          .Bind(":level", level)
          .Bind(":function", function)
          .Bind(":action", action)
          .Bind(":order", ++order)
          .Run();
    }
  }
  for (const auto& [page, referrers] : PageReferrers()) {
    for (const char* referrer : referrers) {
      db.Prepare("INSERT INTO \"HTML Pages\" (PageID, AuthorizedURL) VALUES (:page, :url)")
          .Bind(":page", page)
          .Bind(":url", referrer)
          .Run();
    }
  }
  transaction.Commit();
}

}  // namespace tallibox
