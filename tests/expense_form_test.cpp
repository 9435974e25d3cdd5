// The weekly expense report form: the page line by line, its script block, what each FormMode
// offers, and stored values shown as stored, as text, and as miles.
#include "expenses/expense_form.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>

#include "db/database.hpp"
#include "app/request.hpp"
#include "app/settings.hpp"
#include "platform/request_failure.hpp"
#include "platform/settings_store.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

using test::Contains;
using test::FailureOf;
using test::Footer;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::Site;

// Three-letter day names, Sunday first, that begin the names of the Amounts Due fields.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

using test::AfterScript;
using test::Short;

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  // The search resumes one past each match, so overlapping pieces are counted too.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// The link bar of a page that cannot be submitted; kBar2 adds the Submission link.
const std::string kBar1 =
    "[ <A HREF=\"#general\">General</A> | <A HREF=\"#amounts\">Amounts Due</A> | "
    "<A HREF=\"#auto\">Auto</A> | <A HREF=\"#advances\">Advances</A> | "
    "<A HREF=\"#justification\">Justification</A> ]<P>";
const std::string kBar2 =
    "[ <A HREF=\"#general\">General</A> | <A HREF=\"#amounts\">Amounts Due</A> | "
    "<A HREF=\"#auto\">Auto</A> | <A HREF=\"#advances\">Advances</A> | "
    "<A HREF=\"#justification\">Justification</A> | <A HREF=\"#submit\">Submission</A> ]<P>";
// The rule that closes each section.
const std::string kRule = "<HR WIDTH=60% ALIGN=center SIZE=7>\r\n";

// The values that the page shows; a new report's by default.
struct Shown {
  // Expected text exactly as the page writes it, so HTML escapes belong here and not the raw
  // values.
  std::string purpose, name;
  std::vector<std::string> cities = std::vector<std::string>(7);
  // Twelve expense rows of seven days each from Sunday, indexed [row - 1][day - 1].
  std::vector<std::vector<std::string>> amounts =
      std::vector<std::vector<std::string>>(12, std::vector<std::string>(7, "0"));
  // The gas price of a new report, which the GasPrice2 hidden field keeps too.
  std::string gasPrice = "0.28";
  std::vector<std::string> destinations = std::vector<std::string>(7);
  std::vector<std::string> miles = std::vector<std::string>(7, "0");
  // Plane, hotel and other, in that order.
  std::vector<std::string> advances = {"0", "0", "0"};
  std::vector<std::string> justificationDates = std::vector<std::string>(3);
  std::vector<std::string> reasons = std::vector<std::string>(3);
  std::vector<std::string> justificationAmounts = {"0", "0", "0"};
};

