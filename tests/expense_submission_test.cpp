// Storing, finding, reopening and listing expense reports, through the program run on profiles,
// and one full report posted through the web server.
#include "expenses/expense_submission.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <regex>

#include "cgi/html.hpp"
#include "db/database.hpp"
#include "platform/profile_file.hpp"
#include "site/site_tool.hpp"
#include "support/expense_forms.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"
#include "support/running_server.hpp"

namespace tallibox {
namespace {

using test::Contains;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::ReportFields;
using test::Site;
using test::kExample;

using FieldMap = std::map<std::string, std::string>;
using Rows = std::vector<std::vector<std::string>>;

using test::kUnauthorized;

// Fixture for the tests below: each test gets a fresh Site with four employees. It drives the
// program by building request profiles, then reads the database directly to check what was stored.
class Expenses : public ::testing::Test {
 protected:
  // Builds a POST profile that carries a session for who, with each field written as a literal
  // form value. The Referer is always the employee's create page, so every post looks as if it
  // came from the new-report form, whatever the path.
  RunResult Post(std::int64_t who, const std::string& path, const FieldMap& fields) {
    Profile p = site.NewProfile("POST", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/create/" + std::to_string(who));
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(kProgram, p);
  }
  // ReportFields supplies a whole report in who's name, and the given fields are merged into it.
  // Posting to /newexpense stores the report and answers with the employee's list of reports.
  RunResult Submit(std::int64_t who, const std::string& name, const FieldMap& fields) {
    return Post(who, "/newexpense", ReportFields(who, name, fields));
  }
  // Same as Post but sends no fields. The referer is appended to the program root, so pass a path
  // such as "/menu/7".
  RunResult Get(std::int64_t who, const std::string& path, const std::string& referer) {
    Profile p = site.NewProfile("GET", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + referer);
    return site.Run(kProgram, p);
  }
  // Reads the column aliased "_" from the first row. It returns -1 when there is no row or the
  // value is NULL; no count or id checked here can be -1.
  std::int64_t Value(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    if (!s.Step() || s.IsNull("_")) return -1;
    return s.Integer("_");
  }
  // Rows of up to six columns named a to f, NULL as "NULL".
  Rows Select(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    Rows rows;
    while (s.Step()) {
      std::vector<std::string> row;
      for (const char* field : {"a", "b", "c", "d", "e", "f"}) {
        // A column lookup that throws ends the row there, so aliases must run from a without gaps.
        // A query with three aliases gives rows of three entries.
        try {
          row.push_back(s.IsNull(field) ? "NULL" : s.Text(field));
        } catch (...) {
          break;
        }
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Report numbers only grow, so the highest id is the report stored last. The result is -1 when
  // the table is empty.
  std::int64_t LastReport() { return Value("SELECT MAX(ExpenseReportID) AS _ FROM \"Expense Reports\""); }
  // Inserts a report directly, without the program. The advance goes into both AdvancePlane and
  // AdvanceHotel, so 750000 lists as a $150.00 advance. The approval and interface dates are set
  // only when their flag is true. The city list is seven empty entries, one per day from Sunday to
  // Saturday, each followed by a comma.
  std::int64_t AddReport(std::int64_t who, const std::string& sunday, std::int64_t advance = 0,
                         bool approved = false, bool interfaced = false, const std::string& city = ",,,,,,,") {
    return site.Db()
        .Prepare("INSERT INTO \"Expense Reports\" (EmployeeID, ExpenseRptName, DateSubmitted, AdvancePlane, "
                 "AdvanceHotel, GasPrice, City, Approved, DateApproved, Interfaced, DateInterfaced) "
                 "VALUES (:e, 'Trip', :d, :adv, :adv, 2800, :city, :a, CASE WHEN CAST(:a AS BIGINT) <> 0 THEN '1997-03-10' END, "
                 ":i, CASE WHEN CAST(:i AS BIGINT) <> 0 THEN '1997-03-11' END)")
        .Bind(":e", who).Bind(":d", sunday).Bind(":adv", advance).Bind(":city", city)
        .Bind(":a", approved ? 1 : 0).Bind(":i", interfaced ? 1 : 0)
        .Insert();
  }
  // Inserts one detail line directly. Amounts are in ten-thousandths of a dollar: 125000 is
  // $12.50.
  void AddItem(std::int64_t report, int category, const std::string& date, std::int64_t amount,
               const std::string& destination = "") {
    site.Db()
        .Prepare("INSERT INTO \"Expense Details\" (ExpenseReportID, ExpenseCategoryID, ExpenseDate, "
                 "ExpenseItemAmount, ExpenseItemDestination) VALUES (:r, :c, :d, :a, :dest)")
        .Bind(":r", report).Bind(":c", category).Bind(":d", date).Bind(":a", amount)
        .Bind(":dest", destination)
        .Run();
  }
  // Asks for the employee's own list. An empty Sunday_Date asks for every week rather than one.
  std::string ListOf(std::int64_t who) {
    const std::string u = std::to_string(who);
    return Post(who, "/getexpense", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}}).output;
  }

  // Declared before the employee ids, so the site exists when their initializers run. Reordering
  // these members would break every test.
  Site site;
  // max is the Manager and tom's manager. ada is the SuperUser who acts as administrator. eve is a
  // User with no tie to tom.
  std::int64_t max = site.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  std::int64_t tom = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max);
  std::int64_t ada = site.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
  std::int64_t eve = site.AddEmployee("Eve", "User", "eve", "Other-Pass1");
};

TEST_F(Expenses, TheWorkedExampleIsStoredWithItsTotals) {
  // Submitting answers with the list, so the response is checked as well as the stored rows.
  const RunResult r = Submit(tom, "Tom", kExample);
  const std::int64_t id = LastReport();
  const std::string u = std::to_string(tom);
  EXPECT_EQ(Select("SELECT EmployeeID AS a, DateSubmitted AS b, ExpenseRptName AS c, BusinessPurpose AS d, "
                   "GasPrice AS e, Approved || '/' || Interfaced AS f FROM \"Expense Reports\""),
            (Rows{{u, "1997-03-02", "March trip", "Client visit", "2800", "0/0"}}));
  // Detail dates count from the Sunday 1997-03-02, so the three lines fall on Monday to Wednesday.
  // The mileage line keeps its destination.
  EXPECT_EQ(Select("SELECT ExpenseReportID AS a, ExpenseCategoryID AS b, ExpenseDate AS c, "
                   "ExpenseItemAmount AS d, ExpenseItemDestination AS e FROM \"Expense Details\" ORDER BY DetailID"),
            (Rows{{std::to_string(id), "7", "1997-03-03", "125000", ""},
                  {std::to_string(id), "7", "1997-03-04", "80000", ""},
                  {std::to_string(id), "10", "1997-03-05", "280000", "Boston"}}));
  // Each category's lines add into its own Account column: 125000 + 80000 = 205000 in
  // Account7Total, the mileage line alone in Account10Total, and 0 in every other account. The
  // listed total, $48.50, is $20.50 + $28.00.
  EXPECT_EQ(Select("SELECT Account7Total AS a, Account10Total AS b, Account1Total + Account2Total + "
                   "Account3Total + Account4Total + Account5Total + Account6Total + Account8Total + "
                   "Account9Total + Account11Total + Account12Total AS c FROM \"Expense Reports\""),
            (Rows{{"205000", "280000", "0"}}));
  // The answer is the list of the employee's reports, the new one among them.
  EXPECT_TRUE(Contains(r.output, "<TD>March trip</TD><TD ALIGN=CENTER><A HREF=/cgi-win/Tallibox.exe/getexpense2/" +
                                     std::to_string(id) + "/" + u + ">03/02/97</A></TD><TD ALIGN=RIGHT>$0.00</TD>"
                                     "<TD ALIGN=RIGHT>$48.50</TD><TD ALIGN=RIGHT>$48.50</TD>\r\n")) << r.output;

  // A name holding a "-" still gives the number after the last one.
  Submit(tom, "Tom", {{"EmployeeID", "Smith-Jones, Tom-" + u}, {"GRID_VALUES_1", "5,"},
                      {"GRID_CELLS_1", "Sat_1_7,"}, {"GRID_COUNTER", "1"}});
  // The submitted EmployeeID has the form "Last, First-id", so "Smith-Jones, Tom-7" must still
  // resolve to employee 7.
  EXPECT_EQ(Value("SELECT EmployeeID AS _ FROM \"Expense Reports\" WHERE ExpenseReportID = " +
                  std::to_string(LastReport())), tom);
}

// typed is what goes into the advance box. listed is what the script writes into the comma lists,
// with a comma sent as %2C. Each amount scales to ten-thousandths and then rounds half away from
// zero to whole cents: 12.346 → 123460 → 123500, 12.344 → 123440 → 123400, 12.345 → 123450 →
// 123500, and 0.004 → 40 → 0.
TEST_F(Expenses, AmountsAreRoundedToCents) {
  struct Case {
    std::string typed;
    std::string listed;  // as the script writes it into a list
    std::int64_t stored;
  };
  const std::vector<Case> cases = {{"12.346", "12.346", 123500}, {"12.344", "12.344", 123400},
                                   {"12.345", "12.345", 123500}, {"0.004", "0.004", 0},
                                   {"7", "7", 70000},            {"1,234.5", "1%2C234.5", 12345000}};
  for (const Case& c : cases) {
    // One amount enters three ways at once: as a Monday cell of category 3, as the second advance
    // (stored in AdvanceHotel), and as a justification line dated 3/3/97. All three must round
    // alike.
    Submit(tom, "Tom", {{"GRID_VALUES_3", c.listed + ","}, {"GRID_CELLS_3", "Mon_3_2,"},
                        {"GRID_COUNTER", "1"}, {"ADJ_VALUE2", c.typed}, {"MiscDate", "3/3/97,,,"},
                        {"MiscRea", "Parking,,,"}, {"MiscAmt", c.listed + ",,,"}});
    // Each pass stores a new report, so the newest id belongs to this case.
    const std::string id = std::to_string(LastReport());
    EXPECT_EQ(Value("SELECT ExpenseItemAmount AS _ FROM \"Expense Details\" WHERE ExpenseReportID = " + id), c.stored)
        << c.typed;
    EXPECT_EQ(Value("SELECT AdvanceHotel AS _ FROM \"Expense Reports\" WHERE ExpenseReportID = " + id), c.stored)
        << c.typed;
    EXPECT_EQ(Value("SELECT Account3Total AS _ FROM \"Expense Reports\" WHERE ExpenseReportID = " + id), c.stored);
    EXPECT_EQ(Value("SELECT COALESCE(SUM(JustificationAmount), 0) AS _ FROM Justifications "
                    "WHERE ExpenseReportID = " + id), c.stored) << c.typed;
  }
  // Negative values round away from zero as well. -50 (-$0.005) goes to -100, while -49 is under
  // half a cent and goes to 0.
  EXPECT_EQ(RoundToCents(-50), -100);  // -0.005
  EXPECT_EQ(RoundToCents(-49), 0);
  // The ends of the range round without overflowing.
  EXPECT_EQ(RoundToCents(std::numeric_limits<std::int64_t>::max()), 9223372036854775800);
  EXPECT_EQ(RoundToCents(std::numeric_limits<std::int64_t>::min()), -9223372036854775800);
}

TEST_F(Expenses, ValuesThatCannotBeStoredAsTypedAreRefusedWithTheirReason) {
  // Amounts below 0, beyond the bound that keeps every sum in range, or read as another number;
  // advances, the rate per mile and justification amounts alike; a week past the year 9999.
  const FieldMap lunch = {{"GRID_VALUES_7", "12.50,"}, {"GRID_CELLS_7", "Mon_7_2,"}, {"GRID_COUNTER", "1"}};
  // Adds the valid lunch line to a case. map::insert keeps keys the case already has, so a case
  // can override the lunch fields.
  const auto with = [&](FieldMap fields) {
    fields.insert(lunch.begin(), lunch.end());
    return fields;
  };
  // Each case pairs its fields with the reason the page must quote. The page names the offending
  // amount itself: 900000000000000 is refused on its own, not as a sum. "12%2C50" decodes to
  // "12,50", which has a comma where a decimal point would be. A week starting 12/27/9999 would
  // end in the year 10000.
  const std::vector<std::pair<FieldMap, std::string>> cases = {
      {{{"GRID_VALUES_7", "-50,"}, {"GRID_CELLS_7", "Mon_7_2,"}, {"GRID_COUNTER", "1"}},
       "the amount \"-50\" must be a number from 0 to 1000000"},
      {{{"GRID_VALUES_3", "900000000000000,900000000000000,"}, {"GRID_CELLS_3", "Mon_3_2,Tue_3_3,"},
        {"GRID_COUNTER", "2"}},
       "the amount \"900000000000000\" must be a number from 0 to 1000000"},
      {{{"GRID_VALUES_7", "12%2C50,"}, {"GRID_CELLS_7", "Mon_7_2,"}, {"GRID_COUNTER", "1"}},
       "the amount \"12,50\" must be a number from 0 to 1000000"},
      {with({{"ADJ_VALUE2", "-5"}}), "the advance \"-5\" must be a number from 0 to 1000000"},
      {with({{"GasPrice2", "-0.28"}}), "the rate per mile must be a number from 0 to 1000000"},
      {with({{"MiscDate", "3/3/97,,,"}, {"MiscRea", "Fees,,,"}, {"MiscAmt", "-20,,,"}}),
       "the justification amount \"-20\" must be a number from 0 to 1000000"},
      {with({{"Sunday_Date", "12/27/9999"}}), "its week must end by 12/31/9999"},
  };
  for (const auto& [fields, reason] : cases) {
    const RunResult r = Submit(tom, "Tom", with(fields));
    EXPECT_TRUE(Contains(r.output, "<TITLE>Quorvane Tallimo: Expense Report Not Stored</TITLE>")) << r.output;
    // HtmlEscape is applied because the reasons contain quotes, which the page escapes.
    EXPECT_TRUE(Contains(r.output, "<H2>This expense report was not stored: " + HtmlEscape(reason) +
                                   ".</H2>")) << reason << "\n" << r.output;
  }
  // Not one case stores anything, not even the report row without its lines.
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Reports\""), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Details\""), 0);
}

