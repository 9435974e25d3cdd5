// Approving, deleting and exporting timesheets, through the program run on profiles.
#include "records/record_approval.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "db/database.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using test::Contains;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::Site;

using Fields = std::vector<std::pair<std::string, std::string>>;
using test::kUnauthorized;

// Drives the timesheet pages through the program under test: each request is a profile built by
// the fixture from a fresh session and a Referer, and the page it writes is checked together with
// what it leaves in the database. Approval builds a small company of two managers, their employees
// and a super user, adds sheets straight into Timesheets, and reads results back with Value.
// Export extends it: it sets the export columns and employee codes, adds approved sheets with
// detail rows, and runs the interface page. Then it compares the single file written under the
// site's html directory, byte for byte, with the expected lines.
class Approval : public ::testing::Test {
 protected:
  // Starts a session for who and posts the fields as form literals, with the Referer set to the
  // program root plus from, so each request appears to come from the named page.
  RunResult Post(std::int64_t who, const std::string& path, const Fields& fields,
                 const std::string& from) {
    Profile p = site.NewProfile("POST", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + from);
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(kProgram, p);
  }
  // Requests path with who appended, e.g. "/approve_ts" becomes "/approve_ts/<id>", as though the
  // request came from that user's menu page.
  RunResult Get(std::int64_t who, const std::string& path) {
    Profile p = site.NewProfile("GET", path + "/" + std::to_string(who), site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/menu/" + std::to_string(who));
    return site.Run(kProgram, p);
  }
  // Inserts a sheet of 80000 hours units and 4000000 pay units, which the pages show as 8 hours
  // and $400.00. DateApproved is filled only when approved, and the new TimesheetID is returned.
  std::int64_t AddSheet(std::int64_t who, const std::string& sunday, bool approved = false,
                        bool interfaced = false) {
    return site.Db()
        .Prepare("INSERT INTO Timesheets (EmployeeID, DateSubmitted, TotalHours, TotalPay, Approved, "
                 "DateApproved, Interfaced) VALUES (:e, :d, 80000, 4000000, :a, "
                 "CASE WHEN CAST(:a AS BIGINT) <> 0 THEN '2026-12-01' END, :i)")
        .Bind(":e", who).Bind(":d", sunday).Bind(":a", approved ? 1 : 0).Bind(":i", interfaced ? 1 : 0)
        .Insert();
  }
  // Runs sql and returns the integer column named N of its first row, so each query must alias its
  // result AS N; a query that yields no row fails the test.
  std::int64_t Value(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    EXPECT_TRUE(s.Step());
    return s.Integer("N");
  }
  // Ticks the given boxes of a list whose k-th box is the k-th sheet.
  Fields Ticked(std::int64_t who, std::int64_t employee, const std::vector<std::int64_t>& sheets,
                const std::set<int>& ticked) {
    Fields fields = {{"UserID", std::to_string(who)}, {"EmployeeID", std::to_string(employee)},
                     {"itemcount", std::to_string(sheets.size())}};
    // Boxes are numbered from 1. For sheets {a, b, c} ticked {1, 3}, the fields are
    // TimesheetID_1..3 with checked1 and checked3 set to ON, and itemcount is 3.
    for (std::size_t k = 1; k <= sheets.size(); ++k) {
      fields.push_back({"TimesheetID_" + std::to_string(k), std::to_string(sheets[k - 1])});
      if (ticked.count(static_cast<int>(k))) fields.push_back({"checked" + std::to_string(k), "ON"});
    }
    return fields;
  }

  // Members initialize in declaration order, so site must stay above the AddEmployee calls that
  // use it.
  Site site;
  // Tom and Pat report to Max and Una to Mia; Ada is the super user, and the managers and Ada have
  // no manager passed.
  std::int64_t max = site.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  std::int64_t mia = site.AddEmployee("Mia", "Manager", "mia", "Manager-Pass2");
  std::int64_t tom = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max);
  std::int64_t pat = site.AddEmployee("Pat", "User", "pat", "Picker-Pass1", max);
  std::int64_t una = site.AddEmployee("Una", "User", "una", "Other-Pass1", mia);
  std::int64_t ada = site.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
};