// The page from the BODY line to the end of the form, as the form page's lines read.
std::string FormPage(bool create, const std::string& target, const std::string& bar, int mode,
                     const std::string& user, const std::string& report, const std::string& identity,
                     const std::string& name, const std::vector<std::string>& dates,
                     const Shown& v, const std::string& submission) {
  // Builds the expected page from fixed text that only the arguments vary: `create` picks heading
  // and instructions, `target` the form's ACTION, `mode` the CALLFUNC value, `bar` the link bar
  // after each section, and `submission` the section before the form closes, empty when the page
  // cannot submit.
  std::string page =
      "<BODY BACKGROUND=\"/zel/back.gif\" bgcolor=\"#5F9EA0\" text=\"#000000\" link=\"#00FFFF\" "
      "vlink=\"#BBDDFF\" alink=\"#000000\" onLoad=initialize_form()>\r\n"
      "<A NAME=\"top\">\r\n"
      "<CENTER>\r\n"
      "<IMG WIDTH=462 HEIGHT=112 SRC=\"/zel/title.jpg\"><P>\r\n";
  // Create speaks of steps and adds the submit instruction; every other mode speaks of sections
  // and leaves it out.
  page += create ? "<H2><I>Create Expense Report</I></H2>\r\n"
                   "Quorvane Tallimo has compiled 6 steps to fill out your weekly travel expenses.<BR>\r\n"
                   "When you have entered your data please hit the submit button at the bottom of this page.<BR>\r\n"
                 : "<H2><I>Review Expense Report</I></H2>\r\n"
                   "Quorvane Tallimo has compiled 6 sections to show your weekly travel expenses.<BR>\r\n";
  page += "You can use the highlighted navigation links to jump from one section to another.<BR>\r\n"
          "<P>\r\n"
          "<HR WIDTH=60% ALIGN=center SIZE=7><P>\r\n"
          "<A NAME=\"general\"><TABLE BORDER=0>\r\n"
          "<TH><FONT SIZE=+1>General Information</FONT><P></TH>\r\n"
          "<FORM METHOD=POST NAME=input_form ACTION=\"/cgi-win/Tallibox.exe/" + target + "\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=" + std::to_string(mode) + ">\r\n"
          "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">\r\n"
          "<INPUT TYPE=HIDDEN NAME=ExpenseReportID VALUE=" + report + ">\r\n";
  // Twelve pairs of grid fields, one pair per expense row, always empty when the page is written.
  for (int n = 1; n <= 12; ++n) {
    page += "<INPUT TYPE=HIDDEN NAME=GRID_VALUES_" + std::to_string(n) + " VALUE=\"\">\r\n"
            "<INPUT TYPE=HIDDEN NAME=GRID_CELLS_" + std::to_string(n) + " VALUE=\"\">\r\n";
  }
  // These hidden fields are the same whatever is stored; GasPrice2 stays at 0.28 even when the
  // report's gas price differs.
  page += "<INPUT TYPE=HIDDEN NAME=GRID_DEST VALUE=\"\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=ADJ_VALUE1 VALUE=\"0\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=ADJ_VALUE2 VALUE=\"0\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=ADJ_VALUE3 VALUE=\"0\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=GRID_COUNTER VALUE=\"0\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=GasPrice2 VALUE=\"0.28\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=City VALUE=\"\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=MiscDate VALUE=\"\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=MiscRea VALUE=\"\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=MiscAmt VALUE=\"\">\r\n"
          "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>\r\n"
          "<TR><TD><CENTER><TABLE BORDER=0 COLSPEC=\"L20 L20\">\r\n"
          "<TR><TD ALIGN=RIGHT>Employee :</TD><TD><B>" + name + "</B></TD></TR>\r\n"
          "<INPUT NAME=EmployeeID TYPE=HIDDEN VALUE=\"" + identity + "\">\r\n"
          "<TR><TD align=right>Purpose of Trip :</TD><TD><INPUT NAME=\"purpose\" TYPE=\"TEXT\" size=50 "
          "MAXLENGTH=254 VALUE=\"" + v.purpose + "\"></TD></TR>\r\n"
          "<TR><TD align=right>Customer/Report Name :</TD><TD><INPUT NAME=\"customer\" TYPE=\"TEXT\" "
          "size=50 MAXLENGTH=254 VALUE=\"" + v.name + "\"></TD></TR>\r\n"
          "<TR><TD align=right>Sunday's Date (MM/DD/YY) :</TD><TD><INPUT TYPE=TEXT NAME=Sunday_Date "
          "size=9 VALUE=" + dates[0] + " onBlur=checkDate(this)></TD></TR>\r\n"
          "</TABLE></CENTER></TD></TR><TH><BR>\r\n" + bar + "\r\n</TH></TABLE>\r\n" + kRule;

  // Amounts Due.
  page += "<P><A NAME=\"amounts\"><TABLE BORDER=0>\r\n"
          "<TH><FONT SIZE=+1>Amounts Due</FONT><P></TH>\r\n"
          "<TR><TD><CENTER><TABLE BORDER=1>\r\n"
          "<TR><TD></TD>\r\n";
  for (const char* day : kDayNames) page += std::string("<TD ALIGN=CENTER>") + day + "</TD>\r\n";
  page += "<td></td>\r\n<td></td>\r\n</TR>\r\n<TR>\r\n<TD ALIGN=right>Date</TD>\r\n";
  // dates[0] is Sunday's and also fills Sunday_Date above.
  for (int i = 0; i < 7; ++i) {
    page += std::string("<TD><INPUT TYPE=TEXT NAME=") + kDayNames[i] + "_date VALUE=" + dates[i] +
            " SIZE=6 onChange=add_days(this.form)></TD>\r\n";
  }
  page += "<td></td>\r\n<td></td>\r\n</TR>\r\n<TR>\r\n<td align=right>City</td>\r\n";
  for (int i = 0; i < 7; ++i) {
    page += std::string("<TD><INPUT TYPE=TEXT NAME=") + kDayNames[i] + "_city SIZE=6 Value=\"" +
            v.cities[i] + "\" onChange=computeField3(this)></TD>\r\n";
  }
  page += "<td></td>\r\n<td align=center>Total</td>\r\n</TR>\r\n";
  // Row labels and their total fields, for rows 1 to 12 in order.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Plane/Train", "Total_Plane"}, {"Taxi/Bus", "Total_Taxi"}, {"Tolls/Parking", "Total_Tolls"},
      {"Car Rental/Gas", "Total_Rental"}, {"Hotel/Motel", "Total_Hotel"}, {"Breakfast", "Total_Break"},
      {"Lunch", "Total_Lunch"}, {"Dinner", "Total_Dinner"}, {"Entertainment", "Total_Ent"},
      {"Auto-Mileage", "Total_Auto"}, {"Phone/Fax", "Total_Phone"}, {"Miscellaneous", "Total_Misc"}};
  for (int c = 1; c <= 12; ++c) {
    // Only row 10, Auto-Mileage, recomputes the whole form on a change.
    const std::string handler = c == 10 ? " onChange=computeForm2(form)>" : " onChange=computeField(this)>";
    page += "<TR>\r\n<td align=right>" + rows[c - 1].first + "</td>\r\n";
    for (int d = 1; d <= 7; ++d) {
      // Cell names read day, row, day number: row 10 on Wednesday is Wed_10_4, as the cells in
      // StoredValuesAreShownAsStored are named. Only Sunday's cell closes with an upper-case tag.
      page += std::string("<td><INPUT TYPE=TEXT NAME=") + kDayNames[d - 1] + "_" + std::to_string(c) + "_" +
              std::to_string(d) + " SIZE=6 Value=" + v.amounts[c - 1][d - 1] + handler +
              (d == 1 ? "</TD>\r\n" : "</td>\r\n");
    }
    page += "<td></td>\r\n";
    // Row 10's total is Total_Auto, with the same handler as the row.
    page += c == 10 ? "<TD><INPUT TYPE=TEXT NAME=Total_Auto SIZE=7 Value=0 onChange=computeForm2(form)></TD>\r\n"
                    : "<TD><INPUT TYPE=TEXT NAME=" + rows[c - 1].second +
                          " SIZE=7 Value=0 onChange=computeField(this)></TD>\r\n";
    page += "</TR>\r\n";
  }
  // In the TOTAL row, too, only Sunday's field closes upper-case.
  page += "<TR></TR>\r\n<TR></TR>\r\n<TR></TR>\r\n"
          "<TR>\r\n<td align=right><FONT SIZE=+1>TOTAL</FONT></td>\r\n"
          "<td><INPUT TYPE=TEXT NAME=Sun_Total SIZE=6 Value=0 onChange=computeForm2(form)></TD>\r\n";
  for (int i = 1; i < 7; ++i) {
    page += std::string("<td><INPUT TYPE=TEXT NAME=") + kDayNames[i] +
            "_Total SIZE=6 Value=0 onChange=computeForm2(form)></td>\r\n";
  }
  page += "<td></td>\r\n"
          "<TD><INPUT TYPE=TEXT NAME=Total_Total SIZE=7 Value=0 ></TD>\r\n"
          "</TR>\r\n"
          "<TR><TD align=right COLSPAN=8><FONT SIZE=+1>ADJUSTMENTS</FONT></TD><TD></TD><TD><INPUT "
          "TYPE=TEXT NAME=adjustments SIZE=7 onChange=computeField2(this)></TD></TR>\r\n"
          "<TR><TD align=right COLSPAN=8><FONT SIZE=+1>BALANCE DUE</FONT></TD><TD></TD><TD><INPUT "
          "TYPE=TEXT NAME=TOTAL SIZE=7 onChange=computeField2(this)></TD></TR>\r\n"
          "</TABLE></TD></TR>\r\n<TH><BR>\r\n<P>" + bar + "\r\n</TH></TABLE>\r\n" + kRule;
  // Closes the auto, advances and justification sections alike.
  const std::string sectionEnd =
      "</TR>\r\n</TABLE></CENTER></TD></TR><TH><BR>\r\n<P>" + bar + "\r\n</TH></TABLE>\r\n";

  // Personal Auto Usage.
  page += "<P><A NAME=\"auto\"><TABLE BORDER=0>\r\n"
          "<TH><FONT SIZE=+1>Personal Auto Usage</FONT><P></TH>\r\n"
          "<TR><TD><CENTER><TABLE BORDER=1 COLSPEC=\"L30 L30\">\r\n"
          "<TR>\r\n<td></td>\r\n<TD align=center>Personal Auto<br>Usage</TD>\r\n"
          "<TD align=center></TD><td></td><td></td>\r\n"
          "<TD align=center>$<INPUT TYPE=TEXT NAME=GasPrice Value=" + v.gasPrice +
          " SIZE=6 onChange=computeRate(this)><BR>per mile</TD>\r\n"
          "</TR>\r\n"
          "<TD align=center>Date</TD><TD align= center>Day</TD>\r\n"
          "<TD align=center>Destination</TD>\r\n"
          "<TD align=center>Miles</TD><TD></TD>\r\n"
          "<TD align=center>Expense</TD>\r\n";
  // `words` spell the field names and `labels` the visible days; the two differ only on Wednesday.
  const char* words[] = {"Sunday", "Monday", "Tuesday", "Wendsday", "Thursday", "Friday", "Saturday"};
  const char* labels[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int d = 0; d < 7; ++d) {
    const std::string w = words[d];
    // Monday's date field alone has no onChange handler.
    page += "<TR>\r\n<TD align=center><INPUT TYPE=TEXT NAME=" + w + "_date SIZE=8 Value=" + dates[d] +
            (d == 1 ? "></TD>\r\n" : " onChange=add_days(this.form)></TD>\r\n") +
            "<TD align=center>" + labels[d] + "</TD>\r\n"
            "<TD><INPUT TYPE=TEXT NAME=" + w + "_dest SIZE=30 Value=\"" + v.destinations[d] + "\"></TD>\r\n"
            "<TD><INPUT TYPE=TEXT NAME=" + w + "_miles SIZE=6 Value=" + v.miles[d] +
            " onChange=computeField2(this)></TD>\r\n"
            "<TD></TD>\r\n"
            "<TD><INPUT TYPE=TEXT NAME=" + w + "_expense SIZE=9 Value=0 onChange=computeField(this)></TD>\r\n"
            "</TR>\r\n";
  }
  page += "<tr></tr><tr></tr><tr></tr>\r\n<TR>\r\n"
          "<TD COLSPAN=3 ALIGN=RIGHT><FONT SIZE=+1>TOTAL</FONT></TD>\r\n"
          "<TD><INPUT TYPE=TEXT NAME=Total_miles SIZE=6 value=0 onChange=computeField2(this)></TD>\r\n"
          "<TD></TD>\r\n"
          "<TD><INPUT TYPE=TEXT NAME=Total_expense SIZE=9 value=0 onChange=computeField(this)></TD>\r\n" +
          sectionEnd + kRule;

  // Advances/Prepaid Expenses.
  page += "<P><A NAME=\"advances\"><TABLE BORDER=0>\r\n"
          "<TH><FONT SIZE=+1>Advances/Prepaid Expenses</FONT><P></TH>\r\n"
          "<TR><TD><CENTER><TABLE BORDER=1>\r\n"
          "<TR><TD>Advances/Prepaid Expenses</TD></TR>\r\n";
  const char* advances[] = {"Plane", "Hotel", "Other"};
  for (int n = 0; n < 3; ++n) {
    // Gives the field names Adv_Plane, Adv_Hotel and Adv_Other.
    page += std::string("<TR>\r\n<TD>") + advances[n] + "</TD>\r\n<TD><INPUT TYPE=TEXT NAME=Adv_" +
            advances[n] + " SIZE=9 VALUE=" + v.advances[n] + " onChange=computeField(this)></TD>\r\n</TR>\r\n";
  }
  page += "<TR><TD COLSPAN=3></TD></TR>\r\n<TR>\r\n<TD ALIGN=RIGHT><FONT SIZE=+1>TOTAL</FONT></TD>\r\n"
          "<TD><INPUT TYPE=TEXT NAME=Adv_Total SIZE=9 VALUE=0 onChange=computeField(this)></TD>\r\n" +
          sectionEnd + kRule;

  // Justification.
  page += "<P><A NAME=\"justification\"><TABLE BORDER=0>\r\n"
          "<TH><FONT SIZE=+1>Justification</FONT><P></TH>\r\n"
          "<TR><TD><CENTER><TABLE BORDER=1>\r\n"
          "<TR>\r\n<TD ALIGN=CENTER>Date</TD>\r\n"
          "<TD>Business Purpose/Justification Of<BR>Miscellaneous Expenses</TD>\r\n"
          "<TD ALIGN=CENTER>Amount</TD>\r\n</TR>\r\n";
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k + 1);
    // Justification rows are numbered 1 to 3 in their field names.
    page += "<TR>\r\n"
            "<TD><INPUT TYPE=TEXT NAME=Misc_Date" + n + " SIZE=8 Value=\"" + v.justificationDates[k] +
            "\" onChange=valid_date_form(this,form)></TD>\r\n"
            "<TD><INPUT TYPE=TEXT NAME=Misc_Rea" + n + " SIZE=50 Value=\"" + v.reasons[k] +
            "\" onChange=computeField3(this)></TD>\r\n"
            "<TD><INPUT TYPE=TEXT NAME=Misc_Amt" + n + " SIZE=7 Value=" + v.justificationAmounts[k] +
            " onChange=computeForm2(form)></TD>\r\n"
            "</TR>\r\n";
  }
  // `submission` comes after the justification section and before the form closes; the footer
  // follows.
  page += "<TR><TD COLSPAN=3></TD></TR>\r\n<TR>\r\n<TD COLSPAN=2 ALIGN=RIGHT><FONT SIZE=+1>TOTAL</FONT></TD>\r\n"
          "<TD><INPUT TYPE=TEXT NAME=Misc_Total SIZE=7 VALUE=0 onChange=computeForm2(form)></TD>\r\n" +
          sectionEnd + submission + "</FORM>\r\n" + Footer(user, false);
  return page;
}