TEST_F(Expenses, AFormIsStoredOnceAndAReportGoneMeanwhileStaysGone) {
  FieldMap sent = ReportFields(tom, "Tom", kExample);
  // The create page hands out a 32-character form token with the form. Posting the same token
  // twice must store the report only once.
  sent["FormToken"] = Get(tom, "/create/" + std::to_string(tom), "/menu/" + std::to_string(tom)).formToken;
  ASSERT_EQ(sent["FormToken"].size(), 32u);
  Post(tom, "/newexpense", sent);
  const RunResult again = Post(tom, "/newexpense", sent);
  EXPECT_TRUE(Contains(again.output, "<H2>This expense report was stored already: the same form was sent "
                                     "twice.</H2>\r\n<H3>Nothing was stored the second time. Review Expense "
                                     "Reports on the main menu lists what was stored.</H3>")) << again.output;
  // The second post left the single stored report untouched.
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Reports\""), 1);

  // Re-submitted from two tabs: the second finds the report replaced.
  FieldMap tab = ReportFields(tom, "Tom", kExample);
  // Naming the stored report turns the post into a re-submission. The first post replaces that
  // report under a new number, so the id in the second post no longer exists.
  tab["ExpenseReportID"] = std::to_string(LastReport());
  Post(tom, "/newexpense", tab);
  const RunResult second = Post(tom, "/newexpense", tab);
  EXPECT_TRUE(Contains(second.output, "<H2>This expense report was changed or deleted meanwhile, so it was not "
                                      "stored.</H2>")) << second.output;
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Reports\""), 1);
  // There is still one report with the example's three detail lines, because replacing it deleted
  // the old ones.
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Details\""), 3);
}

