// The weekly timesheet form in both layouts: the page line by line, its script block, what each
// FormMode offers, and stored values shown as stored and as text.
#include "timesheets/timesheet_form.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
using test::Footer;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::Site;

using test::AfterScript;
using test::Short;

// Pins the weekly timesheet page, written in the profile layout for Pat and the rate layout for
// Tom, both through the program and by calling the form writers directly. DayDateInputs,
// HourInputs, FormHead and the button constants rebuild the repeated parts of the expected HTML.
// The full new-form pages are then checked line for line after the script block. Other tests check
// the script's function order, each FormMode's title, target and buttons, stored values with their
// fractions and escaped text, and which requests are refused.
std::string DayDateInputs(const std::vector<std::string>& dates) {
  const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string lines;
  for (int i = 0; i < 7; ++i) {
    lines += std::string("<th><INPUT TYPE=TEXT NAME=") + names[i] + "_date SIZE=5 value=" +
             dates[i] + " onChange=add_days(this.form)></th>\r\n";
  }
  return lines;
}

// Builds the seven hour cells of one row, e.g. row 2 → client2_sun … client2_sat, each carrying
// the layout's handler attribute.
std::string HourInputs(int row, const std::vector<std::string>& hours, const std::string& handler) {
  const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  std::string lines;
  for (int i = 0; i < 7; ++i) {
    lines += "<td><input type=text name=client" + std::to_string(row) + "_" + days[i] +
             " size=5 value=" + hours[i] + " " + handler + "></td>\r\n";
  }
  return lines;
}

// The hours of an empty row: a 0 for each day.
const std::vector<std::string> kNoHours(7, "0");

// Builds the expected page from the BODY tag through the hidden EmployeeID. mode is the number
// written as CALLFUNC, and identity is the full value while name is what is shown.
std::string FormHead(const std::string& heading, const std::string& target, int mode,
                     const std::string& user, const std::string& timesheet,
                     const std::string& identity, const std::string& name) {
  return "<BODY BACKGROUND=\"/zel/back.gif\" bgcolor=\"#5F9EA0\" text=\"#000000\" "
         "link=\"#00FFFF\" vlink=\"#BBDDFF\" alink=\"#000000\" "
         "onLoad=compute_total(document.forms[0])>\r\n"
         "<A NAME=\"top\">\r\n<CENTER>\r\n<IMG WIDTH=462 HEIGHT=112 SRC=\"/zel/title.jpg\"><P>\r\n"
         "<H2><I>" + heading + "</I></H2>\r\n<P>\r\n<HR WIDTH=60% ALIGN=center SIZE=7><P>\r\n"
         "<FORM METHOD=POST NAME=input_form ACTION=\"/cgi-win/Tallibox.exe/" + target + "\">\r\n"
         "<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=" + std::to_string(mode) + ">\r\n"
         "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">\r\n"
         "<INPUT TYPE=HIDDEN NAME=TimesheetID VALUE=" + timesheet + ">\r\n"
         "<TABLE BORDER=0 COLSPEC=\"L20 L20\">\r\n"
         "<TR><TD ALIGN=RIGHT>Employee :</TD><TD><B>" + name + "</B></TD></TR>\r\n"
         "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=\"" + identity + "\">\r\n";
}

// The buttons a new sheet offers; only an unapproved sheet under Review gets the one re-submit
// button instead.
const std::string kCreateButtons =
    "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Submit Timesheet\" onClick=\"runSubmit(form)\">\r\n"
    "<INPUT TYPE=BUTTON NAME=SUBMIT2 VALUE=\"Submit Timesheet and Log Another\" "
    "onClick=\"runSubmit2(form)\">\r\n";
const std::string kResubmitButton =
    "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Re-Submit Timesheet\" onClick=\"runSubmit(this.form)\">\r\n";

class TimesheetFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Database& db = site.Db();
    // Gives Pat rate access, which the tests pair with the profile layout.
    db.Execute("UPDATE Employees SET RateAccess = 1 WHERE Username = 'pat'");
    // Three profiles whose ids are out of name order and one with quotes, angle brackets and an
    // ampersand, to check the option order and the escaping.
    for (const char* sql : {
             "INSERT INTO ClientProfiles (ProfileID, Client, Engagement) VALUES (7, 'Zeta Corp', 'Z1')",
             "INSERT INTO ClientProfiles (ProfileID, Client, Engagement) VALUES (3, 'acme', 'A2')",
             "INSERT INTO ClientProfiles (ProfileID, Client, Engagement) VALUES (5, 'A \"quoted\" <b>', 'Q&A')",
         }) {
      db.Execute(sql);
    }
  }

  // Opens the create page from who's menu, with who's own session.
  RunResult CreateTs(std::int64_t who) {
    Profile p = site.NewProfile("GET", "/create_ts/" + std::to_string(who), site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/menu/" + std::to_string(who));
    return site.Run(kProgram, p);
  }

  // A form writer run in this process on the test site's database; returns the page.
  std::string Write(const TimesheetForm& form, bool profileLayout) {
    Request request;
    // Builds a Request as the program would, from the site's settings file and a fresh database
    // connection, so the writers run in this process.
    request.settings = ReadSiteSettings(SettingsStore::Open(site.SettingsPath().string()));
    request.db.emplace(site.OpenDatabase());
    if (profileLayout) {
      WriteProfileTimesheetForm(request, form);
    } else {
      WriteRateTimesheetForm(request, form);
    }
    test::TakeFormToken(request.output.buffer);
    return request.output.buffer;
  }

  // A sheet of Tom's for the week of 2026-12-06, approved or not as asked. Its id is returned.
  std::int64_t AddTimesheet(bool approved) {
    return site.Db()
        .Prepare("INSERT INTO Timesheets (EmployeeID, DateSubmitted, Approved) "
                 "VALUES (:e, '2026-12-06', :a)")
        .Bind(":e", typist)
        .Bind(":a", approved ? 1 : 0)
        .Insert();
  }

  // site must stay above the members that use it, since members initialize in declaration order.
  Site site;
  std::int64_t picker = site.AddEmployee("Pat", "User", "pat", "Picker-Pass1");  // profile layout
  std::int64_t typist = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1");  // rate layout
  std::vector<std::string> week = [] {
    using namespace std::chrono;
    // The new form's dates are computed from today, so the test builds the same current week.
    const sys_days today = floor<days>(system_clock::now());
    // chrono weekday subtraction gives 0 to 6 days. On a Wednesday it gives 3, and today minus 3
    // days is the Sunday that starts the week; on a Sunday it gives 0.
    const sys_days sunday = today - (weekday(today) - Sunday);
    std::vector<std::string> dates;
    for (int i = 0; i < 7; ++i) dates.push_back(Short(sunday + days(i)));
    return dates;
  }();
};

