// Approving, deleting and exporting expense reports, through the program run on profiles.
#include "records/record_approval.hpp"

#include <gtest/gtest.h>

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

// The member initialisers add the five employees when the fixture is built, before SetUp runs, so
// its UPDATE without a WHERE gives every one of them the same corporation, department, cost centre
// and employee number for the export.
class ExpenseApproval : public ::testing::Test {
 protected:
  void SetUp() override {
    site.Db().Execute("UPDATE Employees SET Corporation = '01', Department = '1', "
                                "CostCenter = '100', EmployeeNumber = '1002'");
  }
  // Posts as `who`, with a session started for that employee and a Referer of the program's root
  // plus `from`, so the request arrives from that page of the site.
  RunResult Post(std::int64_t who, const std::string& path, const Fields& fields, const std::string& from) {
    Profile p = site.NewProfile("POST", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + from);
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(kProgram, p);
  }
  RunResult Get(std::int64_t who, const std::string& path) {
    // A GET ends with the user's number and arrives from that user's menu page.
    Profile p = site.NewProfile("GET", path + "/" + std::to_string(who), site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/menu/" + std::to_string(who));
    return site.Run(kProgram, p);
  }
  // A report with one lunch item of `lunch` (ten-thousandths) on its Monday.
  std::int64_t AddReport(std::int64_t who, const std::string& sunday, std::int64_t lunch,
                         bool approved = false, bool interfaced = false, std::int64_t id = 0) {
    Database& db = site.Db();
    // The key column is named only when `id` is given. AdvancePlane 500000 is an advance of 50.00,
    // Account7Total takes the lunch amount, and DateApproved is filled only for an approved
    // report; RETURNING hands the new key to Insert.
    Statement insert = db.Prepare(
        std::string("INSERT INTO \"Expense Reports\" (") + (id ? "ExpenseReportID, " : "") +
        "EmployeeID, ExpenseRptName, DateSubmitted, AdvancePlane, BusinessPurpose, Account7Total, Approved, "
        "DateApproved, Interfaced) VALUES (" + (id ? ":id, " : "") +
        ":e, 'Trip', :d, 500000, 'Sales visit', :lunch, :a, "
        "CASE WHEN CAST(:a AS BIGINT) <> 0 THEN '2026-12-01' END, :i) RETURNING ExpenseReportID");
    if (id) insert.Bind(":id", id);
    const std::int64_t report = insert.Bind(":e", who).Bind(":d", sunday).Bind(":lunch", lunch)
                                    .Bind(":a", approved ? 1 : 0).Bind(":i", interfaced ? 1 : 0).Insert();
    // The reports added next are numbered after this one, as the site tool's copy leaves them.
    if (id) db.ContinueKeysAfterRows("\"Expense Reports\"", "ExpenseReportID");
    // The report's single detail row: category 7, dated with the `sunday` value, for the same
    // amount as Account7Total.
    db.Prepare("INSERT INTO \"Expense Details\" (ExpenseReportID, ExpenseCategoryID, ExpenseDate, "
               "ExpenseItemAmount) VALUES (:r, 7, :d, :lunch)")
        .Bind(":r", report).Bind(":d", sunday).Bind(":lunch", lunch).Run();
    return report;
  }
  // Builds a list form's fields: items numbered from 1 in the order of `reports`, and a checked
  // field set to ON only for each number in `ticked`; reports {a, b, c} with {1, 3} send checked1
  // and checked3.
  Fields Ticked(std::int64_t who, std::int64_t employee, const std::vector<std::int64_t>& reports,
                const std::set<int>& ticked) {
    Fields fields = {{"UserID", std::to_string(who)}, {"EmployeeID", std::to_string(employee)},
                     {"itemcount", std::to_string(reports.size())}};
    for (std::size_t k = 1; k <= reports.size(); ++k) {
      fields.push_back({"ExpenseReportID_" + std::to_string(k), std::to_string(reports[k - 1])});
      if (ticked.count(static_cast<int>(k))) fields.push_back({"checked" + std::to_string(k), "ON"});
    }
    return fields;
  }
  // `from` is a table name, optionally followed by a WHERE clause; the query must return its one
  // row.
  std::int64_t Count(const std::string& from) {
    Database& db = site.Db();
    Statement s = db.Prepare("SELECT COUNT(*) AS N FROM " + from);
    EXPECT_TRUE(s.Step());
    return s.Integer("N");
  }
  // The export files written into the site's html folder.
  std::vector<std::string> ExportFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(site.Dir() / "html")) names.push_back(entry.path().filename());
    return names;
  }

  Site site;
  // The fifth argument gives tom max and una mia as manager, which decides whose reports each
  // manager may approve or delete; ada has the SuperUser level.
  std::int64_t max = site.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  std::int64_t mia = site.AddEmployee("Mia", "Manager", "mia", "Manager-Pass2");
  std::int64_t tom = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max);
  std::int64_t una = site.AddEmployee("Una", "User", "una", "Other-Pass1", mia);
  std::int64_t ada = site.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
};

