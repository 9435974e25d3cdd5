// The generated site, read back through the program's own pages: the weeks in their states, the
// totals of the sheets and reports, the "Log Another" series, the lists, the interface pages, and
// the login with the generated employees' password.
#include "site/site_generator.hpp"

#include <gtest/gtest.h>

#include <map>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/dates.hpp"
#include "site/site_tool.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

using test::Contains;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::Site;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Twelve employees make the two teams checked below, with emp0001 and emp0011 as managers.
constexpr int kEmployees = 12;
// Weeks are numbered by age: 0 is the current week, 1 the week waiting for export, 2 the oldest.
constexpr int kWeeks = 3;
const std::string kPassword = "Generated-Pass1";

using test::Scalar;

// Counts matches of `part` in `text`; the next search starts one past the last match, so
// overlapping matches count, as in "aa" twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// One generated site, with an administrator added first, for the tests that only read it.
class GeneratedSiteTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so every test sees the same site and must only read it; the
  // administrator exists before GenerateSiteData runs.
  static void SetUpTestSuite() {
    site = new Site();
    admin = site->AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
    generated = new GeneratedSite(Generate(*site));
  }
  static void TearDownTestSuite() {
    delete generated;
    delete site;
  }
  // The options are the site directory, the number of employees, the number of weeks and the
  // employees' password.
  static GeneratedSite Generate(const Site& where) {
    return GenerateSiteData({where.Dir().path().string(), kEmployees, kWeeks, kPassword});
  }

  // Runs the program as a GET from `who` in a new session, with a Referer of the program root plus
  // `from`, as if that page had been followed.
  static RunResult Get(const Site& where, std::int64_t who, const std::string& path,
                       const std::string& from) {
    Profile p = where.NewProfile("GET", path, where.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + from);
    return where.Run(kProgram, p);
  }
  // Posts `fields` as form literals from `who`, always with `who`'s menu page as the Referer.
  static RunResult Post(const Site& where, std::int64_t who, const std::string& path,
                        const Fields& fields) {
    Profile p = where.NewProfile("POST", path, where.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/menu/" + std::to_string(who));
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return where.Run(kProgram, p);
  }
  // Scalar reads the column named N; `username` is pasted into the SQL as it is.
  static std::int64_t EmployeeId(const std::string& username) {
    Database& db = site->Db();
    return Scalar(db, "SELECT EmployeeID AS N FROM Employees WHERE Username = '" + username + "'");
  }
  // The Sunday of the week `age` weeks before the current one.
  static CalendarDate Sunday(int age) { return AddDays(SundayOfWeek(LocalToday()), -7 * age); }

  static Site* site;
  static std::int64_t admin;
  static GeneratedSite* generated;
};
Site* GeneratedSiteTest::site = nullptr;
std::int64_t GeneratedSiteTest::admin = 0;
GeneratedSite* GeneratedSiteTest::generated = nullptr;

// The managers are their own managers, the other ten Users sit under a Manager, all generated
// employees share one stored password, and both rate layouts occur.
TEST_F(GeneratedSiteTest, TeamsOfTenUnderTheirManagers) {
  Database& db = site->Db();
  EXPECT_EQ(generated->firstUsername, "emp0001");
  EXPECT_EQ(generated->lastUsername, "emp0012");
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM Employees WHERE AccessLevel = 'Manager' "
                       "AND ManagerID = EmployeeID AND Username IN ('emp0001', 'emp0011')"), 2);
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM Employees e JOIN Employees m ON m.EmployeeID = "
                       "e.ManagerID WHERE e.AccessLevel = 'User' AND m.AccessLevel = 'Manager'"),
            kEmployees - 2);
  EXPECT_EQ(Scalar(db, "SELECT COUNT(DISTINCT Password) AS N FROM Employees WHERE Username LIKE 'emp%'"), 1);
  EXPECT_GT(Scalar(db, "SELECT COUNT(*) AS N FROM Employees WHERE RateAccess = 1"), 0);
  EXPECT_GT(Scalar(db, "SELECT COUNT(*) AS N FROM Employees WHERE RateAccess = 0 AND Username LIKE 'emp%'"), 0);
  EXPECT_GE(Scalar(db, "SELECT COUNT(*) AS N FROM ClientProfiles"), 24);
}

