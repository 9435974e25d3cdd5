// Client profiles, the export file formats, the password change and the compaction, through
// the program run on profiles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <tuple>

#include "admin/export_formats.hpp"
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

namespace fs = std::filesystem;
using Fields = std::vector<std::pair<std::string, std::string>>;
using test::kUnauthorized;

// Fixture that drives the program through a Site. It seeds three employees: max with role
// "Manager", tom with role "User" and max passed as a further argument, and ada with role
// "SuperUser". Helpers post forms, fetch pages and read back single values from the database.
class AdminIITest : public ::testing::Test {
 protected:
  // Starts a fresh session for `who` on every call and sets the Referer to that user's admin page.
  // Each field becomes a "Form Literal" entry in the order given, so a test can drop or reorder
  // fields to shape the request.
  RunResult Post(std::int64_t who, const std::string& path, const Fields& fields) {
    Profile p = site.NewProfile("POST", path, site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/admin/" + std::to_string(who));
    for (const auto& [name, value] : fields) p.Set("Form Literal", name, value);
    return site.Run(kProgram, p);
  }
  // The request path is "/selector/who". The Referer names the page the request claims to come
  // from, which defaults to "admin"; WhoMayUseTheProfiles passes "create_ts" to reach the list
  // from the timesheet form.
  RunResult Get(std::int64_t who, const std::string& selector, const std::string& from = "admin") {
    Profile p = site.NewProfile("GET", "/" + selector + "/" + std::to_string(who), site.StartSession(who));
    p.Set("CGI", "Referer", kProgramRoot + "/" + from + "/" + std::to_string(who));
    return site.Run(kProgram, p);
  }
  // Reads only the first row and only the column aliased N, so every query passed here must name
  // its value "AS N". Returns -1 when the query gives no row, which also makes a missing row fail
  // any count comparison.
  std::int64_t Value(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    if (!s.Step()) return -1;
    return s.Integer("N");
  }
  // Like Value, but it reads the column aliased T. It returns "(none)" for no row and "(null)" for
  // a NULL value, so those two cases stay distinct from an empty string.
  std::string Text(const std::string& sql) {
    Database& db = site.Db();
    Statement s = db.Prepare(sql);
    if (!s.Step()) return "(none)";
    return s.IsNull("T") ? "(null)" : s.Text("T");
  }
  // Writes a row straight into ClientProfiles without going through the program, so listing and
  // form tests can use values the add form would refuse. The rate is in stored units, dollars
  // times 10000: 1000000 is shown as $100.00. Bill is stored as 1 or 0, and the new ProfileID is
  // returned.
  std::int64_t AddProfileRow(const std::string& client, const std::string& engagement, bool bill,
                             const std::string& charge, std::int64_t rate, const std::string& comments = "") {
    return site.Db()
        .Prepare("INSERT INTO ClientProfiles (Client, Engagement, Bill, Charge, Rate, Comments) "
                 "VALUES (:c, :e, :b, :ch, :r, :co)")
        .Bind(":c", client).Bind(":e", engagement).Bind(":b", bill ? 1 : 0).Bind(":ch", charge)
        .Bind(":r", rate).Bind(":co", comments)
        .Insert();
  }
  // A complete add form that the program accepts. Client sits at index 1, which the UTF-8 test
  // overwrites. MSIE "1" marks a submission by the button; "0" is refused as an ENTER submission.
  // The name and comment hold '&' and quotes to check escaping.
  Fields ProfileForm(std::int64_t who, const std::string& rate) {
    return {{"UserID", std::to_string(who)}, {"Client", "Acme & Sons"}, {"Engagement", "AC1"},
            {"Bill", "on"}, {"Charge", "Hourly"}, {"Rate", rate}, {"Comments", "First \"big\" client"},
            {"MSIE", "1"}};
  }
  // Counts the profile rows; refusal tests use it to show that nothing was stored.
  std::int64_t Profiles() { return Value("SELECT COUNT(*) AS N FROM ClientProfiles"); }

  // Members are initialised in declaration order, so `site` exists before the AddEmployee calls
  // below use it.
  Site site;
  std::int64_t max = site.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  // tom is created with max as the last argument, after the password.
  std::int64_t tom = site.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max);
  std::int64_t ada = site.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
};

// ---- Client profiles ---------------------------------------------------------------------------

TEST_F(AdminIITest, TheAddFormCarriesItsScriptAndFields) {
  // Only the start of the page and its form body are compared, leaving the JavaScript between them
  // unchecked.
  const std::string m = std::to_string(max);
  const std::string form = Get(max, "addprofile").output;
  EXPECT_TRUE(form.starts_with(kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Add Client Profile</TITLE>\r\n"
                                          "<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!--\r\nfunction testClient(form) {\r\n"))
      << form;
  EXPECT_TRUE(Contains(
      form,
      "//-->\r\n</SCRIPT>\r\n</HEAD>\r\n" + kBodyLine + kBanner +
          "<H2><I>Add Client Profile</I></H2>\r\n"
          "<FORM NAME=SUBMIT_PR METHOD=POST ACTION=/cgi-win/Tallibox.exe/addprofile>\r\n"
          "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + m + ">\r\n"
          "<TABLE COLSPEC=\"L20 L20\">\r\n"
          "<TR><TD align=right>Client :</TD><TD><INPUT TYPE=TEXT NAME=Client SIZE=30 MAXLENGTH=30></TD></TR>\r\n"
          "<TR><TD align=right>Engagement :</TD><TD><INPUT TYPE=TEXT NAME=Engagement SIZE=30 MAXLENGTH=5></TD></TR>\r\n"
          "<TR><TD align=right>Bill :</TD><TD><INPUT TYPE=CHECKBOX NAME=Bill></TD>\r\n"
          "<TR><TD align=right>Charge :</TD><TD><SELECT NAME=Charge><OPTION>Hourly<OPTION>Flat</SELECT></TD></TR>\r\n"
          "<TR><TD align=right>Rate :</TD><TD><INPUT TYPE=TEXT NAME=Rate VALUE=0 SIZE=30 MAXLENGTH=50></TD></TR>\r\n"
          "<TR><TD align=right valign=top>Comments :</TD><TD><TEXTAREA NAME=Comments ROWS=5 COLS=30 "
          "WRAP=VIRTUAL></TEXTAREA></TD></TR>\r\n"
          "</TABLE><P>\r\n<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>\r\n"
          "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Add Client Profile\" onClick=\"runSubmit(this.form, this)\">\r\n"
          "<INPUT TYPE=RESET VALUE=\"Reset Fields\">\r\n</FORM>\r\n" + Footer(m, true)))
      << form;
}

