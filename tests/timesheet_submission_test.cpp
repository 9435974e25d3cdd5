// Storing, finding, reopening and listing timesheets, through the program run on profiles.
#include "timesheets/timesheet_submission.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "db/database.hpp"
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

using FieldMap = std::map<std::string, std::string>;

using test::kUnauthorized;
const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Fixture for the timesheet pages. Each test gets a fresh Site with five employees: max manages
// tom and pat, while ada and eve have no manager. Pages are driven by posting or getting profiles
// through the program, and the database is then checked directly.
class Timesheets : public ::testing::Test {
 protected:
  // Pat is made the profile-layout employee by setting RateAccess, while tom keeps the typed rate
  // layout. Profile 3 (Acme, billed, Hourly, 500000) and profile 4 (Birch, unbilled, Flat,
  // 15000000) are the profiles that pat's rows and the layout tests pick.
  void SetUp() override {
    Database& db = site.Db();
    db.Execute("UPDATE Employees SET RateAccess = 1 WHERE Username = 'pat'");
    db.Execute("INSERT INTO ClientProfiles (ProfileID, Client, Engagement, Bill, Charge, Rate) VALUES "
               "(3, 'Acme', 'A1', 1, 'Hourly', 500000), (4, 'Birch', 'B1', 0, 'Flat', 15000000)");
  }

  // The fields of a form as the page sends them: every row present, hours 0, then `fields`.
  FieldMap FormFor(std::int64_t who, const std::string& name, bool profileLayout, FieldMap fields) {
    // MSIE=1 gets past the ENTER guard, which refuses MSIE=0. TimesheetID 0 asks for a new sheet
    // rather than a re-submission. The employee is named as "Tester, <name>-<id>", and the number
    // after the hyphen is what tests change to act for someone else.
    FieldMap form = {{"MSIE", "1"}, {"UserID", std::to_string(who)}, {"PageID", "0"},
                   {"CALLFUNC", "0"}, {"TimesheetID", "0"},
                   {"EmployeeID", "Tester, " + name + "-" + std::to_string(who)},
                   {"Sunday_Date", "12/06/26"}, {"Another", "0"}, {"totalhours", "0"}};
    // The page always sends three rows, so every row exists with zero hours even when a test fills
    // only one.
    for (int n = 1; n <= 3; ++n) {
      const std::string row = "client" + std::to_string(n) + "_";
      for (const char* day : kDays) form[row + day] = "0";
      form[row + "WorkCode"] = "";
      form[row + "total"] = "0";
      // Profile-layout rows all default to profile 3 and carry no typed client, engagement, rate
      // or charge fields. Rate-layout rows send ProfileID 0 plus the typed fields.
      form["ProfileID_" + std::to_string(n)] = profileLayout ? "3" : "0";
      if (!profileLayout) {
        form[row + "ClientName"] = "";
        form[row + "Engagement"] = "";
        form[row + "rate"] = "0";
        form[row + "charge"] = "Hourly";
      }
    }
    // The overrides are applied last, so a test can replace any default, including a row's
    // ProfileID or the layout-specific fields.
    for (const auto& [field, value] : fields) form[field] = value;
    return form;
  }

  // Each post starts a new session for `who`. The Referer defaults to that employee's create_ts
  // page, and tests pass a gettimesheet2 or other referer when the page under test depends on
  // where the form came from.
  RunResult Post(std::int64_t who, const std::string& path, const FieldMap& fields,
                 const std::string& referer = "") {
    Profile p = site.NewProfile("POST", path, site.StartSession(who));
    p.Set("CGI", "Referer", referer.empty() ? kProgramRoot + "/create_ts/" + std::to_string(who) : referer);
    for (const auto& [name, value] : fields) {
      // A field named "-" is never sent, so it acts as a way to leave a field out of the profile.
      if (name != "-") p.Set("Form Literal", name, value);
    }
    return site.Run(kProgram, p);
  }
  // Unlike Post, the referer here is a path below kProgramRoot, not a full address.
  RunResult Get(std::int64_t who, const std::string& path, const std::string& referer) {
    Profile p = site.NewProfile("GET", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + referer);
    return site.Run(kProgram, p);
  }