TEST_F(TimesheetFormTest, ANewFormInTheProfileLayout) {
  const RunResult r = CreateTs(picker);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const std::string user = std::to_string(picker);
  std::string rows;
  // A new form has three rows, and every row after the first opens its own tr line.
  for (int n = 1; n <= 3; ++n) {
    const std::string row = std::to_string(n);
    if (n > 1) rows += "<tr valign=center>\r\n";
    // The options are sorted by client name with no regard to case (A, acme, Zeta) rather than by
    // id, and the text is HTML-escaped.
    rows += "<td colspan=3><SELECT NAME=ProfileID_" + row + " onchange=compute_total(this.form)>\r\n"
            "<OPTION VALUE=5>A &quot;quoted&quot; &lt;b&gt; (Q&amp;A)\r\n"
            "<OPTION VALUE=3>acme (A2)\r\n"
            "<OPTION VALUE=7>Zeta Corp (Z1)\r\n"
            "</SELECT></TD>\r\n"
            "<td><input type=text name=client" + row + "_WorkCode value=\"\" size=4 MAXLENGTH=5></td>\r\n" +
            HourInputs(n, kNoHours, "onBlur=computefield(this)") +
            "<td></td>\r\n"
            "<td><input type=text name=client" + row + "_total size=5 value=0 onchange=compute_total(form)></td>\r\n"
            "</tr>\r\n";
  }
  // New forms use CALLFUNC 0 and TimesheetID 0. The shown name is the identity with its trailing
  // "-<id>" removed.
  EXPECT_EQ(
      AfterScript(r.output),
      FormHead("Create Timesheet", "newtimesheet", 0, user, "0", "Tester, Pat-" + user, "Tester, Pat") +
          "<TR><TD>Sunday's Date (MM/DD/YY) :</TD><TD><input type=text name=Sunday_Date size=9 value=" +
          week[0] + " onBlur=checkDate(this)></TD></TR></TABLE>\r\n"
          "<P><TABLE BORDER=2>\r\n"
          "<tr><th colspan=4 valign=center></th><th colspan=9 valign=center>HOURS</th></tr>\r\n"
          "<tr><th colspan=4 valign=center></th><th>Sun.</th><th>Mon.</th><th>Tue.</th><th>Wed.</th>"
          "<th>Thu.</th><th>Fri.</th><th>Sat.</th></tr>\r\n"
          "<tr valign=center>\r\n"
          "<th colspan=3>Client Profile</th><th><FONT SIZE=-2>Work<BR>Code</FONT></th>\r\n" +
          DayDateInputs(week) +
          "<th></th>\r\n<th valign=center>Total</th>\r\n</tr><tr valign=center>\r\n" + rows +
          "<TR><TD COLSPAN=13></TD></TR>\r\n"
          "<tr><td align=right colspan=11><FONT SIZE=+1>Total Hours:</FONT></td><td></td><td><input "
          "type=text name=totalhours size=5 value=0 onchange=compute_total(form)></td></tr>\r\n"
          "</table>\r\n<P>\r\n"
          "<INPUT TYPE=HIDDEN NAME=Another VALUE=0>\r\n"
          "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>\r\n"
          "<INPUT TYPE=HIDDEN NAME=PageID VALUE=0>\r\n" +
          kCreateButtons + "</FORM>\r\n" + Footer(user, false));
}