TEST_F(GeneratedSiteTest, EveryWeekInItsState) {
  struct Week {
    int age;
    const char* approved;    // DateApproved, empty for none
    const char* interfaced;  // DateInterfaced, empty for none
  };
  const std::string today = IsoDate(LocalToday());
  // ISO strings compare in date order, so min keeps a date from passing today: Sunday(1) plus 8
  // days is the current week's Monday, which on the current Sunday is clamped to today.
  const auto noLater = [&](const CalendarDate& d) { return std::min(IsoDate(d), today); };
  // Sunday(2) plus 9 days is last week's Tuesday, always in the past, so only approved1 can be
  // clamped.
  const std::string approved2 = noLater(AddDays(Sunday(2), 8));
  const std::string interfaced2 = noLater(AddDays(Sunday(2), 9));
  const std::string approved1 = noLater(AddDays(Sunday(1), 8));
  const Week weeks[] = {{2, approved2.c_str(), interfaced2.c_str()}, {1, approved1.c_str(), ""}, {0, "", ""}};
  Database& db = site->Db();
  for (const Week& w : weeks) {
    SCOPED_TRACE(w.age);
    const std::string sunday = "'" + IsoDate(Sunday(w.age)) + "'";
    // Builds the predicate a sheet or report of this week must meet; the loop below counts the
    // rows that break it, which must be none.
    const std::string state =
        std::string(*w.approved ? "Approved = 1 AND DateApproved = '" + std::string(w.approved) + "'"
                                : "Approved = 0 AND DateApproved IS NULL") +
        (*w.interfaced ? " AND Interfaced = 1 AND DateInterfaced = '" + std::string(w.interfaced) + "'"
                       : " AND Interfaced = 0 AND DateInterfaced IS NULL");
    for (const char* table : {"Timesheets", "\"Expense Reports\""}) {
      EXPECT_EQ(Scalar(db, std::string("SELECT COUNT(*) AS N FROM ") + table +
                               " WHERE DateSubmitted = " + sunday + " AND NOT (" + state + ")"), 0);
    }
    // Each employee has exactly one distinct PageID a week, so a Log Another series counts once
    // however many sheets it holds.
    EXPECT_EQ(Scalar(db, "SELECT COUNT(DISTINCT d.PageID) AS N FROM \"Timesheet Details\" d JOIN "
                         "Timesheets t ON t.TimesheetID = d.TimesheetID WHERE t.DateSubmitted = " + sunday),
              kEmployees);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(DISTINCT EmployeeID) AS N FROM \"Expense Reports\" "
                         "WHERE DateSubmitted = " + sunday), kEmployees);
    // The count of reports equals the count of distinct employees, so nobody has two reports in
    // one week.
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM \"Expense Reports\" WHERE DateSubmitted = " + sunday),
              kEmployees);
  }
  // The generator's own count is the reference here, since series add sheets beyond one per
  // employee and week.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM Timesheets"), generated->timesheets);
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM \"Expense Reports\""), kEmployees * kWeeks);
}