  // One value of the database (an integer, or NULL as -1).
  std::int64_t Value(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    if (!s.Step() || s.IsNull("_")) return -1;
    return s.Integer("_");
  }
  // Cells are read from the columns aliased a to f in that order. The first alias the statement
  // lacks throws, which ends the row, so each row has as many cells as the query has leading
  // aliases. NULL is turned into the text "NULL".
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    std::vector<std::vector<std::string>> rows;
    while (s.Step()) {
      std::vector<std::string> row;
      for (const char* field : {"a", "b", "c", "d", "e", "f"}) {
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
  // The highest TimesheetID, which is the newest sheet because re-submission stores under a larger
  // number.
  std::int64_t LastSheet() { return Value("SELECT MAX(TimesheetID) AS _ FROM Timesheets"); }
  // Inserts a sheet straight into the database, bypassing the pages, with TotalHours 80000 (listed
  // as 8 hours). DateApproved and DateInterfaced are filled only when their flag is set, so the
  // list shows 12/08/26 and 12/09/26 for such a sheet and 00/00/00 otherwise. Returns the new id.
  std::int64_t AddSheet(std::int64_t who, const std::string& sunday, std::int64_t pay = 0,
                        bool approved = false, bool interfaced = false) {
    return site.Db()
        .Prepare("INSERT INTO Timesheets (EmployeeID, DateSubmitted, TotalHours, TotalPay, Approved, "
                 "DateApproved, Interfaced, DateInterfaced) VALUES (:e, :d, 80000, :p, :a, "
                 "CASE WHEN CAST(:a AS BIGINT) <> 0 THEN '2026-12-08' END, :i, CASE WHEN CAST(:i AS BIGINT) <> 0 THEN '2026-12-09' END)")
        .Bind(":e", who).Bind(":d", sunday).Bind(":p", pay).Bind(":a", approved ? 1 : 0)
        .Bind(":i", interfaced ? 1 : 0)
        .Insert();
  }

  // Declared before the employee members because their initializers call site; members are built
  // in declaration order, so moving this below them would use an unbuilt Site.
  Site site;
  // Passed as the manager argument for tom and pat, which is why max may open their sheets through
  // gettimesheet.
  std::int64_t max = site.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  std::int64_t tom = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max);  // rate layout
  std::int64_t pat = site.AddEmployee("Pat", "User", "pat", "Picker-Pass1", max);  // profile layout
  std::int64_t ada = site.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
  std::int64_t eve = site.AddEmployee("Eve", "User", "eve", "Other-Pass1");
};

// Hours and money are stored as ten-thousandths: Monday 7.5 is stored as 75000 and rate 50 as
// 500000. Pay is 7.5 × 50 = 375 for the hourly row plus 1500 for the flat row, which is 1875 and
// is stored as 18750000. Row 3 has hours but no client name, so it adds no detail row and no
// hours, and TotalHours stays 75000.
TEST_F(Timesheets, TypedInRowsAreStoredWithTheirTotals) {
  const RunResult r = Post(tom, "/newtimesheet", FormFor(tom, "Tom", false, {
      {"client1_ClientName", "Acme, East"}, {"client1_Engagement", "E1"}, {"client1_WorkCode", "W1"},
      {"client1_Billed", "on"}, {"client1_mon", "7.5"}, {"client1_rate", "50"},
      {"client2_ClientName", "Birch"}, {"client2_Engagement", "E2"}, {"client2_WorkCode", "W2"},
      {"client2_charge", "Flat"}, {"client2_rate", "1500"},
      {"client3_mon", "8"}, {"client3_Engagement", "E3"}}));  // no client name: skipped
  // The reply lists the stored sheet with a link to it, labelled by its Sunday.
  const std::int64_t id = LastSheet();
  EXPECT_TRUE(Contains(r.output, "/gettimesheet2/" + std::to_string(id) + "/" + std::to_string(tom) + ">12/06/26</A>"))
      << r.output;
  EXPECT_EQ(Rows("SELECT EmployeeID AS a, DateSubmitted AS b, TotalHours AS c, TotalPay AS d, "
                 "Approved AS e, Interfaced AS f FROM Timesheets"),
            (std::vector<std::vector<std::string>>{{std::to_string(tom), "2026-12-06", "75000", "18750000", "0", "0"}}));
  // Billed "on" stores Bill 1 and an absent box stores 0. Typed rows have a NULL ProfileID, and
  // PageID carries the new sheet's own number.
  EXPECT_EQ(Rows("SELECT PageID AS a, ProfileID AS b, Client || '/' || Engagement || '/' || WorkCode AS c, "
                 "Bill AS d, MonHours AS e, Rate || ' ' || Charge AS f FROM \"Timesheet Details\" ORDER BY DetailID"),
            (std::vector<std::vector<std::string>>{
                {std::to_string(id), "NULL", "Acme, East/E1/W1", "1", "75000", "500000 Hourly"},
                {std::to_string(id), "NULL", "Birch/E2/W2", "0", "0", "15000000 Flat"}}));
}

TEST_F(Timesheets, ValuesThatCannotBeStoredAsTypedAreRefusedWithTheirReason) {
  // Hours that read as another number or beyond a day, a rate below 0 or beyond the bound, a week
  // past the year 9999, values whose sums would not fit: each refused, nothing stored.
  const FieldMap acme = {{"client1_ClientName", "Acme"}, {"client1_rate", "50"}};
  // Adds a client name and rate to a case's fields, so that only the value under test is wrong.
  const auto with = [&](FieldMap fields) {
    fields.insert(acme.begin(), acme.end());
    return fields;
  };
  // "12/26/9999" is a Sunday whose week would run into the year 10000, so it is refused even
  // though the date itself is in range. Hours are bounded to 0..24 and rates to 0..1000000; "1,5"
  // does not read as 1.5.
  const std::vector<std::pair<FieldMap, std::string>> cases = {
      {with({{"client1_mon", "1,5"}}), "the hours of row 1 on Mon must be a number from 0 to 24"},
      {with({{"client1_tue", "-1"}}), "the hours of row 1 on Tue must be a number from 0 to 24"},
      {with({{"client1_sat", "24.5"}}), "the hours of row 1 on Sat must be a number from 0 to 24"},
      {with({{"client1_mon", "900000000000000"}}), "the hours of row 1 on Mon must be a number from 0 to 24"},
      {{{"client1_ClientName", "Acme"}, {"client1_mon", "8"}, {"client1_rate", "-100"}},
       "the rate of row 1 must be a number from 0 to 1000000"},
      {{{"client2_ClientName", "Birch"}, {"client2_charge", "Flat"}, {"client2_rate", "900000000000000"}},
       "the rate of row 2 must be a number from 0 to 1000000"},
      {with({{"client1_mon", "8"}, {"Sunday_Date", "12/26/9999"}}), "its week must end by 12/31/9999"},
  };
  // Every refusal gives the same Not Stored page with its own reason, and the two counts after the
  // loop show that no case stored anything.
  for (const auto& [fields, reason] : cases) {
    const RunResult r = Post(tom, "/newtimesheet", FormFor(tom, "Tom", false, fields));
    EXPECT_TRUE(Contains(r.output, "<HTML><HEAD><TITLE>Quorvane Tallimo: Timesheet Not Stored</TITLE></HEAD>"))
        << r.output;
    EXPECT_TRUE(Contains(r.output, "<H2>This timesheet was not stored: " + reason + ".</H2>\r\n<H3>Please press "
                                   "the BACK button on your browser, correct it, and send the form again.</H3>"))
        << reason << "\n" << r.output;
  }
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Timesheet Details\""), 0);

  // The bounds keep the largest sheet's sums far inside the range.
  FieldMap largest = FormFor(tom, "Tom", false, {});
  // Three rows of 24 hours on all seven days at rate 1000000 is the largest sheet the bounds
  // allow: 504 hours and 504 × 1000000 = 504000000 of pay. Stored as ten-thousandths these still
  // fit in 64 bits.
  for (int n = 1; n <= 3; ++n) {
    const std::string row = "client" + std::to_string(n) + "_";
    largest[row + "ClientName"] = "Client " + std::to_string(n);
    largest[row + "rate"] = "1000000";
    for (const char* day : kDays) largest[row + day] = "24";
  }
  Post(tom, "/newtimesheet", largest);
  EXPECT_EQ(Value("SELECT TotalHours AS _ FROM Timesheets"), 504 * 10000);
  EXPECT_EQ(Value("SELECT TotalPay AS _ FROM Timesheets"), std::int64_t{504000000} * 10000);
}