TEST_F(Expenses, ListsKeepTheirCommasAndEveryValueItsDay) {
  // Commas inside values travel as %2C and percent signs as %25, so a bare comma can separate
  // entries. Empty entries keep each day or line in its place.
  Submit(tom, "Tom", {
      {"City", "Washington%2C DC,,,Boston,,,50%25 off%2C Inc,"},
      {"GRID_VALUES_10", "14,5.6,"}, {"GRID_CELLS_10", "Tue_10_3,Thu_10_5,"},
      {"GRID_DEST", "Acme%2C Inc,,"},  // Thursday's trip has no destination
      {"GRID_VALUES_7", "9.25,"}, {"GRID_CELLS_7", "Thu_7_5,"}, {"GRID_COUNTER", "3"},
      {"MiscDate", "3/4/97,,3/8/97,"}, {"MiscRea", "Lunch%2C with client,,Tips%2C 10%25,"},
      {"MiscAmt", "12.50,,3,"}});
  // Only one report is stored, so this is its number.
  const std::string id = std::to_string(LastReport());
  // GRID_DEST pairs with GRID_VALUES_10 by position, so "Acme, Inc" goes with Tuesday's 14 and the
  // empty entry with Thursday's 5.6. Tue_10_3 is stored as 1997-03-04 and Thu_10_5 as 1997-03-06.
  EXPECT_EQ(Select("SELECT ExpenseDate AS a, ExpenseCategoryID AS b, ExpenseItemDestination AS c "
                   "FROM \"Expense Details\" ORDER BY DetailID"),
            (Rows{{"1997-03-06", "7", ""}, {"1997-03-04", "10", "Acme, Inc"}, {"1997-03-06", "10", ""}}));
  // The second justification line is empty in all three lists and is not stored. Amounts become
  // ten-thousandths: 12.50 → 125000 and 3 → 30000.
  EXPECT_EQ(Select("SELECT JustificationDate AS a, Justification AS b, JustificationAmount AS c "
                   "FROM Justifications ORDER BY JustificationID"),
            (Rows{{"1997-03-04", "Lunch, with client", "125000"}, {"1997-03-08", "Tips, 10%", "30000"}}));
  // The city list is stored as sent, still encoded, and is decoded only when shown.
  EXPECT_EQ(Select("SELECT City AS a FROM \"Expense Reports\""),
            (Rows{{"Washington%2C DC,,,Boston,,,50%25 off%2C Inc,"}}));

  const std::string u = std::to_string(tom);
  // Reopening from the review page gives the editable form, with every entry decoded back into its
  // day's box.
  const std::string form = Get(tom, "/getexpense2/" + id + "/" + u, "/review/" + u).output;
  // Mileage comes back as miles at 0.28 a mile: 14 / 0.28 = 50 and 5.6 / 0.28 = 20.
  for (const std::string& line : std::vector<std::string>{
           "<TD><INPUT TYPE=TEXT NAME=Sun_city SIZE=6 Value=\"Washington, DC\" onChange=computeField3(this)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Mon_city SIZE=6 Value=\"\" onChange=computeField3(this)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Wed_city SIZE=6 Value=\"Boston\" onChange=computeField3(this)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Sat_city SIZE=6 Value=\"50% off, Inc\" onChange=computeField3(this)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Tuesday_dest SIZE=30 Value=\"Acme, Inc\"></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Thursday_dest SIZE=30 Value=\"\"></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Tuesday_miles SIZE=6 Value=50 onChange=computeField2(this)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Thursday_miles SIZE=6 Value=20 onChange=computeField2(this)></TD>",
           "<td><INPUT TYPE=TEXT NAME=Thu_7_5 SIZE=6 Value=9.25 onChange=computeField(this)></td>",
           "<TD><INPUT TYPE=TEXT NAME=Misc_Date1 SIZE=8 Value=\"03/04/97\" onChange=valid_date_form(this,form)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Misc_Rea1 SIZE=50 Value=\"Lunch, with client\" onChange=computeField3(this)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Misc_Amt1 SIZE=7 Value=12.5 onChange=computeForm2(form)></TD>",
           // The stored lines fill the form's lines from the first.
           "<TD><INPUT TYPE=TEXT NAME=Misc_Rea2 SIZE=50 Value=\"Tips, 10%\" onChange=computeField3(this)></TD>",
           "<TD><INPUT TYPE=TEXT NAME=Misc_Rea3 SIZE=50 Value=\"\" onChange=computeField3(this)></TD>",
           "<INPUT TYPE=HIDDEN NAME=ExpenseReportID VALUE=" + id + ">",
           "<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=2>"}) {
    // Every expected line ends in CRLF, so a match cannot stop partway through a longer tag.
    EXPECT_TRUE(Contains(form, line + "\r\n")) << line << "\n" << form;
  }
}