TEST_F(Approval, AManagerChoosesAmongItsOwnEmployees) {
  // Builds one line of the employee choice, in the form the page writes it.
  const auto option = [](std::int64_t id, const std::string& name, const std::string& level) {
    return "<OPTION VALUE=" + std::to_string(id) + ">Tester, " + name + " (" + level + ")\r\n";
  };
  // A manager's choice lists the manager and that manager's own employees only, ordered by name:
  // Max, Pat, Tom.
  const std::string own = Get(max, "/approve_ts").output;
  EXPECT_TRUE(Contains(own, "<FORM METHOD=POST ACTION=\"/cgi-win/Tallibox.exe/approvetimesheet\">\r\n"
                            "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + std::to_string(max) + ">\r\n"
                            "<TABLE COLSPEC=\"L20 L20\">\r\n"
                            "<TR><TD align=right>Employee :</TD><TD><SELECT NAME=\"EmployeeID\"  SIZE=0>\r\n" +
                            option(max, "Max", "Manager") + option(pat, "Pat", "User") +
                            option(tom, "Tom", "User") + "</SELECT></TD></TR></TABLE><P>\r\n")) << own;
  // The super user's choice includes everyone, including the other manager, that manager's
  // employee and the super user.
  const std::string all = Get(ada, "/approve_ts").output;
  for (const auto& [id, name] : std::map<std::int64_t, std::string>{{una, "Una"}, {mia, "Mia"}, {ada, "Ada"}}) {
    EXPECT_TRUE(Contains(all, ">Tester, " + name + " (")) << name;
  }
  EXPECT_TRUE(Contains(Get(tom, "/approve_ts").output, kUnauthorized));  // not a manager
  // The deletion page for Mia offers Una, Mia's employee, and leaves out Tom, who reports to Max.
  const std::string deletion = Get(mia, "/delete_ts").output;
  EXPECT_TRUE(Contains(deletion, "<TABLE COLSPEC=\"L20 L20\">\r\n<INPUT TYPE=HIDDEN NAME=\"UserID\" VALUE=" +
                                     std::to_string(mia) + ">\r\n"));
  EXPECT_TRUE(Contains(deletion, option(una, "Una", "User")));
  EXPECT_FALSE(Contains(deletion, ">Tester, Tom ("));
}