// The stored rate is the typed amount rounded half up to cents, times 10000. For example, "12.346"
// becomes 12.35 and is stored as 123500, "12.344" becomes 12.34 and is stored as 123400, and ".5"
// is stored as 5000.
TEST_F(AdminIITest, AddedRatesAreRoundedToCents) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"12.346", 123500}, {"12.344", 123400}, {".5", 5000}, {"100", 1000000},
      {"0.005", 100},  // half a cent goes up
      {"1234.5", 12345000},
  };
  // Each case adds one more profile; the fixture's database is not cleared between iterations.
  for (const auto& [rate, stored] : cases) {
    const RunResult r = Post(max, "/addprofile", ProfileForm(max, rate));
    EXPECT_EQ(r.output, kHeaders + "<HTML><TITLE>Quorvane Tallimo: Add Client Profile</TITLE>\r\n" + kBodyLine +
                            kBanner + "<H2>Client <I>Acme &amp; Sons</I> added successfully.</H2>\r\n" +
                            Footer(std::to_string(max), true))
        << rate;
    // Sorting by ProfileID descending makes the first row the one just added, since Value reads
    // only the first row.
    EXPECT_EQ(Value("SELECT Rate AS N FROM ClientProfiles ORDER BY ProfileID DESC"), stored) << rate;
  }
  // The row holds the client exactly as typed, with a bare '&', while the success page above shows
  // it as "&amp;". Escaping happens only on output.
  EXPECT_EQ(Text("SELECT Client || '|' || Engagement || '|' || Bill || '|' || Charge || '|' || Comments AS T "
                 "FROM ClientProfiles ORDER BY ProfileID DESC"),
            "Acme & Sons|AC1|1|Hourly|First \"big\" client");
}

// The name mixes two-byte and three-byte UTF-8 sequences. It must come back byte for byte in the
// page, the table and the list.
TEST_F(AdminIITest, NamesAreStoredAsTypedInUtf8AndOtherBytesAreRefused) {
  const std::string name = "\xC5\x81ukasiewicz Zo\xC3\xAB \xE6\x9D\x8E";  // Łukasiewicz Zoë 李
  Fields form = ProfileForm(max, "10");
  form[1].second = name;
  EXPECT_TRUE(Contains(Post(max, "/addprofile", form).output, "<H2>Client <I>" + name + "</I> added"));
  EXPECT_EQ(Text("SELECT Client AS T FROM ClientProfiles"), name);
  EXPECT_TRUE(Contains(Get(max, "listprofiles").output, name));

  // Windows-1252, a cut character, an overlong form: a clear page, and nothing stored.
  for (const std::string bad : {"Zo\xEB", "\xC5", "\xC0\xAF"}) {
    // Each bad byte string replaces the client in the same form. The count stays at 1, the valid
    // profile added above.
    form[1].second = bad;
    const std::string page = Post(max, "/addprofile", form).output;
    EXPECT_TRUE(Contains(page, "<H2>The form held text that is not in the UTF-8 character set.</H2>\r\n"
                               "<H3>Nothing was stored.")) << page;
    EXPECT_EQ(Profiles(), 1);
  }
}

// An unchecked checkbox is not sent at all, so the Bill field is removed rather than set to an
// empty value; the program then stores 0.
TEST_F(AdminIITest, AFlatProfileWithoutBilling) {
  Fields form = ProfileForm(max, "250");
  std::erase_if(form, [](const auto& f) { return f.first == "Bill"; });
  for (auto& [name, value] : form) {
    if (name == "Charge") value = "Flat";
  }
  Post(max, "/addprofile", form);
  // A rate of 250 is stored as 2500000, and the list below shows it as $250.00 with the unchecked
  // image.
  EXPECT_EQ(Text("SELECT Charge || '|' || Bill || '|' || Rate AS T FROM ClientProfiles"), "Flat|0|2500000");
  const std::string list = Get(max, "listprofiles").output;
  EXPECT_TRUE(Contains(list, "<TR><TD>Acme &amp; Sons</TD><TD ALIGN=CENTER>AC1</TD><TD ALIGN=CENTER>"
                             "<IMG SRC=\"/zel/unchecked.gif\"></TD><TD ALIGN=CENTER>Flat</TD>"
                             "<TD ALIGN=RIGHT>$250.00</TD></TR>\r\n"))
      << list;
}

// Each case changes only the named fields of a valid form. The refusal therefore comes from that
// one field, and no row may be left behind.
TEST_F(AdminIITest, RefusedProfilesStoreNothing) {
  const std::vector<std::tuple<std::string, Fields, std::string>> cases = {
      {"sent by ENTER", {{"MSIE", "0"}}, "<H2>You cannot submit this form by pressing ENTER.</H2>"},
      {"two points", {{"Rate", "1.2.3"}}, "<CODE>Type mismatch (error #13)</CODE>"},
      {"letters", {{"Rate", "12a"}}, "<CODE>Type mismatch (error #13)</CODE>"},
  };
  for (const auto& [name, change, expected] : cases) {
    // A fresh form per case keeps one case's change from leaking into the next.
    Fields form = ProfileForm(max, "10");
    for (auto& [field, value] : form) {
      for (const auto& [changed, to] : change) {
        if (field == changed) value = to;
      }
    }
    const RunResult r = Post(max, "/addprofile", form);
    EXPECT_TRUE(Contains(r.output, expected)) << name << r.output;
    EXPECT_EQ(Profiles(), 0) << name;
  }
  // A modify form for a profile that does not exist fails, and so does a post without a choice.
  EXPECT_FALSE(Contains(Post(max, "/modprofile", {{"UserID", std::to_string(max)}, {"ProfileID", "999"}}).output,
                        "<H2><I>Modify Client Profile</I></H2>"));
  // Without a ProfileID the program reports the missing field instead of showing a form.
  EXPECT_TRUE(Contains(Post(max, "/modprofile", {{"UserID", std::to_string(max)}}).output, "Unknown form field"));
}