TEST_F(TimesheetFormTest, ANewFormInTheRateLayout) {
  const RunResult r = CreateTs(typist);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const std::string user = std::to_string(typist);
  std::string rows, summary;
  for (int n = 1; n <= 3; ++n) {
    const std::string row = std::to_string(n);
    if (n > 1) rows += "<tr valign=center>\r\n";
    // Each rate-layout row has free-text client, engagement and work code, a Bill box and seven
    // hour cells.
    rows += "<td><input type=text name=client" + row + "_ClientName value=\"\" size=11 MAXLENGTH=30 "
            "onchange=compute_total(form)></td>\r\n"
            "<td><input type=text name=client" + row + "_Engagement value=\"\" size=4 MAXLENGTH=5></td>\r\n"
            "<td><input type=text name=client" + row + "_WorkCode value=\"\" size=4 MAXLENGTH=5></td>\r\n"
            "<td align=center><input type=checkbox name=client" + row + "_Billed unchecked></td>\r\n" +
            HourInputs(n, kNoHours, "onchange=computefield(this)") + "</tr>\r\n";
    // The summary field's name repeats the row number, e.g. row 2 gives client22_ClientName, just
    // as the page writes it.
    summary += "<tr><td><input type=text size=15 name=client" + row + row +
               "_ClientName onchange=compute_total(form)></td>\r\n"
               "<td><input type=text name=client" + row + "_total size=5 value=0 onchange=compute_total(form)></td>\r\n"
               "<td><SELECT NAME=client" + row + "_charge SIZE=0 onchange=compute_total(this.form)>"
               "<OPTION SELECTED>Hourly<OPTION>Flat</SELECT></td>\r\n"
               "<td><input type=text name=client" + row + "_rate size=6 value=0 onchange=compute_total(form)></td>\r\n"
               "<td><input type=text name=client" + row + "_invoice size=8 value=0 onchange=computefield(this)>" +
               (n < 3 ? "</td></tr>\r\n" : "</tr>\r\n");
  }
  // The rate layout keeps three hidden ProfileID fields of 0, since its rows name clients as text.
  EXPECT_EQ(
      AfterScript(r.output),
      FormHead("Create Timesheet", "newtimesheet", 0, user, "0", "Tester, Tom-" + user, "Tester, Tom") +
          "<TR><TD>Sunday's Date (MM/DD/YY) :</TD><TD><input type=text name=Sunday_Date size=9 value=" +
          week[0] + " onBlur=checkDate(this)></TD></TR></TABLE>\r\n"
          "<P><TABLE BORDER=2>\r\n"
          "<tr><th colspan=4 valign=center>MUST BE ENTERED</th><th colspan=7 valign=center>HOURS</th></tr>\r\n"
          "<tr><th colspan=4 valign=center><a href=/cgi-win/Tallibox.exe/listprofiles/" + user +
          ">Client Profile</a></th><th>Sun.</th><th>Mon.</th><th>Tue.</th><th>Wed.</th><th>Thu.</th>"
          "<th>Fri.</th><th>Sat.</th></tr>\r\n"
          "<tr valign=center>\r\n"
          "<th>Client</th><th>Eng.</th><th><FONT SIZE=-2>Work<BR>Code</FONT></th><th>Bill</th>\r\n" +
          DayDateInputs(week) + "</tr><tr valign=center>\r\n" + rows +
          "</table>\r\n<P><BR>\r\n<TABLE BORDER=2>\r\n"
          "<tr><th></th><th></th><th colspan=2 valign=center>Payment Method</th><th></th></tr>\r\n"
          "<tr><th valign=center>Client</th><th valign=center>Total<BR>Hours</th><th>Charge</th>"
          "<th valign=center>Rate</th><th valign=center>Total/<BR>Client</th></tr>\r\n" +
          summary +
          "<tr><td align=right><STRONG>Total Hours:</STRONG></td><td><input type=text name=totalhours "
          "size=5 value=0 onchange=compute_total(form)><td colspan=2 align=right><STRONG>Total Due:"
          "</STRONG></td><td><input type=text name=totaldue size=8 value=0 "
          "onchange=compute_total(form)></td></tr>\r\n"
          "</TABLE>\r\n<P>\r\n"
          "<INPUT TYPE=HIDDEN NAME=Another VALUE=0>\r\n"
          "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>\r\n"
          "<INPUT TYPE=HIDDEN NAME=ProfileID_1 VALUE=0>\r\n"
          "<INPUT TYPE=HIDDEN NAME=ProfileID_2 VALUE=0>\r\n"
          "<INPUT TYPE=HIDDEN NAME=ProfileID_3 VALUE=0>\r\n"
          "<INPUT TYPE=HIDDEN NAME=PageID VALUE=0>\r\n" +
          kCreateButtons + "</FORM>\r\n" + Footer(user, false));
}