// The Submission section with a button labelled `button` whose click runs runSubmit.
std::string Submission(const std::string& button) {
  return kRule + "<P><A NAME=\"submit\">\r\n"
                 "<FONT SIZE=+1><B>Submission of Expense Report</B></FONT><P>\r\n"
                 "<P>\r\n"
                 "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"" + button + "\" onClick=\"runSubmit(this.form)\">\r\n";
}

class ExpenseFormTest : public ::testing::Test {
 protected:
  RunResult Create(std::int64_t who, std::int64_t sessionOf, const std::string& referer) {
    // A GET for `who`'s create page under a session started for `sessionOf`; the Referer, relative
    // to the program's root, is left out when empty.
    Profile p = site.NewProfile("GET", "/create/" + std::to_string(who), site.StartSession(sessionOf));
    if (!referer.empty()) p.Set("CGI", "Referer", kProgramRoot + referer);
    return site.Run(kProgram, p);
  }

  // The form writer run in this process on the test site's database; returns the page.
  std::string Write(const ExpenseForm& form) {
    // Writes the form without running the program: the request takes the site's settings and
    // database, and the page is read back from the output buffer once test::TakeFormToken has had
    // it.
    Request request;
    request.settings = ReadSiteSettings(SettingsStore::Open(site.SettingsPath().string()));
    request.db.emplace(site.OpenDatabase());
    WriteExpenseForm(request, form);
    test::TakeFormToken(request.output.buffer);
    return request.output.buffer;
  }