// The rows are inserted out of order. The list sorts clients without regard to case: "beta" falls
// between "Alpha" and "Zeta" even though 'b' sorts after 'Z' in ASCII. The two "beta <x>" rows
// appear as B1 then B2, which is both their engagement order and their insertion order.
TEST_F(AdminIITest, TheListAndTheSelectPagesFollowTheClients) {
  const std::int64_t zeta = AddProfileRow("Zeta", "Z1", true, "Hourly", 12345000);
  const std::int64_t beta1 = AddProfileRow("beta <x>", "B1", false, "Flat", 5000);
  const std::int64_t alpha = AddProfileRow("Alpha", "A1", true, "Hourly", 1000000);
  const std::int64_t beta2 = AddProfileRow("beta <x>", "B2", true, "Hourly", 1000000);
  const std::string m = std::to_string(max);
  // Rates are shown with a thousands separator and two decimals: 12345000 is shown as $1,234.50
  // and 5000 as $0.50. Client names are HTML-escaped.
  const std::string list = Get(max, "listprofiles").output;
  EXPECT_EQ(list,
            kHeaders + "<HTML><TITLE>Quorvane Tallimo: List Client Profiles</TITLE>\r\n" + kBodyLine + kBanner +
                "<H2><I>Client Profiles</I></H2>\r\n"
                "<TABLE BORDER=5 WIDTH=75% COLSPEC=\"L20 L20 L20 L20 L20 L20 L20\">\r\n"
                "<TH BGCOLOR=#FFFFFF><B>Client</B></TH><TH><B>Engagement</B></TH><TH><B>Bill</B></TH>"
                "<TH><B>Charge</B></TH><TH><B>Rate</B></TH>\r\n"
                "<TR><TD>Alpha</TD><TD ALIGN=CENTER>A1</TD><TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD>"
                "<TD ALIGN=CENTER>Hourly</TD><TD ALIGN=RIGHT>$100.00</TD></TR>\r\n"
                "<TR><TD>beta &lt;x&gt;</TD><TD ALIGN=CENTER>B1</TD><TD ALIGN=CENTER><IMG "
                "SRC=\"/zel/unchecked.gif\"></TD><TD ALIGN=CENTER>Flat</TD><TD ALIGN=RIGHT>$0.50</TD></TR>\r\n"
                "<TR><TD>beta &lt;x&gt;</TD><TD ALIGN=CENTER>B2</TD><TD ALIGN=CENTER><IMG "
                "SRC=\"/zel/checked.gif\"></TD><TD ALIGN=CENTER>Hourly</TD><TD ALIGN=RIGHT>$100.00</TD></TR>\r\n"
                "<TR><TD>Zeta</TD><TD ALIGN=CENTER>Z1</TD><TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD>"
                "<TD ALIGN=CENTER>Hourly</TD><TD ALIGN=RIGHT>$1,234.50</TD></TR>\r\n"
                "</TABLE>\r\n" + Footer(m, true));

  // The modify and delete selection pages share this option list, in the same order as the table,
  // each labelled "Client (Engagement)".
  const std::string options = "Client Profile : <SELECT NAME=\"ProfileID\">\r\n"
                              "<OPTION VALUE=" + std::to_string(alpha) + ">Alpha (A1)\r\n"
                              "<OPTION VALUE=" + std::to_string(beta1) + ">beta &lt;x&gt; (B1)\r\n"
                              "<OPTION VALUE=" + std::to_string(beta2) + ">beta &lt;x&gt; (B2)\r\n"
                              "<OPTION VALUE=" + std::to_string(zeta) + ">Zeta (Z1)\r\n";
  EXPECT_EQ(Get(max, "modprofile").output,
            kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Client Profile</TITLE></HEAD>\r\n" + kBodyLine +
                kBanner + "<H2><I>Modify Client Profile</I></H2>\r\n"
                "<FORM METHOD=POST ACTION=\"/cgi-win/Tallibox.exe/modprofile\">\r\n"
                "<INPUT TYPE=HIDDEN NAME=UserID Value=" + m + ">\r\n" + options +
                "</SELECT><P><INPUT TYPE=SUBMIT VALUE=\"Select\">\r\n</FORM>\r\n" + Footer(m, true));
  // The delete page's title text differs from the modify page's, and the expected string keeps it
  // exactly as the program writes it.
  EXPECT_EQ(Get(max, "delprofile").output,
            kHeaders + "<HTML><HEAD><TITLE>Quorvane - Expense Report: Delete Client Profile</TITLE></HEAD>\r\n" +
                kBodyLine + kBanner + "<H2><I>Delete Client Profile</I></H2>\r\n"
                "<FORM METHOD=POST ACTION=\"/cgi-win/Tallibox.exe/delprofile\">\r\n"
                "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + m + ">\r\n" + options +
                "</SELECT><P><INPUT TYPE=SUBMIT VALUE=\"Delete Client Profile\">\r\n</FORM>\r\n" + Footer(m, true));
}