TEST_F(Timesheets, TheLayoutIsTheEmployeesOwnNotThePosts) {
  // The employee's own layout decides how rows are read, whatever the form carries. A typed client
  // from pat, a profile from tom, and a profile number with no ClientProfiles row are each
  // refused.
  const std::vector<std::tuple<std::int64_t, std::string, FieldMap, std::string>> cases = {
      // A profile-layout employee types a client and a rate of its own.
      {pat, "Pat", {{"ProfileID_1", "0"}, {"client1_ClientName", "Mine"}, {"client1_rate", "200000"},
                    {"client1_Engagement", "M"}, {"client1_WorkCode", "W"}, {"client1_charge", "Hourly"},
                    {"client1_mon", "8"}, {"client1_total", "8"}},
       "row 1 names a client that is not one of the client profiles"},
      // A typed-layout employee picks a profile.
      {tom, "Tom", {{"ProfileID_2", "3"}, {"client2_WorkCode", "W"}, {"client2_mon", "8"}, {"client2_total", "8"}},
       "row 2 names a client profile, which the timesheets of this employee do not use"},
      // A profile that is gone.
      {pat, "Pat", {{"ProfileID_3", "99"}, {"client3_WorkCode", "W"}, {"client3_mon", "8"}, {"client3_total", "8"}},
       "the client profile of row 3 no longer exists"},
  };
  for (const auto& [who, name, fields, reason] : cases) {
    // The form is built in the employee's own layout (`who == pat`), and then each case's fields
    // break it in one way.
    const RunResult r = Post(who, "/newtimesheet", FormFor(who, name, who == pat, fields));
    EXPECT_TRUE(Contains(r.output, "<H2>This timesheet was not stored: " + reason + ".</H2>")) << r.output;
  }
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 0);
}