  std::int64_t AddReport(bool approved) {
    // A report of owner's, submitted on a fixed day, with Approved 0 or 1; returns its key.
    return site.Db()
        .Prepare("INSERT INTO \"Expense Reports\" (EmployeeID, DateSubmitted, Approved) "
                 "VALUES (:e, '2026-12-06', :a)")
        .Bind(":e", owner)
        .Bind(":a", approved ? 1 : 0)
        .Insert();
  }

  void SetApproved(std::int64_t report, bool approved) {
    site.Db()
        .Prepare("UPDATE \"Expense Reports\" SET Approved = :a WHERE ExpenseReportID = :id")
        .Bind(":a", approved ? 1 : 0)
        .Bind(":id", report)
        .Run();
  }

  // A form for owner's week starting on the given Sunday, whose seven dates the tests expect as
  // `december`; the identity is the name, a dash and the user number, and the page shows the name
  // alone.
  ExpenseForm StoredForm(FormMode mode, std::int64_t report) {
    ExpenseForm form;
    form.userId = std::to_string(owner);
    form.employeeIdentity = "Tester, Ed-" + form.userId;
    form.dates = WeekOf({2026, 12, 6});
    form.expenseReportId = report;
    form.mode = mode;
    return form;
  }

  Site site;
  std::int64_t owner = site.AddEmployee("Ed", "User", "ed", "Expense-Pass1");
  std::int64_t other = site.AddEmployee("Flo", "User", "flo", "Another-Pass1");
  // This week's Sunday: weekday(today) - Sunday is the number of days since Sunday, counted modulo
  // 7, so on a Wednesday it is 3 days and on a Sunday 0.
  std::vector<std::string> week = [] {
    using namespace std::chrono;
    const sys_days today = floor<days>(system_clock::now());
    const sys_days sunday = today - (weekday(today) - Sunday);
    std::vector<std::string> dates;
    for (int i = 0; i < 7; ++i) dates.push_back(Short(sunday + days(i)));
    return dates;
  }();
  std::vector<std::string> december = {"12/06/26", "12/07/26", "12/08/26", "12/09/26",
                                       "12/10/26", "12/11/26", "12/12/26"};
};