TEST_F(GeneratedSiteTest, TotalsAgreeWithTheRows) {
  Database& db = site->Db();
  // Each sheet's hours and pay as the submission adds them up from its rows.
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> sums;
  // Rebuilds each sheet's TotalHours and TotalPay from its detail rows, independently of the
  // stored totals.
  Statement rows = db.Prepare("SELECT * FROM \"Timesheet Details\"");
  while (rows.Step()) {
    std::int64_t hours = 0;
    for (const char* day : {"SunHours", "MonHours", "TueHours", "WedHours", "ThuHours", "FriHours", "SatHours"}) {
      hours += rows.Integer(day);
    }
    // operator[] starts a missing sheet at zero hours and zero pay.
    auto& [sheetHours, sheetPay] = sums[rows.Integer("TimesheetID")];
    sheetHours += hours;
    // An Hourly row pays MultiplyCurrency of its rate and hours; any other charge adds its Rate
    // once, whatever the hours.
    sheetPay += rows.Text("Charge") == "Hourly" ? MultiplyCurrency(rows.Integer("Rate"), hours)
                                                : rows.Integer("Rate");
  }
  Statement sheets = db.Prepare("SELECT TimesheetID, TotalHours, TotalPay FROM Timesheets");
  int count = 0;
  while (sheets.Step()) {
    ++count;
    // A sheet without rows gets a zero pair here and fails the EXPECT_GT.
    const auto& [hours, pay] = sums[sheets.Integer("TimesheetID")];
    EXPECT_GT(hours, 0);
    EXPECT_EQ(sheets.Integer("TotalHours"), hours);
    EXPECT_EQ(sheets.Integer("TotalPay"), pay);
  }
  // Because the lookup above inserts missing sheets, sizes differ only when detail rows name a
  // TimesheetID that no sheet has.
  EXPECT_EQ(count, static_cast<int>(sums.size()));
  // Typed-in rows have no profile, profile rows the profile's client, bill, rate and charge.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM \"Timesheet Details\" d JOIN Timesheets t ON "
                       "t.TimesheetID = d.TimesheetID JOIN Employees e ON e.EmployeeID = t.EmployeeID "
                       "LEFT JOIN ClientProfiles p ON p.ProfileID = d.ProfileID WHERE "
                       "(e.RateAccess = 0) <> (d.ProfileID IS NULL) OR (p.ProfileID IS NOT NULL AND "
                       "(p.Client <> d.Client OR p.Bill <> d.Bill OR p.Rate <> d.Rate OR p.Charge <> d.Charge))"),
            0);
  // Each report's account totals are its items' sums; items fall in the week, in whole cents.
  for (int account = 1; account <= 12; ++account) {
    // Account1Total to Account12Total are checked against the sum of items of the same
    // ExpenseCategoryID; COALESCE makes a category without items count as 0.
    const std::string a = std::to_string(account);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM \"Expense Reports\" r WHERE Account" + a +
                             "Total <> (SELECT COALESCE(SUM(ExpenseItemAmount), 0) FROM \"Expense Details\" d "
                             "WHERE d.ExpenseReportID = r.ExpenseReportID AND d.ExpenseCategoryID = " + a + ")"),
              0) << a;
  }
  // (Days are added to a date as each engine does it.)
  const std::string weekEnd = db.Engine() == DatabaseEngine::SQLite
                                  ? "date(r.DateSubmitted, '+6 days')"
                                  : "to_char(CAST(r.DateSubmitted AS date) + 6, 'YYYY-MM-DD')";
  // Flags items dated before the report's Sunday or after its Saturday, amounts not divisible by
  // 100, and category 10 items without a destination or other items with one.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM \"Expense Details\" d JOIN \"Expense Reports\" r ON "
                       "r.ExpenseReportID = d.ExpenseReportID WHERE d.ExpenseDate < r.DateSubmitted OR "
                       "d.ExpenseDate > " + weekEnd + " OR d.ExpenseItemAmount % 100 <> 0 "
                       "OR (d.ExpenseCategoryID = 10) = (d.ExpenseItemDestination = '')"),
            0);
  // Every report has at least one item.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM \"Expense Reports\" r WHERE NOT EXISTS (SELECT 1 FROM "
                       "\"Expense Details\" d WHERE d.ExpenseReportID = r.ExpenseReportID)"),
            0);
  // Every justification has a positive amount, a text, and a date not before its report's Sunday.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM Justifications j JOIN \"Expense Reports\" r ON "
                       "r.ExpenseReportID = j.ExpenseReportID WHERE j.JustificationAmount <= 0 OR "
                       "j.Justification = '' OR j.JustificationDate < r.DateSubmitted"),
            0);
}

