// The administration page and the employee records, through the program run on profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "db/database.hpp"
#include "auth/passwords.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace tallibox {
namespace {

using test::Contains;
using test::Footer;
using test::kBanner;
using test::kBannerNoP;
using test::kBodyLine;
using test::kHeaders;
using test::kProgram;
using test::kProgramRoot;
using test::Profile;
using test::RunResult;
using test::Site;

using Fields = std::vector<std::pair<std::string, std::string>>;
using test::kUnauthorized;

// A filled Add Employee form as its script sends it.
Fields EmployeeForm(std::int64_t user, std::int64_t manager, const std::string& username) {
  // Each text carries quotes, an apostrophe, angle brackets or a closing TEXTAREA tag, so every
  // page that shows it must escape it. RateAccess "on" is what a checked box sends. MSIE "1"
  // stands in for the form's own hidden 0, which the server refuses as a post sent by ENTER.
  return {{"UserID", std::to_string(user)}, {"FirstName", "Lou \"Lucky\""}, {"LastName", "O'Hara <b>"},
          {"EmployeeNumber", "E-17"}, {"Title", "Engineer"}, {"Dept", "2"},
          {"ManagerID", std::to_string(manager)}, {"EmailName", "lou@example.com"},
          {"Address", "1 Main St"}, {"City", "Springfield"}, {"StateOrProvince", "IL"},
          {"ZipA", "62701"}, {"ZipB", "1234"}, {"Country", "USA"}, {"HPA", "217"}, {"HPB", "555"},
          {"HPC", "0101"}, {"WPA", "217"}, {"WPB", "555"}, {"WPC", "0202"}, {"Extension", "42"},
          {"Username", username}, {"Password", "Lucky-Pass1"}, {"Corporation", "QT"},
          {"CostCenter", "CC10"}, {"Misc1", "m1"}, {"Misc2", "m2"}, {"Misc3", ""}, {"Misc4", ""},
          {"Misc5", "m5"}, {"AccessLevel", "User"}, {"RateAccess", "on"},
          {"Notes", "A \"quoted\" </TEXTAREA> note"}, {"MSIE", "1"}};
}

// Drops every field whose name is in names, as a form without those controls would post.
Fields Without(Fields fields, const std::set<std::string>& names) {
  std::erase_if(fields, [&](const auto& f) { return names.count(f.first) > 0; });
  return fields;
}

// Overrides the named fields in place, keeping their order, then appends any names the list lacks.
// For example, With({{A,1},{B,2}}, {{B,9},{C,3}}) gives A=1, B=9, C=3.
Fields With(Fields fields, const std::map<std::string, std::string>& values) {
  for (auto& [name, value] : fields) {
    if (values.count(name)) value = values.at(name);
  }
  for (const auto& [name, value] : values) {
    const std::string& wanted = name;  // a lambda cannot capture a structured binding in clang 14
    if (std::none_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == wanted; })) {
      fields.emplace_back(name, value);
    }
  }
  return fields;
}

// &amp; comes last, so a double-escaped "&amp;lt;" becomes "&lt;" and not "<". Each search
// restarts one past the replacement, so replaced text is not read again.
std::string Unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), plain);
    }
  }
  return text;
}

// The hidden fields of a page, in page order, unescaped as a browser reads them.
Fields HiddenFields(const std::string& page) {
  Fields fields;
  // A value may be quoted or bare, and it ends at the first quote or '>'.
  const std::regex hidden("<INPUT TYPE=HIDDEN NAME=(\\w+) VALUE=\"?([^\">]*)\"?>");
  for (std::sregex_iterator it(page.begin(), page.end(), hidden), end; it != end; ++it) {
    fields.emplace_back((*it)[1], Unescape((*it)[2]));
  }
  return fields;
}