TEST_F(ExpenseFormTest, ANewReportForTheCurrentWeek) {
  // A new report from the employee's own menu: mode 0, report 0, the current week's dates and
  // every default of Shown.
  const RunResult r = Create(owner, owner, "/menu/" + std::to_string(owner));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const std::string user = std::to_string(owner);
  EXPECT_TRUE(r.output.starts_with(test::kHeaders +
                                   "<HTML><HEAD><TITLE>Quorvane Tallimo: Create Expense Report</TITLE>\r\n"
                                   "<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!--"));
  // Only the page after the script is compared whole; TheScriptBlock checks the script.
  EXPECT_EQ(AfterScript(r.output),
            FormPage(true, "newexpense", kBar2, 0, user, "0", "Tester, Ed-" + user, "Tester, Ed", week,
                     Shown{}, Submission("Submit Expense Report")));
}

TEST_F(ExpenseFormTest, TheScriptBlock) {
  const std::string page = Create(owner, owner, "/menu/" + std::to_string(owner)).output;
  // The script ends where the BODY begins, and everything before that is searched.
  const std::size_t end = page.find("<!-- done hiding from old browsers -->\r\n</SCRIPT></HEAD>\r\n<BODY");
  ASSERT_NE(end, std::string::npos);
  const std::string script = page.substr(0, end);
  std::vector<std::string> functions;
  // A function counts only when its declaration starts a line after CR LF.
  const std::regex declaration("\r\nfunction ([A-Za-z_0-9]+)\\(");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    functions.push_back((*it)[1]);
  }
  // The declarations must appear in exactly this order.
  const std::vector<std::string> expected = {
      "checkInt", "isNumberText", "checkNumber", "computeField", "computeRate", "computeField2",
      "computeField3", "Month_form",
      "slash_one", "slash_two", "Day_form", "Year_form", "check_Month", "check_Year", "check_Day",
      "add_Day", "valid_Date_form", "date_Order", "valid_date_form", "add_days", "checkDate", "trunk",
      "compute_total", "computeForm2", "compute_grid_value", "initialize_form",
      // the checks before sending
      "testPurpose", "testCustomer", "testSundayDate", "keep_Form_Token", "testGridCount", "testJustifications",
      "testAmounts", "runSubmit",
      "validatePrompt"};
  EXPECT_EQ(functions, expected);
  EXPECT_TRUE(Contains(script, "\r\n     form.MSIE.value = 1;\r\n"));  // the ENTER guard's line
  // Every \n in the script must be the end of a \r\n.
  EXPECT_EQ(Count(script, "\n"), Count(script, "\r\n"));  // lines end in CR LF, like every line
}