// Each case pairs stored values with the form lines they must produce. The checkbox, the selected
// option and the rate text all come from the stored row.
TEST_F(AdminIITest, TheModifyFormShowsTheStoredProfile) {
  struct Case {
    bool bill;
    std::string charge;
    std::int64_t rate;
    std::string billLine, chargeLine, rateText;
  };
  const std::string hourly = "<TR><TD align=right>Charge :</TD><TD><SELECT NAME=Charge><OPTION SELECTED>Hourly"
                             "<OPTION>Flat</SELECT></TD></TR>\r\n";
  const std::string flat = "<TR><TD align=right>Charge :</TD><TD><SELECT NAME=Charge><OPTION>Hourly"
                           "<OPTION SELECTED>Flat</SELECT></TD></TR>\r\n";
  const std::string checked = "<TR><TD align=right>Bill :</TD><TD><INPUT TYPE=CHECKBOX NAME=Bill CHECKED></TD>\r\n";
  const std::string unchecked =
      "<TR><TD align=right>Bill :</TD><TD><INPUT TYPE=CHECKBOX NAME=Bill UNCHECKED></TD>\r\n";
  // The rate text drops trailing zeros: 125000 is shown as "12.5" and 1234500 as "123.45". Only
  // the exact string "Hourly" selects Hourly, so "hourly" and "" both show Flat.
  const std::vector<Case> cases = {
      {true, "Hourly", 125000, checked, hourly, "12.5"},
      {false, "Flat", 1000000, unchecked, flat, "100"},
      {true, "hourly", 5000, checked, flat, "0.5"},  // anything but "Hourly" is shown as Flat
      {false, "", 1234500, unchecked, flat, "123.45"},
  };
  const std::string m = std::to_string(max);
  for (const Case& c : cases) {
    // The values contain an apostrophe, quotes, angle brackets and a closing TEXTAREA tag. They
    // show that attribute values and the textarea body are escaped, so stored text cannot end the
    // field early.
    const std::int64_t id = AddProfileRow("O'Neil \"Q\"", "E<1>", c.bill, c.charge, c.rate, "Line </TEXTAREA>");
    // Posting a ProfileID to /modprofile returns the filled form, and that form posts on to
    // /modprofile2.
    const std::string form = Post(max, "/modprofile", {{"UserID", m}, {"ProfileID", std::to_string(id)}}).output;
    EXPECT_TRUE(form.starts_with(kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Client Profile</TITLE>\r\n"
                                            "<SCRIPT LANGUAGE=\"JavaScript\">\r\n")) << form;
    EXPECT_TRUE(Contains(
        form,
        "</HEAD>\r\n" + kBodyLine + kBanner + "<H2><I>Modify Client Profile</I></H2>\r\n"
        "<FORM NAME=SUBMIT_PR METHOD=POST ACTION=/cgi-win/Tallibox.exe/modprofile2>\r\n"
        "<INPUT TYPE=HIDDEN NAME=ProfileID VALUE=" + std::to_string(id) + ">\r\n"
        "<INPUT TYPE=HIDDEN NAME=UserID Value=" + m + ">\r\n<TABLE COLSPEC=\"L20 L20\">\r\n"
        "<TR><TD align=right>Client :</TD><TD><INPUT TYPE=TEXT NAME=Client VALUE=\"O&#39;Neil &quot;Q&quot;\" "
        "SIZE=30 MAXLENGTH=30></TD></TR>\r\n"
        "<TR><TD align=right>Engagement :</TD><TD><INPUT TYPE=TEXT NAME=Engagement VALUE=\"E&lt;1&gt;\" SIZE=30 "
        "MAXLENGTH=5></TD></TR>\r\n" + c.billLine + c.chargeLine +
        "<TR><TD align=right>Rate :</TD><TD><INPUT TYPE=TEXT NAME=Rate VALUE=" + c.rateText +
        " SIZE=30 MAXLENGTH=50></TD></TR>\r\n"
        "<TR><TD align=right valign=top>Comments :</TD><TD><TEXTAREA NAME=Comments ROWS=5 COLS=30 WRAP=VIRTUAL>"
        "Line &lt;/TEXTAREA&gt;</TEXTAREA></TD></TR>\r\n</TABLE><P>\r\n<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>\r\n"
        "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"Modify Client Profile\" onClick=\"runSubmit(this.form, this)\">\r\n"
        "<INPUT TYPE=RESET VALUE=\"Reset Fields\"></FORM>\r\n" + Footer(m, true)))
        << c.charge << form;
  }
}

TEST_F(AdminIITest, ModifyingAndDeletingShowTheSelectPages) {
  const std::int64_t id = AddProfileRow("Acme", "AC1", true, "Hourly", 10000);
  const std::int64_t other = AddProfileRow("Bolt", "BO1", false, "Flat", 20000);
  const std::string m = std::to_string(max);
  // Bill is absent, so the change also clears billing. A rate of "99.999" rounds to 100.00 and is
  // stored as 1000000.
  const Fields modified = {{"ProfileID", std::to_string(id)}, {"UserID", m}, {"Client", "Acme Ltd"},
                           {"Engagement", "AC2"}, {"Charge", "Flat"}, {"Rate", "99.999"},
                           {"Comments", ""}, {"MSIE", "1"}};
  // By ENTER: nothing changes.
  Fields enter = modified;
  // MSIE is the last field, and setting it to "0" makes this an ENTER submission. The refusal page
  // carries Footer(m, false), and the client keeps its old name.
  enter.back().second = "0";
  EXPECT_TRUE(Contains(Post(max, "/modprofile2", enter).output, Footer(m, false)));
  EXPECT_EQ(Text("SELECT Client AS T FROM ClientProfiles WHERE ProfileID = " + std::to_string(id)), "Acme");

  const std::string page = Post(max, "/modprofile2", modified).output;
  // A successful change answers with the same selection page a GET of modprofile gives.
  EXPECT_EQ(page, Get(max, "modprofile").output);
  EXPECT_EQ(Text("SELECT Client || '|' || Engagement || '|' || Bill || '|' || Charge || '|' || Rate || '|' || "
                 "Comments AS T FROM ClientProfiles WHERE ProfileID = " + std::to_string(id)),
            "Acme Ltd|AC2|0|Flat|1000000|");
  // Only the chosen row changes; the other profile keeps its client.
  EXPECT_EQ(Text("SELECT Client AS T FROM ClientProfiles WHERE ProfileID = " + std::to_string(other)), "Bolt");

  // Deleting: the delete page without the profile; a profile already gone changes nothing.
  for (int round = 0; round < 2; ++round) {
    // The delete is posted twice. The second time the profile is already gone, yet the page is
    // still the plain selection page and Bolt is untouched.
    const std::string deleted = Post(max, "/delprofile", {{"UserID", m}, {"ProfileID", std::to_string(id)}}).output;
    EXPECT_EQ(deleted, Get(max, "delprofile").output);
    EXPECT_FALSE(Contains(deleted, "Acme"));
    EXPECT_TRUE(Contains(deleted, ">Bolt (BO1)\r\n"));
  }
  EXPECT_EQ(Profiles(), 1);
}