TEST_F(ExpenseApproval, ApprovingTwoOfThreeLeavesOneBox) {
  // max's selection page lists tom, his employee, and not una.
  const std::string select = Get(max, "/approve").output;
  EXPECT_TRUE(Contains(select, "<B>Please select the employee's name for the requested expense report.</B><P>\r\n"
                               "<FORM METHOD=POST ACTION=\"/cgi-win/Tallibox.exe/approveexpense\">\r\n"));
  EXPECT_TRUE(Contains(select, "<OPTION VALUE=" + std::to_string(tom) + ">Tester, Tom (User)\r\n"));
  EXPECT_FALSE(Contains(select, "Tester, Una"));
  EXPECT_TRUE(Contains(select, "VALUE=\"Retrieve Expense\">"));

  // Lunch amounts of 120.50, 100.00 and 20.00, each report with the 50.00 advance.
  const std::vector<std::int64_t> reports = {AddReport(tom, "2026-11-15", 1205000),
                                             AddReport(tom, "2026-11-22", 1000000),
                                             AddReport(tom, "2026-11-29", 200000)};
  // Ticking the first and third approves them; the second is left as the only box, renumbered as
  // item 1.
  const RunResult r = Post(max, "/approve", Ticked(max, tom, reports, {1, 3}), "/approveexpense");
  EXPECT_EQ(Count("\"Expense Reports\" WHERE Approved <> 0 AND DateApproved IS NOT NULL"), 2);
  EXPECT_TRUE(Contains(r.output, "<INPUT TYPE=HIDDEN NAME=itemcount VALUE=1>\r\n")) << r.output;
  // Advance 50.00, items 100.00, due 50.00, and the row's hidden fields.
  EXPECT_TRUE(Contains(r.output, "<tr>\r\n<TD ALIGN=CENTER><INPUT NAME=checked1 TYPE=CHECKBOX VALUE=ON UNCHECKED>"
                                 "</TD><TD>00/00/00</TD>\r\n<TD>Trip</TD><TD ALIGN=CENTER><A HREF=/cgi-win/"
                                 "Tallibox.exe/getexpense/" + std::to_string(reports[1]) + "/" +
                                 std::to_string(max) + ">11/22/26</A><INPUT NAME=SundayDate TYPE=HIDDEN "
                                 "VALUE=11/22/26></TD><INPUT NAME=ExpenseReportID_1 TYPE=HIDDEN VALUE=" +
                                 std::to_string(reports[1]) + "><TD ALIGN=RIGHT>$50.00</TD><TD ALIGN=RIGHT>"
                                 "$100.00</TD><TD ALIGN=RIGHT>$50.00</TD>\r\n"));
  // Due is items less advance, so the third report shows 20.00 - 50.00 = -30.00, and the total
  // 120.50 + 100.00 + 20.00 = 240.50 still counts the approved reports.
  EXPECT_TRUE(Contains(r.output, "<TD ALIGN=RIGHT>$50.00</TD><TD ALIGN=RIGHT>$20.00</TD><TD ALIGN=RIGHT>-$30.00</TD>"));
  EXPECT_TRUE(Contains(r.output, "<TR><TD COLSPAN=9 ALIGN=RIGHT><FONT SIZE=+1>Total Expenses:</FONT> $240.50</TD></TR>"));

  // Another manager's employee: nothing changes.
  const std::int64_t unas = AddReport(una, "2026-11-15", 100000);
  // One of the two ticked reports belongs to una, whom max does not manage; the whole post is
  // refused, so reports[1] stays unapproved too.
  EXPECT_TRUE(Contains(Post(max, "/approve", Ticked(max, tom, {reports[1], unas}, {1, 2}), "/approveexpense").output,
                       kUnauthorized));
  EXPECT_EQ(Count("\"Expense Reports\" WHERE Approved <> 0"), 2);
}

