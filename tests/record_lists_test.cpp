// The lists that timesheets and expense reports share, over both kinds: the head of each list's
// table (the deletion list's columns and border are its own) and how a row begins.
#include "records/record_lists.hpp"

#include <gtest/gtest.h>

#include "db/database.hpp"
#include "expenses/expense_storage.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"
#include "timesheets/timesheet_storage.hpp"

namespace tallibox {
namespace {

using test::Contains;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::Site;

// Each test starts with one timesheet and one expense report of Tom's for the same Sunday, so
// every list has a first row to check.
class RecordLists : public ::testing::Test {
 protected:
  void SetUp() override {
    Database& db = site.Db();
    StoredTimesheet sheet;
    sheet.employeeId = tom;
    sheet.sunday = {2026, 11, 15};
    TimesheetWriter(db).Add(sheet);
    StoredExpenseReport report;
    report.employeeId = tom;
    report.sunday = {2026, 11, 15};
    ExpenseReportWriter(db).Add(report);
  }
  // Posts as `who` through a new session of theirs, from their own menu page, with `fields` as
  // form values, and returns the page.
  std::string Post(std::int64_t who, const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& fields) {
    Profile p = site.NewProfile("POST", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/menu/" + std::to_string(who));
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(kProgram, p).output;
  }

  Site site;
  // Members are initialised in declaration order: `site` exists before the employees are added,
  // and `max` before `tom`, whose manager he is.
  std::int64_t max = site.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  std::int64_t tom = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max);
};

TEST_F(RecordLists, EachListsTableHeadAndRowStart) {
  const std::string timesheetHeads =
      "<TH><B>Clients</B></TH><TH><B>Sunday's<BR>Date</B></TH><TH><B>Total<BR>Hours</B></TH>"
      "<TH><B>Total<BR>Pay</B></TH><TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>\r\n";
  const std::string expenseHeads =
      "<TH><B>Report Name</B></TH><TH><b>Sunday's Date</B></TH><TH><B>Advance</B></TH>"
      "<TH><B>Total Expenses</B></TH><TH><B>Amount Due</B></TH><TH><B>Inter.</B></TH>"
      "<TH><B>Date</B></TH></TR>\r\n";
  // Lists for changing or approving a record open with two columns, App. and Date; the deletion
  // list opens with one, Delete?.
  const std::string approval = "<TR align=center BGCOLOR=#FFFFFF><TH><B>App.</B></TH><TH><B>Date</B></TH>";
  const std::string deletion = "<TR align=center BGCOLOR=#FFFFFF><TH><B>Delete?</B></TH>";
  const std::string timesheetRow = "<TR><TD ALIGN=CENTER>";
  // An expense row starts with a lower-case tag and a line break, unlike a timesheet row.
  const std::string expenseRow = "<tr>\r\n<TD ALIGN=CENTER>";
  struct Case {
    const char* list;
    std::int64_t who;
    const char* path;
    std::string table;  // from the table's start to the first row's first cell
  };
  // COLSPAN spans all columns: the opening columns plus the kind's own, e.g. 2 + 6 = 8 for a
  // timesheet list with approval, 1 + 6 = 7 for its deletion list.
  const auto table = [](int border, int columns, const std::string& records) {
    return "<TABLE BORDER=" + std::to_string(border) + ">\r\n<TR BGCOLOR=#000000><TH COLSPAN=" +
           std::to_string(columns) + "><B><FONT COLOR=#FFFFFF>" + records +
           " for Tom Tester</FONT></B></TH></TR>\r\n";
  };
  const std::vector<Case> cases = {
      {"Modify Timesheet", tom, "/gettimesheet",
       table(5, 8, "Timesheets") + approval + timesheetHeads + timesheetRow},
      {"Approve Timesheet", max, "/approvetimesheet",
       table(5, 8, "Timesheets") + approval + timesheetHeads + timesheetRow},
      {"Delete Timesheet", max, "/deletetimesheet",
       table(7, 7, "Timesheets") + deletion +
           "<TH><B>Clients</B></TH><TH><b>Sunday's<BR>Date</B></TH><TH><B>Total<BR>Hours</B></TH>"
           "<TH><B>Total<BR>Pay</B></TH><TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>\r\n" +
           timesheetRow},
      {"Modify Expense Report", tom, "/getexpense",
       table(5, 9, "Expense Reports") + approval + expenseHeads + expenseRow},
      {"Approve Expense Report", max, "/approveexpense",
       table(5, 9, "Expense Reports") + approval + expenseHeads + expenseRow},
      {"Delete Expense Report", max, "/deleteexpense",
       table(5, 8, "Expense Reports") + deletion + expenseHeads + expenseRow},
  };
  for (const Case& c : cases) {
    // Every list asks for Tom's records, whether Tom or Max posts.
    const std::string page = Post(c.who, c.path, {{"UserID", std::to_string(c.who)},
                                                 {"EmployeeID", std::to_string(tom)},
                                                 {"Sunday_Date", ""}});
    EXPECT_TRUE(Contains(page, std::string("<H2><I>") + c.list + "</I></H2>\r\n")) << c.list << page;
    // The table is matched as one string up to the first row's first cell, so the order of
    // heading, column heads and row start is checked, not only their presence.
    EXPECT_TRUE(Contains(page, c.table)) << c.list << "\n" << page;
  }
}

}  // namespace
}  // namespace tallibox