TEST_F(Approval, ApprovingTwoOfThreeLeavesOneBox) {
  // Three unapproved sheets for Tom, one per Sunday; their order gives the box numbers 1 to 3.
  const std::vector<std::int64_t> sheets = {AddSheet(tom, "2026-11-15"), AddSheet(tom, "2026-11-22"),
                                            AddSheet(tom, "2026-11-29")};
  // Asks for Tom's approval list as Max, which is reached from Max's employee choice page.
  const std::string list = Post(max, "/approvetimesheet", {{"UserID", std::to_string(max)},
                                                           {"EmployeeID", std::to_string(tom)}},
                                "/approve_ts/" + std::to_string(max)).output;
  // Row 2 shows the second sheet: no approval date yet, a link to the sheet, a hidden
  // TimesheetID_2, 8 hours and $400.00.
  EXPECT_TRUE(Contains(list, "<TR><TD ALIGN=CENTER><INPUT NAME=checked2 TYPE=CHECKBOX VALUE=ON UNCHECKED>"
                             "</TD><TD>00/00/00</TD>\r\n<TD></TD><TD ALIGN=CENTER><A HREF=/cgi-win/"
                             "Tallibox.exe/gettimesheet/" + std::to_string(sheets[1]) + "/" +
                             std::to_string(max) + ">11/22/26</A><INPUT NAME=SundayDate TYPE=HIDDEN "
                             "VALUE=11/22/26></TD><INPUT NAME=TimesheetID_2 TYPE=HIDDEN VALUE=" +
                             std::to_string(sheets[1]) + "><TD ALIGN=RIGHT>8</TD><TD ALIGN=RIGHT>$400.00</TD>\r\n"))
      << list;
  EXPECT_TRUE(Contains(list, "<INPUT TYPE=HIDDEN NAME=itemcount VALUE=3>\r\n"));
  EXPECT_TRUE(Contains(list, "<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!-- "));
  EXPECT_TRUE(Contains(list, "\r\n \r\nfunction checkAll(msg) {\r\n"));

  // Approves boxes 1 and 3. The second sheet is left as the only one unapproved.
  const RunResult r = Post(max, "/approve_ts", Ticked(max, tom, sheets, {1, 3}), "/approvetimesheet");
  // Both ticked sheets get Approved set together with a DateApproved, and the unticked one stays
  // at 0.
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets WHERE Approved <> 0 AND DateApproved IS NOT NULL"), 2);
  EXPECT_EQ(Value("SELECT Approved AS N FROM Timesheets WHERE TimesheetID = " + std::to_string(sheets[1])), 0);
  // The reply relists only the sheet still open, renumbered as TimesheetID_1, with itemcount 1.
  EXPECT_TRUE(Contains(r.output, "<INPUT TYPE=HIDDEN NAME=itemcount VALUE=1>\r\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "<INPUT NAME=TimesheetID_1 TYPE=HIDDEN VALUE=" + std::to_string(sheets[1]) + ">"));
  EXPECT_TRUE(Contains(r.output, "<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>"));

  // A sheet that is gone meanwhile is passed over.
  const RunResult gone = Post(max, "/approve_ts", Ticked(max, tom, {999999, sheets[1]}, {1, 2}), "/approvetimesheet");
  // The missing id 999999 is skipped while the second sheet is approved, so all three sheets are
  // now approved and none are left to list.
  EXPECT_TRUE(Contains(gone.output, "<INPUT TYPE=HIDDEN NAME=itemcount VALUE=0>"));
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets WHERE Approved <> 0"), 3);
}

TEST_F(Approval, AForgedIdChangesNothing) {
  const std::int64_t toms = AddSheet(tom, "2026-11-15");
  const std::int64_t unas = AddSheet(una, "2026-11-15");
  // The batch holds Una's sheet, and Una is not Max's employee, so the whole request is refused:
  // not even Tom's own sheet is approved.
  const RunResult r = Post(max, "/approve_ts", Ticked(max, tom, {toms, unas}, {1, 2}), "/approvetimesheet");
  EXPECT_TRUE(Contains(r.output, kUnauthorized));
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets WHERE Approved <> 0"), 0);
  // Another manager's employee's list, and a user's own approval.
  EXPECT_TRUE(Contains(Post(max, "/approvetimesheet", {{"UserID", std::to_string(max)},
                                                       {"EmployeeID", std::to_string(una)}},
                            "/approve_ts/" + std::to_string(max)).output, kUnauthorized));
  // Tom is a User and may not approve his own sheet.
  EXPECT_TRUE(Contains(Post(tom, "/approve_ts", Ticked(tom, tom, {toms}, {1}), "/approvetimesheet").output,
                       kUnauthorized));
  // Max may not delete a sheet of Una's either; both sheets remain.
  const RunResult deleted = Post(max, "/delete_ts", Ticked(max, una, {unas}, {1}), "/deletetimesheet");
  EXPECT_TRUE(Contains(deleted.output, kUnauthorized));
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets"), 2);
}

TEST_F(Approval, WhatEachLevelMayDelete) {
  const std::int64_t open = AddSheet(tom, "2026-11-15");
  const std::int64_t approved = AddSheet(tom, "2026-11-22", true);
  // The third sheet is approved and interfaced; no deletion list shows it.
  AddSheet(tom, "2026-11-29", true, true);  // interfaced: never listed
  // Counts the checkboxes on a page by scanning for each occurrence of TYPE=CHECKBOX.
  const auto boxes = [](const std::string& page) {
    std::size_t count = 0;
    for (std::size_t at = page.find("TYPE=CHECKBOX"); at != std::string::npos; at = page.find("TYPE=CHECKBOX", at + 1)) ++count;
    return count;
  };
  // An employee lands on the own list, with only what is not approved.
  const std::string own = Get(tom, "/delete_ts").output;
  // Tom's own list has one box, for the open sheet. The total counts only that sheet's $400.00.
  EXPECT_EQ(boxes(own), 1u);
  EXPECT_TRUE(Contains(own, "<INPUT NAME=TimesheetID_1 TYPE=HIDDEN VALUE=" + std::to_string(open) + ">"));
  EXPECT_TRUE(Contains(own, "<TR><TD COLSPAN=7 ALIGN=RIGHT><FONT SIZE=+1>Total Pay:</FONT> $400.00</TD></TR>"));
  EXPECT_TRUE(Contains(own, "<INPUT NAME=itemcount VALUE=1 TYPE=HIDDEN>"));
  // The manager sees the approved one too.
  const std::string managed = Post(max, "/deletetimesheet", {{"UserID", std::to_string(max)},
                                                             {"EmployeeID", std::to_string(tom)}},
                                   "/delete_ts/" + std::to_string(max)).output;
  // The manager's list for Tom has boxes for the open and the approved sheet, but not the
  // interfaced one.
  EXPECT_EQ(boxes(managed), 2u);
  // An employee cannot delete an approved sheet by a forged id.
  EXPECT_TRUE(Contains(Post(tom, "/delete_ts", Ticked(tom, tom, {approved}, {1}), "/delete_ts/" + std::to_string(tom)).output,
                       kUnauthorized));
  // Deleting the open one leaves a list without anything deletable: no buttons, no itemcount.
  const RunResult after = Post(tom, "/delete_ts", Ticked(tom, tom, {open}, {1}), "/delete_ts/" + std::to_string(tom));
  // Only the open sheet was deleted, which leaves the approved and the interfaced sheet.
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets"), 2);
  EXPECT_EQ(boxes(after.output), 0u);
  EXPECT_FALSE(Contains(after.output, "itemcount"));
  EXPECT_TRUE(Contains(after.output, "</TABLE><BR>\r\n</FORM>\r\n")) << after.output;
}

// A deletion list reads only the sheets not yet exported; an employee whose sheets are all
// exported still gets the list, without rows, and only one without any sheet the short page.
TEST_F(Approval, ADeletionListOfExportedSheetsOnlyIsAnEmptyList) {
  // Tom's only sheet is approved and interfaced, so the list has no rows and totals $0.00.
  AddSheet(tom, "2026-11-29", true, true);
  const std::string own = Get(tom, "/delete_ts").output;
  EXPECT_FALSE(Contains(own, "No Timesheets")) << own;
  EXPECT_FALSE(Contains(own, "TYPE=CHECKBOX"));
  EXPECT_TRUE(Contains(own, "<TR><TD COLSPAN=7 ALIGN=RIGHT><FONT SIZE=+1>Total Pay:</FONT> $0.00</TD></TR>"));
  EXPECT_TRUE(Contains(own, "</TABLE><BR>\r\n</FORM>\r\n"));
  // Pat has no sheets at all and gets the short page, which names Pat.
  EXPECT_TRUE(Contains(Get(pat, "/delete_ts").output, "<H2>No Timesheets for Pat Tester!</H2>"));
}

// Export runs the interface page as the super user. Each test reads back the one file it writes.
class Export : public Approval {
 protected:
  void SetUp() override {
    Database& db = site.Db();
    // Only specs with a non-zero OrderNum are written, in that order. Here spec 1 gives the
    // series, spec 10 the Sunday's date and spec 12 the client rows.
    db.Execute("UPDATE \"InterfaceTS Export Spec\" SET OrderNum = CASE SpecID WHEN 1 THEN 1 "
               "WHEN 10 THEN 2 WHEN 12 THEN 3 ELSE 0 END");
    // Gives every employee the same codes, which appear as 01, 1, 100 and 1002 in the lines when
    // their columns are ordered.
    db.Execute("UPDATE Employees SET Corporation = '01', Department = '1', CostCenter = '100', "
               "EmployeeNumber = '1002'");
  }
  // An approved sheet of the series with its rows (client, engagement, work code, bill, Monday
  // hours, rate, charge).
  std::int64_t AddApproved(std::int64_t who, std::int64_t series, const std::string& sunday,
                           const std::vector<std::vector<std::string>>& rows) {
    // The sheet is approved through AddSheet, and each row becomes a detail line on page series.
    // Bill, MonHours and Rate are parsed from their text with stoll, while the charge kind is
    // stored as text.
    const std::int64_t id = AddSheet(who, sunday, true);
    for (const auto& r : rows) {
      site.Db()
          .Prepare("INSERT INTO \"Timesheet Details\" (TimesheetID, PageID, Client, Engagement, WorkCode, "
                   "Bill, MonHours, Rate, Charge) VALUES (:id, :page, :c, :e, :w, :b, :h, :r, :charge)")
          .Bind(":id", id).Bind(":page", series).Bind(":c", r[0]).Bind(":e", r[1]).Bind(":w", r[2])
          .Bind(":b", std::stoll(r[3])).Bind(":h", std::stoll(r[4])).Bind(":r", std::stoll(r[5]))
          .Bind(":charge", r[6])
          .Run();
    }
    return id;
  }
  // Posts the export as Ada, coming from Ada's own interface page.
  RunResult Interface() {
    return Post(ada, "/interface_ts", {{"UserID", std::to_string(ada)}}, "/interface_ts/" + std::to_string(ada));
  }
  // Lists the file names in the html directory, sorted so the checks do not depend on directory
  // order.
  std::vector<std::string> ExportFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(site.Dir() / "html")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Export, OneLinePerSeriesInTheFormatsColumns) {
  // Sunday 1996-05-12 appears as 051296 in the line, the date written as month, day and year.
  AddApproved(tom, 17, "1996-05-12", {{"Acme", "A1", "W1", "1", "75000", "500000", "Hourly"},
                                       {"Beta", "B2", "W2", "0", "0", "1000000", "Flat"}});
  // A comma in a field makes it quoted, and the quote inside C"3 is doubled.
  AddApproved(pat, 40, "2026-11-29", {{"Cedar, East", "C\"3", "W3", "1", "10000", "10000", "Hourly"}});
  // A second sheet in series 40 adds its rows to the same line instead of starting a new one.
  AddApproved(pat, 40, "2026-11-29", {{"Dune", "D4", "W4", "1", "0", "0", "Hourly"}});  // same series
  AddSheet(una, "2026-11-29");  // not approved: waits

  // The total $1,200.00 is the three approved sheets at $400.00 each; Una's unapproved sheet is
  // left out.
  const std::string page = Get(ada, "/interface_ts").output;
  EXPECT_TRUE(Contains(page, "<B>There are <FONT SIZE=+1><I>2</I></FONT> approved timesheets totalling "
                             "<FONT SIZE=+1><I>$1,200.00</I></FONT>.<BR>\r\n")) << page;

  const RunResult r = Interface();
  ASSERT_EQ(ExportFiles().size(), 1u) << r.output;
  const std::string name = ExportFiles()[0];
  // One line per series, each field followed by a comma and each line ended by CR LF.
  const std::string lines = "17,051296,Acme,A1,W1,Beta,B2,W2,\r\n"
                            "40,112926,\"Cedar, East\",\"C\"\"3\",W3,Dune,D4,W4,\r\n";
  EXPECT_EQ(test::ReadFile(site.Dir() / "html" / name), lines);
  EXPECT_TRUE(Contains(r.output, "<H2>Timesheet(s) interfaced successfully!</H2>\r\n"
                                 "<H3>You can download the timesheet export file at:</H3>\r\n"
                                 "<B><A HREF=\"/zel/" + name + "\">")) << r.output;
  // All three exported sheets are marked as interfaced and given a date.
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets WHERE Interfaced <> 0 AND DateInterfaced IS NOT NULL"), 3);
  EXPECT_TRUE(Contains(Get(ada, "/interface_ts").output, "<H2>There are NO approved timesheets!</H2>"));

  // A second export right after (another tab, a second click) writes no file and says so.
  const RunResult again = Interface();
  // Nothing is left to export, so the page says so, and the first file is neither replaced nor
  // joined by another.
  EXPECT_TRUE(Contains(again.output, "<H2>There are NO approved timesheets!</H2>")) << again.output;
  EXPECT_EQ(ExportFiles(), std::vector<std::string>{name});
  EXPECT_EQ(test::ReadFile(site.Dir() / "html" / name), lines);
}

TEST_F(Export, TextThatASpreadsheetWouldRunIsWrittenAsText) {
  // Writes every spec, with each spec's OrderNum equal to its SpecID.
  site.Db().Execute("UPDATE \"InterfaceTS Export Spec\" SET OrderNum = SpecID");
  site.Db()
      .Prepare("UPDATE Employees SET Misc1 = '+1', Misc2 = '@SUM(A1)', Misc3 = '-x', Misc4 = :tab, Misc5 = 'a=b'")
      .Bind(":tab", "\ttab")
      .Run();
  // Not billed: the amount is below 0, and stays a number.
  AddApproved(tom, 5, "2026-11-29", {{"=HYPERLINK(\"http://x\")", "-A1", "\r", "0", "0", "1000000", "Flat"}});
  // The output shows the rule: a text field that starts with +, @, -, = or a tab gets a leading
  // apostrophe, a=b is left as it is, and fields holding quotes or a CR are also quoted. The
  // amount -100.00 stays a number.
  Interface();
  EXPECT_EQ(test::ReadFile(site.Dir() / "html" / ExportFiles()[0]),
            "5,01,1,100,'+1,'@SUM(A1),'-x,'\ttab,a=b,112926,1002,\"'=HYPERLINK(\"\"http://x\"\")\",'-A1,"
            "\"'\r\",-100.00,\r\n");
}

TEST_F(Export, TheSeriesAmountAndTheEmployeesColumns) {
  // All specs are written in SpecID order.
  site.Db().Execute("UPDATE \"InterfaceTS Export Spec\" SET OrderNum = SpecID");
  // A NULL Misc2 gives an empty field. Misc3 and Misc4 were never set and are empty too.
  site.Db().Execute("UPDATE Employees SET Misc1 = 'm1', Misc2 = NULL, Misc5 = 'm5'");
  // 7.5 hours at 50, billed: 375; a flat 100 not billed: -100.
  AddApproved(tom, 5, "2026-11-29", {{"Acme", "A1", "W1", "1", "75000", "500000", "Hourly"},
                                     {"Beta", "B2", "W2", "0", "80000", "1000000", "Flat"}});
  // The amount is 7.5 × 50 = 375 billed, and the flat 100 is not billed so it counts as -100: 375
  // - 100 = 275.00. The Beta row's hours do not change a flat charge.
  Interface();
  EXPECT_EQ(test::ReadFile(site.Dir() / "html" / ExportFiles()[0]),
            "5,01,1,100,m1,,,,m5,112926,1002,Acme,A1,W1,Beta,B2,W2,275.00,\r\n");
}

// Amounts stored before the forms had bounds: sums beyond the 64-bit range break neither the
// lists nor the interface page nor the file, for that employee or anyone else.
TEST_F(Export, AmountsBeyondTheRangeAreSummedAsTheyAre) {
  // In pay units of ten-thousandths, each of Tom's two sheets carries 5e18. Their sum, 1e19, is
  // above the int64 maximum of about 9.22e18.
  constexpr std::int64_t kHuge = 5000000000000000000;  // 500,000,000,000,000.00
  const std::int64_t first = AddApproved(tom, 5, "2026-11-22", {{"Acme", "A1", "W1", "1", "0", "0", "Flat"}});
  const std::int64_t second = AddApproved(tom, 5, "2026-11-29", {{"Acme", "A1", "W1", "1", "0", "0", "Flat"}});
  // This also sets every detail Rate so far, Tom's two rows, to kHuge. Pat's row is added
  // afterward and keeps its own rate.
  site.Db().Execute("UPDATE \"Timesheet Details\" SET Rate = " + std::to_string(kHuge));
  site.Db().Execute("UPDATE Timesheets SET TotalPay = " + std::to_string(kHuge));
  AddApproved(pat, 9, "2026-11-29", {{"Beta", "B2", "W2", "1", "0", "1000000", "Flat"}});

  // 1e19 / 10000 gives $1,000,000,000,000,000.00 for Tom, plus Pat's $400.00.
  const std::string page = Get(ada, "/interface_ts").output;
  EXPECT_TRUE(Contains(page, "approved timesheets totalling <FONT SIZE=+1><I>$1,000,000,000,000,400.00"
                             "</I></FONT>.")) << page;
  const std::string list = Post(max, "/approvetimesheet", {{"UserID", std::to_string(max)},
                                                            {"EmployeeID", std::to_string(tom)}},
                                "/approve_ts/" + std::to_string(max)).output;
  EXPECT_TRUE(Contains(list, "Total Pay:</FONT> $1,000,000,000,000,000.00</TD></TR>")) << list;

  // Only two columns are written: spec 1, the series, then spec 13, which the expected lines show
  // as the series amount.
  site.Db().Execute("UPDATE \"InterfaceTS Export Spec\" SET OrderNum = CASE SpecID WHEN 1 THEN 1 "
                              "WHEN 13 THEN 2 ELSE 0 END");
  const RunResult r = Interface();
  ASSERT_EQ(ExportFiles().size(), 1u) << r.output;
  // Series 5 is two flat billed rows of 5e14 each, 1e15 in all. Series 9 is 1000000 units, which
  // is 100.00.
  EXPECT_EQ(test::ReadFile(site.Dir() / "html" / ExportFiles()[0]),
            "5,1000000000000000.00,\r\n9,100.00,\r\n");
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets WHERE Interfaced <> 0"), 3);
  (void)first;
  (void)second;
}

TEST_F(Export, AFailureWritesNothingAndMarksNothing) {
  AddApproved(tom, 5, "2026-11-29", {{"Acme", "A1", "W1", "1", "75000", "500000", "Hourly"}});
  site.Db().Execute("UPDATE \"InterfaceTS Export Spec\" SET OrderNum = 1 WHERE SpecID = 2");
  site.Db().Execute("UPDATE Employees SET Corporation = NULL");
  const RunResult r = Interface();
  // The failure page shows, no file is left in html, and no sheet is marked as interfaced.
  EXPECT_TRUE(Contains(r.output, "<H2>There was a problem:</H2>")) << r.output;
  EXPECT_TRUE(ExportFiles().empty());
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets WHERE COALESCE(Interfaced, 0) <> 0"), 0);
  // Only an administrator exports.
  EXPECT_TRUE(Contains(Get(max, "/interface_ts").output, kUnauthorized));
  EXPECT_TRUE(Contains(Post(max, "/interface_ts", {{"UserID", std::to_string(max)}},
                            "/interface_ts/" + std::to_string(max)).output, kUnauthorized));
}

// What a killed export leaves, as the next interface page finds it: the file of a committed
// export still under its temporary name, the file of one whose move was done but not recorded,
// and the temporary file of one that never committed. The page moves the first into place, keeps
// the second as it is, removes the third, and no pending row is left.
TEST_F(Export, AnExportCutShortIsCompletedByTheNextPage) {
  // The names follow the export's own pattern: a dot, the final name and a suffix while the file
  // is temporary, and the final name once moved.
  const fs::path html = site.Dir() / "html";
  // Two sheets already marked as interfaced, whose files hold their ids, and one approved sheet
  // still waiting.
  const std::int64_t committed = AddSheet(tom, "2026-11-29", true, true);
  const std::int64_t moved = AddSheet(tom, "2026-12-06", true, true);
  AddSheet(tom, "2026-12-13", true);  // approved, its export never committed: still waiting
  // Committed and recorded in PendingExports, but never moved to its final name.
  test::WriteFile(html / ".4636900000.csv.aaaaaa", std::to_string(committed) + ",\r\n");
  test::WriteFile(html / ".4636900001.csv.bbbbbb", std::to_string(moved) + ",\r\n");
  // The hard link gives the file its final name while the temporary name stays, as a move that ran
  // but was not recorded.
  fs::create_hard_link(html / ".4636900001.csv.bbbbbb", html / "4636900001.csv");
  // Has no PendingExports row, so the page removes it.
  test::WriteFile(html / ".4636900002.csv.cccccc", "never committed\r\n");
  site.Db().Execute("INSERT INTO PendingExports (TemporaryName, FileName) VALUES "
                              "('.4636900000.csv.aaaaaa', '4636900000.csv'), "
                              "('.4636900001.csv.bbbbbb', '4636900001.csv')");

  // Opening the page does the recovery. Afterward only the waiting sheet is counted.
  const std::string page = Get(ada, "/interface_ts").output;
  EXPECT_TRUE(Contains(page, "<B>There is <FONT SIZE=+1><I>1</I></FONT> approved timesheet for ")) << page;
  // The two final files hold exactly what their temporary files held. No temporary name remains.
  EXPECT_EQ(ExportFiles(), (std::vector<std::string>{"4636900000.csv", "4636900001.csv"}));
  EXPECT_EQ(test::ReadFile(html / "4636900000.csv"), std::to_string(committed) + ",\r\n");
  EXPECT_EQ(test::ReadFile(html / "4636900001.csv"), std::to_string(moved) + ",\r\n");
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM PendingExports"), 0);
}

}  // namespace
}  // namespace tallibox