// A deletion list reads only the reports not yet exported; an employee whose reports are all
// exported still gets the list, without rows, and only one without any report the short page.
TEST_F(ExpenseApproval, ADeletionListOfExportedReportsOnlyIsAnEmptyList) {
  // An approved report with Interfaced set.
  AddReport(tom, "2026-11-29", 100000, true, true);
  const std::string own = Get(tom, "/delete").output;
  EXPECT_FALSE(Contains(own, "No Expense Reports for")) << own;
  EXPECT_TRUE(Contains(own, "<TR><TD COLSPAN=8 ALIGN=CENTER><I>No Unapproved Expense Reports!</I></TD></TR>\r\n"));
  EXPECT_TRUE(Contains(own, "<TR><TD COLSPAN=8 ALIGN=RIGHT><FONT SIZE=+1>Total Expenses:</FONT> $0.00</TD></TR>"));
  // una has no report at all, so she gets the short page.
  EXPECT_TRUE(Contains(Get(una, "/delete").output, "<H2>No Expense Reports for Una Tester!</H2>"));
}

TEST_F(ExpenseApproval, WhatEachLevelMayDelete) {
  const std::int64_t open = AddReport(tom, "2026-11-15", 100000);
  const std::int64_t approved = AddReport(tom, "2026-11-22", 100000, true);
  AddReport(tom, "2026-11-29", 100000, true, true);
  // Counts the checkboxes on a page.
  const auto boxes = [](const std::string& page) {
    std::size_t count = 0;
    for (std::size_t at = page.find("TYPE=CHECKBOX"); at != std::string::npos; at = page.find("TYPE=CHECKBOX", at + 1)) ++count;
    return count;
  };
  // tom gets a box only for his open report, and a total of 10.00 for that one alone.
  const std::string own = Get(tom, "/delete").output;
  EXPECT_EQ(boxes(own), 1u);
  EXPECT_TRUE(Contains(own, "<INPUT NAME=itemcount VALUE=1 TYPE=HIDDEN>"));
  EXPECT_TRUE(Contains(own, "<TR><TD COLSPAN=8 ALIGN=RIGHT><FONT SIZE=+1>Total Expenses:</FONT> $10.00</TD></TR>"));
  // max, as tom's manager, gets boxes for both the open and the approved report.
  const std::string managed = Post(max, "/deleteexpense", {{"UserID", std::to_string(max)},
                                                          {"EmployeeID", std::to_string(tom)}},
                                   "/delete/" + std::to_string(max)).output;
  EXPECT_EQ(boxes(managed), 2u);
  // tom may not delete his own approved report.
  EXPECT_TRUE(Contains(Post(tom, "/delete", Ticked(tom, tom, {approved}, {1}), "/delete/" + std::to_string(tom)).output,
                       kUnauthorized));
  // Deleting the open report removes it and its detail rows; the list then shows no box and no
  // itemcount field.
  const RunResult after = Post(tom, "/delete", Ticked(tom, tom, {open}, {1}), "/delete/" + std::to_string(tom));
  EXPECT_EQ(Count("\"Expense Reports\""), 2);
  EXPECT_EQ(Count("\"Expense Details\" WHERE ExpenseReportID = " + std::to_string(open)), 0);
  EXPECT_TRUE(Contains(after.output, "<TR><TD COLSPAN=8 ALIGN=CENTER><I>No Unapproved Expense Reports!</I></TD></TR>\r\n"));
  EXPECT_FALSE(Contains(after.output, "itemcount"));
}