// What each FormMode offers for a report approved or not: title, heading and instructions, the
// form's target, the link bars and the Submission section.
TEST_F(ExpenseFormTest, TargetLinkBarsAndSubmissionOfEachMode) {
  struct Case {
    FormMode mode;
    bool stored;
    bool approved;
    std::string target;
    std::string bar;
    std::string submission;
  };
  // A Create page has no stored report and sends report 0; Review of an unapproved report submits
  // again to newexpense, and once approved it turns read-only like ReadOnly, which never submits.
  const std::vector<Case> cases = {
      {FormMode::Create, false, false, "newexpense", kBar2, Submission("Submit Expense Report")},
      {FormMode::Review, true, false, "newexpense", kBar2, Submission("Re-Submit Expense Report")},
      {FormMode::Review, true, true, "nosubmit", kBar1, ""},
      {FormMode::ReadOnly, true, false, "nosubmit", kBar1, ""},
      {FormMode::ReadOnly, true, true, "nosubmit", kBar1, ""},
  };
  for (const Case& c : cases) {
    // Each stored case gets a fresh report, so every case reads its own approval.
    const std::int64_t report = c.stored ? AddReport(c.approved) : 0;
    const std::string page = Write(StoredForm(c.mode, report));
    // CALLFUNC carries the mode as its integer value.
    const int mode = static_cast<int>(c.mode);
    const bool create = c.mode == FormMode::Create;
    EXPECT_TRUE(page.starts_with(std::string("<HTML><HEAD><TITLE>Quorvane Tallimo: ") +
                                 (create ? "Create" : "Review") + " Expense Report</TITLE>\r\n"))
        << mode << c.approved;
    EXPECT_EQ(AfterScript(page),
              FormPage(create, c.target, c.bar, mode, std::to_string(owner), std::to_string(report),
                       "Tester, Ed-" + std::to_string(owner), "Tester, Ed", december, Shown{},
                       c.submission))
        << mode << c.approved;
  }
  // Read-only, a report looks the same whether it is approved or not.
  const std::int64_t report = AddReport(false);
  // The same page before and after approval, so the read-only page does not depend on it.
  const std::string unapproved = Write(StoredForm(FormMode::ReadOnly, report));
  SetApproved(report, true);
  EXPECT_EQ(Write(StoredForm(FormMode::ReadOnly, report)), unapproved);
  // A report that is not stored: its approval cannot be read.
  EXPECT_EQ(FailureOf([&] { Write(StoredForm(FormMode::Review, 999)); }), kFailureNoCurrentRecord);
}