// The token is fetched from a create_ts page and must be 32 characters. Two fetches give different
// tokens, so each opened form is a separate submission.
TEST_F(Timesheets, AFormIsStoredOnceHoweverOftenItIsSent) {
  // A new form carries its one-time token; a read-only view has none.
  const RunResult form = Get(tom, "/create_ts/" + std::to_string(tom), "/menu/" + std::to_string(tom));
  ASSERT_EQ(form.formToken.size(), 32u) << form.output;
  EXPECT_NE(Get(tom, "/create_ts/" + std::to_string(tom), "/menu/" + std::to_string(tom)).formToken,
            form.formToken);
  FieldMap sent = FormFor(tom, "Tom", false, {{"client1_ClientName", "Acme"}, {"client1_mon", "8"},
                                            {"client1_rate", "50"}, {"FormToken", form.formToken}});
  // Refused for a value: the token stays unused, and the corrected form is stored.
  FieldMap wrong = sent;
  wrong["client1_mon"] = "-8";
  // A value refusal leaves the token unused, which is why the corrected form with the same token
  // is stored next.
  EXPECT_TRUE(Contains(Post(tom, "/newtimesheet", wrong).output, "was not stored"));
  EXPECT_TRUE(Contains(Post(tom, "/newtimesheet", sent).output, "Timesheets for Tom Tester"));
  // BACK and send again, or a second click: nothing more.
  const RunResult again = Post(tom, "/newtimesheet", sent);
  EXPECT_TRUE(Contains(again.output, "<HTML><HEAD><TITLE>Quorvane Tallimo: Timesheet Already Stored</TITLE>"))
      << again.output;
  EXPECT_TRUE(Contains(again.output, "<H2>This timesheet was stored already: the same form was sent twice.</H2>\r\n"
                                     "<H3>Nothing was stored the second time. Review Timesheets on the main menu "
                                     "lists what was stored.</H3>\r\n"));
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 1);
  // Another form (another tab, another week) is another timesheet.
  sent["FormToken"] = Get(tom, "/create_ts/" + std::to_string(tom), "/menu/" + std::to_string(tom)).formToken;
  sent["Sunday_Date"] = "12/13/26";
  EXPECT_TRUE(Contains(Post(tom, "/newtimesheet", sent).output, "Timesheets for Tom Tester"));
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 2);
  // A token that is not one of ours is no token.
  sent["FormToken"] = "x' OR 1=1";
  EXPECT_TRUE(Contains(Post(tom, "/newtimesheet", sent).output, "(error #13)"));
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 2);
}

// Re-submission replaces a sheet under a new number. So after one tab re-submits, the other tab's
// TimesheetID names a sheet that no longer exists, and that tab is refused rather than recreating
// it.
TEST_F(Timesheets, ASheetReplacedOrDeletedMeanwhileIsNotBroughtBack) {
  const FieldMap first = FormFor(tom, "Tom", false, {{"client1_ClientName", "Acme"}, {"client1_mon", "8"},
                                                   {"client1_rate", "50"}});
  Post(tom, "/newtimesheet", first);
  const std::string n = std::to_string(LastSheet());
  const std::string reopened = kProgramRoot + "/gettimesheet2/" + n + "/" + std::to_string(tom);
  const std::string page =
      "<H2>This timesheet was changed or deleted meanwhile, so it was not stored.</H2>\r\n"
      "<H3>Nothing was stored. Review Timesheets on the main menu shows it as it is now.</H3>\r\n";
  // Two tabs of one sheet: the first replaces it, the second finds it gone.
  FieldMap tab1 = first, tab2 = first;
  // Both tabs re-submit sheet n, sent from that sheet's review page.
  tab1["TimesheetID"] = tab2["TimesheetID"] = n;
  tab1["client1_mon"] = "7";
  tab2["client1_mon"] = "6";
  Post(tom, "/newtimesheet", tab1, reopened);
  const RunResult second = Post(tom, "/newtimesheet", tab2, reopened);
  EXPECT_TRUE(Contains(second.output, "<TITLE>Quorvane Tallimo: Timesheet Changed Meanwhile</TITLE>")) << second.output;
  EXPECT_TRUE(Contains(second.output, page)) << second.output;
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 1);
  // 70000 is tab 1's Monday of 7 hours; tab 2's 6 hours were not stored.
  EXPECT_EQ(Value("SELECT SUM(MonHours) AS _ FROM \"Timesheet Details\""), 70000);

  // Deleted by the manager while the employee's form was open: it stays deleted.
  const std::string m = std::to_string(LastSheet());
  // Removes every sheet, as a manager's delete would, before the employee's open form is sent.
  site.Db().Execute("DELETE FROM \"Timesheet Details\"; DELETE FROM Timesheets");
  tab2["TimesheetID"] = m;
  EXPECT_TRUE(Contains(Post(tom, "/newtimesheet", tab2, reopened).output, page));
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 0);
}

// Ada, acting for eve, names eve's id in EmployeeID after eve's row is gone. The page answers as
// unauthorized and stores nothing.
TEST_F(Timesheets, NothingIsStoredForAnEmployeeWhoIsGone) {
  // The administrator acts for an employee deleted since the form was opened.
  site.Db().Execute("DELETE FROM Employees WHERE EmployeeID = " + std::to_string(eve));
  const RunResult r = Post(ada, "/newtimesheet", FormFor(ada, "Eve", false, {
      {"EmployeeID", "Tester, Eve-" + std::to_string(eve)}, {"client1_ClientName", "Acme"},
      {"client1_mon", "8"}, {"client1_rate", "50"}}));
  EXPECT_TRUE(Contains(r.output, kUnauthorized)) << r.output;
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 0);
}