TEST_F(AdminIITest, AProfileStaysWhileATimesheetNotYetInterfacedUsesIt) {
  // Bolt is added right after Acme so that another profile exists for the sheet to fall onto.
  const std::int64_t id = AddProfileRow("Acme", "AC1", true, "Hourly", 10000);
  AddProfileRow("Bolt", "BO1", false, "Flat", 20000);
  Database& db = site.Db();
  // Gives tom RateAccess so the timesheet view below shows the profile selector.
  db.Execute("UPDATE Employees SET RateAccess = 1 WHERE EmployeeID = " + std::to_string(tom));
  // The sheet is approved but not yet interfaced; Interfaced is set only further down.
  const std::int64_t sheet =
      db.Prepare("INSERT INTO Timesheets (EmployeeID, DateSubmitted, Approved) VALUES (:e, '2026-11-15', 1)")
          .Bind(":e", tom)
          .Insert();
  // The detail row refers to the Acme profile by ID and also stores its client, engagement, rate
  // and charge.
  db.Prepare("INSERT INTO \"Timesheet Details\" (TimesheetID, ProfileID, Client, Engagement, WorkCode, "
             "MonHours, Rate, Charge) VALUES (:t, :p, 'Acme', 'AC1', 'W1', 80000, 10000, 'Hourly')")
      .Bind(":t", sheet).Bind(":p", id).Run();
  const std::string m = std::to_string(max);
  const Fields remove = {{"UserID", m}, {"ProfileID", std::to_string(id)}};

  // Reopened and sent again, the sheet would take another profile's rate: the profile stays.
  const std::string refused = Post(max, "/delprofile", remove).output;
  EXPECT_TRUE(Contains(refused, "<HTML><HEAD><TITLE>Quorvane - Expense Report: Delete Client Profile"
                                "</TITLE></HEAD>\r\n" + kBodyLine + kBannerNoP +
                                "<H2><I>Acme (AC1)</I> cannot be deleted: timesheets that have not been "
                                "interfaced yet use this client profile.</H2>\r\n"
                                "<H3>Nothing was deleted.</H3>\r\n" + Footer(m, true))) << refused;
  EXPECT_EQ(Profiles(), 2);

  // Once interfaced, it may go; the stored sheet still shows the client it was stored with.
  db.Execute("UPDATE Timesheets SET Interfaced = 1, DateInterfaced = '2026-12-01'");
  // Interfaced was just set on every timesheet above. After that the same post deletes the profile
  // and returns the normal selection page.
  const std::string deleted = Post(max, "/delprofile", remove).output;
  EXPECT_EQ(deleted, Get(max, "delprofile").output);
  EXPECT_EQ(Profiles(), 1);
  Profile view = site.NewProfile("GET", "/GETTIMESHEET2/" + std::to_string(sheet) + "/" + std::to_string(tom),
                                 site.StartSession(tom));
  view.Set("CGI", "Referer", kProgramRoot + "/REVIEW_TS/" + std::to_string(tom));
  // tom views his own sheet after the profile was deleted, with a Referer from the review page.
  const std::string shown = site.Run(kProgram, view).output;
  // The stored Acme ID is still selected and labelled from the detail row's own client and
  // engagement.
  EXPECT_TRUE(Contains(shown, "<SELECT NAME=ProfileID_1 onchange=compute_total(this.form)>\r\n"
                              "<OPTION SELECTED VALUE=" + std::to_string(id) + ">Acme (AC1)\r\n"
                              "<OPTION VALUE=")) << shown;
  // The selection must not shift to the next ID, which here is Bolt's when IDs are given in
  // sequence.
  EXPECT_FALSE(Contains(shown, "<OPTION SELECTED VALUE=" + std::to_string(id + 1))) << shown;
}

TEST_F(AdminIITest, WhoMayUseTheProfiles) {
  // The single Acme row lets each refused request be checked against unchanged data.
  const std::int64_t id = AddProfileRow("Acme", "AC1", true, "Hourly", 10000);
  // A "User" of the rate layout may read the list its form links to, and nothing else.
  const RunResult list = Get(tom, "listprofiles", "create_ts");
  // Reached from the timesheet form, tom as first created may read the list.
  EXPECT_TRUE(Contains(list.output, "<TR><TD>Acme</TD>")) << list.output;
  site.Db().Execute("UPDATE Employees SET RateAccess = 1 WHERE FirstName = 'Tom'");
  // Once RateAccess is set to 1, the same list request is refused.
  EXPECT_TRUE(Contains(Get(tom, "listprofiles", "create_ts").output, kUnauthorized));
  // The add, modify and delete pages are refused to tom whatever the Referer.
  for (const char* page : {"addprofile", "modprofile", "delprofile"}) {
    EXPECT_TRUE(Contains(Get(tom, page).output, kUnauthorized)) << page;
  }
  const std::string t = std::to_string(tom);
  const std::vector<std::pair<std::string, Fields>> posts = {
      {"/addprofile", ProfileForm(tom, "5")},
      {"/modprofile", {{"UserID", t}, {"ProfileID", std::to_string(id)}}},
      {"/modprofile2", {{"ProfileID", std::to_string(id)}, {"UserID", t}, {"Client", "X"}, {"Engagement", "X"},
                        {"Charge", "Flat"}, {"Rate", "1"}, {"Comments", ""}, {"MSIE", "1"}}},
      {"/delprofile", {{"UserID", t}, {"ProfileID", std::to_string(id)}}},
  };
  // Every post that could change a profile is refused. The checks after the loop confirm the row
  // and the count are unchanged.
  for (const auto& [path, fields] : posts) {
    EXPECT_TRUE(Contains(Post(tom, path, fields).output, kUnauthorized)) << path;
  }
  EXPECT_EQ(Text("SELECT Client AS T FROM ClientProfiles"), "Acme");
  EXPECT_EQ(Profiles(), 1);
  // Managers and administrators may.
  for (const std::int64_t who : {max, ada}) {
    // Both max, the Manager, and ada, the SuperUser, reach the list and the add form.
    EXPECT_TRUE(Contains(Get(who, "listprofiles").output, "<TR><TD>Acme</TD>")) << who;
    EXPECT_TRUE(Contains(Get(who, "addprofile").output, "<H2><I>Add Client Profile</I></H2>")) << who;
  }
}

// ---- Export file formats -----------------------------------------------------------------------

TEST(FirstOrderClash, FindsTheSmallestSharedNumberAndItsFirstTwoFields) {
  using Clash = std::optional<std::pair<int, int>>;
  // FirstOrderClash takes the smallest nonzero number that occurs more than once and returns its
  // first two 1-based positions. Zeros never clash. For {4, 2, 4, 2, 2}, both 2 and 4 repeat; 2 is
  // smaller and first occurs at positions 2 and 4, so the result is (2, 4). With no repeat the
  // result is nullopt.
  const std::vector<std::pair<std::vector<std::int32_t>, Clash>> cases = {
      {{0, 0, 0, 0}, std::nullopt},
      {{1, 0, 5, 0, 9}, std::nullopt},
      {{2, 1, 1, 0}, std::make_pair(2, 3)},
      {{5, 5, 0, 3, 0, 0, 0, 0, 3}, std::make_pair(4, 9)},
      {{3, 3, 3}, std::make_pair(1, 2)},
      {{4, 2, 4, 2, 2}, std::make_pair(2, 4)},
  };
  for (const auto& [numbers, expected] : cases) EXPECT_EQ(FirstOrderClash(numbers), expected);
}