// A stored report comes back as stored: amounts as plain decimals, miles from the mileage amount
// and the gas price, each destination on its day, and every text as text.
TEST_F(ExpenseFormTest, StoredValuesAreShownAsStored) {
  // Stored values of every kind: amounts in ten-thousandths, the mileage row with its
  // destinations, advances, justifications, and texts that need escaping.
  ExpenseForm form = StoredForm(FormMode::Review, AddReport(false));
  form.employeeIdentity = "Smith-Jones, Ann-Marie-" + form.userId;
  form.dates = WeekOf({2026, 12, 27});
  form.purpose = "Visit \"Acme\" <b>";
  form.reportName = "Acme & Sons 'East'";
  form.cities = {"", "Boston, MA", "", "\"Quoted\"", "", "", "<i>"};
  // ExpenseCellIndex takes a 1-based row and day, so row 1 on day 2 is Monday's plane.
  form.cells[ExpenseCellIndex(1, 2)].amount = 4500000;  // 450 on Monday's plane
  form.cells[ExpenseCellIndex(7, 2)].amount = 125000;   // 12.5
  form.cells[ExpenseCellIndex(7, 3)].amount = 80000;    // 8
  form.cells[ExpenseCellIndex(12, 7)].amount = 3333;    // 0.3333
  form.cells[ExpenseCellIndex(10, 4)] = {280000, "Wed_10_4", "Boston \"Logan\""};  // 28: 100 miles
  form.cells[ExpenseCellIndex(10, 5)] = {10000, "Thu_10_5", ""};                  // 1: 3.57… miles
  form.cells[ExpenseCellIndex(10, 6)] = {2800, "Fri_10_6", "Worcester"};         // 0.28: 1 mile
  // 200.00 of plane advance and 0.50 other, shown as 200 and 0.5.
  form.advances = {2000000, 0, 5000};
  // 455000 is 45.5; the second justification row stays empty.
  form.justifications[0] = {"12/28/26", "Client <dinner> & \"drinks\"", 455000};
  form.justifications[2] = {"1/1/27", "Fees", 10000};

  Shown v;
  // Quotes, angle brackets, ampersands and apostrophes come out as &quot;, &lt; and &gt;, &amp;
  // and &#39;.
  v.purpose = "Visit &quot;Acme&quot; &lt;b&gt;";
  v.name = "Acme &amp; Sons &#39;East&#39;";
  v.cities = {"", "Boston, MA", "", "&quot;Quoted&quot;", "", "", "&lt;i&gt;"};
  v.amounts[0][1] = "450";
  v.amounts[6][1] = "12.5";
  v.amounts[6][2] = "8";
  v.amounts[11][6] = "0.3333";
  // The mileage amounts themselves still show in row 10 of the grid.
  v.amounts[9][3] = "28";
  v.amounts[9][4] = "1";
  v.amounts[9][5] = "0.28";
  // Each destination comes from that day's row-10 cell, Wednesday's and Friday's; Thursday's is
  // empty.
  v.destinations = {"", "", "", "Boston &quot;Logan&quot;", "", "Worcester", ""};
  // At the default gas price of 0.28: 28 / 0.28 = 100, 1 / 0.28 = 3.57142857142857 at 15
  // significant digits, and 0.28 / 0.28 = 1.
  v.miles = {"0", "0", "0", "100", "3.57142857142857", "1", "0"};
  v.advances = {"200", "0", "0.5"};
  v.justificationDates = {"12/28/26", "", "1/1/27"};
  v.reasons = {"Client &lt;dinner&gt; &amp; &quot;drinks&quot;", "", "Fees"};
  v.justificationAmounts = {"45.5", "0", "1"};
  const std::string user = std::to_string(owner);
  // A week that runs past the year's end, in the two-digit form the page shows.
  const std::vector<std::string> yearEnd = {"12/27/26", "12/28/26", "12/29/26", "12/30/26",
                                            "12/31/26", "01/01/27", "01/02/27"};
  const std::string page = Write(form);
  // Review is mode 2, and the unapproved report may be submitted again.
  EXPECT_EQ(AfterScript(page),
            FormPage(false, "newexpense", kBar2, 2, user, std::to_string(form.expenseReportId),
                     "Smith-Jones, Ann-Marie-" + user, "Smith-Jones, Ann-Marie", yearEnd, v,
                     Submission("Re-Submit Expense Report")));
  // No raw tag from the stored texts reaches the page.
  EXPECT_FALSE(Contains(page, "<b>"));
  EXPECT_FALSE(Contains(page, "<i>"));
}