TEST_F(TimesheetFormTest, TheScriptBlockOfEachLayout) {
  // Functions both layouts declare, in this order, before the layout's own ones.
  const std::vector<std::string> shared = {
      "checkInt", "isNumberText", "checkNumber", "computefield", "checkDate", "valid_Date_form", "Month_form",
      "Day_form", "Year_form", "check_Month", "check_Year", "check_Day", "slash_one", "slash_two",
      "add_days", "add_Day", "trunk", "compute_total", "testSundayDate"};
  struct Case {
    std::int64_t who;
    std::vector<std::string> last;
  };
  // The two layouts differ only in the order of testHours and testFields.
  for (const Case& c : {Case{picker, {"testHours", "testFields", "keep_Form_Token", "runSubmit", "runSubmit2",
                                      "validatePrompt"}},
                        Case{typist, {"testFields", "testHours", "keep_Form_Token", "runSubmit", "runSubmit2",
                                      "validatePrompt"}}}) {
    const std::string page = CreateTs(c.who).output;
    EXPECT_TRUE(page.starts_with(test::kHeaders +
                                 "<HTML><HEAD><TITLE>Quorvane Tallimo: Create Timesheet</TITLE>\r\n"
                                 "<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!-- "));
    // The script ends at this marker. Everything before it is searched for function declarations.
    const std::size_t end = page.find("<!-- done hiding from old browsers -->\r\n</SCRIPT></HEAD>\r\n<BODY");
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> functions;
    const std::string script = page.substr(0, end);
    // Matches only a declaration at the start of a line, so calls inside the script are not
    // counted.
    const std::regex declaration("\r\nfunction ([A-Za-z_0-9]+)\\(");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), declaration);
         it != std::sregex_iterator(); ++it) {
      functions.push_back((*it)[1]);
    }
    std::vector<std::string> expected = shared;
    expected.insert(expected.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(functions, expected) << c.who;
    EXPECT_TRUE(Contains(script, "\r\n     form.MSIE.value = 1;\r\n"));  // the ENTER guard's line
    EXPECT_EQ(script.find('\n'), script.find("\r\n") + 1);  // lines end in CR LF, like every line
  }
}

// What each FormMode offers, for a sheet approved or not: the title, the form's target, and
// the buttons.
TEST_F(TimesheetFormTest, TargetAndButtonsOfEachMode) {
  struct Case {
    FormMode mode;
    bool stored;
    bool approved;
    std::string title;
    std::string target;
    std::string buttons;
  };
  // Only an unapproved sheet in Review can be re-submitted. An approved sheet, and every ReadOnly
  // page, posts to nosubmit with no buttons at all.
  const std::vector<Case> cases = {
      {FormMode::Create, false, false, "Create Timesheet", "newtimesheet", kCreateButtons},
      {FormMode::Review, true, false, "Review Timesheet", "newtimesheet", kResubmitButton},
      {FormMode::Review, true, true, "Review Timesheet", "nosubmit", ""},
      {FormMode::ReadOnly, true, false, "Review Timesheet", "nosubmit", ""},
      {FormMode::ReadOnly, true, true, "Review Timesheet", "nosubmit", ""},
  };
  // Runs every case in both layouts; the mode, approval and layout are written into each failure
  // message.
  for (const bool profileLayout : {true, false}) {
    for (const Case& c : cases) {
      TimesheetForm form;
      form.userId = std::to_string(typist);
      form.employeeIdentity = "Tester, Tom-" + form.userId;
      form.dates = WeekOf({2026, 12, 6});
      form.mode = c.mode;
      // A stored case adds a real sheet so the writer can read its approval state; a new form uses
      // id 0.
      form.timesheetId = c.stored ? AddTimesheet(c.approved) : 0;
      const std::string page = Write(form, profileLayout);
      const std::string what = std::to_string(static_cast<int>(c.mode)) + (c.approved ? " approved" : "") +
                               (profileLayout ? " profile" : " rate");
      EXPECT_TRUE(page.starts_with("<HTML><HEAD><TITLE>Quorvane Tallimo: " + c.title + "</TITLE>\r\n")) << what;
      EXPECT_TRUE(Contains(page, "<H2><I>" + c.title + "</I></H2>\r\n")) << what;
      // CALLFUNC carries the FormMode's integer value.
      EXPECT_TRUE(Contains(page, "<FORM METHOD=POST NAME=input_form ACTION=\"/cgi-win/Tallibox.exe/" +
                                     c.target + "\">\r\n<INPUT TYPE=HIDDEN NAME=CALLFUNC VALUE=" +
                                     std::to_string(static_cast<int>(c.mode)) + ">\r\n")) << what;
      EXPECT_TRUE(Contains(page, "<INPUT TYPE=HIDDEN NAME=TimesheetID VALUE=" +
                                     std::to_string(form.timesheetId) + ">\r\n")) << what;
      EXPECT_TRUE(Contains(page, "<INPUT TYPE=HIDDEN NAME=PageID VALUE=0>\r\n" + c.buttons + "</FORM>\r\n"))
          << what;
    }
  }
  // A timesheet that is not stored: the approval state cannot be read.
  TimesheetForm missing;
  // No sheet has this id, so Review has no approval state to read and the writer throws.
  missing.timesheetId = 999;
  missing.mode = FormMode::Review;
  try {
    Write(missing, true);
    ADD_FAILURE() << "a missing timesheet was shown";
  } catch (const RequestFailure& f) {
    // The failure carries kFailureNoCurrentRecord.
    EXPECT_EQ(f.Number(), kFailureNoCurrentRecord);
  }
}