// Adds helpers that build and read export order numbers.
class ExportFormatTest : public AdminIITest {
 protected:
  // Names the fields "1", "2" and so on, one per position, after a leading UserID for ada. That is
  // why tests index field i + 1 at position i + 1 of the vector.
  Fields Order(const std::vector<int>& numbers) {
    Fields fields = {{"UserID", std::to_string(ada)}};
    for (std::size_t i = 0; i < numbers.size(); ++i) fields.emplace_back(std::to_string(i + 1), std::to_string(numbers[i]));
    return fields;
  }
  // Reads the stored order numbers in SpecID order, so the result lines up with the positions
  // Order posted.
  std::vector<int> Stored(const std::string& table) {
    std::vector<int> numbers;
    Database& db = site.Db();
    Statement s = db.Prepare("SELECT OrderNum FROM " + table + " ORDER BY SpecID");
    while (s.Step()) numbers.push_back(static_cast<int>(s.Integer("OrderNum")));
    return numbers;
  }
};

TEST_F(ExportFormatTest, ThePageOffersEveryNumberAndPreselectsTheStoredOne) {
  // 20 lies outside the offered range of 0 to 13, so no option can match it; the check on the
  // second select below relies on that.
  site.Db().Execute("UPDATE \"InterfaceTS Export Spec\" SET OrderNum = 20 WHERE SpecID = 2");
  const std::string a = std::to_string(ada);
  const std::string page = Get(ada, "modexport_ts").output;
  // Row one preselects 1, the number stored for SpecID 1, and the loop adds the rest of the
  // options up to 13.
  std::string rowOne = "<TR><TD><SELECT NAME=1>\r\n<OPTION>0\r\n<OPTION SELECTED>1\r\n";
  for (int k = 2; k <= 13; ++k) rowOne += "<OPTION>" + std::to_string(k) + "\r\n";
  rowOne += "</SELECT></TD><TD> Timesheet Series Number</TD></TR>\r\n<TR><TD><SELECT NAME=2>\r\n<OPTION>0\r\n";
  EXPECT_TRUE(page.starts_with(
      kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Timesheet Export File Format</TITLE></HEAD>\r\n" +
      kBodyLine + kBanner + "<H2><I>Modify Timesheet Export File Format</I></H2>\r\n"
      "<H3>Choose the order in which you want the fields below to be output in the export file. If zero is chosen "
      "for a particular field, that field will not be exported.</H3>\r\n"
      "<H4>Note: <I>The Client Profile field actually contains three fields: Client Name, Engagement, and Work "
      "Code. If there is more than one client on a timesheet, three more columns (corresponding to each of the "
      "three fields) will be added to the export file.</I></H4>\r\n"
      "<FORM METHOD=POST NAME=input_form ACTION=/cgi-win/Tallibox.exe/modexport_ts>\r\n<TABLE>\r\n" + rowOne))
      << page;
  // Cuts out the text of the second select only and checks that nothing in it is preselected.
  EXPECT_FALSE(Contains(page.substr(page.find("<SELECT NAME=2>"), page.find("<SELECT NAME=3>") - page.find("<SELECT NAME=2>")),
                        "SELECTED"));
  // The timesheet format has 13 rows, so there is a select 13 and no select 14.
  EXPECT_TRUE(Contains(page, "<SELECT NAME=13>\r\n"));
  EXPECT_FALSE(Contains(page, "<SELECT NAME=14>"));
  EXPECT_TRUE(Contains(page, "</TABLE><P>\r\n<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + a +
                                 ">\r\n<INPUT TYPE=SUBMIT VALUE=\"Modify Format\">\r\n<INPUT TYPE=RESET "
                                 "VALUE=\"Reset Format\">\r\n</FORM>\r\n" + Footer(a, true)));

  // The expense format has 26 rows with options from 0 to 26, and no note about client profile
  // columns.
  const std::string expense = Get(ada, "modexport").output;
  EXPECT_TRUE(Contains(expense, "<H2><I>Modify Expense Report Export File Format</I></H2>\r\n<H3>Choose"));
  EXPECT_FALSE(Contains(expense, "<H4>Note:"));
  EXPECT_TRUE(Contains(expense, "ACTION=/cgi-win/Tallibox.exe/modexport>\r\n<TABLE>\r\n"));
  EXPECT_TRUE(Contains(expense, "<SELECT NAME=26>\r\n<OPTION>0\r\n"));
  EXPECT_TRUE(Contains(expense, "<OPTION>26\r\n</SELECT>"));
  EXPECT_FALSE(Contains(expense, "<SELECT NAME=27>"));
}