TEST_F(GeneratedSiteTest, StoredRecordsOpenInTheirForms) {
  Database db = site->OpenDatabase();
  // The first row of a sheet of the current week, of each layout.
  for (const int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    Statement row = db.Prepare(
        "SELECT t.TimesheetID, t.EmployeeID, d.* FROM Timesheets t JOIN Employees e ON "
        "e.EmployeeID = t.EmployeeID JOIN \"Timesheet Details\" d ON d.TimesheetID = t.TimesheetID "
        "WHERE e.RateAccess = :layout AND t.Approved = 0 ORDER BY t.TimesheetID, d.DetailID LIMIT 1");
    row.Bind(":layout", layout);
    ASSERT_TRUE(row.Step());
    const std::string who = std::to_string(row.Integer("EmployeeID"));
    const std::string page = Get(*site, row.Integer("EmployeeID"), "/gettimesheet2/" +
                                     std::to_string(row.Integer("TimesheetID")) + "/" + who,
                                 "/review_ts/" + who).output;
    EXPECT_TRUE(Contains(page, "VALUE=\"Re-Submit Timesheet\"")) << page;
    // The first detail row fills the form's client1 fields, its Monday hours written by
    // PlainDecimal.
    EXPECT_TRUE(Contains(page, "name=client1_mon size=5 value=" + PlainDecimal(row.Integer("MonHours")) + " "));
    // A profile sheet shows its row as the selected profile option, a typed-in sheet as the
    // client's name.
    EXPECT_TRUE(Contains(page, layout == 1 ? "<OPTION SELECTED VALUE=" + std::to_string(row.Integer("ProfileID")) + ">"
                                           : "name=client1_ClientName value=\"" + row.Text("Client") + "\""));
  }
  // The first item of a report of the current week.
  Statement item = db.Prepare(
      "SELECT r.ExpenseReportID, r.EmployeeID, r.DateSubmitted, d.* FROM \"Expense Reports\" r JOIN "
      "\"Expense Details\" d ON d.ExpenseReportID = r.ExpenseReportID WHERE r.Approved = 0 "
      "ORDER BY d.DetailID LIMIT 1");
  ASSERT_TRUE(item.Step());
  const std::string who = std::to_string(item.Integer("EmployeeID"));
  // Days from the report's Sunday to the item, 0 to 6, since items fall within their week.
  const int day = static_cast<int>(DayNumber(FromIsoDate(item.Text("ExpenseDate"))) -
                                   DayNumber(FromIsoDate(item.Text("DateSubmitted"))));
  const char* prefixes[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::string page = Get(*site, item.Integer("EmployeeID"), "/getexpense2/" +
                                   std::to_string(item.Integer("ExpenseReportID")) + "/" + who,
                               "/review/" + who).output;
  EXPECT_TRUE(Contains(page, "VALUE=\"Re-Submit Expense Report\"")) << page;
  // The field name joins day prefix, category and day number: day 2 in category 3 gives Tue_3_3.
  EXPECT_TRUE(Contains(page, std::string("NAME=") + prefixes[day] + "_" +
                                 std::to_string(item.Integer("ExpenseCategoryID")) + "_" +
                                 std::to_string(day + 1) + " SIZE=6 Value=" +
                                 PlainDecimal(item.Integer("ExpenseItemAmount")) + " "));
}

TEST_F(GeneratedSiteTest, LogAnotherSeriesShareTheirNumberAndWeek) {
  Database& db = site->Db();
  // Sheets are grouped by PageID, largest series first, so the loop below sees every series of
  // more than one sheet.
  Statement series = db.Prepare(
      "SELECT d.PageID, MIN(t.TimesheetID) AS First, COUNT(DISTINCT t.TimesheetID) AS Sheets, "
      "COUNT(DISTINCT t.EmployeeID) AS Employees, COUNT(DISTINCT t.DateSubmitted) AS Weeks, "
      "MIN(t.DateSubmitted) AS Sunday, MIN(t.EmployeeID) AS EmployeeID FROM \"Timesheet Details\" d "
      "JOIN Timesheets t ON t.TimesheetID = d.TimesheetID GROUP BY d.PageID "
      "ORDER BY COUNT(DISTINCT t.TimesheetID) DESC, d.PageID");
  ASSERT_TRUE(series.Step());
  ASSERT_GT(series.Integer("Sheets"), 1) << "no series of several sheets";
  do {
    // A series takes its PageID from its first sheet and stays with one employee and one week.
    EXPECT_EQ(series.Integer("PageID"), series.Integer("First"));
    EXPECT_EQ(series.Integer("Employees"), 1);
    EXPECT_EQ(series.Integer("Weeks"), 1);
  } while (series.Step() && series.Integer("Sheets") > 1);
  // Finish resets the statement, so the next Step runs the query again from the top and returns
  // the largest series.
  series.Finish();

  // The week's list shows every sheet of the series.
  ASSERT_TRUE(series.Step());
  const std::int64_t who = series.Integer("EmployeeID");
  const std::int64_t sheets = series.Integer("Sheets");
  const std::string sunday = ShortDate(FromIsoDate(series.Text("Sunday")));
  series.Finish();
  const std::string u = std::to_string(who);
  const std::string page =
      Post(*site, who, "/gettimesheet", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", sunday}}).output;
  EXPECT_EQ(Occurrences(page, "/gettimesheet2/"), static_cast<std::size_t>(sheets)) << page;
}

TEST_F(GeneratedSiteTest, ListsShowEveryWeek) {
  Database& db = site->Db();
  const std::int64_t manager = EmployeeId("emp0001");
  const std::int64_t member = EmployeeId("emp0002");
  const std::string m = std::to_string(manager);
  const std::string u = std::to_string(member);
  // `where` ends in WHERE or AND so the member's EmployeeID condition can follow it.
  const auto count = [&](const std::string& where) {
    return static_cast<std::size_t>(Scalar(db, "SELECT COUNT(*) AS N FROM " + where + " EmployeeID = " + u));
  };
  const std::string sheets =
      Post(*site, member, "/gettimesheet", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}}).output;
  EXPECT_EQ(Occurrences(sheets, "/gettimesheet2/"), count("Timesheets WHERE"));
  const std::string reports =
      Post(*site, member, "/getexpense", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}}).output;
  EXPECT_EQ(Occurrences(reports, "/getexpense2/"), kWeeks);

  // The manager's approval lists: the approved weeks ticked, the current week's records to tick.
  const std::string approveSheets =
      Post(*site, manager, "/approvetimesheet", {{"UserID", m}, {"EmployeeID", u}}).output;
  EXPECT_EQ(Occurrences(approveSheets, "/gettimesheet/"), count("Timesheets WHERE"));
  // itemcount equals the member's unapproved sheets, the current week's ones to tick.
  EXPECT_TRUE(Contains(approveSheets, "NAME=itemcount VALUE=" +
                                          std::to_string(count("Timesheets WHERE Approved = 0 AND")) + ">"))
      << approveSheets;
  const std::string approveReports =
      Post(*site, manager, "/approveexpense", {{"UserID", m}, {"EmployeeID", u}}).output;
  EXPECT_EQ(Occurrences(approveReports, "/getexpense/"), kWeeks);
  // Only the current week's report is unapproved, so the manager has one report to tick.
  EXPECT_TRUE(Contains(approveReports, "NAME=itemcount VALUE=1>")) << approveReports;
}