// A stored sheet comes back as it was stored: hours and rates with their fractions, the stored
// profile of each row marked, and every text shown as text.
TEST_F(TimesheetFormTest, StoredValuesAreShownAsStored) {
  TimesheetForm form;
  form.userId = "12";
  // Only the final "-12" is removed for display, though the name has its own dashes.
  form.employeeIdentity = "Smith-Jones, Ann-Marie-12";
  form.dates = WeekOf({2026, 12, 27});
  // With dateFixed the Sunday is shown as bold text and sent as a hidden field instead of an
  // input.
  form.dateFixed = true;
  form.pageId = "40123";
  // Row 1 keeps profile 3, row 3 profile 7, and the 0 of row 2 selects nothing.
  form.profileIds = {"3", "0", "7"};
  form.rows[0].workCode = "W\"1<";
  form.rows[0].clientName = "Acme \"East\" <b>";
  form.rows[0].engagement = "E&1";
  form.rows[0].billed = true;
  // Hours are in ten-thousandths: 80000 → 8, 75000 → 7.5, 2500 → 0.25, 3333 → 0.3333, 240000 → 24.
  form.rows[0].hours = {0, 80000, 75000, 2500, 3333, 240000, 0};
  // Rates use the same scale: 955000 → 95.5 and 15000000 → 1500.
  form.rows[0].rate = 955000;
  form.rows[1].flat = true;
  form.rows[1].rate = 15000000;

  const std::string profile = Write(form, true);
  EXPECT_TRUE(Contains(profile, "<TR><TD ALIGN=RIGHT>Employee :</TD><TD><B>Smith-Jones, Ann-Marie</B></TD></TR>\r\n"
                                "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=\"Smith-Jones, Ann-Marie-12\">\r\n"
                                "<TR><TD>Sunday's Date :</TD><TD><B>12/27/26</B><input type=hidden "
                                "name=Sunday_Date value=12/27/26></TD></TR></TABLE>\r\n"));
  // The week runs into the next year.
  EXPECT_TRUE(Contains(profile, DayDateInputs({"12/27/26", "12/28/26", "12/29/26", "12/30/26",
                                               "12/31/26", "01/01/27", "01/02/27"})));
  // The work code's quote and angle bracket are escaped inside the value attribute.
  EXPECT_TRUE(Contains(profile, "<td><input type=text name=client1_WorkCode value=\"W&quot;1&lt;\" size=4 MAXLENGTH=5></td>\r\n" +
                                    HourInputs(1, {"0", "8", "7.5", "0.25", "0.3333", "24", "0"},
                                               "onBlur=computefield(this)")));
  // Cuts one row's SELECT out of the page, from its opening tag up to its closing tag.
  auto options = [&](int row) {
    const std::string start = "<SELECT NAME=ProfileID_" + std::to_string(row);
    const std::size_t at = profile.find(start);
    return profile.substr(at, profile.find("</SELECT>", at) - at);
  };
  // Counts the SELECTED marks in that row's list.
  auto selected = [&](int row) {
    const std::string list = options(row);
    std::size_t count = 0;
    for (std::size_t at = list.find("SELECTED"); at != std::string::npos; at = list.find("SELECTED", at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_TRUE(Contains(options(1), "<OPTION SELECTED VALUE=3>acme (A2)\r\n"));
  EXPECT_TRUE(Contains(options(3), "<OPTION SELECTED VALUE=7>Zeta Corp (Z1)\r\n"));
  EXPECT_EQ(selected(1), 1u);
  EXPECT_EQ(selected(2), 0u);  // a row without a stored profile marks none
  EXPECT_EQ(selected(3), 1u);
  // A stored PageID comes back in the hidden field in place of 0.
  EXPECT_TRUE(Contains(profile, "<INPUT TYPE=HIDDEN NAME=PageID VALUE=40123>\r\n"));

  const std::string rate = Write(form, false);
  // Client and engagement text is escaped in the rate layout too.
  EXPECT_TRUE(Contains(rate, "<td><input type=text name=client1_ClientName value=\"Acme &quot;East&quot; &lt;b&gt;\" "
                             "size=11 MAXLENGTH=30 onchange=compute_total(form)></td>\r\n"
                             "<td><input type=text name=client1_Engagement value=\"E&amp;1\" size=4 MAXLENGTH=5></td>\r\n"));
  EXPECT_TRUE(Contains(rate, "<td align=center><input type=checkbox name=client1_Billed checked></td>\r\n"));
  EXPECT_TRUE(Contains(rate, "<td align=center><input type=checkbox name=client2_Billed unchecked></td>\r\n"));
  EXPECT_TRUE(Contains(rate, "<input type=text name=client1_sun size=5 value=0 onchange=computefield(this)>"));
  EXPECT_TRUE(Contains(rate, "<input type=text name=client1_tue size=5 value=7.5 onchange=computefield(this)>"));
  // The rate and the Flat choice of row 2 come back as stored.
  EXPECT_TRUE(Contains(rate, "<td><input type=text name=client1_rate size=6 value=95.5 onchange=compute_total(form)></td>\r\n"));
  EXPECT_TRUE(Contains(rate, "<td><SELECT NAME=client2_charge SIZE=0 onchange=compute_total(this.form)>"
                             "<OPTION>Hourly<OPTION SELECTED>Flat</SELECT></td>\r\n"
                             "<td><input type=text name=client2_rate size=6 value=1500 onchange=compute_total(form)></td>\r\n"));
  // No raw <b> from the stored text gets through in either layout.
  EXPECT_FALSE(Contains(rate, "<b>"));
  EXPECT_FALSE(Contains(profile, "<b>"));
}

TEST_F(TimesheetFormTest, OnlyTheEmployeeFromAPageOfTheSite) {
  const std::string path = "/create_ts/" + std::to_string(picker);
  // Pat's own session, but a request with no Referer, is refused.
  Profile typed = site.NewProfile("GET", path, site.StartSession(picker));  // no Referer
  EXPECT_TRUE(Contains(site.Run(kProgram, typed).output, "Unauthorized Access!!!!"));
  // Tom's session with a referer from Tom's own menu still may not open Pat's form.
  Profile other = site.NewProfile("GET", path, site.StartSession(typist));
  other.Set("CGI", "Referer", kProgramRoot + "/menu/" + std::to_string(typist));
  EXPECT_TRUE(Contains(site.Run(kProgram, other).output, "Unauthorized Access!!!!"));
}

}  // namespace
}  // namespace tallibox