class AdminTest : public ::testing::Test {
 protected:
  // Each call opens a fresh session for who and sends a Referer from who's administration page.
  RunResult Post(std::int64_t who, const std::string& path, const Fields& fields) {
    Profile p = site.NewProfile("POST", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/admin/" + std::to_string(who));
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(kProgram, p);
  }
  // The path is "/selector/who". The from argument names the page the Referer claims, "admin"
  // unless another is given.
  RunResult Get(std::int64_t who, const std::string& selector, const std::string& from = "admin") {
    Profile p = site.NewProfile("GET", "/" + selector + "/" + std::to_string(who), site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/" + from + "/" + std::to_string(who));
    return site.Run(kProgram, p);
  }
  // The query must name its column N; -1 stands for no row at all.
  std::int64_t Value(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    if (!s.Step()) return -1;
    return s.Integer("N");
  }
  // The query must name its column T. "(none)" marks no row and "(null)" a NULL, so neither can be
  // mistaken for the other.
  std::string Text(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    if (!s.Step()) return "(none)";
    return s.IsNull("T") ? "(null)" : s.Text("T");
  }
  std::int64_t Employees() { return Value("SELECT COUNT(*) AS N FROM Employees"); }

  // site is declared first because members initialize in declaration order and the three employees
  // below are added to it. tom reports to max, and ada is the SuperUser that the administrative
  // posts come from.
  Site site;
  std::int64_t max = site.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  std::int64_t tom = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max);
  std::int64_t ada = site.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
};

// The SuperUser page is compared whole. The manager's page is checked only for its Client Profiles
// box and a Miscellaneous box holding just Change Password.
TEST_F(AdminTest, TheAdministrationPageOffersWhatTheLevelMay) {
  const auto row = [&](const std::string& segment, const std::string& label, std::int64_t who) {
    return "<tr><td align=center><a href=/cgi-win/Tallibox.exe/" + segment + "/" + std::to_string(who) +
           "><b>" + label + "</a></b></td></tr>\r\n";
  };
  const auto box = [](const std::string& heading) {
    return "<table border=5 WIDTH=200 bgcolor=#000000>\r\n<th bgcolor=#FFFFFF><b>" + heading + "</b></th>\r\n";
  };
  const std::string a = std::to_string(ada);
  const std::string superUser = Get(ada, "admin", "menu").output;
  EXPECT_EQ(superUser,
            kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Administration</TITLE></HEAD>\r\n" + kBodyLine +
                kBanner + "<H2><I>Administration</I></H2>\r\n<table><tr valign=top>\r\n<td>\r\n" +
                box("Employees") + row("addemployee", "Add Employee", ada) +
                row("addmanager", "Add Manager", ada) + row("modemployee", "Modify Employee", ada) +
                row("delemployee", "Delete Employee", ada) + row("listemployees", "List Employees", ada) +
                "</table><p>\r\n</td>\r\n<td>\r\n" + box("Client Profiles") +
                row("addprofile", "Add Client Profile", ada) + row("modprofile", "Modify Client Profile", ada) +
                row("delprofile", "Delete Client Profile", ada) +
                row("listprofiles", "List Client Profiles", ada) +
                "</table><p>\r\n</td></tr><tr valign=top>\r\n<td>\r\n" + box("Export File Formats") +
                row("modexport", "Modify Expense Report Export File Format", ada) +
                row("modexport_ts", "Modify Timesheet Export File Format", ada) +
                "</table><p>\r\n</td>\r\n<td>\r\n" + box("Miscellaneous") +
                row("compactdbase", "Compact Database", ada) + row("changepassword", "Change Password", ada) +
                "</table>\r\n</td></tr></table>\r\n" + Footer(a, true));

  const std::string manager = Get(max, "admin", "menu").output;
  EXPECT_TRUE(Contains(manager, "<table><tr valign=top>\r\n<td>\r\n" + box("Client Profiles"))) << manager;
  EXPECT_TRUE(Contains(manager, "</table><p>\r\n</td></tr><tr valign=top>\r\n<td>\r\n" + box("Miscellaneous") +
                                    row("changepassword", "Change Password", max) +
                                    "</table>\r\n</td></tr></table>\r\n"));
  for (const char* hidden : {"Employees", "Export File Formats", "Compact Database"}) {
    EXPECT_FALSE(Contains(manager, hidden)) << hidden;
  }

  // A "User" gets the Change Password page in its place; a level that differs only in case
  // gets the reduced page.
  const std::string user = Get(tom, "admin", "menu").output;
  // A User's admin page is exactly the Change Password page.
  EXPECT_EQ(user, Get(tom, "changepassword", "admin").output);
  EXPECT_TRUE(user.starts_with(kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Change Password</TITLE>\r\n"
                                          "<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!--\r\n")) << user;
  EXPECT_TRUE(Contains(user, "//-->\r\n</SCRIPT>\r\n</HEAD>\r\n" + kBodyLine + kBanner +
                                 "<H2><I>Change Password</I></H2>\r\n<FORM METHOD=POST NAME=SUBMIT_PASS "
                                 "ACTION=/cgi-win/Tallibox.exe/changepassword>\r\n<INPUT TYPE=HIDDEN NAME=UserID VALUE=" +
                                 std::to_string(tom) + ">\r\n"));
  // No field cuts a password: the script and the server refuse one that is too long.
  EXPECT_TRUE(Contains(user, "<TABLE COLSPEC=\"L20 L20\">\r\n"
                             "<TR><TD align=right>Old Password :<P></TD><TD><INPUT TYPE=PASSWORD NAME=OldPassword><P></TD></TR>\r\n"
                             "<TR><TD align=right>New Password :</TD><TD><INPUT TYPE=PASSWORD NAME=NewPassword></TD></TR>\r\n"
                             "<TR><TD align=right>Retype New Password :</TD><TD><INPUT TYPE=PASSWORD NAME=VerPassword></TD></TR>\r\n"
                             "</TABLE><P>\r\n"));
  EXPECT_FALSE(Contains(user, "Administration"));
  site.Db().Execute("UPDATE Employees SET AccessLevel = 'user' WHERE FirstName = 'Tom'");
  EXPECT_TRUE(Contains(Get(tom, "admin", "menu").output, box("Client Profiles")));
}

TEST_F(AdminTest, TheEmptyFormsListDepartmentsAndManagers) {
  // Amy is added and Max renamed Zed so the manager list shows its order by last name, Tester
  // before Zed. The expected text also shows that only the two managers are listed.
  const std::int64_t amy = site.AddEmployee("Amy", "Manager", "amy", "Manager-Pass2");
  site.Db().Execute("UPDATE Employees SET LastName = 'Zed' WHERE FirstName = 'Max'");
  const std::string form = Get(ada, "addemployee").output;
  EXPECT_TRUE(form.starts_with(kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Add Employee</TITLE>\r\n"
                                          "<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!--\r\nfunction testFirstName(form) {\r\n"));
  EXPECT_TRUE(Contains(form, "<H2><I>Add Employee</I></H2>\r\n<FORM NAME=SUBMIT_EMP METHOD=POST "
                             "ACTION=/cgi-win/Tallibox.exe/addemployee>\r\n<INPUT TYPE=HIDDEN NAME=UserID VALUE=" +
                             std::to_string(ada) + ">\r\n<TABLE COLSPEC=\"L20 L20\">\r\n<TR><TD align=right>"
                             "First Name :</TD><TD><INPUT TYPE=TEXT NAME=FirstName SIZE=30 MAXLENGTH=50> "
                             "<I>(required)</I></TD></TR>\r\n")) << form;
  EXPECT_TRUE(Contains(form, "<TD><SELECT NAME=Dept>\r\n<OPTION VALUE=\"1\">"));
  EXPECT_TRUE(Contains(form, "<TR><TD align=right>Manager :</TD><TD><SELECT NAME=ManagerID>\r\n<OPTION VALUE=" +
                             std::to_string(amy) + ">Tester, Amy\r\n<OPTION VALUE=" + std::to_string(max) +
                             ">Zed, Max\r\n</SELECT></TD></TR>\r\n"));
  EXPECT_TRUE(Contains(form, "<TR><TD align=right>Postal Code :</TD><TD><INPUT TYPE=TEXT NAME=ZipA SIZE=5 "
                             "MAXLENGTH=5>-<INPUT TYPE=TEXT NAME=\"ZipB\" SIZE=4 MAXLENGTH=4></TD></TR>\r\n"));
  EXPECT_TRUE(Contains(form, "<TR><TD align=right>Password :</TD><TD><INPUT TYPE=PASSWORD NAME=Password "
                             "SIZE=30> <I>(required, 8-64 chars)</I></TD></TR>\r\n"));
  EXPECT_TRUE(Contains(form, "<TR><TD align=right>Access Level :</TD><TD><SELECT NAME=AccessLevel>\r\n"
                             "<OPTION>User\r\n<OPTION>SuperUser\r\n</SELECT></TD></TR>\r\n<TR><TD align=right>"
                             "Rate Access :</TD><TD><INPUT TYPE=CHECKBOX NAME=RateAccess> <I>(If unchecked, "
                             "timesheet rates will be visible)</I></TD></TR>\r\n"));
  EXPECT_TRUE(Contains(form, "</TABLE><P>\r\n<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>\r\n<INPUT TYPE=BUTTON "
                             "NAME=SUBMIT VALUE=\"Add Employee\" onClick=\"runSubmit(this.form, this)\">\r\n"
                             "<INPUT TYPE=RESET VALUE=\"Reset Fields\">\r\n</FORM>\r\n" +
                             Footer(std::to_string(ada), true)));
  // The Add Manager form has no Manager, Access Level or Rate Access row and posts to addmanager.
  const std::string manager = Get(ada, "addmanager").output;
  EXPECT_TRUE(Contains(manager, "<TR><TD align=right>Misc 1 :</TD><TD><INPUT TYPE=TEXT NAME=Misc1 SIZE=30 "
                                "MAXLENGTH=254></TD></TR>\r\n"));
  for (const char* absent : {"NAME=ManagerID", "NAME=AccessLevel", "NAME=RateAccess"}) {
    EXPECT_FALSE(Contains(manager, absent)) << absent;
  }
  EXPECT_TRUE(Contains(manager, "ACTION=/cgi-win/Tallibox.exe/addmanager>\r\n"));
}

TEST_F(AdminTest, AnEmployeeIsStoredJoinedAndHashed) {
  // The confirmation page shows the names escaped, while the stored row below holds them as typed.
  const RunResult r = Post(ada, "/addemployee", EmployeeForm(ada, max, "lou"));
  EXPECT_TRUE(Contains(r.output, "<HTML><TITLE>Quorvane Tallimo: Add Employee</TITLE>\r\n" + kBodyLine + kBanner +
                                     "<H2>Employee <I>Lou &quot;Lucky&quot; O&#39;Hara &lt;b&gt;</I> added "
                                     "successfully.</H2>\r\n" + Footer(std::to_string(ada), true))) << r.output;
  Database& db = site.Db();
  Statement row = db.Prepare("SELECT * FROM Employees WHERE Username = 'lou'");
  ASSERT_TRUE(row.Step());
  // Split inputs are stored joined. ZipA 62701 and ZipB 1234 give 627011234, and HPA 217, HPB 555
  // and HPC 0101 give 2175550101. Dept is stored as Department, and the empty Misc3 as empty text.
  const std::map<std::string, std::string> expected = {
      {"FirstName", "Lou \"Lucky\""}, {"LastName", "O'Hara <b>"}, {"PostalCode", "627011234"},
      {"HomePhone", "2175550101"}, {"WorkPhone", "2175550202"}, {"Extension", "42"},
      {"Department", "2"}, {"AccessLevel", "User"}, {"Misc5", "m5"}, {"Misc3", ""},
      {"Notes", "A \"quoted\" </TEXTAREA> note"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(row.Text(field), value) << field;
  EXPECT_EQ(row.Integer("ManagerID"), max);
  EXPECT_EQ(row.Integer("RateAccess"), 1);
  // The stored password verifies, but it is not the plain text.
  EXPECT_TRUE(VerifyPassword(row.Text("Password"), "Lucky-Pass1"));
  EXPECT_NE(row.Text("Password"), "Lucky-Pass1");
}

TEST_F(AdminTest, AManagerManagesItselfAndJoinsTheManagerList) {
  // This is the form as Add Manager posts it: no ManagerID, AccessLevel or RateAccess field.
  const Fields form = Without(With(EmployeeForm(ada, 0, "meg"), {{"FirstName", "Meg"}}),
                              {"ManagerID", "AccessLevel", "RateAccess"});
  const RunResult r = Post(ada, "/addmanager", form);
  EXPECT_TRUE(Contains(r.output, "<HTML><TITLE>Quorvane Tallimo: Add Manager</TITLE>\r\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "<H2>Manager <I>Meg O&#39;Hara &lt;b&gt;</I> added successfully.</H2>"));
  const std::int64_t meg = Value("SELECT EmployeeID AS N FROM Employees WHERE Username = 'meg'");
  // A new manager's ManagerID is its own id, its level is Manager, and its RateAccess is 0.
  EXPECT_EQ(Value("SELECT ManagerID AS N FROM Employees WHERE Username = 'meg'"), meg);
  EXPECT_EQ(Text("SELECT AccessLevel AS T FROM Employees WHERE Username = 'meg'"), "Manager");
  EXPECT_EQ(Value("SELECT RateAccess AS N FROM Employees WHERE Username = 'meg'"), 0);
  // The new manager then appears among the managers on the Add Employee form.
  EXPECT_TRUE(Contains(Get(ada, "addemployee").output, "<OPTION VALUE=" + std::to_string(meg) + ">"));
  // It chooses among its own employees on the approval page.
  EXPECT_TRUE(Contains(Get(meg, "approve_ts", "menu").output, "<OPTION VALUE=" + std::to_string(meg) + ">"));
}

TEST_F(AdminTest, ATakenNameComesBackWithEveryValue) {
  // Usernames are matched without regard to case, so each spelling of tom is refused and no row is
  // added.
  for (const std::string taken : {"tom", "TOM", "Tom"}) {
    const std::int64_t before = Employees();
    const RunResult r = Post(ada, "/addemployee", EmployeeForm(ada, max, taken));
    EXPECT_EQ(Employees(), before) << taken;
    EXPECT_TRUE(Contains(r.output, "<HTML><HEAD><TITLE>Quorvane Tallimo: Add Employee</TITLE>\r\n<SCRIPT")) << taken;
    // The refusal page carries every posted value back as escaped hidden fields, plus a Username
    // field to fill in again.
    EXPECT_TRUE(Contains(r.output, "<H2><I>Add Employee</I></H2></CENTER>\r\n<FORM NAME=SUBMIT_EMP METHOD=POST "
                                   "ACTION=/cgi-win/Tallibox.exe/addemployee>\r\n<INPUT TYPE=HIDDEN NAME=UserID "
                                   "VALUE=\"" + std::to_string(ada) + "\">\r\n<INPUT TYPE=HIDDEN NAME=FirstName "
                                   "VALUE=\"Lou &quot;Lucky&quot;\">\r\n")) << r.output;
    EXPECT_TRUE(Contains(r.output, "<TR><TD COLSPAN=2><B>The Username <I>" + taken + "</I> is already in use. "
                                   "Please choose a unique Username.</B></TD></TR>\r\n<TR><TD align=right>"
                                   "Username :<P></TD><TD><INPUT TYPE=TEXT NAME=Username SIZE=30 MAXLENGTH=50 "
                                   "VALUE=" + taken + "><P></TD></TR>\r\n</TABLE>\r\n<INPUT TYPE=HIDDEN NAME=MSIE "
                                   "VALUE=0>\r\n<CENTER><INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Add Employee\" "
                                   "onClick=\"runSubmit(this.form, this)\">\r\n"));
    EXPECT_TRUE(Contains(r.output, "<INPUT TYPE=HIDDEN NAME=AccessLevel VALUE=\"User\">\r\n<INPUT TYPE=HIDDEN "
                                   "NAME=RateAccess VALUE=1>\r\n<INPUT TYPE=HIDDEN NAME=Notes VALUE="));
  }
  // The page posted again with a free name, as its script sends it, stores every value.
  const RunResult conflict = Post(ada, "/addemployee", EmployeeForm(ada, max, "tom"));
  // The refusal page's hidden fields, posted again with a free name and the script's MSIE, must
  // store the values of the first post, so escaping and unescaping round-trip.
  Fields again = HiddenFields(conflict.output);
  again = With(again, {{"Username", "lou2"}, {"MSIE", "1"}});
  const RunResult stored = Post(ada, "/addemployee", again);
  EXPECT_TRUE(Contains(stored.output, "added successfully.")) << stored.output;
  Database& db = site.Db();
  Statement row = db.Prepare("SELECT * FROM Employees WHERE Username = 'lou2'");
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.Text("FirstName"), "Lou \"Lucky\"");
  EXPECT_EQ(row.Text("LastName"), "O'Hara <b>");
  EXPECT_EQ(row.Text("PostalCode"), "627011234");
  EXPECT_EQ(row.Text("Notes"), "A \"quoted\" </TEXTAREA> note");
  EXPECT_EQ(row.Integer("RateAccess"), 1);
  EXPECT_EQ(row.Integer("ManagerID"), max);
  EXPECT_TRUE(VerifyPassword(row.Text("Password"), "Lucky-Pass1"));
}

TEST_F(AdminTest, TwoAdministratorsAddingOneNameGetOneEmployee) {
  // Two runs with the same name are started together. One stores the employee and the other gets
  // the conflict page, so the name check and the insert act as one step.
  std::vector<Profile> profiles;
  for (int i = 0; i < 2; ++i) {
    Profile p = site.NewProfile("POST", "/addemployee", site.StartSession(ada));
    for (const auto& [name, value] : EmployeeForm(ada, max, "twin")) p.Set("Form Literal", name, value);
    profiles.push_back(p);
  }
  const std::vector<RunResult> results = site.RunTogether(kProgram, profiles);
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Employees WHERE Username = 'twin'"), 1);
  int conflicts = 0;
  for (const RunResult& r : results) conflicts += Contains(r.output, "is already in use") ? 1 : 0;
  EXPECT_EQ(conflicts, 1);
}

TEST_F(AdminTest, RefusedFormsStoreNothing) {
  const std::int64_t before = Employees();
  // Each case changes one field of an otherwise valid form: MSIE 0 as a post by ENTER, a
  // 5-character password, one of 65 characters, and one of a single repeated letter.
  const std::map<std::string, std::map<std::string, std::string>> cases = {
      {"sent by ENTER", {{"MSIE", "0"}}},
      {"short password", {{"Password", "short"}}},
      {"long password", {{"Password", std::string(64, 'x') + "y"}}},
      {"repeated password", {{"Password", "aaaaaaaaa"}}},
  };
  for (const auto& [name, change] : cases) {
    const RunResult r = Post(ada, "/addemployee", With(EmployeeForm(ada, max, "new1"), change));
    EXPECT_EQ(Employees(), before) << name;
    EXPECT_TRUE(Contains(r.output, name == "sent by ENTER" ? "<H2>You cannot submit this form by pressing ENTER.</H2>"
                                                           : "<H2>This password cannot be used: the password "))
        << name << r.output;
  }
  // Forged values: a level the form does not offer, a manager who is not one.
  for (const auto& change : std::vector<std::map<std::string, std::string>>{
           {{"AccessLevel", "Manager"}}, {{"ManagerID", std::to_string(tom)}}}) {
    Post(ada, "/addemployee", With(EmployeeForm(ada, max, "new2"), change));
    EXPECT_EQ(Employees(), before);
  }
}

TEST_F(AdminTest, TheModifyFormShowsTheRecordButNeverItsPassword) {
  Post(ada, "/addemployee", EmployeeForm(ada, max, "lou"));
  const std::int64_t lou = Value("SELECT EmployeeID AS N FROM Employees WHERE Username = 'lou'");
  // The Modify form is reached by posting the chosen EmployeeID.
  const std::string form = Post(ada, "/modemployee", {{"UserID", std::to_string(ada)},
                                                      {"EmployeeID", std::to_string(lou)}}).output;
  EXPECT_TRUE(Contains(form, "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Employee Infomation</TITLE>\r\n")) << form;
  EXPECT_TRUE(Contains(form, "<FORM NAME=SUBMIT_EMP METHOD=POST ACTION=/cgi-win/Tallibox.exe/modemployee2>\r\n"
                             "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + std::to_string(lou) + ">\r\n"
                             "<INPUT TYPE=HIDDEN NAME=UserID Value=" + std::to_string(ada) + ">\r\n"));
  EXPECT_TRUE(Contains(form, "<TR><TD align=right>First Name :</TD><TD><INPUT TYPE=TEXT NAME=FirstName "
                             "VALUE=\"Lou &quot;Lucky&quot;\" SIZE=30 MAXLENGTH=50> <I>(required)</I></TD></TR>"));
  EXPECT_TRUE(Contains(form, "<OPTION VALUE=\"2\" SELECTED>"));
  EXPECT_TRUE(Contains(form, "<SELECT NAME=\"ManagerID\">\r\n<OPTION VALUE=" + std::to_string(max) + " SELECTED>"));
  EXPECT_TRUE(Contains(form, "<OPTION SELECTED>User\r\n<OPTION>SuperUser\r\n"));
  EXPECT_TRUE(Contains(form, "NAME=Misc1 Value=\"m1\" SIZE=30 MAXLENGTH=254>"));
  EXPECT_TRUE(Contains(form, "<INPUT TYPE=CHECKBOX NAME=RateAccess CHECKED>"));
  EXPECT_TRUE(Contains(form, "<TEXTAREA NAME=Notes ROWS=5 COLS=30 WRAP=VIRTUAL>A &quot;quoted&quot; "
                             "&lt;/TEXTAREA&gt; note</TEXTAREA></TD></TR>"));
  // The password field is always empty, and no text of the stored hash appears anywhere on the
  // page.
  EXPECT_TRUE(Contains(form, "<TR><TD align=right>Password :</TD><TD><INPUT TYPE=PASSWORD NAME=Password "
                             "VALUE=\"\" SIZE=30> <I>(8-64 chars, empty keeps the current password)</I></TD></TR>"));
  EXPECT_FALSE(Contains(form, "$argon2"));

  // Postal codes and phones split again.
  const std::vector<std::tuple<std::string, std::string, std::string>> codes = {
      {"123456789", "12345", "6789"}, {"12345", "12345", ""}, {"ABCDEFG", "ABCDE", "DEFG"}, {"", "", ""}};
  for (const auto& [code, a, b] : codes) {
    site.Db().Prepare("UPDATE Employees SET PostalCode = :c, HomePhone = '6085551234' WHERE EmployeeID = :id")
        .Bind(":c", code).Bind(":id", lou).Run();
    const std::string shown = Post(ada, "/modemployee", {{"UserID", std::to_string(ada)},
                                                         {"EmployeeID", std::to_string(lou)}}).output;
    EXPECT_TRUE(Contains(shown, "NAME=ZipA VALUE=\"" + a + "\" SIZE=5 MAXLENGTH=5>-<INPUT TYPE=TEXT NAME=\"ZipB\" "
                                "VALUE=\"" + b + "\" SIZE=4")) << code;
    EXPECT_TRUE(Contains(shown, "NAME=HPA VALUE=\"608\" SIZE=3 MAXLENGTH=3>) <INPUT TYPE=TEXT NAME=\"HPB\" "
                                "VALUE=\"555\" SIZE=3 MAXLENGTH=3>-<INPUT TYPE=TEXT NAME=\"HPC\" VALUE=\"1234\""));
  }
}

TEST_F(AdminTest, ModifyingKeepsTheNameThePasswordAndAManagersPlace) {
  const std::string hash = Text("SELECT Password AS T FROM Employees WHERE FirstName = 'Tom'");
  // An empty Password on the Modify form keeps the stored hash unchanged.
  Fields form = With(EmployeeForm(ada, max, "tom"), {{"EmployeeID", std::to_string(tom)}, {"Password", ""},
                                                     {"FirstName", "Thomas"}});
  const RunResult r = Post(ada, "/modemployee2", form);
  EXPECT_TRUE(Contains(r.output, "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Employee</TITLE></HEAD>\r\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "<H2><I>Modify Employee Information</I></H2>\r\n<FORM METHOD=POST "
                                 "ACTION=\"/cgi-win/Tallibox.exe/modemployee\">\r\n"));
  EXPECT_EQ(Text("SELECT FirstName AS T FROM Employees WHERE Username = 'tom'"), "Thomas");
  EXPECT_EQ(Text("SELECT Password AS T FROM Employees WHERE Username = 'tom'"), hash);

  // A new password is stored hashed and ends the employee's sessions.
  const std::string token = site.StartSession(tom);
  Post(ada, "/modemployee2", With(form, {{"Password", "Fresh-Pass9"}}));
  EXPECT_TRUE(VerifyPassword(Text("SELECT Password AS T FROM Employees WHERE Username = 'tom'"), "Fresh-Pass9"));
  // The session opened just above is among those that must be gone.
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Sessions WHERE EmployeeID = " + std::to_string(tom)), 0);

  // Another employee's name, in any case, is refused with the Modify variant.
  const RunResult taken = Post(ada, "/modemployee2", With(form, {{"Username", "MAX"}}));
  EXPECT_TRUE(Contains(taken.output, "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Employee Information</TITLE>"));
  EXPECT_TRUE(Contains(taken.output, "ACTION=/cgi-win/Tallibox.exe/modemployee2>\r\n<INPUT TYPE=HIDDEN "
                                     "NAME=EmployeeID VALUE=\"" + std::to_string(tom) + "\">\r\n<INPUT TYPE=HIDDEN "
                                     "NAME=UserID VALUE="));
  EXPECT_TRUE(Contains(taken.output, "MAXLENGTH=50 VALUE=\"MAX\"><P></TD></TR>"));
  EXPECT_EQ(Text("SELECT Username AS T FROM Employees WHERE EmployeeID = " + std::to_string(tom)), "tom");

  // The only "SuperUser" keeps its level.
  const RunResult demoted = Post(ada, "/modemployee2", With(EmployeeForm(ada, max, "ada"),
                                                            {{"EmployeeID", std::to_string(ada)}, {"Password", ""}}));
  EXPECT_TRUE(Contains(demoted.output, "is the only SuperUser and keeps that access level.</H2>")) << demoted.output;
  EXPECT_EQ(Text("SELECT AccessLevel AS T FROM Employees WHERE Username = 'ada'"), "SuperUser");

  // A manager's form has neither the Manager nor the Access Level row, and saving it keeps both.
  const std::string managerForm = Post(ada, "/modemployee", {{"UserID", std::to_string(ada)},
                                                             {"EmployeeID", std::to_string(max)}}).output;
  EXPECT_FALSE(Contains(managerForm, "Manager :"));
  EXPECT_FALSE(Contains(managerForm, "Access Level :"));
  EXPECT_TRUE(Contains(managerForm, "<INPUT TYPE=HIDDEN NAME=ManagerID VALUE=" + std::to_string(max) + ">\r\n"));
  EXPECT_TRUE(Contains(managerForm, "<INPUT TYPE=HIDDEN NAME=AccessLevel VALUE=Manager>\r\n"));
  // The manager's own form is posted back with a forged SuperUser level and tom as manager. The
  // first name changes, but the level stays Manager and ManagerID stays max's own id.
  Fields posted = HiddenFields(managerForm);
  posted = With(posted, {{"UserID", std::to_string(ada)}, {"FirstName", "Maxine"}, {"LastName", "Tester"}, {"Username", "max"}, {"Password", ""},
                         {"MSIE", "1"}, {"AccessLevel", "SuperUser"}, {"ManagerID", std::to_string(tom)}});
  // Every other field is blanked and Dept is set to 1, so only the fields checked below carry
  // values.
  for (const char* name : {"EmployeeNumber", "Title", "Dept", "EmailName", "Address", "City", "StateOrProvince",
                           "ZipA", "ZipB", "Country", "HPA", "HPB", "HPC", "WPA", "WPB", "WPC", "Extension",
                           "Corporation", "CostCenter", "Misc1", "Misc2", "Misc3", "Misc4", "Misc5", "Notes"}) {
    posted = With(posted, {{name, name == std::string("Dept") ? "1" : ""}});
  }
  Post(ada, "/modemployee2", posted);
  EXPECT_EQ(Text("SELECT FirstName AS T FROM Employees WHERE EmployeeID = " + std::to_string(max)), "Maxine");
  EXPECT_EQ(Text("SELECT AccessLevel AS T FROM Employees WHERE EmployeeID = " + std::to_string(max)), "Manager");
  EXPECT_EQ(Value("SELECT ManagerID AS N FROM Employees WHERE EmployeeID = " + std::to_string(max)), max);
}

TEST_F(AdminTest, TheListsOrderByLevelThenName) {
  site.AddEmployee("Bea", "User", "bea", "Typist-Pass2", max);
  site.AddEmployee("Abe", "SuperUser", "abe", "Admin-Pass2");
  // The expected list puts Manager before SuperUser before User. Within a level it sorts by first
  // name, since every last name is Tester.
  const std::string list = Get(ada, "listemployees").output;
  EXPECT_TRUE(Contains(list, "<HTML><TITLE>Quorvane Tallimo: List Employees</TITLE>\r\n" + kBodyLine + kBanner +
                             "<H2><I>Employees</I></H2>\r\n<TABLE BORDER=5 WIDTH=75% COLSPEC=\"L20 L20 L20\">\r\n"
                             "<TH BGCOLOR=#FFFFFF><B>Employee</B></TH><TH><B>Username</B></TH><TH><B>Access "
                             "Level</B></TH>\r\n<TR><TD>Tester, Max</TD><TD>max</TD><TD>Manager</TD></TR>\r\n"
                             "<TR><TD>Tester, Abe</TD><TD>abe</TD><TD>SuperUser</TD></TR>\r\n<TR><TD>Tester, "
                             "Ada</TD><TD>ada</TD><TD>SuperUser</TD></TR>\r\n<TR><TD>Tester, Bea</TD><TD>bea</TD>"
                             "<TD>User</TD></TR>\r\n<TR><TD>Tester, Tom</TD><TD>tom</TD><TD>User</TD></TR>\r\n"
                             "</TABLE>\r\n" + Footer(std::to_string(ada), true))) << list;
  const std::string select = Get(ada, "modemployee").output;
  // The Modify Employee select labels each employee with its level.
  EXPECT_TRUE(Contains(select, "Employee : <SELECT NAME=\"EmployeeID\">\r\n<OPTION VALUE=" + std::to_string(max) +
                               ">Tester, Max (Manager)\r\n"));
  const std::string deletion = Get(ada, "delemployee").output;
  EXPECT_TRUE(deletion.starts_with(kHeaders + "<HTML><HEAD><TITLE>Quorvane - Expense Report: Delete Employee"
                                              "</TITLE></HEAD>\r\n"));
  EXPECT_TRUE(Contains(deletion, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + std::to_string(ada) +
                                 ">\r\nUsername : <SELECT NAME=\"EmployeeID\">\r\n"));
}

TEST_F(AdminTest, DeletingEndsSessionsAndLeavesNothingBroken) {
  const std::string token = site.StartSession(tom);
  Database& db = site.Db();
  // An approved timesheet with Interfaced 0 blocks tom's deletion.
  db.Execute("INSERT INTO Timesheets (EmployeeID, DateSubmitted, Approved, Interfaced) VALUES (" +
             std::to_string(tom) + ", '2026-11-15', 1, 0)");
  // Not yet interfaced: kept, with a clear page.
  const auto remove = [&](std::int64_t who) {
    return Post(ada, "/delemployee", {{"UserID", std::to_string(ada)}, {"EmployeeID", std::to_string(who)}}).output;
  };
  EXPECT_TRUE(Contains(remove(tom), "<H2><I>Tom Tester</I> cannot be deleted: this employee has timesheets or "
                                    "expense reports that have not been interfaced yet.</H2>"));
  // max is still tom's manager, so max is kept as well.
  EXPECT_TRUE(Contains(remove(max), "cannot be deleted: other employees still report to this manager"));
  EXPECT_EQ(Employees(), 3);

  // Once every timesheet is interfaced tom can go. The page no longer lists him, his sessions end,
  // and his timesheet row is kept.
  db.Execute("UPDATE Timesheets SET Interfaced = 1, DateInterfaced = '2026-12-01'");
  const std::string page = remove(tom);
  EXPECT_TRUE(Contains(page, "<H2><I>Delete Employee</I></H2>")) << page;
  EXPECT_FALSE(Contains(page, "Tester, Tom"));
  EXPECT_EQ(Employees(), 2);
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Sessions WHERE EmployeeID = " + std::to_string(tom)), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Timesheets"), 1);  // payroll data stays
  // Gone already: nothing happens.
  EXPECT_TRUE(Contains(remove(tom), "<H2><I>Delete Employee</I></H2>"));

  // With no one left reporting to it, the manager can go; the lists still work.
  EXPECT_TRUE(Contains(remove(max), "<H2><I>Delete Employee</I></H2>"));
  EXPECT_EQ(Employees(), 1);
  // The three timesheet lists still render with a timesheet whose employee is gone and with no
  // manager left.
  for (const char* list : {"approve_ts", "review_ts", "delete_ts"}) {
    const RunResult r = Get(ada, list, "menu");
    EXPECT_TRUE(Contains(r.output, "</CENTER></BODY></HTML>")) << list << r.output;
    EXPECT_FALSE(Contains(r.output, "500")) << list;
  }

  // The last SuperUser stays: without one, no one could maintain the employees.
  const std::string last = remove(ada);
  EXPECT_TRUE(Contains(last, "<H2><I>Ada Tester</I> cannot be deleted: this is the only SuperUser of "
                             "the site; make another employee a SuperUser first.</H2>\r\n"
                             "<H3>Nothing was deleted.</H3>")) << last;
  EXPECT_EQ(Employees(), 1);

  // With another one there, the logged-in administrator may delete itself: the page that follows
  // still carries its UserID, and its sessions are gone.
  const std::int64_t bea = site.AddEmployee("Bea", "SuperUser", "bea", "Admin-Pass2");
  const std::string self = remove(ada);
  EXPECT_TRUE(Contains(self, "<H2><I>Delete Employee</I></H2>")) << self;
  EXPECT_TRUE(Contains(self, "/Tallibox.exe/menu/" + std::to_string(ada) + ">"));
  EXPECT_EQ(Employees(), 1);
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Sessions WHERE EmployeeID = " + std::to_string(ada)), 0);
  EXPECT_TRUE(Contains(Post(bea, "/delemployee", {{"UserID", std::to_string(bea)},
                                                   {"EmployeeID", std::to_string(bea)}}).output,
                       "cannot be deleted: this is the only SuperUser"));
}

TEST_F(AdminTest, OnlyASuperUserMayPost) {
  // Each post is well formed apart from its sender: the UserID of 0 from EmployeeForm is replaced
  // with the sender below.
  const std::vector<std::pair<std::string, Fields>> posts = {
      {"/addemployee", EmployeeForm(0, max, "sneak")},
      {"/addmanager", Without(EmployeeForm(0, 0, "sneak"), {"ManagerID", "AccessLevel", "RateAccess"})},
      {"/modemployee", {{"EmployeeID", std::to_string(tom)}}},
      {"/modemployee2", With(EmployeeForm(0, max, "tom"), {{"EmployeeID", std::to_string(tom)},
                                                          {"AccessLevel", "SuperUser"}})},
      {"/delemployee", {{"EmployeeID", std::to_string(ada)}}},
  };
  // Both a User and a Manager are refused every employee post and page. Nothing is added, and
  // tom's forged SuperUser level is not stored.
  for (const std::int64_t who : {tom, max}) {
    for (const auto& [path, fields] : posts) {
      const RunResult r = Post(who, path, With(fields, {{"UserID", std::to_string(who)}}));
      EXPECT_TRUE(Contains(r.output, kUnauthorized)) << who << path << r.output;
    }
    for (const char* page : {"addemployee", "addmanager", "modemployee", "delemployee", "listemployees"}) {
      EXPECT_TRUE(Contains(Get(who, page).output, kUnauthorized)) << who << page;
    }
  }
  EXPECT_EQ(Employees(), 3);
  EXPECT_EQ(Text("SELECT AccessLevel AS T FROM Employees WHERE Username = 'tom'"), "User");
}

TEST_F(AdminTest, ChangingThePassword) {
  const auto change = [&](const std::string& old, const std::string& fresh, const std::string& again) {
    return Post(tom, "/changepassword", {{"UserID", std::to_string(tom)}, {"OldPassword", old},
                                         {"NewPassword", fresh}, {"VerPassword", again}}).output;
  };
  // The old password is checked with case, so "typist-pass1" is refused.
  EXPECT_TRUE(Contains(change("typist-pass1", "Brand-New1", "Brand-New1"), "<H3>Invalid Password!</H3>"));
  EXPECT_TRUE(Contains(change("Typist-Pass1", "Brand-New1", "Brand-New2"),
                       "<H3>New Password and Verified Password do NOT match!</H3>"));
  EXPECT_TRUE(Contains(change("Typist-Pass1", "short", "short"), "<H3>The new password cannot be used: "));
  // 65 characters is one over the 64 the pages allow.
  const std::string tooLong = std::string(64, 'x') + "y";
  EXPECT_TRUE(Contains(change("Typist-Pass1", tooLong, tooLong),
                       "<H3>The new password cannot be used: the password must have 8 to 64 characters.</H3>"));
  // After these refusals the stored password is unchanged.
  EXPECT_TRUE(VerifyPassword(Text("SELECT Password AS T FROM Employees WHERE Username = 'tom'"), "Typist-Pass1"));
  // A second session is opened here, and every change call opened one too; after the change tom
  // has exactly one session left.
  const std::string other = site.StartSession(tom);
  const std::string done = change("Typist-Pass1", "Brand-New1", "Brand-New1");
  EXPECT_TRUE(Contains(done, "<HTML><TITLE>Quorvane Tallimo: Change Password</TITLE>\r\n" + kBodyLine + kBanner +
                             "<H2>Password changed successfully.</H2>\r\n" + Footer(std::to_string(tom), true)))
      << done;
  EXPECT_TRUE(VerifyPassword(Text("SELECT Password AS T FROM Employees WHERE Username = 'tom'"), "Brand-New1"));
  EXPECT_EQ(Value("SELECT COUNT(*) AS N FROM Sessions WHERE EmployeeID = " + std::to_string(tom)), 1);
}

// Wrong old passwords count with the failed logins of the employee's name from the same address
// and under the same limits: past them the page refuses even the right old password unchecked,
// as the login then refuses the right password.
TEST_F(AdminTest, WrongOldPasswordsCountAsFailedLogins) {
  const auto change = [&](const std::string& address, const std::string& old, const std::string& again) {
    Profile p = site.NewProfile("POST", "/changepassword", site.StartSession(tom));
    p.Set("CGI", "Referer", kProgramRoot + "/changepassword/" + std::to_string(tom))
        .Set("CGI", "Remote Address", address)
        .Set("Form Literal", "UserID", std::to_string(tom))
        .Set("Form Literal", "OldPassword", old)
        .Set("Form Literal", "NewPassword", "Brand-New1")
        .Set("Form Literal", "VerPassword", again);
    return site.Run(kProgram, p).output;
  };
  const auto failures = [&](const std::string& address) {
    // Failures are recorded per address, under the name upper-cased as TOM.
    return Value("SELECT COUNT(*) AS N FROM LoginFailures WHERE Username = 'TOM' AND Address = '" +
                 address + "'");
  };
  const std::string invalid = "<H3>Invalid Password!</H3>";
  const std::string a = "198.51.100.21", b = "198.51.100.22";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Contains(change(a, "guess-" + std::to_string(i), "Brand-New1"), invalid));
  EXPECT_EQ(failures(a), 4);
  // The right old password clears them, whatever else is wrong with the form.
  EXPECT_TRUE(Contains(change(a, "Typist-Pass1", "Brand-New2"), "do NOT match"));
  EXPECT_EQ(failures(a), 0);

  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Contains(change(a, "guess-" + std::to_string(i), "Brand-New1"), invalid));
  EXPECT_EQ(failures(a), 5);
  // The fifth failure reaches the limit. Now even the right old password is refused unchecked, and
  // that refusal adds no failure.
  EXPECT_TRUE(Contains(change(a, "Typist-Pass1", "Brand-New1"), invalid));
  EXPECT_EQ(failures(a), 5);  // a refusal is not counted
  EXPECT_TRUE(VerifyPassword(Text("SELECT Password AS T FROM Employees WHERE Username = 'tom'"), "Typist-Pass1"));
  // The login from the same address is refused with the right password too, because it shares that
  // count.
  Profile login = site.NewProfile("POST", "/checkpassword");
  login.Set("CGI", "Referer", kProgramRoot + "/")
      .Set("CGI", "Remote Address", a)
      .Set("Form Literal", "Username", "tom")
      .Set("Form Literal", "Password", "Typist-Pass1");
  EXPECT_TRUE(Contains(site.Run(kProgram, login).output, "document.writeln('<H2>Invalid Password!</H2>')"));

  // From another address the employee still changes it.
  EXPECT_TRUE(Contains(change(b, "Typist-Pass1", "Brand-New1"), "<H2>Password changed successfully.</H2>"));
  EXPECT_TRUE(VerifyPassword(Text("SELECT Password AS T FROM Employees WHERE Username = 'tom'"), "Brand-New1"));
}

}  // namespace
}  // namespace tallibox