TEST_F(Expenses, AStoredCityListShowsEachCityOnItsDay) {
  // The city list ",Boston,,,,,," puts Boston in the second slot, which is Monday.
  const std::int64_t id = AddReport(tom, "1997-03-02", 0, false, false, ",Boston,,,,,,");
  AddItem(id, 7, "1997-03-03", 125000);
  // 28000 is $2.80, which at the 0.28 rate shows as 10 miles on Monday.
  AddItem(id, 10, "1997-03-03", 28000, "Salem");
  AddItem(id, 1, "1997-04-01", 10000);  // outside the week: no cell of the form
  const std::string m = std::to_string(max);
  // The manager opens the report through the read-only view, reached from the approve page. That
  // form is marked CALLFUNC 1 and its action is nosubmit.
  const std::string form = Get(max, "/getexpense/" + std::to_string(id) + "/" + m, "/approve/" + m).output;
  EXPECT_TRUE(Contains(form, "NAME=Sun_city SIZE=6 Value=\"\" ")) << form;
  EXPECT_TRUE(Contains(form, "NAME=Mon_city SIZE=6 Value=\"Boston\" "));
  EXPECT_TRUE(Contains(form, "NAME=Tue_city SIZE=6 Value=\"\" "));
  EXPECT_TRUE(Contains(form, "NAME=Monday_dest SIZE=30 Value=\"Salem\">"));
  EXPECT_TRUE(Contains(form, "NAME=Monday_miles SIZE=6 Value=10 "));
  EXPECT_TRUE(Contains(form, "NAME=Mon_7_2 SIZE=6 Value=12.5 "));
  EXPECT_TRUE(Contains(form, "<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=1>"));
  EXPECT_TRUE(Contains(form, "ACTION=\"/cgi-win/Tallibox.exe/nosubmit\">"));
}