TEST_F(Timesheets, ProfileRowsTakeTheProfileAsItIsNow) {
  // Row 1 has a total of 0.50 and is not stored; only rows 2 and 3 appear below. Client,
  // engagement, bill, rate and charge come from profiles 4 and 3 as SetUp left them, not from the
  // form.
  Post(pat, "/newtimesheet", FormFor(pat, "Pat", true, {
      {"client1_WorkCode", "W1"}, {"client1_tue", "0.5"}, {"client1_total", "0.50"},  // reads as 0
      {"ProfileID_2", "4"}, {"client2_WorkCode", "W2"}, {"client2_wed", "1.5"}, {"client2_total", "1.50"},
      {"client3_WorkCode", "W3"}, {"client3_sat", "8"}, {"client3_total", "8.00"}}));
  const std::string id = std::to_string(LastSheet());
  EXPECT_EQ(Rows("SELECT PageID AS a, ProfileID AS b, Client || '/' || Engagement || '/' || WorkCode AS c, "
                 "Bill AS d, WedHours + SatHours AS e, Rate || ' ' || Charge AS f FROM \"Timesheet Details\" "
                 "ORDER BY DetailID"),
            (std::vector<std::vector<std::string>>{{id, "4", "Birch/B1/W2", "0", "15000", "15000000 Flat"},
                                                   {id, "3", "Acme/A1/W3", "1", "80000", "500000 Hourly"}}));
  // 1.5 hours flat adds the rate; 8 hours at 50 add 400.
  EXPECT_EQ(Value("SELECT TotalPay AS _ FROM Timesheets"), 19000000);
  // 1.5 Wednesday hours plus 8 Saturday hours is 9.5 hours, stored as 95000; row 1's 0.5 is not
  // counted.
  EXPECT_EQ(Value("SELECT TotalHours AS _ FROM Timesheets"), 95000);
}

// Re-submitting sheet n stores a new sheet m > n and deletes n and its details, so exactly one
// sheet remains and it holds the new Monday of 7.5.
TEST_F(Timesheets, AResubmissionReplacesTheSheetWholeUnderANewNumber) {
  const FieldMap first = FormFor(tom, "Tom", false, {{"client1_ClientName", "Acme"}, {"client1_mon", "8"},
                                                   {"client1_rate", "50"}});
  Post(tom, "/newtimesheet", first);
  const std::int64_t n = LastSheet();
  FieldMap again = first;
  again["TimesheetID"] = std::to_string(n);
  again["client1_mon"] = "7.5";
  Post(tom, "/newtimesheet", again, kProgramRoot + "/gettimesheet2/" + std::to_string(n) + "/" + std::to_string(tom));
  const std::int64_t m = LastSheet();
  EXPECT_GT(m, n);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 1);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Timesheet Details\" WHERE TimesheetID = " + std::to_string(n)), 0);
  EXPECT_EQ(Value("SELECT MonHours AS _ FROM \"Timesheet Details\""), 75000);

  // A failure anywhere (an hour of row 3 that is not a number) stores nothing, deletes nothing.
  FieldMap broken = again;
  broken["TimesheetID"] = std::to_string(m);
  broken["client3_ClientName"] = "Cedar";
  broken["client3_fri"] = "8h";
  const RunResult failed = Post(tom, "/newtimesheet", broken);
  EXPECT_TRUE(Contains(failed.output, "<H2>There was a problem:</H2>")) << failed.output;
  EXPECT_TRUE(Contains(failed.output, "(error #13)"));
  EXPECT_EQ(LastSheet(), m);
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM \"Timesheet Details\" WHERE TimesheetID = " + std::to_string(m)), 1);

  // An approved sheet is locked: its re-submission changes nothing.
  site.Db().Execute("UPDATE Timesheets SET Approved = 1");
  // With Approved set, the same re-submission is refused with the approved message before anything
  // is replaced.
  const RunResult locked = Post(tom, "/newtimesheet", broken);
  EXPECT_TRUE(Contains(locked.output, "<H2>You cannot re-submit this timesheet. It has been approved.</H2>"));
  EXPECT_EQ(LastSheet(), m);
  EXPECT_EQ(Value("SELECT Approved AS _ FROM Timesheets"), 1);

  // The ENTER guard: nothing stored.
  FieldMap entered = first;
  // MSIE=0 is what the page sends when ENTER submits the form; it is refused, and no new sheet
  // appears.
  entered["MSIE"] = "0";
  EXPECT_TRUE(Contains(Post(tom, "/newtimesheet", entered).output, "You cannot submit this form by pressing ENTER."));
  EXPECT_EQ(LastSheet(), m);
}