TEST_F(ExpenseApproval, TheExportLineInTheFormatsOrder) {
  // Each spec with an order number above 0 becomes a column in that order, and 0 leaves it out of
  // the line.
  site.Db().Execute("UPDATE \"Interface Export Spec\" SET OrderNum = CASE SpecID WHEN 1 THEN 1 "
                              "WHEN 10 THEN 2 WHEN 12 THEN 3 WHEN 19 THEN 4 WHEN 25 THEN 5 WHEN 26 THEN 6 "
                              "ELSE 0 END");
  // Report 41 is stored with that key and 20.50 of lunch, the second, keyed after it, with 10.00;
  // both are approved, so the interface page counts 2 totalling 30.50.
  AddReport(tom, "1997-03-02", 205000, true, false, 41);
  AddReport(tom, "1997-03-09", 100000, true);
  // Gives the second report a purpose with a comma, which the file must quote.
  site.Db().Execute("UPDATE \"Expense Reports\" SET BusinessPurpose = 'Visit, Boston' "
                              "WHERE ExpenseReportID <> 41");
  EXPECT_TRUE(Contains(Get(ada, "/interface").output,
                       "<B>There are <FONT SIZE=+1><I>2</I></FONT> approved expense reports totalling "
                       "<FONT SIZE=+1><I>$30.50</I></FONT>.<BR>\r\n"));
  Post(ada, "/interface", {{"UserID", std::to_string(ada)}}, "/interface/" + std::to_string(ada));
  ASSERT_EQ(ExportFiles().size(), 1u);
  const std::string text = test::ReadFile(site.Dir() / "html" / ExportFiles()[0]);
  // 20.50 of items, the 50.00 advance as -50.00, and 20.50 - 50.00 = -29.50.
  EXPECT_TRUE(text.starts_with("41,030297,Sales visit,20.50,-50.00,-29.50,\r\n")) << text;
  EXPECT_TRUE(Contains(text, ",\"Visit, Boston\",10.00,-50.00,-40.00,\r\n")) << text;
  // Exporting marks both reports, so none is left to export.
  EXPECT_EQ(Count("\"Expense Reports\" WHERE Interfaced <> 0"), 2);
  EXPECT_TRUE(Contains(Get(ada, "/interface").output, "<H2>There are NO approved expense reports!</H2>"));

  // The order numbers, not the identifiers, decide the columns; an unknown one is an empty value.
  site.Db().Execute("UPDATE \"Interface Export Spec\" SET OrderNum = CASE SpecID WHEN 26 THEN 1 "
                              "WHEN 1 THEN 2 ELSE 0 END");
  // Only report 77 is approved and not yet exported, so the new file holds its line alone: the
  // spec with order 1 gives 10.00 - 50.00 = -40.00 and the one with order 2 the key.
  AddReport(tom, "1997-03-16", 100000, true, false, 77);
  Post(ada, "/interface", {{"UserID", std::to_string(ada)}}, "/interface/" + std::to_string(ada));
  ASSERT_EQ(ExportFiles().size(), 2u);
  for (const std::string& name : ExportFiles()) {
    const std::string lines = test::ReadFile(site.Dir() / "html" / name);
    // The file holding report 41's lines is the earlier export.
    if (!Contains(lines, "41,")) {
      EXPECT_EQ(lines, "-40.00,77,\r\n");
    }
  }
}