TEST_F(Expenses, AResubmissionReplacesTheReportWholeUnderANewNumber) {
  FieldMap first = ReportFields(tom, "Tom", kExample);
  // Adds one justification, Taxi for 20, so all three tables hold rows of the first report.
  first["MiscDate"] = "3/3/97,,,";
  first["MiscRea"] = "Taxi,,,";
  first["MiscAmt"] = "20,,,";
  Post(tom, "/newexpense", first);
  const std::int64_t n = LastReport();
  const std::string u = std::to_string(tom);
  FieldMap again = first;
  // Carrying the first report's number makes this a re-submission. The two category-7 values
  // change to 13.75 and 8.00, so 137500 + 80000 = 217500.
  again["ExpenseReportID"] = std::to_string(n);
  again["GRID_VALUES_7"] = "13.75,8.00,";
  const RunResult replaced = Post(tom, "/newexpense", again);
  const std::int64_t m = LastReport();
  // The replacement gets a new, higher number, and the list links only to that number.
  EXPECT_GT(m, n);
  EXPECT_TRUE(Contains(replaced.output, "/getexpense2/" + std::to_string(m) + "/" + u + ">"));
  EXPECT_FALSE(Contains(replaced.output, "/getexpense2/" + std::to_string(n) + "/"));
  // The old number is gone from all three tables, not just from the report table.
  for (const char* table : {"\"Expense Reports\"", "\"Expense Details\"", "Justifications"}) {
    EXPECT_EQ(Value(std::string("SELECT COUNT(*) AS _ FROM ") + table + " WHERE ExpenseReportID = " +
                    std::to_string(n)), 0) << table;
  }
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Details\""), 3);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Justifications"), 1);
  EXPECT_EQ(Value("SELECT Account7Total AS _ FROM \"Expense Reports\""), 217500);

  // A failure halfway (the engine refuses an item) stores nothing and removes nothing.
  {
    Database& db = site.Db();
    // The trigger refuses 999900, which is 99.99 in ten-thousandths, the mileage value sent next.
    // The insert fails while the re-submission is being written.
    test::RefuseInserts(db, "\"Expense Details\"", "NEW.ExpenseItemAmount = 999900");
  }
  FieldMap broken = again;
  broken["ExpenseReportID"] = std::to_string(m);
  broken["GRID_VALUES_10"] = "99.99,";
  // The failure shows a problem page instead of the list.
  const RunResult failed = Post(tom, "/newexpense", broken);
  EXPECT_TRUE(Contains(failed.output, "<H2>There was a problem:</H2>")) << failed.output;
  // A value that does not convert fails before anything is touched.
  broken["GRID_VALUES_10"] = "28,";
  // "twenty" is not a number, so the post stops with error #13.
  broken["MiscAmt"] = "twenty,,,";
  EXPECT_TRUE(Contains(Post(tom, "/newexpense", broken).output, "(error #13)"));
  broken["MiscAmt"] = ",,,";
  broken["GRID_COUNTER"] = "4";  // one more than the lists hold
  EXPECT_TRUE(Contains(Post(tom, "/newexpense", broken).output, "(error #13)"));
  // None of the three failed posts made a report or removed the lines or the justification of m.
  EXPECT_EQ(LastReport(), m);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Details\" WHERE ExpenseReportID = " + std::to_string(m)), 3);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Justifications WHERE ExpenseReportID = " + std::to_string(m)), 1);

  // A report approved meanwhile is locked: its re-submission changes nothing.
  site.Db().Execute("UPDATE \"Expense Reports\" SET Approved = 1, DateApproved = '1997-03-10'");
  // Setting the counter back to 3 leaves the approval as the only reason to refuse.
  broken["GRID_COUNTER"] = "3";
  const RunResult locked = Post(tom, "/newexpense", broken);
  EXPECT_TRUE(Contains(locked.output, "<H2>You cannot re-submit this expense report. It has been approved.</H2>\r\n"))
      << locked.output;
  EXPECT_EQ(LastReport(), m);
  // The approved report keeps its three lines.
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Details\""), 3);

  // The ENTER guard: nothing stored.
  FieldMap entered = first;
  // MSIE set to "0" is what trips the guard; the server test sends "1".
  entered["MSIE"] = "0";
  EXPECT_TRUE(Contains(Post(tom, "/newexpense", entered).output, "You cannot submit this form by pressing ENTER."));
  EXPECT_EQ(LastReport(), m);
}

TEST_F(Expenses, IncompleteJustificationLinesAreNotStored) {
  // Each line lacks something: the first has no reason, the second no date, and the third has an
  // amount of 0. None is stored, yet the report itself is.
  Submit(tom, "Tom", {{"GRID_VALUES_1", "5,"}, {"GRID_CELLS_1", "Sat_1_7,"}, {"GRID_COUNTER", "1"},
                      {"MiscDate", "3/3/97,,3/5/97,"}, {"MiscRea", ",Books,Meal,"}, {"MiscAmt", "10,20,0,"}});
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Justifications"), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Reports\""), 1);
}

TEST_F(Expenses, OnlyOnesOwnReportsOrAsAdministrator) {
  const std::int64_t toms = AddReport(tom, "1997-03-02");
  AddItem(toms, 7, "1997-03-03", 125000);
  const std::string u = std::to_string(tom), e = std::to_string(eve), m = std::to_string(max),
                    a = std::to_string(ada), id = std::to_string(toms);
  struct Case {
    std::int64_t who;
    std::string path;
    bool allowed;
  };
  // /getexpense2 is the editable view, open to the owner and the SuperUser. /getexpense is the
  // read-only view, open to the owner and the owner's manager. The id at the end of the path must
  // be the session's own.
  const std::vector<Case> cases = {
      {tom, "/getexpense2/" + id + "/" + u, true},
      {eve, "/getexpense2/" + id + "/" + e, false},
      {max, "/getexpense2/" + id + "/" + m, false},  // the manager only looks
      {max, "/getexpense/" + id + "/" + m, true},
      {tom, "/getexpense/" + id + "/" + u, true},
      {eve, "/getexpense/" + id + "/" + e, false},
      {ada, "/getexpense2/" + id + "/" + a, true},
      {tom, "/getexpense2/" + id + "/" + e, false},  // another employee's id in the URL
  };
  for (const Case& c : cases) {
    // Each view is reached from its own page, so the referer follows the path.
    const RunResult r = Get(c.who, c.path, c.path.starts_with("/getexpense2") ? "/review/1" : "/approve/1");
    // A page is either the refusal or the review form, never both.
    EXPECT_EQ(Contains(r.output, kUnauthorized), !c.allowed) << c.path << "\n" << r.output;
    EXPECT_EQ(Contains(r.output, "<H2><I>Review Expense Report</I></H2>"), c.allowed) << c.path;
  }
  // By form: another employee's list, a report in another employee's name, or taking over one.
  EXPECT_TRUE(Contains(Post(eve, "/getexpense", {{"UserID", e}, {"EmployeeID", u}, {"Sunday_Date", ""}}).output,
                       kUnauthorized));
  // The administrator may list another employee's reports.
  EXPECT_TRUE(Contains(Post(ada, "/getexpense", {{"UserID", a}, {"EmployeeID", u}, {"Sunday_Date", ""}}).output,
                       "Expense Reports for Tom Tester"));
  // Eve may not submit in Tom's name, nor re-submit Tom's report by its number.
  EXPECT_TRUE(Contains(Submit(eve, "Tom", {{"EmployeeID", "Tester, Tom-" + u}}).output, kUnauthorized));
  EXPECT_TRUE(Contains(Submit(eve, "Eve", {{"ExpenseReportID", id}}).output, kUnauthorized));
  // The refused posts changed nothing: only the report inserted directly is there.
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Reports\""), 1);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Expense Details\""), 1);
}