// With Another=1 the reply is a new Create Timesheet form for the same Sunday. In rate layout,
// that form's PageID carries the first sheet's number, so later sheets share it as their series
// key.
TEST_F(Timesheets, LogAnotherHandsOnTheSeriesKeyOfEachLayout) {
  // Rate layout: the first sheet's number becomes the series key of the sheets that follow.
  RunResult r = Post(tom, "/newtimesheet", FormFor(tom, "Tom", false, {
      {"Another", "1"}, {"client1_ClientName", "Acme"}, {"client1_mon", "8"}, {"client1_rate", "50"}}));
  const std::string first = std::to_string(LastSheet());
  EXPECT_TRUE(Contains(r.output, "<H2><I>Create Timesheet</I></H2>"));
  EXPECT_TRUE(Contains(r.output, "<TR><TD>Sunday's Date :</TD><TD><B>12/06/26</B><input type=hidden "
                                 "name=Sunday_Date value=12/06/26></TD></TR></TABLE>\r\n"));
  EXPECT_TRUE(Contains(r.output, "<INPUT TYPE=HIDDEN NAME=PageID VALUE=" + first + ">\r\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "<INPUT TYPE=HIDDEN NAME=TimesheetID VALUE=0>\r\n"));
  // Sent from the newtimesheet page with PageID set to the first sheet, the second sheet's detail
  // rows share that PageID, so only one distinct PageID exists.
  Post(tom, "/newtimesheet", FormFor(tom, "Tom", false, {
      {"PageID", first}, {"client1_ClientName", "Birch"}, {"client1_tue", "4"}, {"client1_rate", "50"}}),
       kProgramRoot + "/newtimesheet");
  EXPECT_EQ(Value("SELECT COUNT(DISTINCT PageID) AS _ FROM \"Timesheet Details\""), 1);
  EXPECT_EQ(Value("SELECT MIN(PageID) AS _ FROM \"Timesheet Details\""), std::stoll(first));

  // Profile layout: the posted key ("0") is handed on, so each sheet is a series of its own.
  r = Post(pat, "/newtimesheet", FormFor(pat, "Pat", true, {
      {"Another", "1"}, {"client1_WorkCode", "W"}, {"client1_mon", "8"}, {"client1_total", "8"}}));
  const std::string own = std::to_string(LastSheet());
  EXPECT_TRUE(Contains(r.output, "<INPUT TYPE=HIDDEN NAME=PageID VALUE=0>\r\n"));
  EXPECT_EQ(Value("SELECT PageID AS _ FROM \"Timesheet Details\" WHERE TimesheetID = " + own), std::stoll(own));

  // "Log Another" opens the form only from a timesheet page.
  const RunResult elsewhere = Post(pat, "/newtimesheet", FormFor(pat, "Pat", true, {{"Another", "1"}}),
                                   kProgramRoot + "/review_ts/" + std::to_string(pat));
  EXPECT_TRUE(Contains(elsewhere.output, kUnauthorized));
}

TEST_F(Timesheets, OnlyOnesOwnSheetsOrAsAdministrator) {
  const std::int64_t toms = AddSheet(tom, "2026-11-29");
  const std::string u = std::to_string(tom), e = std::to_string(eve), m = std::to_string(max),
                    a = std::to_string(ada), id = std::to_string(toms);
  struct Case {
    std::int64_t who;
    std::string path;
    bool allowed;
  };
  // Gettimesheet2 is the owner's review page and is allowed only for the owner or the
  // administrator. The manager may use gettimesheet instead, while another employee may use
  // neither.
  const std::vector<Case> cases = {
      {tom, "/gettimesheet2/" + id + "/" + u, true},
      {eve, "/gettimesheet2/" + id + "/" + e, false},
      {max, "/gettimesheet2/" + id + "/" + m, false},  // the manager only looks
      {max, "/gettimesheet/" + id + "/" + m, true},
      {eve, "/gettimesheet/" + id + "/" + e, false},
      {ada, "/gettimesheet2/" + id + "/" + a, true},
  };
  for (const Case& c : cases) {
    // The referer is chosen to match the page: the review list for gettimesheet2 and the approval
    // list for gettimesheet.
    const RunResult r = Get(c.who, c.path, c.path.starts_with("/gettimesheet2") ? "/review_ts/1" : "/approve_ts/1");
    EXPECT_EQ(Contains(r.output, kUnauthorized), !c.allowed) << c.path << "\n" << r.output;
    EXPECT_EQ(Contains(r.output, "<H2><I>Review Timesheet</I></H2>"), c.allowed) << c.path;
  }
  // By form: another employee's list, or a sheet stored in another employee's name.
  EXPECT_TRUE(Contains(Post(eve, "/gettimesheet", {{"UserID", e}, {"EmployeeID", u}, {"Sunday_Date", ""}},
                            kProgramRoot + "/review_ts/" + e).output, kUnauthorized));
  EXPECT_TRUE(Contains(Post(ada, "/gettimesheet", {{"UserID", a}, {"EmployeeID", u}, {"Sunday_Date", ""}},
                            kProgramRoot + "/review_ts/" + a).output, "Timesheets for Tom Tester"));
  // Eve storing a new sheet under tom's name is refused.
  EXPECT_TRUE(Contains(Post(eve, "/newtimesheet", FormFor(eve, "Tom", false, {
                                {"EmployeeID", "Tester, Tom-" + u}, {"client1_ClientName", "X"}})).output,
                       kUnauthorized));
  // Eve re-submitting tom's sheet number under her own name is also refused, and tom's sheet stays
  // his.
  FieldMap takeOver = FormFor(eve, "Eve", false, {{"TimesheetID", id}, {"client1_ClientName", "X"}});
  EXPECT_TRUE(Contains(Post(eve, "/newtimesheet", takeOver).output, kUnauthorized));
  EXPECT_EQ(Value("SELECT COUNT(*) AS _ FROM Timesheets"), 1);
  EXPECT_EQ(Value("SELECT EmployeeID AS _ FROM Timesheets"), tom);
}

// Tom has one sheet for 12/06 stored through the page and two added directly for 11/29. Eve's
// sheet for 12/06 must not be counted as tom's.
TEST_F(Timesheets, FindingAWeek) {
  const std::string u = std::to_string(tom);
  Post(tom, "/newtimesheet", FormFor(tom, "Tom", false, {{"client1_ClientName", "Acme"}, {"client1_mon", "7.5"},
                                                         {"client1_rate", "50"}}));
  const std::string one = std::to_string(LastSheet());
  AddSheet(tom, "2026-11-29");
  AddSheet(tom, "2026-11-29");
  AddSheet(eve, "2026-12-06");  // another employee's sheet of the same week
  auto find = [&](const std::string& sunday) {
    return Post(tom, "/gettimesheet", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", sunday}},
                kProgramRoot + "/review_ts/" + u).output;
  };
  // Counts the gettimesheet2 links on a page, one per listed sheet.
  const auto listed = [](const std::string& page) {
    std::size_t count = 0;
    for (std::size_t at = page.find("/gettimesheet2/"); at != std::string::npos; at = page.find("/gettimesheet2/", at + 1)) ++count;
    return count;
  };
  // A week with exactly one sheet opens that sheet as a re-submit form (CALLFUNC 2, its
  // TimesheetID, its values) rather than a list. "12/6/26" matches the stored 12/06/26.
  const std::string week = find("12/6/26");
  EXPECT_TRUE(Contains(week, "<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=2>")) << week;
  EXPECT_TRUE(Contains(week, "<INPUT TYPE=HIDDEN NAME=TimesheetID VALUE=" + one + ">"));
  EXPECT_TRUE(Contains(week, "<td><input type=text name=client1_mon size=5 value=7.5 onchange=computefield(this)></td>"));
  EXPECT_TRUE(Contains(week, "<td><input type=text name=client1_ClientName value=\"Acme\" "));
  EXPECT_TRUE(Contains(week, "VALUE=\"Re-Submit Timesheet\""));
  // Two sheets in one week are listed. An empty date lists all three of tom's sheets, and so does
  // a week with none, such as 1/3/27.
  EXPECT_EQ(listed(find("11/29/26")), 2u);
  EXPECT_EQ(listed(find("")), 3u);
  EXPECT_EQ(listed(find("1/3/27")), 3u);
  // A date that cannot exist gives error #13.
  EXPECT_TRUE(Contains(find("13/45/26"), "(error #13)"));
}

TEST_F(Timesheets, TheSelectPageOfAnEmployeeAndOfAnAdministrator) {
  const std::string u = std::to_string(tom);
  // An employee's own select page fixes the employee and asks for a Sunday.
  const std::string own = Get(tom, "/review_ts/" + u, "/menu/" + u).output;
  EXPECT_TRUE(Contains(own, "<TR><TD align=right>Employee :</TD><TD><B>Tester, Tom</B></TD></TR>\r\n"
                            "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + u + ">\r\n"
                            "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + u + ">\r\n"
                            "<TR><TD align=right>Sunday's Date (MM/DD/YY):</TD><TD><INPUT TYPE=TEXT "
                            "NAME=Sunday_Date size=8)></TD></TR>\r\n</TABLE><P>\r\n"));
  const std::string a = std::to_string(ada);
  // The administrator instead picks an employee from a list. The Sunday is sent empty and hidden,
  // so the administrator's request always lists sheets.
  const std::string admin = Get(ada, "/review_ts/" + a, "/menu/" + a).output;
  EXPECT_TRUE(Contains(admin, "<B>Please select the employee's name for the requested timesheet.</B><P>\r\n"));
  EXPECT_TRUE(Contains(admin, "<OPTION VALUE=" + std::to_string(max) + ">Tester, Max (Manager)\r\n"));
  EXPECT_TRUE(Contains(admin, "<INPUT TYPE=HIDDEN NAME=Sunday_Date VALUE=\"\">\r\n</SELECT></TD></TR></TABLE><P>\r\n"));
  EXPECT_FALSE(Contains(admin, "TYPE=TEXT NAME=Sunday_Date"));
}

TEST_F(Timesheets, TheListWithItsTotalsAndFormats) {
  const std::string u = std::to_string(tom);
  // With no sheets, the list page says so.
  EXPECT_TRUE(Contains(Post(tom, "/gettimesheet", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}},
                            kProgramRoot + "/review_ts/" + u).output,
                       "<H2>No Timesheets for Tom Tester!</H2>"));
  site.Db().Execute("UPDATE Employees SET Title = 'Analyst', EmailName = 'tom@example.com', "
                              "WorkPhone = '5551234567', Extension = '42' WHERE Username = 'tom'");
  // Sheet a is approved and interfaced with pay 12345000, shown as $1,234.50. Sheet b is neither,
  // with pay 5000000, shown as $500.00.
  const std::int64_t a = AddSheet(tom, "2026-11-29", 12345000, true, true);
  const std::int64_t b = AddSheet(tom, "2026-12-06", 5000000);
  // A client name of 41 characters is listed as its first 40 followed by "...".
  const std::string longName(41, 'L');
  site.Db().Prepare("INSERT INTO \"Timesheet Details\" (TimesheetID, Client) VALUES (:id, 'Acme'), (:id, :long)")
      .Bind(":id", a).Bind(":long", longName).Run();
  const std::string page = Post(tom, "/gettimesheet", {{"UserID", u}, {"EmployeeID", u}, {"Sunday_Date", ""}},
                                kProgramRoot + "/review_ts/" + u).output;
  // WorkPhone 5551234567 with extension 42 is shown as (555) 123-4567 x42, and the manager is
  // named from max's row.
  EXPECT_TRUE(Contains(page,
      "<TR><TD><B>First Name:</B></TD><TD>Tom </TD><TD><B>Title:</B></TD><TD>Analyst </TD><TD><B>Email:"
      "</B></TD><TD><A HREF=\"mailto:tom@example.com\">tom@example.com</TD></TR>\r\n"
      "<TR><TD><B>Last Name:</B></TD><TD>Tester </TD><TD><B>Manager:</B></TD><TD>Max Tester </TD>"
      "<TD><B>WorkPhone:</B></TD><TD>(555) 123-4567 x42</TD></TR>\r\n")) << page;
  // Each sheet shows 8 hours, from AddSheet's 80000. The totals are 16 hours and $1,734.50 of pay,
  // split as $1,234.50 interfaced (sheet a) and $500.00 not interfaced (sheet b). Unset dates show
  // as 00/00/00.
  EXPECT_TRUE(Contains(page,
      "<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>12/08/26</TD>\r\n"
      "<TD>Acme<BR>" + std::string(40, 'L') + "...<BR></TD><TD ALIGN=CENTER><A HREF=/cgi-win/Tallibox.exe/"
      "gettimesheet2/" + std::to_string(a) + "/" + u + ">11/29/26</A></TD><TD ALIGN=RIGHT>8</TD>"
      "<TD ALIGN=RIGHT>$1,234.50</TD>\r\n"
      "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>12/09/26</TD></TR>\r\n"
      "<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\"></TD><TD>00/00/00</TD>\r\n"
      "<TD></TD><TD ALIGN=CENTER><A HREF=/cgi-win/Tallibox.exe/gettimesheet2/" + std::to_string(b) + "/" + u +
      ">12/06/26</A></TD><TD ALIGN=RIGHT>8</TD><TD ALIGN=RIGHT>$500.00</TD>\r\n"
      "<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\"></TD><TD>00/00/00</TD></TR>\r\n"
      "<TR><TD COLSPAN=8></TD></TR>\r\n"
      "<TR><TD COLSPAN=8 ALIGN=RIGHT><FONT SIZE=+1>Total Hours:</FONT> 16</TD></TR>\r\n"
      "<TR><TD COLSPAN=8 ALIGN=RIGHT><FONT SIZE=+1>Total Pay:</FONT> $1,734.50</TD></TR>\r\n"
      "<TR><TD COLSPAN=8 ALIGN=RIGHT><FONT SIZE=+1>Total Interfaced:</FONT> $1,234.50</TD></TR>\r\n"
      "<TR><TD COLSPAN=8 ALIGN=RIGHT><FONT SIZE=+1>Total UnInterfaced:</FONT> $500.00</TD></TR>\r\n"
      "</TABLE>\r\n")) << page;
}