// Items stored before the forms had bounds: sums beyond the 64-bit range break neither the lists
// nor the interface page nor the file, for that employee or anyone else.
TEST_F(ExpenseApproval, AmountsBeyondTheRangeAreSummedAsTheyAre) {
  // 9 * 10^18 ten-thousandths is 900,000,000,000,000.00, close to the 64-bit maximum, so the sums
  // below pass it.
  constexpr std::int64_t kHuge = 9000000000000000000;  // 900,000,000,000,000.00
  const std::int64_t report = AddReport(tom, "2026-11-29", kHuge, true);
  site.Db().Execute("INSERT INTO \"Expense Details\" (ExpenseReportID, ExpenseCategoryID, "
                              "ExpenseDate, ExpenseItemAmount) VALUES (" + std::to_string(report) +
                              ", 7, '2026-11-30', " + std::to_string(kHuge) + ")");
  // Only tom's report exists yet, so only it gets Account8Total; una's, added next, has its 10.00
  // lunch alone.
  site.Db().Execute("UPDATE \"Expense Reports\" SET Account8Total = " + std::to_string(kHuge));
  AddReport(una, "2026-11-29", 100000, true);

  const std::string list = Post(max, "/deleteexpense", {{"UserID", std::to_string(max)},
                                                        {"EmployeeID", std::to_string(tom)}},
                                "/delete/" + std::to_string(max)).output;
  // Two items of 900,000,000,000,000.00 make 1,800,000,000,000,000.00, and less the 50.00 advance
  // 1,799,999,999,999,950.00.
  EXPECT_TRUE(Contains(list, "<TD ALIGN=RIGHT>$1,800,000,000,000,000.00</TD>"
                             "<TD ALIGN=RIGHT>$1,799,999,999,999,950.00</TD>")) << list;
  EXPECT_TRUE(Contains(list, "Total Expenses:</FONT> $1,800,000,000,000,000.00</TD></TR>")) << list;
  const std::string page = Get(ada, "/interface").output;
  // tom's 1,800,000,000,000,000.00 of account totals plus una's 10.00.
  EXPECT_TRUE(Contains(page, "approved expense reports totalling <FONT SIZE=+1><I>$1,800,000,000,000,010.00"
                             "</I></FONT>.")) << page;

  site.Db().Execute("UPDATE \"Interface Export Spec\" SET OrderNum = CASE SpecID WHEN 1 THEN 1 "
                              "WHEN 26 THEN 2 ELSE 0 END");
  Post(ada, "/interface", {{"UserID", std::to_string(ada)}}, "/interface/" + std::to_string(ada));
  ASSERT_EQ(ExportFiles().size(), 1u);
  // tom's net is written in full without grouping, and una's report, keyed one after his, shows
  // 10.00 - 50.00.
  EXPECT_EQ(test::ReadFile(site.Dir() / "html" / ExportFiles()[0]),
            std::to_string(report) + ",1799999999999950.00,\r\n" + std::to_string(report + 1) + ",-40.00,\r\n");
}

TEST_F(ExpenseApproval, AFailedExportWritesAndMarksNothing) {
  AddReport(tom, "2026-11-15", 100000, true);
  // With spec 11 in the export and every EmployeeNumber cleared, the export fails.
  site.Db().Execute("UPDATE \"Interface Export Spec\" SET OrderNum = 1 WHERE SpecID = 11");
  site.Db().Execute("UPDATE Employees SET EmployeeNumber = NULL");
  EXPECT_TRUE(Contains(Post(ada, "/interface", {{"UserID", std::to_string(ada)}},
                            "/interface/" + std::to_string(ada)).output, "<H2>There was a problem:</H2>"));
  // No file is left and no report is marked; max, a manager, may not open the interface page at
  // all.
  EXPECT_TRUE(ExportFiles().empty());
  EXPECT_EQ(Count("\"Expense Reports\" WHERE COALESCE(Interfaced, 0) <> 0"), 0);
  EXPECT_TRUE(Contains(Get(max, "/interface").output, kUnauthorized));
}

}  // namespace
}  // namespace tallibox