TEST_F(Expenses, FindingAWeek) {
  const std::string u = std::to_string(tom);
  Submit(tom, "Tom", kExample);
  // One report is for the week of 3/2/97 and two are for 3/9/97. Eve's report shares the first
  // week but is not Tom's.
  const std::string one = std::to_string(LastReport());
  AddReport(tom, "1997-03-09");
  AddReport(tom, "1997-03-09");
  AddReport(eve, "1997-03-02");  // another employee's report of the same week
  auto find = [&](const std::string& sunday) {
    return Post(tom, "/getexpense", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", sunday}}).output;
  };
  // Counts links to the editable view, one for each report listed.
  const auto listed = [](const std::string& page) {
    std::size_t count = 0;
    for (std::size_t at = page.find("/getexpense2/"); at != std::string::npos; at = page.find("/getexpense2/", at + 1)) ++count;
    return count;
  };
  // A week with exactly one report opens that report as a re-submission form, with its number and
  // dates filled in.
  const std::string week = find("3/2/97");
  EXPECT_TRUE(Contains(week, "<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=2>")) << week;
  EXPECT_TRUE(Contains(week, "<INPUT TYPE=HIDDEN NAME=ExpenseReportID VALUE=" + one + ">"));
  EXPECT_TRUE(Contains(week, "NAME=Sunday_Date size=9 VALUE=03/02/97 "));
  EXPECT_TRUE(Contains(week, "NAME=Wendsday_dest SIZE=30 Value=\"Boston\">"));
  EXPECT_TRUE(Contains(week, "VALUE=\"Re-Submit Expense Report\""));
  // A week with two reports lists both. An empty date lists all three of Tom's reports, never
  // Eve's.
  EXPECT_EQ(listed(find("3/9/97")), 2u);
  EXPECT_EQ(listed(find("")), 3u);
  // A week with no report falls back to the full list.
  EXPECT_EQ(listed(find("3/16/97")), 3u);
  // A date that cannot be read stops with error #13.
  EXPECT_TRUE(Contains(find("13/45/97"), "(error #13)"));
}

TEST_F(Expenses, TheSelectPageOfAnEmployeeAndOfAnAdministrator) {
  const std::string u = std::to_string(tom);
  // Tom, as an employee, gets a form for his own name with only a date to type.
  const std::string own = Get(tom, "/review/" + u, "/menu/" + u).output;
  EXPECT_TRUE(Contains(own, "<H2><I>Modify Expense Report</I></H2>\r\n"
                            "<B>Please enter in the Sunday Week Starting Date for the requested expense report.<BR>\r\n"));
  EXPECT_TRUE(Contains(own, "<FORM METHOD=POST ACTION=\"/cgi-win/Tallibox.exe/getexpense\">\r\n"
                            "<TABLE COLSPEC=\"L20 L20\">\r\n"
                            "<TR><TD align=right>Employee :</TD><TD><B>Tester, Tom</B></TD></TR>\r\n"
                            "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + u + ">\r\n"
                            "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + u + ">\r\n"
                            "<TR><TD align=right>Sunday's Date (MM/DD/YY):</TD><TD><INPUT TYPE=TEXT "
                            "NAME=Sunday_Date size=8></TD></TR>\r\n</TABLE><P>\r\n"
                            "<INPUT NAME=\"Retrieve\" TYPE=\"submit\" VALUE=\"Retrieve Expense\">\r\n</FORM>\r\n" +
                            test::Footer(u, false))) << own;
  const std::string a = std::to_string(ada);
  // The administrator instead picks an employee from a list, with each name followed by its role.
  // The date is sent empty.
  const std::string admin = Get(ada, "/review/" + a, "/menu/" + a).output;
  EXPECT_TRUE(Contains(admin, "<B>Please select the employee's name for the requested expense report.</B><P>\r\n"));
  EXPECT_TRUE(Contains(admin, "<OPTION VALUE=" + std::to_string(max) + ">Tester, Max (Manager)\r\n"));
  EXPECT_TRUE(Contains(admin, "<INPUT TYPE=HIDDEN NAME=Sunday_Date VALUE=\"\">\r\n</SELECT></TD></TR></TABLE><P>\r\n"));
  // Only from the menu.
  EXPECT_TRUE(Contains(Get(tom, "/review/" + u, "/getexpense2/1/" + u).output, kUnauthorized));
}

TEST_F(Expenses, TheListWithItsAmountsAndTotals) {
  EXPECT_TRUE(Contains(ListOf(tom), "<H2>No Expense Reports for Tom Tester!</H2>\r\n" + test::Footer(std::to_string(tom), false)));
  // The header shows these fields, with the ten phone digits set out as (555) 123-4567 and the
  // extension after x.
  site.Db().Execute("UPDATE Employees SET Title = 'Analyst', EmailName = 'tom@example.com', "
                              "WorkPhone = '5551234567', Extension = '42' WHERE Username = 'tom'");
  const std::int64_t a = AddReport(tom, "1997-03-02", 750000, true, true);  // advances 150.00
  AddItem(a, 1, "1997-03-03", 1000000);
  AddItem(a, 7, "1997-03-04", 205000);  // 120.50 in all
  const std::int64_t b = AddReport(tom, "1997-03-09");
  // 123456789 is $12,345.6789. It was inserted directly, so storage did not round it, and the list
  // shows $12,345.68.
  AddItem(b, 12, "1997-03-10", 123456789);
  const std::string u = std::to_string(tom);
  const std::string page = ListOf(tom);
  // Amount Due is the total less the advance: 120.50 − 150.00 = −29.50. Reports not yet approved
  // or interfaced show 00/00/00. Total Expenses, 120.50 + 12,345.68 = 12,466.18, is split by the
  // Interfaced flag.
  EXPECT_TRUE(Contains(page,
      "<TR><TD><B>First Name:</B></TD><TD>Tom </TD><TD><B>Title:</B></TD><TD>Analyst </TD><TD><B>Email:"
      "</B></TD><TD><A HREF=\"mailto:tom@example.com\">tom@example.com</TD></TR>\r\n"
      "<TR><TD><B>Last Name:</B></TD><TD>Tester </TD><TD><B>Manager:</B></TD><TD>Max Tester </TD>"
      "<TD><B>WorkPhone:</B></TD><TD>(555) 123-4567 x42</TD></TR>\r\n"
      "</TABLE>\r\n<BR>\r\n<TABLE BORDER=5>\r\n"
      "<TR BGCOLOR=#000000><TH COLSPAN=9><B><FONT COLOR=#FFFFFF>Expense Reports for Tom Tester</FONT></B></TH></TR>\r\n"
      "<TR align=center BGCOLOR=#FFFFFF><TH><B>App.</B></TH><TH><B>Date</B></TH><TH><B>Report Name</B></TH>"
      "<TH><b>Sunday's Date</B></TH><TH><B>Advance</B></TH><TH><B>Total Expenses</B></TH><TH><B>Amount Due</B></TH>"
      "<TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>\r\n"
      "<tr>\r\n<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>03/10/97</TD>\r\n"
      "<TD>Trip</TD><TD ALIGN=CENTER><A HREF=/cgi-win/Tallibox.exe/getexpense2/" + std::to_string(a) + "/" + u +
      ">03/02/97</A></TD><TD ALIGN=RIGHT>$150.00</TD><TD ALIGN=RIGHT>$120.50</TD><TD ALIGN=RIGHT>-$29.50</TD>\r\n"
      "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>03/11/97</TD></TR>\r\n"
      "<tr>\r\n<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\"></TD><TD>00/00/00</TD>\r\n"
      "<TD>Trip</TD><TD ALIGN=CENTER><A HREF=/cgi-win/Tallibox.exe/getexpense2/" + std::to_string(b) + "/" + u +
      ">03/09/97</A></TD><TD ALIGN=RIGHT>$0.00</TD><TD ALIGN=RIGHT>$12,345.68</TD><TD ALIGN=RIGHT>$12,345.68</TD>\r\n"
      "<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\"></TD><TD>00/00/00</TD></TR>\r\n"
      "<TR><TD COLSPAN=9></TD></TR>\r\n"
      "<TR><TD COLSPAN=9 ALIGN=RIGHT><FONT SIZE=+1>Total Expenses:</FONT> $12,466.18</TD></TR>\r\n"
      "<TR><TD COLSPAN=9 ALIGN=RIGHT><FONT SIZE=+1>Total Interfaced:</FONT> $120.50</TD></TR>\r\n"
      "<TR><TD COLSPAN=9 ALIGN=RIGHT><FONT SIZE=+1>Total UnInterfaced:</FONT> $12,345.68</TD></TR>\r\n"
      "</TABLE>\r\n" + test::Footer(u, false))) << page;
}

TEST_F(Expenses, TheErrorPagesOfTheReadOnlyView) {
  const std::string m = std::to_string(max), a = std::to_string(ada);
  // A report with no detail lines gives an error that names its week.
  const std::int64_t empty = AddReport(tom, "1997-03-02");
  EXPECT_TRUE(Contains(Get(max, "/getexpense/" + std::to_string(empty) + "/" + m, "/approve/" + m).output,
                       "<HTML><HEAD><TITLE>Quorvane Tallimo: Error!</TITLE></HEAD>\r\n" + test::kBodyLine +
                           "<CENTER><H2>Error Encountered: No Expenses in Database to Process for 03/02/97</H2>\r\n" +
                           test::Footer(m, false)));
  // A report number with no row has no week to show, so the date reads 00/00/00.
  EXPECT_TRUE(Contains(Get(max, "/getexpense/30000/" + m, "/approve/" + m).output,
                       "<CENTER><H2>Error Encountered: No Expenses in Database to Process for 00/00/00</H2>\r\n"));
  // Employee 9999 does not exist. The read-only view's error page carries the navigation bar and
  // notice, while the editable view's page ends with the footer.
  const std::int64_t orphan = AddReport(9999, "1997-03-02");
  const std::string gone = "<H2>Error Encountered: Employee Name, 9999, is not valid!</H2>\r\n";
  EXPECT_TRUE(Contains(Get(ada, "/getexpense/" + std::to_string(orphan) + "/" + a, "/approve/" + a).output,
                       test::kBannerNoP + gone + test::NavigationBar(a, false) + "<P><HR WIDTH=85%>\r\n" + test::kNotice));
  EXPECT_TRUE(Contains(Get(ada, "/getexpense2/" + std::to_string(orphan) + "/" + a, "/review/" + a).output,
                       test::kBannerNoP + gone + test::Footer(a, false)));
}

// Every field of the page's form, with the value the page gives it.
std::vector<std::pair<std::string, std::string>> FormInputs(const std::string& page) {
  // The patterns are static, so they are compiled once for all calls.
  static const std::regex input("<INPUT[^>]*>", std::regex::icase);
  static const std::regex name("NAME=\"?([A-Za-z0-9_]+)", std::regex::icase);
  // A value is either quoted, possibly with spaces inside, or runs unquoted up to a space or '>'.
  static const std::regex value("VALUE=(\"[^\"]*\"|[^ >]*)", std::regex::icase);
  static const std::regex button("TYPE=BUTTON", std::regex::icase);
  std::vector<std::pair<std::string, std::string>> fields;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), input); it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    std::smatch n, v;
    // Buttons and inputs without a name are skipped. Fields keep page order, and repeated names
    // stay repeated.
    if (std::regex_search(tag, button) || !std::regex_search(tag, n, name)) continue;
    std::string text = std::regex_search(tag, v, value) ? v[1].str() : "";
    // Strips the surrounding quotes from a quoted value. An input with no VALUE gives an empty
    // string.
    if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
    fields.emplace_back(n[1].str(), text);
  }
  return fields;
}