TEST_F(GeneratedSiteTest, TheInterfacePagesCountTheWaitingWeek) {
  Database& db = site->Db();
  // Week 1 is approved but not interfaced, so the interface pages count its records.
  const std::string sunday = "'" + IsoDate(Sunday(1)) + "'";
  const std::string a = std::to_string(admin);
  const std::string sheets = Get(*site, admin, "/interface_ts/" + a, "/menu/" + a).output;
  // The page's total must equal the week's TotalPay summed in the database, formatted by
  // DollarAmount.
  EXPECT_TRUE(Contains(sheets, "There are <FONT SIZE=+1><I>" + std::to_string(kEmployees) +
                                   "</I></FONT> approved timesheets totalling <FONT SIZE=+1><I>" +
                                   DollarAmount(Scalar(db, "SELECT SUM(TotalPay) AS N FROM Timesheets "
                                                           "WHERE DateSubmitted = " + sunday)) + "</I>"))
      << sheets;
  const std::string reports = Get(*site, admin, "/interface/" + a, "/menu/" + a).output;
  EXPECT_TRUE(Contains(reports, "There are <FONT SIZE=+1><I>" + std::to_string(kEmployees) +
                                    "</I></FONT> approved expense reports totalling <FONT SIZE=+1><I>" +
                                    DollarAmount(Scalar(db, "SELECT SUM(d.ExpenseItemAmount) AS N FROM "
                                                            "\"Expense Details\" d JOIN \"Expense Reports\" r "
                                                            "ON r.ExpenseReportID = d.ExpenseReportID "
                                                            "WHERE r.DateSubmitted = " + sunday)) + "</I>"))
      << reports;
}