TEST_F(Timesheets, AProfileSheetWhoseProfileIsGoneIsNotShown) {
  // One of pat's detail rows names profile 3 and the other has a NULL ProfileID. The review page
  // refuses the whole sheet and shows no form.
  const std::int64_t id = AddSheet(pat, "2026-11-29");
  site.Db().Prepare("INSERT INTO \"Timesheet Details\" (TimesheetID, ProfileID, WorkCode) VALUES "
                              "(:id, 3, 'W1'), (:id, NULL, 'W2')")
      .Bind(":id", id).Run();
  const std::string p = std::to_string(pat);
  const RunResult r = Get(pat, "/gettimesheet2/" + std::to_string(id) + "/" + p, "/review_ts/" + p);
  EXPECT_TRUE(Contains(r.output, "<H2>You cannot review this timesheet because at least one of the clients "
                                 "used cannot be found in the Client Profiles database.</H2>")) << r.output;
  EXPECT_FALSE(Contains(r.output, "<FORM"));

  // The error page of a sheet whose employee is gone.
  const std::int64_t orphan = AddSheet(9999, "2026-11-29");
  const std::string a = std::to_string(ada);
  EXPECT_TRUE(Contains(Get(ada, "/gettimesheet2/" + std::to_string(orphan) + "/" + a, "/review_ts/" + a).output,
                       "<H2>Error Encountered: Employee Name, 9999, is not valid!</H2>"));
}

}  // namespace
}  // namespace tallibox