TEST(ExpenseServer, AFullReportPostedThroughTheWebServerIsStoredWhole) {
  test::TempDir dir;
  CreateSiteOptions options;
  options.site = (dir.path() / "site").string();
  options.password = "Admin-Pass-1";
  // Creates a new site whose administrator account is named admin, then reads that account's id
  // from the site's database.
  CreateSite(options);
  std::int64_t admin = 0;
  {
    Database db = Database::Open((dir.path() / "site" / "db" / "Tallibox.mdb").string());
    Statement s = db.Prepare("SELECT EmployeeID FROM Employees WHERE Username = 'admin'");
    ASSERT_TRUE(s.Step());
    admin = s.Integer("EmployeeID");
  }
  const std::string u = std::to_string(admin);
  // Port 0 means the server did not start, and its log explains why.
  test::RunningServer server(dir.path() / "site", {}, dir.path() / "log");
  ASSERT_NE(server.Port(), 0) << server.Log();
  auto client = server.Client();
  const std::string program = "/cgi-bin/Tallibox.exe";
  // The login must come with a Referer from the program root, or it is refused.
  auto login = client.PostForm(program + "/checkpassword", {{"Username", "admin"}, {"Password", "Admin-Pass-1"}},
                               {{"Referer", "http://127.0.0.1" + program + "/"}});
  ASSERT_TRUE(login);
  // Keeps only name=value from Set-Cookie, dropping the attributes after the first ';'.
  const std::string cookie = login->Header("Set-Cookie").substr(0, login->Header("Set-Cookie").find(';'));
  auto page = client.Get(program + "/create/" + u,
                         {{"Cookie", cookie}, {"Referer", "http://127.0.0.1" + program + "/menu/" + u}});
  ASSERT_TRUE(page);
  auto fields = FormInputs(page->body);
  std::size_t names = 0;
  // Each name is counted with one separator, matching how the names are laid out in the profile's
  // key list.
  for (const auto& field : fields) names += field.first.size() + 1;
  ASSERT_GE(fields.size(), 190u) << page->body;
  EXPECT_LT(names, ProfileFile::kBufferSize - 2);  // the key list holds them all

  // The map keeps the first value of a repeated name, since inserting a range does not overwrite
  // equal keys.
  std::map<std::string, std::string> form(fields.begin(), fields.end());
  const std::string purpose = "Visit \"Acme\" HQ";
  // "Dinner, " is 8 characters, and 292 more make 300, so a long reason must survive whole.
  const std::string reason = "Dinner, " + std::string(292, 'j');
  ASSERT_EQ(reason.size(), 300u);
  // The page's own Monday date is used, so the justification falls inside the week the form
  // offers.
  const std::string monday = form.at("Mon_date");
  const std::map<std::string, std::string> typed = {
      {"purpose", purpose}, {"customer", "Spring trip"}, {"Mon_7_2", "12.50"}, {"Mon_city", "Springfield"},
      {"Misc_Date1", monday}, {"Misc_Rea1", reason}, {"Misc_Amt1", "12.50"},
      // What the script writes into the hidden fields before it sends the form.
      {"GRID_VALUES_7", "12.50,"}, {"GRID_CELLS_7", "Mon_7_2,"}, {"GRID_COUNTER", "1"},
      {"City", ",Springfield,,,,,,"}, {"MiscDate", monday + ",,,"},
      {"MiscRea", "Dinner%2C " + std::string(292, 'j') + ",,,"}, {"MiscAmt", "12.50,,,"},
      {"ADJ_VALUE1", "0"}, {"ADJ_VALUE2", "0"}, {"ADJ_VALUE3", "0"}, {"MSIE", "1"}};
  for (const auto& [name, value] : typed) {
    // Every name set here must exist on the page, so a renamed field fails loudly instead of being
    // ignored.
    ASSERT_TRUE(form.count(name)) << name;
    form[name] = value;
  }
  std::vector<std::pair<std::string, std::string>> posted;
  // Posts every field in page order, each with its value from the map, as a browser would.
  for (const auto& [name, value] : fields) posted.emplace_back(name, form[name]);
  auto res = client.PostForm(program + "/newexpense", posted, {{"Cookie", cookie}});
  ASSERT_TRUE(res);
  // The answer is the administrator's list, showing the $12.50 total.
  EXPECT_TRUE(Contains(res->body, "Expense Reports for Administrator Site")) << res->body;
  EXPECT_TRUE(Contains(res->body, "<TD ALIGN=RIGHT>$12.50</TD>"));

  Database db = Database::Open((dir.path() / "site" / "db" / "Tallibox.mdb").string());
  Statement report = db.Prepare(
      "SELECT r.BusinessPurpose, r.City, j.Justification, j.JustificationAmount FROM \"Expense Reports\" r "
      "JOIN Justifications j ON j.ExpenseReportID = r.ExpenseReportID");
  ASSERT_TRUE(report.Step());
  EXPECT_EQ(report.Text("BusinessPurpose"), purpose);
  // The city list is stored exactly as the script encoded it.
  EXPECT_EQ(report.Text("City"), ",Springfield,,,,,,");
  EXPECT_EQ(report.Text("Justification"), reason);
  // 12.50 is stored as 125000 ten-thousandths.
  EXPECT_EQ(report.Integer("JustificationAmount"), 125000);
}

}  // namespace
}  // namespace tallibox