// Miles are the mileage amount over the gas price, in plain decimals of up to 15 significant
// digits, or the whole miles whose price cut to cents is the amount; a gas price of 0 shows 0
// miles.
TEST_F(ExpenseFormTest, MilesFromTheAmountAndTheGasPrice) {
  struct Case {
    std::int64_t amount, gasPrice;
    std::string gas, miles;
  };
  // Miles are amount / gasPrice, both in ten-thousandths: 280000 / 2800 = 100, 1 / 100000000 shows
  // as 0.00000001 with no exponent, and a negative amount gives negative miles. 66 miles at 0.655
  // are 43.23, so 432300 gives 66, while 43.89 fits no whole mileage and shows the plain quotient.
  const std::vector<Case> cases = {
      {280000, 2800, "0.28", "100"},
      {10000, 2800, "0.28", "3.57142857142857"},
      {280000, 0, "0", "0"},
      {0, 2800, "0.28", "0"},
      {1000000000000, 1, "0.0001", "1000000000000"},
      {1, 100000000, "10000", "0.00000001"},
      {-280000, 2800, "0.28", "-100"},
      {123456789, 3000, "0.3", "41152.263"},
      // Whole miles whose amount was cut to cents come back whole: 67 miles at 0.655 are 43.88.
      {438800, 6550, "0.655", "67"},
      {432300, 6550, "0.655", "66"},
      {438900, 6550, "0.655", "67.0076335877863"},
  };
  for (const Case& c : cases) {
    // A read-only form with no stored report; the mileage goes on Tuesday, row 10 day 3.
    ExpenseForm form = StoredForm(FormMode::ReadOnly, 0);
    form.gasPrice = c.gasPrice;
    form.cells[ExpenseCellIndex(10, 3)].amount = c.amount;
    const std::string page = Write(form);
    // The gas price shows in the same plain decimals: 1 as 0.0001 and 100000000 as 10000.
    EXPECT_TRUE(Contains(page, "<INPUT TYPE=TEXT NAME=GasPrice Value=" + c.gas + " SIZE=6 ")) << c.amount;
    EXPECT_TRUE(Contains(page, "<TD><INPUT TYPE=TEXT NAME=Tuesday_miles SIZE=6 Value=" + c.miles +
                                   " onChange=computeField2(this)></TD>\r\n"))
        << c.amount << " at " << c.gas;
    // The hidden field keeps the default whatever the report's gas price.
    EXPECT_TRUE(Contains(page, "<INPUT TYPE=HIDDEN NAME=GasPrice2 VALUE=\"0.28\">\r\n"));
  }
}

TEST_F(ExpenseFormTest, TheOrganisationNamedInTheInstructions) {
  // Appends the setting to the site's settings file; Write reads that file afresh on each call, so
  // the name shows, escaped, in both instruction lines.
  std::ofstream(site.SettingsPath(), std::ios::app) << "Organisation Name=Birch & <Co>\n";
  EXPECT_TRUE(Contains(Write(StoredForm(FormMode::Create, 0)),
                       "\r\nBirch &amp; &lt;Co&gt; has compiled 6 steps to fill out your weekly travel "
                       "expenses.<BR>\r\n"));
  EXPECT_TRUE(Contains(Write(StoredForm(FormMode::ReadOnly, 0)),
                       "\r\nBirch &amp; &lt;Co&gt; has compiled 6 sections to show your weekly travel "
                       "expenses.<BR>\r\n"));
}

TEST_F(ExpenseFormTest, OnlyTheEmployeeFromAPageOfTheSite) {
  const std::string menu = "/menu/" + std::to_string(owner);
  // The create page needs a Referer from a page of the site that leads to it and a session of the
  // same employee; only the last request has both.
  EXPECT_TRUE(Contains(Create(owner, owner, "").output, "Unauthorized Access!!!!"));  // typed in
  EXPECT_TRUE(Contains(Create(owner, owner, "/create_ts/" + std::to_string(owner)).output,
                       "Unauthorized Access!!!!"));  // not a way in
  EXPECT_TRUE(Contains(Create(owner, other, menu).output, "Unauthorized Access!!!!"));
  EXPECT_TRUE(Contains(Create(owner, owner, menu).output, "<H2><I>Create Expense Report</I></H2>"));
}

}  // namespace
}  // namespace tallibox