TEST_F(ExportFormatTest, ClashesAreRefusedNamingTheFirstPair) {
  const std::vector<int> before = Stored("\"InterfaceTS Export Spec\"");
  // These are the inputs of the FirstOrderClash cases, padded to 13 fields. Positions (2, 3) name
  // Corporation and Department, and positions (4, 9) name Cost Center and Miscellaneous 5.
  const std::vector<std::tuple<std::vector<int>, std::string, std::string>> cases = {
      {{2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Corporation", "Department"},
      {{5, 5, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0}, "Cost Center", "Miscellaneous 5"},
  };
  const std::string a = std::to_string(ada);
  for (const auto& [numbers, first, second] : cases) {
    const RunResult r = Post(ada, "/modexport_ts", Order(numbers));
    EXPECT_EQ(r.output, kHeaders + "<HTML><HEAD><TITLE>Quorvane Tallimo: Error!</TITLE></HEAD>\r\n" + kBodyLine +
                            kBannerNoP + "<H2>These two fields have the same order number:<br><i>" + first +
                            "</i><br>and<br><i>" + second + "</i></H2>\r\n"
                            "<H3>Please press the BACK button on your browser and correct this.</H3>\r\n" +
                            Footer(a, true));
    // A refused order leaves every stored number as it was.
    EXPECT_EQ(Stored("\"InterfaceTS Export Spec\""), before);
  }
}

TEST_F(ExportFormatTest, DistinctNumbersAreStored) {
  const std::string a = std::to_string(ada);
  // All zeros is accepted because zeros never clash. The reversed list shows that any distinct
  // numbers are stored in the order posted.
  const std::vector<std::vector<int>> accepted = {
      std::vector<int>(13, 0),
      {1, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0, 0},
      {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
  };
  for (const std::vector<int>& numbers : accepted) {
    const RunResult r = Post(ada, "/modexport_ts", Order(numbers));
    EXPECT_EQ(r.output, kHeaders + "<HTML><TITLE>Quorvane Tallimo: Modify Timesheet Export File Format</TITLE>\r\n" +
                            kBodyLine + kBanner + "<H2>Timesheet Export File Format modified successfully.</H2>\r\n" +
                            Footer(a, true));
    EXPECT_EQ(Stored("\"InterfaceTS Export Spec\""), numbers);
  }
  // The expense format takes 26 numbers, here posted as 26 down to 1.
  std::vector<int> expense(26, 0);
  for (int i = 0; i < 26; ++i) expense[i] = 26 - i;
  const RunResult r = Post(ada, "/modexport", Order(expense));
  EXPECT_TRUE(Contains(r.output, "<HTML><TITLE>Quorvane Tallimo: Modify Expense Report Export File Format</TITLE>\r\n" +
                                     kBodyLine + kBanner +
                                     "<H2>Expense Report Export File Format modified successfully.</H2>\r\n"))
      << r.output;
  EXPECT_EQ(Stored("\"Interface Export Spec\""), expense);
}

TEST_F(ExportFormatTest, IncompleteOrForeignPostsStoreNothing) {
  const std::vector<int> before = Stored("\"InterfaceTS Export Spec\"");
  // Dropping the last field leaves one numbered field unsent, which gives the unknown-field page.
  Fields missing = Order(std::vector<int>(13, 0));
  missing.pop_back();
  EXPECT_TRUE(Contains(Post(ada, "/modexport_ts", missing).output, "Unknown form field"));
  Fields text = Order(std::vector<int>(13, 0));
  // Index 3 is field "3". A word and a number above 13 are both refused without the success page.
  text[3].second = "two";
  EXPECT_FALSE(Contains(Post(ada, "/modexport_ts", text).output, "modified successfully"));
  Fields outside = Order(std::vector<int>(13, 0));
  outside[3].second = "14";
  EXPECT_FALSE(Contains(Post(ada, "/modexport_ts", outside).output, "modified successfully"));
  EXPECT_EQ(Stored("\"InterfaceTS Export Spec\""), before);
  // Only a "SuperUser".
  for (const std::int64_t who : {max, tom}) {
    // Field 0 is UserID, changed so that each user posts under their own ID.
    Fields fields = Order(std::vector<int>(13, 0));
    fields[0].second = std::to_string(who);
    EXPECT_TRUE(Contains(Post(who, "/modexport_ts", fields).output, kUnauthorized)) << who;
    // The compaction page is refused to them as well.
    for (const char* page : {"modexport", "modexport_ts", "compactdbase"}) {
      EXPECT_TRUE(Contains(Get(who, page).output, kUnauthorized)) << who << page;
    }
  }
  EXPECT_EQ(Stored("\"InterfaceTS Export Spec\""), before);
}

// ---- Password change ---------------------------------------------------------------------------

TEST_F(AdminIITest, AChangedPasswordEndsTheOldOneAndTheOtherSessions) {
  // A second session for tom is opened before the change; it must not survive it.
  const std::string other = site.StartSession(tom);
  const std::string t = std::to_string(tom);
  // The new password is typed twice and the old one is given for the check.
  const std::string done = Post(tom, "/changepassword", {{"UserID", t}, {"OldPassword", "Typist-Pass1"},
                                                         {"NewPassword", "Brand-New1"}, {"VerPassword", "Brand-New1"}})
                               .output;
  EXPECT_TRUE(Contains(done, "<H2>Password changed successfully.</H2>")) << done;
  // Logs in through /checkpassword with no session, so only the stored password decides the
  // result.
  const auto login = [&](const std::string& password) {
    Profile p = site.NewProfile("POST", "/checkpassword");
    p.Set("CGI", "Referer", kProgramRoot + "/").Set("Form Literal", "Username", "tom")
        .Set("Form Literal", "Password", password);
    return site.Run(kProgram, p).output;
  };
  EXPECT_TRUE(Contains(login("Typist-Pass1"), "Invalid Password!"));
  EXPECT_TRUE(Contains(login("Brand-New1"), "Main Menu"));
  // The session opened elsewhere before the change is gone.
  Profile menu = site.NewProfile("GET", "/menu/" + t, other);
  // The earlier session token is reused for the menu and must now be refused.
  menu.Set("CGI", "Referer", kProgramRoot + "/checkpassword");
  EXPECT_TRUE(Contains(site.Run(kProgram, menu).output, kUnauthorized));
}

// ---- Compaction --------------------------------------------------------------------------------

class CompactionTest : public AdminIITest {
 protected:
  // The request of the compaction page, its session already started.
  Profile CompactionRequest() {
    // Starts ada's session when the request is built. A test can build the request first and run
    // it later, as the held-lock test does.
    Profile p = site.NewProfile("GET", "/compactdbase/" + std::to_string(ada), site.StartSession(ada));
    p.Set("CGI", "Referer", kProgramRoot + "/admin/" + std::to_string(ada));
    return p;
  }
  std::string Compact() { return site.Run(kProgram, CompactionRequest()).output; }
  // The page with its heading; a compaction done on a database server says that it made no copy.
  std::string Page(const std::string& heading) {
    // The no-copy note is added only to the success page and only on Postgres; the in-use page
    // never has it.
    const std::string noCopy =
        heading == kDone && test::OnPostgres()
            ? "<P>The database is kept by a database server: no copy of it was made here. "
              "The server's own backups keep its copies.\r\n"
            : "";
    return kHeaders + "<HTML><TITLE>Quorvane Tallimo: Compact Database</TITLE>\r\n" + kBodyLine + kBanner +
           "<H2>" + heading + "</H2>\r\n" + noCopy + Footer(std::to_string(ada), true);
  }
  // Members declared later are still visible inside member functions, so Page can use kDone and
  // kInUse.
  const std::string kDone = "Quorvane Tallimo database compacted successfully.";
  const std::string kInUse = "Quorvane Tallimo database currently in use.<BR>Please try again later.";

  fs::path Dir() const { return site.DatabasePath().parent_path(); }
  // The inode shows whether the database file was rewritten in place. The result of stat is not
  // checked, and a failed stat leaves the zeroed inode.
  ino_t Inode() const {
    struct stat s {};
    stat(site.DatabasePath().c_str(), &s);
    return s.st_ino;
  }
  // Fails the current test if the query gives no row, then reads the column aliased N.
  std::int64_t Count(Database& db, const std::string& sql) {
    Statement s = db.Prepare(sql);
    EXPECT_TRUE(s.Step());
    return s.Integer("N");
  }
  // Reduces the integrity report to "ok" or its first problem, so an EXPECT_EQ shows the problem
  // text.
  std::string Integrity(Database& db) {
    const std::vector<std::string> problems = db.IntegrityProblems();
    return problems.empty() ? "ok" : problems.front();
  }
  // All inserts share one transaction and commit together.
  void AddNotes(int count, const std::string& note) {
    Database& db = site.Db();
    Transaction t(db);
    for (int i = 0; i < count; ++i) db.Prepare("INSERT INTO Probe (Note) VALUES (:n)").Bind(":n", note).Run();
    t.Commit();
  }
};

TEST_F(CompactionTest, TwiceInARowKeepsTheFileAndTheStateBefore) {
  // Skipped unless the database is SQLite, since the test looks at the file and its copy.
  TALLIBOX_SQLITE_ONLY("the file and its copy");
  const ino_t inode = Inode();
  // About 400 KB of notes are written and then deleted to leave free pages, which the compaction
  // must reclaim to bring freelist_count to 0.
  AddNotes(2000, std::string(200, 'x'));
  site.Db().Execute("DELETE FROM Probe");
  AddNotes(1, "first");
  // A compacted file left by an interrupted compaction of old does not stand in the way.
  test::WriteFile(Dir() / "Tallibox_new.mdb", "left over");
  // The leftover Tallibox_new.mdb is removed by the compaction rather than blocking it; its
  // absence is checked below.
  EXPECT_EQ(Compact(), Page(kDone));
  {
    Database& db = site.Db();
    EXPECT_EQ(Count(db, "SELECT freelist_count AS N FROM pragma_freelist_count"), 0);
  }
  AddNotes(1, "second");
  {
    // Someone looks into the first copy and leaves its log behind; the next copy ignores it.
    Database first = Database::Open((Dir() / "Tallibox.bak").string());
    // The copy from the first compaction holds only the "first" note.
    EXPECT_EQ(Count(first, "SELECT COUNT(*) AS N FROM Probe"), 1);
    // Turning off automatic checkpoints keeps the two inserts below from being checkpointed
    // automatically while this connection is open.
    first.Execute("PRAGMA wal_autocheckpoint=0");
    first.Execute("INSERT INTO Probe (Note) VALUES ('in the old copy only')");
    first.Execute("INSERT INTO Probe (Note) VALUES ('in the old copy only')");
  }
  // The second compaction must build its copy from the live database, not from the altered old
  // copy.
  EXPECT_EQ(Compact(), Page(kDone));

  // The live file keeps its inode through both compactions, so it is rewritten in place and never
  // swapped for another file.
  EXPECT_EQ(Inode(), inode);
  EXPECT_FALSE(fs::exists(Dir() / "Tallibox_new.mdb"));
  EXPECT_FALSE(fs::exists(Dir() / "Tallibox.bak.partial"));
  // The copy holds the state before the second compaction.
  Database copy = Database::Open((Dir() / "Tallibox.bak").string());
  // Two notes, "first" and "second", are the live state before the second compaction. Three would
  // mean the old copy's two extra rows had survived.
  EXPECT_EQ(Count(copy, "SELECT COUNT(*) AS N FROM Probe"), 2);
  // The three employees created by the fixture.
  EXPECT_EQ(Count(copy, "SELECT COUNT(*) AS N FROM Employees"), 3);
  Database& live = site.Db();
  EXPECT_EQ(Count(live, "SELECT COUNT(*) AS N FROM Probe"), 2);
  EXPECT_EQ(Integrity(live), "ok");
}

TEST_F(CompactionTest, AWriterInAnotherProcessLosesNothing) {
  constexpr int kWrites = 400;
  // The child process writes while the parent compacts, so the two run as separate programs
  // against the same database.
  const pid_t writer = fork();
  if (writer == 0) {
    int code = 0;
    try {
      for (int i = 0; i < kWrites; ++i) {
        // Each write opens its own connection and commits its own transaction, so the compaction
        // can fall between any two writes.
        Database db = site.OpenDatabase();
        Transaction t(db);
        db.Prepare("INSERT INTO Probe (Note) VALUES (:n)").Bind(":n", "write " + std::to_string(i)).Run();
        t.Commit();
      }
    } catch (...) {
      code = 1;
    }
    // _exit leaves the child without running the parent's destructors or test teardown. Exit code
    // 1 reports any exception.
    _exit(code);
  }
  ASSERT_GT(writer, 0);
  // Compact while the writer is at work: wait for its first rows, then compact a few times.
  for (;;) {
    Database& db = site.Db();
    if (Count(db, "SELECT COUNT(*) AS N FROM Probe") > 0) break;
  }
  for (int round = 0; round < 3; ++round) {
    // A compaction may find the writer active and answer with the in-use page; either page is
    // acceptable.
    const std::string page = Compact();
    EXPECT_TRUE(page == Page(kDone) || page == Page(kInUse)) << page;
  }
  EXPECT_EQ(test::WaitForProgram(writer), 0);
  Database& db = site.Db();
  // All 400 rows exist exactly once, each with its own note, and none was lost or duplicated.
  EXPECT_EQ(Count(db, "SELECT COUNT(*) AS N FROM Probe"), kWrites);
  EXPECT_EQ(Count(db, "SELECT COUNT(DISTINCT Note) AS N FROM Probe"), kWrites);
  EXPECT_EQ(Integrity(db), "ok");
}

TEST_F(CompactionTest, AHeldWriteLockGivesTheInUsePage) {
  // Skipped on a database server, which compacts beside its writers.
  TALLIBOX_SQLITE_ONLY("a database server compacts beside its writers");
  const ino_t inode = Inode();
  AddNotes(3, "before");
  const Profile request = CompactionRequest();
  {
    Database& holder = site.Db();
    // The transaction with an uncommitted insert holds the write lock while the compaction request
    // runs.
    Transaction t(holder);
    holder.Prepare("INSERT INTO Probe (Note) VALUES ('held')").Run();
    // The request was built before the lock was taken, so its session start is not blocked.
    EXPECT_EQ(site.Run(kProgram, request).output, Page(kInUse));
    t.Commit();
  }
  // The refused compaction leaves the file, its three earlier rows and the held row (committed
  // just above) in place.
  EXPECT_EQ(Inode(), inode);
  Database& db = site.Db();
  EXPECT_EQ(Count(db, "SELECT COUNT(*) AS N FROM Probe"), 4);
  EXPECT_EQ(Integrity(db), "ok");
  // Once the lock is gone the compaction goes through.
  EXPECT_EQ(Compact(), Page(kDone));
  // After a real compaction all 4 rows remain.
  EXPECT_EQ(Count(db, "SELECT COUNT(*) AS N FROM Probe"), 4);
}

}  // namespace
}  // namespace tallibox