TEST_F(GeneratedSiteTest, TheGeneratedEmployeesLogInWithThePassword) {
  EXPECT_EQ(generated->password, kPassword);
  Profile p = site->NewProfile("POST", "/checkpassword");
  // The username is typed in capitals, so the login must match emp0002 regardless of case.
  p.Set("CGI", "Referer", kProgramRoot + "/").Set("Form Literal", "Username", "EMP0002")
      .Set("Form Literal", "Password", kPassword);
  const RunResult login = site->Run(kProgram, p);
  EXPECT_TRUE(Contains(login.output, "Set-Cookie: TallimoSession=")) << login.output;
  EXPECT_TRUE(Contains(login.output, "<H1><I>Welcome, ")) << login.output;
}

// Uses a site of its own, since the export changes records the suite above only reads.
TEST(SiteGenerator, ExportsTheWaitingSeriesAndRefusesASecondRun) {
  Site site;
  const std::int64_t admin = site.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
  GenerateSiteData({site.Dir().path().string(), kEmployees, kWeeks, kPassword});
  const std::string a = std::to_string(admin);
  Profile p = site.NewProfile("POST", "/interface_ts", site.StartSession(admin));
  p.Set("CGI", "Referer", kProgramRoot + "/interface_ts/" + a).Set("Form Literal", "UserID", a);
  const RunResult exported = site.Run(kProgram, p);
  ASSERT_TRUE(Contains(exported.output, "interfaced successfully")) << exported.output;
  // One line a series of the waiting week, however many sheets a series has.
  int files = 0;
  // The export leaves exactly one CSV in html, with one CRLF-ended line per employee's series of
  // the waiting week.
  for (const auto& entry : std::filesystem::directory_iterator(site.Dir() / "html")) {
    if (entry.path().extension() != ".csv") continue;
    ++files;
    EXPECT_EQ(Occurrences(test::ReadFile(entry.path()), "\r\n"), static_cast<std::size_t>(kEmployees));
  }
  EXPECT_EQ(files, 1);
  Database& db = site.Db();
  // After the export no approved sheet is left waiting for the interface.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) AS N FROM Timesheets WHERE Approved <> 0 AND Interfaced = 0"), 0);

  // On a site that already has generated data, GenerateSiteData throws SiteToolError, as it does
  // with zero employees and with the password "short".
  EXPECT_THROW(GenerateSiteData({site.Dir().path().string(), 1, 1, kPassword}), SiteToolError);
  EXPECT_THROW(GenerateSiteData({site.Dir().path().string(), 0, 1, kPassword}), SiteToolError);
  EXPECT_THROW(GenerateSiteData({site.Dir().path().string(), 1, 1, "short"}), SiteToolError);
}

}  // namespace
}  // namespace tallibox
