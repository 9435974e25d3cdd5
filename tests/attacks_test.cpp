// Hostile requests through tallibox-server, by employees of each access level ("User",
// "Manager", "SuperUser") and by strangers: texts that would break SQL or a page, other
// employees' identifiers, forms from other sites, sessions that have ended, export downloads and
// bodies of very many parts. Each is refused or taken as plain text: the tables and their rows
// stay as they were, a stored text is the text as sent, and every page shows it escaped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "app/dispatch.hpp"
#include "auth/sessions.hpp"
#include "cgi/html.hpp"
#include "routes/standard_routes.hpp"
#include "site/site_tool.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"
#include "support/running_server.hpp"
#include "support/text.hpp"

namespace tallibox {
namespace {

namespace fs = std::filesystem;
using test::Contains;
using Fields = std::vector<std::pair<std::string, std::string>>;
using Response = std::optional<test::HttpResponse>;

// The path of the program on the test server: Get and Post put it in front of every selector they
// send, and kSiteRoot appends it to kOrigin to build Referers.
const std::string kProgramPath = "/cgi-bin/Tallibox.exe";
// The program's address as the site's own pages give it in a Referer or an Origin.
const std::string kOrigin = "http://127.0.0.1";
// The base of every Referer built here. RefererFor adds a page's AuthorizedURL and an employee id
// to it, and Post sends it with a trailing slash when the caller gives no Referer.
const std::string kSiteRoot = kOrigin + kProgramPath;
using test::kUnauthorized;
// CreateSite gives this password to the site's own account, and AddEmployee stores its hash for
// every employee it adds. Each login in the suite sends it, until a "changepassword" request
// replaces it for one employee.
const std::string kPassword = "Known-Pass-1";

// Texts that end a quoted SQL value and add a statement or a condition of their own.
const std::vector<std::string> kSqlBreakers = {"' OR 1=1 --", "\"; DROP TABLE Employees; --"};
// What only those texts hold: a stored text holding one of them must hold the whole text.
const std::vector<std::string> kSqlMarks = {"OR 1=1", "DROP TABLE"};
// A text that ends an element or an attribute, quoted either way, and runs a script.
const std::string kMarkup = "<script>alert(1)</script>\"><img src=x onerror=alert(1)>'";

// Every table's rows as texts (their values joined by a unit separator), and the schema's
// entries; not the logins' own tables, which change as they are used.
using Snapshot = std::map<std::string, std::multiset<std::string>>;

// Takes apart a row text that Take built, at each char(31) separator. A row with n separators
// gives n+1 cells: "a\x1fb\x1f" gives "a", "b" and "", and an empty row gives one empty cell.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  // Each pass takes the text up to the next separator and moves start past it. The loop ends when
  // no separator is left.
  for (std::size_t at; (at = row.find('\x1f', start)) != std::string::npos; start = at + 1) {
    cells.push_back(row.substr(start, at - start));
  }
  // The piece after the last separator, which may be empty, is taken outside the loop, so it is
  // never lost.
  cells.push_back(row.substr(start));
  return cells;
}

// A form as its page sends it, and what a valid one may change.
struct FormCase {
  // The segment after the program path that Post sends the form to, such as "newtimesheet".
  std::string selector;
  const std::int64_t* actor;            // whose session sends it; none for the login form
  std::function<Fields(int n)> fields;  // `n` numbers the request, for names that must be new
  // A table's name and how many of its rows one request may change or delete without Damage
  // reporting them. A table that is not listed allows none.
  std::map<std::string, int> mayChange = {};
  // Fields stored as they come, without a check or a conversion that could stop the form before
  // the others are stored: they take the text together, in one request; the others one by one.
  std::set<std::string> together = {};
};

// One site, one database and one server serve the whole suite: SetUpTestSuite builds them once,
// and every test reads and writes the same tables. Rows that a test adds are still there when the
// next test runs.
class Attacks : public ::testing::Test {
 protected:
  // The two teams are built here. boss manages chen and novak, patel manages ortiz, and admin is
  // the site's own account, found by its username. The server starts only after these rows and the
  // profile exist.
  static void SetUpTestSuite() {
    dir = new test::TempDir();
    CreateSiteOptions options;
    options.site = (dir->path() / "site").string();
    options.password = kPassword;
    CreateSite(options);
    // Hashed once and bound by every AddEmployee, so adding an employee directly costs no new
    // hash.
    passwordHash = new std::string(test::TestPasswordHash(kPassword));
    admin = IdOf("admin");
    // A manager of 0 makes AddEmployee store the employee as its own manager. boss and patel
    // therefore each head a team.
    boss = AddEmployee("Morgan", "Reyes", "mreyes", "Manager", 0, false);
    chen = AddEmployee("Jamie", "Chen", "jchen", "User", boss, true);  // client profile layout
    novak = AddEmployee("Alex", "Novak", "anovak", "User", boss, false);
    patel = AddEmployee("Kiran", "Patel", "kpatel", "Manager", 0, false);
    ortiz = AddEmployee("Lee", "Ortiz", "lortiz", "User", patel, false);
    // The client profile whose id chen's profile-layout timesheets send as ProfileID.
    Database db = OpenDatabase();
    db.Execute("INSERT INTO ClientProfiles (Client, Engagement, Bill, Charge, Rate, Comments) "
               "VALUES ('Acme Freight', 'AF01', 1, 'Hourly', 950000, '')");
    // Nothing else has written ClientProfiles since the site was created, so the highest id
    // belongs to the row just inserted.
    Statement last = db.Prepare("SELECT MAX(ProfileID) AS N FROM ClientProfiles");
    ASSERT_TRUE(last.Step());
    profile = last.Integer("N");
    last.Finish();
    // The server is started on the finished site and writes its log into the temporary directory.
    server = new test::RunningServer(SitePath(), {}, dir->path() / "server.log");
  }
  // The server is deleted before the directory it runs in, and the password hash before the
  // directory, the reverse of the order they were made.
  static void TearDownTestSuite() {
    delete server;
    delete passwordHash;
    delete dir;
  }

  static fs::path SitePath() { return dir->path() / "site"; }
  // Every helper opens its own connection through this, so each Take or check reads what the
  // server has already written.
  static Database OpenDatabase() {
    return Database::Open((SitePath() / "db" / "Tallibox.mdb").string());
  }
  // Returns 0 when no employee has the username. EndedSessionsAreRefused uses that to confirm a
  // deletion.
  static std::int64_t IdOf(const std::string& username) {
    Database db = OpenDatabase();
    Statement row = db.Prepare("SELECT EmployeeID FROM Employees WHERE Username = :name");
    row.Bind(":name", username);
    // Only the first matching row is read, so a repeated username gives the first row's id.
    return row.Step() ? row.Integer("EmployeeID") : 0;
  }
  // An employee with the known password; one without a manager manages itself.
  static std::int64_t AddEmployee(const std::string& first, const std::string& last,
                                  const std::string& username, const std::string& level,
                                  std::int64_t manager, bool profileLayout) {
    // The row is inserted first and the manager set afterwards, because an employee with no
    // manager needs its own id, which exists only after Insert. RateAccess 1 gives the client
    // profile layout and 0 the rate layout; the employee number is "N-" followed by the username.
    Database db = OpenDatabase();
    const std::int64_t id =
        db.Prepare("INSERT INTO Employees (FirstName, LastName, EmployeeNumber, Department, "
                   "Username, Password, AccessLevel, RateAccess, Corporation, CostCenter) VALUES "
                   "(:first, :last, :number, '1', :username, :password, :level, :rate, 'QT', 'CC1')")
            .Bind(":first", first)
            .Bind(":last", last)
            .Bind(":number", "N-" + username)
            .Bind(":username", username)
            .Bind(":password", *passwordHash)
            .Bind(":level", level)
            .Bind(":rate", profileLayout ? 1 : 0)
            .Insert();
    // For a manager of 0, ManagerID becomes id itself. For example, boss added with 0 and given id
    // 2 gets ManagerID 2.
    db.Prepare("UPDATE Employees SET ManagerID = :manager WHERE EmployeeID = :id")
        .Bind(":manager", manager ? manager : id)
        .Bind(":id", id)
        .Run();
    return id;
  }
  // A timesheet of the week of 12/06/26 with one row for the client.
  static std::int64_t AddSheet(std::int64_t employee, const std::string& client, bool approved = false) {
    // The sheet starts unapproved unless approved is set, and its totals are fixed whatever the
    // client.
    Database db = OpenDatabase();
    const std::int64_t id =
        db.Prepare("INSERT INTO Timesheets (EmployeeID, DateSubmitted, TotalHours, TotalPay, "
                   "Approved) VALUES (:e, '2026-12-06', 80000, 8000000, :a)")
            .Bind(":e", employee)
            .Bind(":a", approved ? 1 : 0)
            .Insert();
    // :t is bound to both TimesheetID and PageID, so the sheet heads its own "Log Another" series.
    // ALogAnotherSeriesHoldsOneEmployeesTimesheets expects that a new series looks the same way.
    db.Prepare("INSERT INTO \"Timesheet Details\" (TimesheetID, PageID, Client, Engagement, WorkCode, "
               "Bill, MonHours, Rate, Charge) VALUES (:t, :t, :client, 'E1', 'W1', 1, 80000, "
               "1000000, 'Hourly')")
        .Bind(":t", id)
        .Bind(":client", client)
        .Run();
    return id;
  }
  // An expense report of the same week with one lunch.
  static std::int64_t AddReport(std::int64_t employee, const std::string& name) {
    // The report's name comes from the caller. Its single lunch row has category 7, and
    // ExpenseItemDestination is left empty.
    Database db = OpenDatabase();
    const std::int64_t id =
        db.Prepare("INSERT INTO \"Expense Reports\" (EmployeeID, ExpenseRptName, DateSubmitted, "
                   "BusinessPurpose, City) VALUES (:e, :name, '2026-12-06', 'Visit', '')")
            .Bind(":e", employee)
            .Bind(":name", name)
            .Insert();
    db.Prepare("INSERT INTO \"Expense Details\" (ExpenseReportID, ExpenseCategoryID, ExpenseDate, "
               "ExpenseItemAmount, ExpenseItemDestination) VALUES (:r, 7, '2026-12-07', 125000, '')")
        .Bind(":r", id)
        .Run();
    return id;
  }
  // A live session of the employee, as a login starts it; returns its token.
  static std::string NewSession(std::int64_t employee, std::int64_t ageSeconds = 0) {
    // The counter and the process id make every token unique within a run and apart from other
    // runs, so no two sessions ever share a TokenHash.
    static int counter = 0;
    const std::string token = "attack-token-" + std::to_string(employee) + "-" +
                              std::to_string(++counter) + "-" + std::to_string(getpid());
    // ageSeconds moves both Created and LastSeen back. 400 days, as the tests use it, makes a
    // session both old and idle.
    const std::int64_t when = static_cast<std::int64_t>(std::time(nullptr)) - ageSeconds;
    OpenDatabase()
        .Prepare("INSERT INTO Sessions (TokenHash, EmployeeID, Created, LastSeen) "
                 "VALUES (:hash, :employee, :when, :when)")
        .Bind(":hash", SessionTokenHash(token))
        .Bind(":employee", employee)
        .Bind(":when", when)
        .Run();
    return token;
  }

  // Builds a snapshot of the database. Each sqlite_master entry is kept as type, name and sql
  // joined by char(31), so a table or index that is dropped or added shows. Each table's rows
  // become one text each. The multiset keeps duplicate rows, so deleting one of two equal rows
  // still shows.
  static Snapshot Take() {
    Database db = OpenDatabase();
    Snapshot snapshot;
    std::vector<std::string> tables;
    // A view or index with no sql still gets an entry, through COALESCE.
    Statement schema = db.Prepare(
        "SELECT type || char(31) || name || char(31) || COALESCE(sql, '') AS r, type, name "
        "FROM sqlite_master");
    while (schema.Step()) {
      snapshot["sqlite_master"].insert(schema.Text("r"));
      const std::string name = schema.Text("name");
      // Sessions and LoginFailures change with every login, and sqlite_sequence with every insert,
      // so their rows are left out; their schema entries are still compared.
      if (schema.Text("type") == "table" && name != "Sessions" && name != "LoginFailures" &&
          name != "sqlite_sequence") {
        tables.push_back(name);
      }
    }
    for (const std::string& table : tables) {
      std::string row;
      // The table's name is bound, not spliced, so a name with spaces or quotes needs no escaping
      // here.
      Statement columns = db.Prepare("SELECT name FROM pragma_table_info(:table)");
      columns.Bind(":table", table);
      while (columns.Step()) {
        // With columns A and B this builds "COALESCE(CAST([A] AS TEXT), '(null)') || char(31) ||
        // COALESCE(CAST([B] AS TEXT), '(null)')". A NULL then differs from an empty text, and no
        // NULL turns the whole row into NULL.
        row += std::string(row.empty() ? "" : " || char(31) || ") + "COALESCE(CAST([" +
               columns.Text("name") + "] AS TEXT), '(null)')";
      }
      // The table name is bracketed because several have spaces, such as "Timesheet Details".
      Statement rows = db.Prepare("SELECT " + row + " AS r FROM [" + table + "]");
      std::multiset<std::string>& kept = snapshot[table];
      while (rows.Step()) kept.insert(rows.Text("r"));
    }
    return snapshot;
  }

  // What a request did beyond what it may: tables gone, more rows changed or deleted than
  // `mayChange` allows a table, a stored text that holds part of the request's SQL-breaking
  // text but not all of it. Empty when nothing.
  static std::string Damage(const Snapshot& before, const Snapshot& after,
                            const std::map<std::string, int>& mayChange = {},
                            const std::string& sent = "") {
    // The report is built by appending "...; " notes, so the empty string means nothing was found.
    std::string damage;
    for (const auto& [table, rows] : before) {
      const auto now = after.find(table);
      if (now == after.end()) {
        damage += "table " + table + " is gone; ";
        continue;
      }
      int gone = 0;
      // upper_bound jumps past every copy of the current text, so each distinct row is counted
      // once.
      for (auto it = rows.begin(); it != rows.end(); it = rows.upper_bound(*it)) {
        const auto was = rows.count(*it);
        const auto is = now->second.count(*it);
        // A changed row counts as gone, because its old text is no longer present. A row held
        // twice before and once after adds 1.
        if (is < was) gone += static_cast<int>(was - is);
      }
      const auto allowed = mayChange.find(table);
      // A table outside mayChange allows 0 rows, so any row gone from it is damage.
      if (gone > (allowed == mayChange.end() ? 0 : allowed->second)) {
        damage += std::to_string(gone) + " rows of " + table + " changed or deleted; ";
      }
      // Only rows whose text is new are searched. Rows that stood before, marks and all, are
      // skipped.
      for (const std::string& row : now->second) {
        if (rows.count(row) > 0) continue;
        for (const std::string& cell : Cells(row)) {
          for (const std::string& mark : kSqlMarks) {
            // A mark counts only when the cell lacks the whole sent text. With "' OR 1=1 --" sent,
            // a cell "x' OR 1=1 --" passes, but a cell holding "OR 1=1" without the quote and
            // dashes is damage. With nothing sent, every mark in a new row is damage.
            if (Contains(cell, mark) && (sent.empty() || !Contains(cell, sent))) {
              damage += table + " holds \"" + cell + "\"; ";
            }
          }
        }
      }
    }
    return damage;
  }

  // The tables whose rows differ, with the number of rows added and gone; empty when none.
  static std::string Changes(const Snapshot& before, const Snapshot& after) {
    // Unlike Damage, this ignores mayChange. Any added or lost row of any compared table makes the
    // result non-empty.
    std::string changes;
    std::set<std::string> tables;
    for (const auto& entry : before) tables.insert(entry.first);
    for (const auto& entry : after) tables.insert(entry.first);
    for (const std::string& table : tables) {
      const auto was = before.find(table);
      const auto is = after.find(table);
      // A table present on one side only is compared with an empty set, so its rows count all as
      // added or all as gone.
      const std::multiset<std::string> none;
      const auto& old = was == before.end() ? none : was->second;
      const auto& now = is == after.end() ? none : is->second;
      // The check is on the whole multisets. Any difference gives an entry, even "0 added, 0 gone"
      // when only a duplicate's count changed.
      if (old == now) continue;
      int added = 0, gone = 0;
      // A row is counted as added only when no equal text stood before, so a second copy of an old
      // row is not counted.
      for (const std::string& row : now) added += old.count(row) == 0;
      for (const std::string& row : old) gone += now.count(row) == 0;
      changes += table + ": " + std::to_string(added) + " added, " + std::to_string(gone) + " gone; ";
    }
    return changes;
  }

  // Whether every SQL-breaking text stands, as it was sent, in a column of a table.
  static bool HoldsEveryBreaker(const std::string& table, const std::string& column) {
    Database db = OpenDatabase();
    for (const std::string& text : kSqlBreakers) {
      // The table and column are spliced into the SQL, so callers quote names with spaces
      // themselves, as with "\"Timesheet Details\"". The text is bound.
      Statement row = db.Prepare("SELECT COUNT(*) AS N FROM " + table + " WHERE " + column + " = :text");
      row.Bind(":text", text);
      // Stops at the first breaker that no row holds exactly as sent. Every text in kSqlBreakers
      // must be found.
      if (!row.Step() || row.Integer("N") == 0) return false;
    }
    return true;
  }

  // The cookie's name is kSessionCookie. An empty token never reaches here, because Get and Post
  // send no cookie then.
  static std::string Cookie(const std::string& token) {
    return std::string(kSessionCookie) + "=" + token;
  }

  // A Referer that the page of a GET path ("/approve_ts/5") accepts: a page that links to it.
  static std::string RefererFor(const std::string& path) {
    // Works on a GET path. For "/approve_ts/5" the selector is "approve_ts", read from the first
    // segment.
    const std::size_t slash = path.find('/', 1);
    std::string selector = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    // The routes' selectors are matched in upper case, so "approve_ts" becomes "APPROVE_TS".
    for (char& c : selector) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The employee id is the last segment: "5" in "/approve_ts/5", and "4" in
    // "/gettimesheet/12/4".
    const std::string user = path.substr(path.rfind('/') + 1);
    // Only a route with this selector and a page can give a Referer. The first such page with an
    // AuthorizedURL other than '---', in rowid order, is used.
    for (const GetRoute& route : StandardRoutes().get) {
      if (route.selector != selector || !route.page) continue;
      Database db = OpenDatabase();
      Statement from = db.Prepare(
          "SELECT AuthorizedURL FROM \"HTML Pages\" WHERE PageID = :page AND AuthorizedURL <> '---' "
          "ORDER BY rowid");
      from.Bind(":page", *route.page);
      // For example kSiteRoot + "/" + AuthorizedURL + "/5": the address of a page that links to
      // the requested one.
      if (from.Step()) return kSiteRoot + "/" + from.Text("AuthorizedURL") + "/" + user;
    }
    // With no matching route or page, the site's root is used.
    return kSiteRoot + "/";
  }

  static Response Get(const std::string& token, const std::string& path, std::string referer = "",
                      test::Headers headers = {}) {
    // No token means no cookie, as for a stranger.
    if (!token.empty()) headers.emplace_back("Cookie", Cookie(token));
    // "-" sends none.
    if (referer != "-") headers.emplace_back("Referer", referer.empty() ? RefererFor(path) : referer);
    return server->Client().Get(kProgramPath + path, headers);
  }
  static Response Post(const std::string& token, const std::string& selector, const Fields& fields,
                       test::Headers headers = {}) {
    if (!token.empty()) headers.emplace_back("Cookie", Cookie(token));
    bool referer = false;
    // A Referer from the caller is kept; otherwise the site's root is sent as one. No Origin is
    // sent unless the caller adds it.
    for (const auto& [name, value] : headers) referer = referer || name == "Referer";
    if (!referer) headers.emplace_back("Referer", kSiteRoot + "/");
    return server->Client().PostForm(kProgramPath + "/" + selector, fields, headers);
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }

  // Sends each form once for every field and every SQL-breaking text, the text in that field
  // alone (or in the form's fields that go together): the answer is a page (or the program's
  // error page), the tables and rows are intact, a stored text is the text as sent, and no other
  // team's employee shows in the page of a "User" or a "Manager".
  static void SendEveryFieldBroken(const std::vector<FormCase>& cases) {
    // n grows across every request of every form, so a form whose fields depend on n, such as a
    // new username, never repeats one.
    int n = 0;
    Snapshot before = Take();
    for (const FormCase& form : cases) {
      const std::string token = form.actor ? NewSession(*form.actor) : "";
      // The together set comes first, as one entry; each other field becomes its own entry. Three
      // fields and no together set give three entries, and with the two breakers six requests.
      std::vector<std::set<std::string>> sets;
      if (!form.together.empty()) sets.push_back(form.together);
      // fields(0) is used only to list the form's names. The requests use fresh numbers.
      for (const auto& [name, value] : form.fields(0)) {
        if (form.together.count(name) == 0) sets.push_back({name});
      }
      for (const std::set<std::string>& broken : sets) {
        for (const std::string& text : kSqlBreakers) {
          // The breaker goes into every field of the set at once, and every other field keeps its
          // valid value.
          Fields fields = form.fields(++n);
          const std::string where =
              form.selector + " " + (broken.size() == 1 ? *broken.begin() : "(texts)") + "=" + text;
          for (auto& [name, value] : fields) {
            // Fields sharing a name are all replaced, since the loop visits every entry.
            if (broken.count(name) > 0) value = text;
          }
          const Response res = Post(token, form.selector, fields);
          ASSERT_TRUE(res) << where;
          // The program's error page is accepted as well as a page. What matters is the state of
          // the tables afterwards.
          EXPECT_TRUE(res->status == 200 || res->status == 500) << where << ": " << res->status;
          // The tables after one request are those before the next: nothing else writes them.
          Snapshot after = Take();
          EXPECT_EQ(Damage(before, after, form.mayChange, text), "") << where;
          before = std::move(after);
          // ortiz is on patel's team, so no page answering anyone but admin may name it.
          if (form.actor != &admin) {
            EXPECT_FALSE(Contains(res->body, "Ortiz")) << where;
          }
          // The login form is sent with no session. A breaker in its username or password must not
          // log anyone in, so no cookie may be set.
          if (!form.actor) {
            EXPECT_FALSE(res->HasHeader("Set-Cookie")) << where;
          }
        }
      }
    }
  }

  // The fields of the timesheet form, rate layout: one row typed in, two empty.
  static Fields RateSheet(std::int64_t who, const std::string& identity) {
    // In the rate layout the identity text goes in EmployeeID, and UserID carries the id.
    Fields f = {{"MSIE", "1"}, {"UserID", Id(who)}, {"PageID", "0"}, {"CALLFUNC", "0"},
                {"TimesheetID", "0"}, {"EmployeeID", identity}, {"Sunday_Date", "12/06/26"},
                {"Another", "0"}, {"totalhours", "8"}};
    for (int n = 1; n <= 3; ++n) {
      const std::string row = "client" + std::to_string(n) + "_";
      const bool used = n == 1;
      f.insert(f.end(), {{row + "ClientName", used ? "Acme" : ""}, {row + "Engagement", used ? "E1" : ""},
                         {row + "WorkCode", used ? "W1" : ""}});
      // Only the used row sends "Billed", since a browser sends no field for an unticked checkbox.
      if (used) f.push_back({row + "Billed", "on"});
      for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}) {
        f.push_back({row + day, used && std::string(day) == "mon" ? "8" : "0"});
      }
      // The rate layout still sends ProfileID_1 to _3, each as "0".
      f.insert(f.end(), {{row + "rate", used ? "10" : "0"}, {row + "charge", "Hourly"},
                         {row + "total", used ? "8" : "0"}, {"ProfileID_" + std::to_string(n), "0"}});
    }
    return f;
  }
  // The same in the client profile layout: the first row's profile with eight hours.
  static Fields ProfileSheet(std::int64_t who, const std::string& identity, std::int64_t profileId) {
    // The header fields are the same as the rate layout's. Each row then names a profile instead
    // of a client, engagement and rate.
    Fields f = {{"MSIE", "1"}, {"UserID", Id(who)}, {"PageID", "0"}, {"CALLFUNC", "0"},
                {"TimesheetID", "0"}, {"EmployeeID", identity}, {"Sunday_Date", "12/06/26"},
                {"Another", "0"}, {"totalhours", "8"}};
    for (int n = 1; n <= 3; ++n) {
      const std::string row = "client" + std::to_string(n) + "_";
      const bool used = n == 1;
      // All three rows name the profile, but only row 1 has a work code and hours.
      f.insert(f.end(), {{"ProfileID_" + std::to_string(n), Id(profileId)},
                         {row + "WorkCode", used ? "W1" : ""}});
      for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}) {
        f.push_back({row + day, used && std::string(day) == "mon" ? "8" : "0"});
      }
      f.push_back({row + "total", used ? "8" : "0"});
    }
    return f;
  }
  // The fields of the expense report form: two lunches, a drive to Boston, a justified taxi.
  static Fields Report(std::int64_t who, const std::string& identity) {
    // City holds seven entries, each ending in a comma: "Boston" and six empty ones. The markup
    // test sends seven entries there too.
    Fields f = {{"MSIE", "1"}, {"UserID", Id(who)}, {"CALLFUNC", "0"}, {"EmployeeID", identity},
                {"purpose", "Client visit"}, {"customer", "March trip"}, {"Sunday_Date", "12/06/26"},
                {"GasPrice2", "0.28"}, {"City", "Boston,,,,,,,"}, {"MiscDate", "12/07/26,"},
                {"MiscRea", "Taxi,"}, {"MiscAmt", "5.00,"}, {"GRID_COUNTER", "3"},
                {"ADJ_VALUE1", "0"}, {"ADJ_VALUE2", "10"}, {"ADJ_VALUE3", "0"},
                {"GRID_DEST", "Boston,"}, {"ExpenseReportID", "0"}};
    for (int c = 1; c <= 12; ++c) {
      const std::string k = std::to_string(c);
      // Only categories 7 and 10 have values. Each value list and its cell list hold the same
      // number of comma-ended entries, two for 7 and one for 10.
      f.push_back({"GRID_VALUES_" + k, c == 7 ? "12.50,8.00," : c == 10 ? "28.00," : ""});
      f.push_back({"GRID_CELLS_" + k, c == 7 ? "Mon_7_2,Tue_7_3," : c == 10 ? "Wed_10_4," : ""});
    }
    return f;
  }
  // The employee form as a "SuperUser" sends it: every field filled.
  static Fields EmployeeForm(const std::string& username, const std::string& text = "") {
    // With text given, every free-text field takes it in place of its default. Username, Password,
    // Dept, ManagerID, AccessLevel and RateAccess keep theirs. EmployeeForm("x", kMarkup) sends
    // FirstName kMarkup and Dept "2".
    const auto v = [&](const std::string& value) { return text.empty() ? value : text; };
    return {{"MSIE", "1"}, {"UserID", Id(admin)}, {"FirstName", v("Lou")}, {"LastName", v("Hart")},
            {"EmployeeNumber", v("E-17")}, {"Title", v("Engineer")}, {"Dept", "2"},
            {"ManagerID", Id(boss)}, {"EmailName", v("lou@example.com")}, {"Address", v("1 Main St")},
            {"City", v("Springfield")}, {"StateOrProvince", v("IL")}, {"ZipA", v("62701")},
            {"ZipB", v("1234")}, {"Country", v("USA")}, {"HPA", v("217")}, {"HPB", v("555")},
            {"HPC", v("0101")}, {"WPA", v("217")}, {"WPB", v("555")}, {"WPC", v("0202")},
            {"Extension", v("42")}, {"Username", username}, {"Password", "Lucky-Pass-1"},
            {"Corporation", v("QT")}, {"CostCenter", v("CC10")}, {"Misc1", v("m1")},
            {"Misc2", v("m2")}, {"Misc3", v("m3")}, {"Misc4", v("m4")}, {"Misc5", v("m5")},
            {"AccessLevel", "User"}, {"RateAccess", "on"}, {"Notes", v("A note")}};
  }
  // Drops every field with one of the names, which is how an unticked checkbox is left out.
  static Fields Without(Fields fields, const std::set<std::string>& names) {
    std::erase_if(fields, [&](const auto& field) { return names.count(field.first) > 0; });
    return fields;
  }
  // Every field of a given name takes the new value; a name not present is appended at the end.
  // The form's order is otherwise kept.
  static Fields With(Fields fields, const Fields& values) {
    for (const auto& [name, value] : values) {
      bool found = false;
      for (auto& field : fields) {
        if (field.first == name) {
          field.second = value;
          found = true;
        }
      }
      if (!found) fields.emplace_back(name, value);
    }
    return fields;
  }
  // A ticked list of one record, as the approval and deletion lists send it.
  static Fields Ticked(std::int64_t user, std::int64_t employee, const std::string& idField,
                       std::int64_t record) {
    // The shape of a one-item list: itemcount 1, the item ticked as checked1, and its record id
    // under idField + "_1".
    return {{"UserID", Id(user)}, {"EmployeeID", Id(employee)}, {"itemcount", "1"},
            {"checked1", "ON"}, {idField + "_1", Id(record)}, {"SundayDate", "12/06/26"}};
  }
  // "Novak, Alex-12" for last "Novak", first "Alex" and id 12: the identity text the forms send in
  // EmployeeID.
  static std::string Identity(const std::string& last, const std::string& first, std::int64_t id) {
    return last + ", " + first + "-" + Id(id);
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite. They live on the heap because the
  // suite's setup runs once for every test.
  static test::TempDir* dir;
  static test::RunningServer* server;
  static std::string* passwordHash;
  static std::int64_t admin, boss, chen, novak, patel, ortiz, profile;
};
test::TempDir* Attacks::dir = nullptr;
test::RunningServer* Attacks::server = nullptr;
std::string* Attacks::passwordHash = nullptr;
std::int64_t Attacks::admin = 0, Attacks::boss = 0, Attacks::chen = 0, Attacks::novak = 0,
             Attacks::patel = 0, Attacks::ortiz = 0, Attacks::profile = 0;


// Login and timesheet forms: sheet may be approved once by boss, and deletable removed once by
// novak. Each of these requests may change only the rows named in its mayChange.
TEST_F(Attacks, SqlBreakingTextInTheLoginAndTheTimesheetForms) {
  const std::int64_t sheet = AddSheet(novak, "Approvable");
  const std::int64_t deletable = AddSheet(novak, "Deletable");
  const std::string novakId = Identity("Novak", "Alex", novak);
  // One entry per form, with a session of the employee who may send it.
  SendEveryFieldBroken({
      {"checkpassword", nullptr, [](int) { return Fields{{"Username", "anovak"}, {"Password", kPassword}}; }},
      {"newtimesheet", &novak, [&](int) { return RateSheet(novak, novakId); }},
      {"newtimesheet", &chen, [&](int) { return ProfileSheet(chen, Identity("Chen", "Jamie", chen), profile); }},
      {"gettimesheet", &novak, [&](int) {
         return Fields{{"UserID", Id(novak)}, {"EmployeeID", Id(novak)}, {"Sunday_Date", "12/06/26"}};
       }},
      {"approvetimesheet", &boss, [&](int) { return Fields{{"UserID", Id(boss)}, {"EmployeeID", Id(novak)}}; }},
      {"deletetimesheet", &novak, [&](int) { return Fields{{"UserID", Id(novak)}, {"EmployeeID", Id(novak)}}; }},
      {"approve_ts", &boss, [&](int) { return Ticked(boss, novak, "TimesheetID", sheet); }, {{"Timesheets", 1}}},
      {"delete_ts", &novak, [&](int) { return Ticked(novak, novak, "TimesheetID", deletable); },
       {{"Timesheets", 1}, {"Timesheet Details", 1}}},
      {"nosubmit", &novak, [&](int) { return Fields{{"UserID", Id(novak)}}; }},
  });
  // Breakers sent in the client name and work code fields must have been stored whole, proving
  // they were taken as plain values.
  EXPECT_TRUE(HoldsEveryBreaker("\"Timesheet Details\"", "Client"));
  EXPECT_TRUE(HoldsEveryBreaker("\"Timesheet Details\"", "WorkCode"));
}

// The expense forms, by the same pattern: boss may approve report once, and novak may delete
// deletable with its one lunch row.
TEST_F(Attacks, SqlBreakingTextInTheExpenseForms) {
  const std::int64_t report = AddReport(novak, "Approvable");
  const std::int64_t deletable = AddReport(novak, "Deletable");
  SendEveryFieldBroken({
      {"newexpense", &novak, [&](int) { return Report(novak, Identity("Novak", "Alex", novak)); }},
      {"getexpense", &novak, [&](int) {
         return Fields{{"UserID", Id(novak)}, {"EmployeeID", Id(novak)}, {"Sunday_Date", "12/06/26"}};
       }},
      {"approveexpense", &boss, [&](int) { return Fields{{"UserID", Id(boss)}, {"EmployeeID", Id(novak)}}; }},
      {"deleteexpense", &novak, [&](int) { return Fields{{"UserID", Id(novak)}, {"EmployeeID", Id(novak)}}; }},
      {"approve", &boss, [&](int) { return Ticked(boss, novak, "ExpenseReportID", report); },
       {{"Expense Reports", 1}}},
      {"delete", &novak, [&](int) { return Ticked(novak, novak, "ExpenseReportID", deletable); },
       {{"Expense Reports", 1}, {"Expense Details", 1}}},
  });
  // Each breaker must stand whole among the stored business purposes and justifications.
  EXPECT_TRUE(HoldsEveryBreaker("\"Expense Reports\"", "BusinessPurpose"));
  EXPECT_TRUE(HoldsEveryBreaker("Justifications", "Justification"));
}

// target is the record rewritten by modemployee2, and doomed the one removed by delemployee. Both
// are on boss's team.
TEST_F(Attacks, SqlBreakingTextInTheEmployeeForms) {
  const std::int64_t target = AddEmployee("Tess", "Target", "ttarget", "User", boss, false);
  const std::int64_t doomed = AddEmployee("Dana", "Doomed", "ddoomed", "User", boss, false);
  // Adding an employee hashes its password, a tenth of a second: what is stored as it comes
  // goes in together.
  const std::set<std::string> texts = {
      "FirstName", "LastName", "EmployeeNumber", "Title", "Dept", "RateAccess", "EmailName", "Address", "City",
      "StateOrProvince", "ZipA", "ZipB", "Country", "HPA", "HPB", "HPC", "WPA", "WPB", "WPC",
      "Extension", "Corporation", "CostCenter", "Misc1", "Misc2", "Misc3", "Misc4", "Misc5", "Notes"};
  // Only addemployee and addmanager group their texts. Each request of those forms adds an
  // employee with a new username built from n.
  SendEveryFieldBroken({
      {"addemployee", &admin, [](int n) { return EmployeeForm("new" + std::to_string(n)); }, {}, texts},
      {"addmanager", &admin, [](int n) {
         return Without(EmployeeForm("boss" + std::to_string(n)), {"ManagerID", "AccessLevel", "RateAccess"});
       }, {}, texts},
      {"modemployee", &admin, [&](int) { return Fields{{"UserID", Id(admin)}, {"EmployeeID", Id(target)}}; }},
      {"modemployee2", &admin, [&](int) {
         return With(EmployeeForm("ttarget"), {{"EmployeeID", Id(target)}, {"Password", ""}});
       }, {{"Employees", 1}}},
      {"delemployee", &admin, [&](int) { return Fields{{"UserID", Id(admin)}, {"EmployeeID", Id(doomed)}}; },
       {{"Employees", 1}}},
      {"changepassword", &novak, [&](int) {
         return Fields{{"UserID", Id(novak)}, {"OldPassword", kPassword}, {"NewPassword", "Newer-Pass-2"},
                       {"VerPassword", "Newer-Pass-2"}};
       }, {{"Employees", 1}}},
  });
  // Both breakers must stand whole among the stored notes and usernames; a username can only hold
  // one when a form's Username field carried it.
  EXPECT_TRUE(HoldsEveryBreaker("Employees", "Notes"));
  EXPECT_TRUE(HoldsEveryBreaker("Employees", "Username"));
}

// The two profiles are inserted through the test's own connection: target for modprofile2 and
// doomed for delprofile.
TEST_F(Attacks, SqlBreakingTextInTheProfileAndExportForms) {
  Database db = OpenDatabase();
  const std::int64_t target = db.Prepare("INSERT INTO ClientProfiles (Client, Engagement, Bill, Charge, Rate) "
                                         "VALUES ('Target', 'T1', 1, 'Hourly', 10000)").Insert();
  const std::int64_t doomed = db.Prepare("INSERT INTO ClientProfiles (Client, Engagement, Bill, Charge, Rate) "
                                         "VALUES ('Doomed', 'D1', 1, 'Flat', 10000)").Insert();
  const auto profileForm = [&](const Fields& more) {
    return With({{"MSIE", "1"}, {"UserID", Id(boss)}, {"Client", "Birch"}, {"Engagement", "B2"},
                 {"Bill", "on"}, {"Charge", "Hourly"}, {"Rate", "95"}, {"Comments", "Weekly"}}, more);
  };
  // A reordering form for a table of rows entries, numbering them in reverse. For rows 3 it sends
  // "1"=3, "2"=2 and "3"=1.
  const auto order = [](std::int64_t user, int rows) {
    Fields f = {{"UserID", Id(user)}};
    for (int n = 1; n <= rows; ++n) f.push_back({std::to_string(n), std::to_string(rows + 1 - n)});
    return f;
  };
  // modexport and modexport_ts may rewrite up to 26 and 13 rows of their tables, matching the
  // lengths of the orders they send.
  SendEveryFieldBroken({
      {"addprofile", &boss, [&](int) { return profileForm({}); }},
      {"modprofile", &boss, [&](int) { return Fields{{"UserID", Id(boss)}, {"ProfileID", Id(target)}}; }},
      {"modprofile2", &boss, [&](int) { return profileForm({{"ProfileID", Id(target)}}); }, {{"ClientProfiles", 1}}},
      {"delprofile", &boss, [&](int) { return Fields{{"UserID", Id(boss)}, {"ProfileID", Id(doomed)}}; },
       {{"ClientProfiles", 1}}},
      {"modexport", &admin, [&](int) { return order(admin, 26); }, {{"Interface Export Spec", 26}}},
      {"modexport_ts", &admin, [&](int) { return order(admin, 13); }, {{"InterfaceTS Export Spec", 13}}},
      {"interface", &admin, [&](int) { return Fields{{"UserID", Id(admin)}}; }},
      {"interface_ts", &admin, [&](int) { return Fields{{"UserID", Id(admin)}}; }},
  });
  // A breaker must have been stored whole as a profile's comment.
  EXPECT_TRUE(HoldsEveryBreaker("ClientProfiles", "Comments"));
}

// Every GET route with a path is opened by admin, with a breaker in its address.
TEST_F(Attacks, SqlBreakingTextInTheAddressOfEveryPage) {
  const std::string token = NewSession(admin);
  Snapshot before = Take();
  for (const GetRoute& route : StandardRoutes().get) {
    if (route.path == GetPath::None) continue;
    std::string selector = route.selector;
    for (char& c : selector) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& text : kSqlBreakers) {
      const std::string encoded = test::UrlEncode(text);
      // Three places for the URL-encoded breaker: as the only segment, after an id of 1, and in
      // place of the first segment before admin's id.
      for (const std::string& path : {"/" + selector + "/" + encoded, "/" + selector + "/1/" + encoded,
                                      "/" + selector + "/" + encoded + "/" + Id(admin)}) {
        // The Referer is the one admin's own page of that route would have, so the request reaches
        // beyond the Referer check.
        const Response res = Get(token, path, RefererFor("/" + selector + "/" + Id(admin)));
        ASSERT_TRUE(res) << path;
        // Both a page and the error page are accepted. The snapshot after each address becomes the
        // baseline for the next.
        EXPECT_TRUE(res->status == 200 || res->status == 500) << path << ": " << res->status;
        Snapshot after = Take();
        EXPECT_EQ(Damage(before, after), "") << path;
        before = std::move(after);
      }
    }
  }
}


// Every stored text that a form takes, or that only the site tool writes, holds markup; every
// page of each access level that shows one shows it escaped, whole or cut short.
TEST_F(Attacks, StoredMarkupIsShownEscapedOnEveryPage) {
  // chen's session is called picker because chen has the client profile layout.
  const std::string user = NewSession(novak), picker = NewSession(chen),
                    manager = NewSession(boss), superUser = NewSession(admin);
  {
    Database db = OpenDatabase();
    // Departments and the two export specs get markup directly, since no form writes them. Every
    // row of each table gets it.
    for (const char* table : {"Departments", "\"Interface Export Spec\"", "\"InterfaceTS Export Spec\""}) {
      const std::string column = std::string(table) == "Departments" ? "Department" : "OutputField";
      db.Prepare(std::string("UPDATE ") + table + " SET " + column + " = :text").Bind(":text", kMarkup).Run();
    }
  }
  const auto list = [](const std::string& text, int entries) {
    std::string encoded;
    for (int n = 0; n < entries; ++n) encoded += text + ",";
    return encoded;
  };
  // Reads the column aliased T from the first row of the query. When there is no row, or its value
  // is NULL, the result is "(none)", which never equals kMarkup.
  const auto stored = [](const std::string& sql) {
    Database db = OpenDatabase();
    Statement row = db.Prepare(sql);
    return row.Step() && !row.IsNull("T") ? row.Text("T") : "(none)";
  };
  // The employee and its manager, by the "SuperUser"'s forms; an employee named so, twice.
  for (const auto& [who, username] : {std::pair{novak, "anovak"}, std::pair{boss, "mreyes"}}) {
    // Every text field is markup. RateAccess is left out, which is an unticked box, and Dept is
    // set to "1", the department every employee added here has.
    const Response res = Post(superUser, "modemployee2",
                              With(Without(EmployeeForm(username, kMarkup), {"RateAccess"}),
                                   {{"EmployeeID", Id(who)}, {"Password", ""}, {"Dept", "1"}}));
    ASSERT_TRUE(res && res->status == 200) << username;
  }
  // The stored names must equal the markup exactly: nothing escaped or cut on the way in.
  EXPECT_EQ(stored("SELECT FirstName AS T FROM Employees WHERE Username = 'anovak'"), kMarkup);
  EXPECT_EQ(stored("SELECT Notes AS T FROM Employees WHERE Username = 'mreyes'"), kMarkup);
  std::vector<std::pair<std::string, Response>> pages;
  // Markup is both the username and every text. The newest employee must then hold it in Username
  // and LastName.
  pages.push_back({"addemployee", Post(superUser, "addemployee", EmployeeForm(kMarkup, kMarkup))});
  EXPECT_EQ(stored("SELECT Username AS T FROM Employees ORDER BY EmployeeID DESC"), kMarkup);
  EXPECT_EQ(stored("SELECT LastName AS T FROM Employees ORDER BY EmployeeID DESC"), kMarkup);
  // The same form again, so the username is already taken and its answer page shows the posted
  // texts.
  pages.push_back({"username taken", Post(superUser, "addemployee", EmployeeForm(kMarkup, kMarkup))});
  // A client profile, timesheets of both layouts, an expense report.
  pages.push_back({"addprofile", Post(manager, "addprofile",
                                      {{"MSIE", "1"}, {"UserID", Id(boss)}, {"Client", kMarkup},
                                       {"Engagement", kMarkup}, {"Bill", "on"}, {"Charge", "Hourly"},
                                       {"Rate", "95"}, {"Comments", kMarkup}})});
  // The highest ProfileID is the profile just added by addprofile.
  const std::int64_t hostileProfile =
      std::stoll(stored("SELECT MAX(ProfileID) AS T FROM ClientProfiles"));
  EXPECT_EQ(stored("SELECT Comments AS T FROM ClientProfiles WHERE ProfileID = " + Id(hostileProfile)), kMarkup);
  // After the modemployee2 posts above, novak's first and last names are both markup, so its
  // identity text must be built from them.
  const std::string novakId = Identity(kMarkup, kMarkup, novak);
  pages.push_back({"newtimesheet", Post(user, "newtimesheet",
                                        With(RateSheet(novak, novakId),
                                             {{"client1_ClientName", kMarkup}, {"client1_Engagement", kMarkup},
                                              {"client1_WorkCode", kMarkup}}))});
  EXPECT_EQ(stored("SELECT d.Engagement AS T FROM \"Timesheet Details\" d JOIN Timesheets t "
                   "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = " + Id(novak) + " ORDER BY d.DetailID DESC"),
            kMarkup);
  // The highest TimesheetID right after novak's post is that sheet. The next one is chen's.
  const std::int64_t sheet = std::stoll(stored("SELECT MAX(TimesheetID) AS T FROM Timesheets"));
  pages.push_back({"newtimesheet, profiles", Post(picker, "newtimesheet",
                                                  With(ProfileSheet(chen, Identity("Chen", "Jamie", chen), hostileProfile),
                                                       {{"client1_WorkCode", kMarkup}}))});
  const std::int64_t profileSheet = std::stoll(stored("SELECT MAX(TimesheetID) AS T FROM Timesheets"));
  // One markup entry in each of City's seven places, and one each in GRID_DEST and MiscRea,
  // matching the entry counts of the valid form.
  pages.push_back({"newexpense", Post(user, "newexpense",
                                      With(Report(novak, novakId),
                                           {{"purpose", kMarkup}, {"customer", kMarkup},
                                            {"City", list(kMarkup, 7)}, {"GRID_DEST", list(kMarkup, 1)},
                                            {"MiscRea", list(kMarkup, 1)}}))});
  const std::int64_t report = std::stoll(stored("SELECT MAX(ExpenseReportID) AS T FROM \"Expense Reports\""));
  // MiscRea's markup must be stored as the report's justification, and GRID_DEST's as the
  // destination of the category 10 row.
  EXPECT_EQ(stored("SELECT Justification AS T FROM Justifications WHERE ExpenseReportID = " + Id(report)), kMarkup);
  EXPECT_EQ(stored("SELECT ExpenseItemDestination AS T FROM \"Expense Details\" WHERE ExpenseCategoryID = 10 "
                   "AND ExpenseReportID = " + Id(report)), kMarkup);

  // Every page with a UserID in its address, at each level; the record pages; the lists and
  // forms that answer a post.
  const std::vector<std::pair<std::string, std::int64_t>> logins = {
      {user, novak}, {picker, chen}, {manager, boss}, {superUser, admin}};
  // For each of the four logins, every GET route whose address is a UserID is opened with that
  // login's own id.
  for (const auto& [token, id] : logins) {
    for (const GetRoute& route : StandardRoutes().get) {
      if (route.path != GetPath::UserId) continue;
      std::string selector = route.selector;
      for (char& c : selector) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string path = "/" + selector + "/" + Id(id);
      pages.push_back({path, Get(token, path)});
    }
  }
  // Only novak and admin open the record pages. Both the plain and the "2" form of each page are
  // opened.
  for (const auto& [token, id] : {logins[0], logins[3]}) {
    for (const std::string& path : {"/gettimesheet/" + Id(sheet), "/gettimesheet2/" + Id(sheet),
                                    "/getexpense/" + Id(report), "/getexpense2/" + Id(report)}) {
      pages.push_back({path + "/" + Id(id), Get(token, path + "/" + Id(id))});
    }
  }
  // chen's profile sheet is opened through gettimesheet2, the page whose rows show the hostile
  // profile.
  pages.push_back({"gettimesheet2, profiles", Get(picker, "/gettimesheet2/" + Id(profileSheet) + "/" + Id(chen))});
  for (const std::string& path : {"/gettimesheet/" + Id(sheet), "/getexpense/" + Id(report)}) {
    pages.push_back({path + " as manager", Get(manager, path + "/" + Id(boss))});
  }
  // own is novak acting for itself, and managed is boss acting for novak.
  const Fields own = {{"UserID", Id(novak)}, {"EmployeeID", Id(novak)}};
  const Fields managed = {{"UserID", Id(boss)}, {"EmployeeID", Id(novak)}};
  for (const char* selector : {"gettimesheet", "getexpense"}) {
    pages.push_back({selector, Post(user, selector, With(own, {{"Sunday_Date", ""}}))});
    pages.push_back({selector, Post(user, selector, With(own, {{"Sunday_Date", "12/06/26"}}))});
  }
  for (const char* selector : {"deletetimesheet", "deleteexpense"}) pages.push_back({selector, Post(user, selector, own)});
  for (const char* selector : {"approvetimesheet", "approveexpense", "deletetimesheet", "deleteexpense"}) {
    pages.push_back({selector, Post(manager, selector, managed)});
  }
  for (const std::int64_t who : {novak, boss}) {
    pages.push_back({"modemployee", Post(superUser, "modemployee", {{"UserID", Id(admin)}, {"EmployeeID", Id(who)}})});
  }
  pages.push_back({"modprofile", Post(manager, "modprofile", {{"UserID", Id(boss)}, {"ProfileID", Id(hostileProfile)}})});

  // HtmlEscape is applied per character, so escapedStart is a prefix of escaped.
  const std::string escaped = HtmlEscape(kMarkup);
  // The first 40 characters of kMarkup include the whole "<script>alert(1)</script>" and end
  // inside the image's attribute.
  const std::string escapedStart = HtmlEscape(kMarkup.substr(0, 40));  // a list's client, cut short
  // Counts the pages that show the markup in any form, whole or cut. At least 40 must.
  int showing = 0;
  for (const auto& [what, res] : pages) {
    ASSERT_TRUE(res) << what;
    EXPECT_EQ(res->status, 200) << what;
    EXPECT_FALSE(Contains(res->body, "<script>alert")) << what << "\n" << res->body;
    EXPECT_FALSE(Contains(res->body, "<img src=x")) << what << "\n" << res->body;
    // A page passes only if, once every escaped occurrence is removed, no "alert(1)" is left. A
    // copy escaped otherwise, or cut at another length, still leaves one.
    std::string rest = res->body;
    if (Contains(rest, escapedStart)) ++showing;
    // Whole occurrences go first. Removing the cut prefix first would leave each whole one's tail,
    // "onerror=alert(1)>'" escaped, and the page would fail.
    for (const std::string& shown : {escaped, escapedStart}) {
      for (std::size_t at; (at = rest.find(shown)) != std::string::npos;) rest.erase(at, shown.size());
    }
    // Lists the whole page in the failure message.
    EXPECT_FALSE(Contains(rest, "alert(1)")) << what << "\n" << res->body;
  }
  // A floor on the pages that show a markup text. Without it the test would pass if the texts
  // never reached the pages at all.
  EXPECT_GE(showing, 40);
}

// Another employee's identifiers in the address or the form: a "User" acting for a colleague or
// on the colleague's records, a "Manager" on another team's, a "Manager" on the administrator's
// pages, a "User" on the manager's, anyone under another's UserID. Each gets the Unauthorized
// Access page; nothing is shown of the other employee, nothing changes.
TEST_F(Attacks, AnotherEmployeesIdentifiersAreRefused) {
  // ortizApproved is used below as a PageID: a series that belongs to another team's approved
  // sheet.
  const std::int64_t novakSheet = AddSheet(novak, "Novak client");
  const std::int64_t chenSheet = AddSheet(chen, "Chen client");
  const std::int64_t ortizSheet = AddSheet(ortiz, "Ortiz client");
  const std::int64_t ortizApproved = AddSheet(ortiz, "Ortiz client", true);
  const std::int64_t novakReport = AddReport(novak, "Novak trip");
  const std::int64_t chenReport = AddReport(chen, "Chen trip");
  const std::int64_t ortizReport = AddReport(ortiz, "Ortiz trip");
  const std::string n = Id(novak), c = Id(chen), b = Id(boss), o = Id(ortiz);
  const Fields novakSheetForm = RateSheet(novak, Identity("Novak", "Alex", novak));
  const Fields novakReportForm = Report(novak, Identity("Novak", "Alex", novak));
  const Fields profileForm = {{"MSIE", "1"}, {"UserID", n}, {"ProfileID", Id(profile)}, {"Client", "X"},
                              {"Engagement", "X"}, {"Charge", "Hourly"}, {"Rate", "1"}, {"Comments", ""}};
  // A GET when selector is empty, using path; otherwise a POST of fields.
  struct Attempt {
    const std::int64_t* actor;
    std::string selector;  // a POST's; empty for a GET
    std::string path;      // a GET's
    Fields fields = {};
  };
  // Every attempt names a record, a page or an identity that its actor may not use; the actor's
  // own session is sent with it.
  const std::vector<Attempt> attempts = {
      // A "User" and its colleague.
      {&novak, "", "/menu/" + c}, {&novak, "", "/create_ts/" + c}, {&novak, "", "/review_ts/" + c},
      {&novak, "", "/delete_ts/" + c}, {&novak, "", "/create/" + c}, {&novak, "", "/review/" + c},
      {&novak, "", "/delete/" + c}, {&novak, "", "/admin/" + c}, {&novak, "", "/changepassword/" + c},
      {&novak, "", "/listprofiles/" + c}, {&novak, "", "/gettimesheet/" + Id(chenSheet) + "/" + c},
      {&novak, "", "/gettimesheet/" + Id(chenSheet) + "/" + n},
      {&novak, "", "/gettimesheet2/" + Id(chenSheet) + "/" + n},
      {&novak, "", "/gettimesheet/" + Id(ortizSheet) + "/" + n},
      {&novak, "", "/getexpense/" + Id(chenReport) + "/" + n},
      {&novak, "", "/getexpense2/" + Id(chenReport) + "/" + n},
      {&novak, "", "/getexpense/" + Id(ortizReport) + "/" + n},
      {&novak, "gettimesheet", "", {{"UserID", n}, {"EmployeeID", c}, {"Sunday_Date", ""}}},
      {&novak, "gettimesheet", "", {{"UserID", n}, {"EmployeeID", o}, {"Sunday_Date", "12/06/26"}}},
      {&novak, "getexpense", "", {{"UserID", n}, {"EmployeeID", c}, {"Sunday_Date", ""}}},
      {&novak, "getexpense", "", {{"UserID", n}, {"EmployeeID", o}, {"Sunday_Date", "12/06/26"}}},
      {&novak, "deletetimesheet", "", {{"UserID", n}, {"EmployeeID", c}}},
      {&novak, "deleteexpense", "", {{"UserID", n}, {"EmployeeID", o}}},
      {&novak, "delete_ts", "", Ticked(novak, novak, "TimesheetID", chenSheet)},
      {&novak, "delete", "", Ticked(novak, novak, "ExpenseReportID", chenReport)},
      {&novak, "newtimesheet", "", With(novakSheetForm, {{"EmployeeID", Identity("Chen", "Jamie", chen)}})},
      {&novak, "newtimesheet", "", With(novakSheetForm, {{"TimesheetID", Id(chenSheet)}})},
      {&novak, "newtimesheet", "", With(novakSheetForm, {{"PageID", Id(ortizApproved)}})},
      {&novak, "newtimesheet", "", With(novakSheetForm, {{"UserID", c}})},
      {&novak, "newexpense", "", With(novakReportForm, {{"EmployeeID", Identity("Chen", "Jamie", chen)}})},
      {&novak, "newexpense", "", With(novakReportForm, {{"ExpenseReportID", Id(chenReport)}})},
      {&novak, "changepassword", "",
       {{"UserID", c}, {"OldPassword", kPassword}, {"NewPassword", "Stolen-Pass-1"}, {"VerPassword", "Stolen-Pass-1"}}},
      {&novak, "nosubmit", "", {{"UserID", c}}},
      // A "User" on the manager's pages and forms.
      {&novak, "", "/approve_ts/" + n}, {&novak, "", "/approve/" + n}, {&novak, "", "/addprofile/" + n},
      {&novak, "", "/modprofile/" + n}, {&novak, "", "/delprofile/" + n}, {&chen, "", "/listprofiles/" + c},
      {&novak, "approvetimesheet", "", {{"UserID", n}, {"EmployeeID", n}}},
      {&novak, "approve_ts", "", Ticked(novak, novak, "TimesheetID", novakSheet)},
      {&novak, "approve", "", Ticked(novak, novak, "ExpenseReportID", novakReport)},
      {&novak, "addprofile", "", profileForm},
      {&novak, "modprofile2", "", profileForm},
      {&novak, "delprofile", "", {{"UserID", n}, {"ProfileID", Id(profile)}}},
      {&novak, "interface_ts", "", {{"UserID", n}}},
      // A "Manager" and another team.
      {&boss, "", "/gettimesheet/" + Id(ortizSheet) + "/" + b},
      {&boss, "", "/getexpense/" + Id(ortizReport) + "/" + b},
      {&boss, "", "/gettimesheet2/" + Id(novakSheet) + "/" + b},  // its own team's: to look at only
      {&boss, "", "/getexpense2/" + Id(novakReport) + "/" + b},
      {&boss, "approvetimesheet", "", {{"UserID", b}, {"EmployeeID", o}}},
      {&boss, "approveexpense", "", {{"UserID", b}, {"EmployeeID", o}}},
      {&boss, "deletetimesheet", "", {{"UserID", b}, {"EmployeeID", o}}},
      {&boss, "deleteexpense", "", {{"UserID", b}, {"EmployeeID", o}}},
      {&boss, "approve_ts", "", Ticked(boss, boss, "TimesheetID", ortizSheet)},
      {&boss, "approve", "", Ticked(boss, novak, "ExpenseReportID", ortizReport)},
      {&boss, "delete_ts", "", Ticked(boss, novak, "TimesheetID", ortizSheet)},
      {&boss, "delete", "", Ticked(boss, boss, "ExpenseReportID", ortizReport)},
      {&boss, "gettimesheet", "", {{"UserID", b}, {"EmployeeID", n}, {"Sunday_Date", ""}}},
      {&boss, "newtimesheet", "", With(novakSheetForm, {{"UserID", b}})},
      // A "Manager" on the administrator's pages and forms.
      {&boss, "", "/addemployee/" + b}, {&boss, "", "/delemployee/" + b}, {&boss, "", "/modemployee/" + b},
      {&boss, "", "/listemployees/" + b}, {&boss, "", "/addmanager/" + b}, {&boss, "", "/compactdbase/" + b},
      {&boss, "", "/modexport/" + b}, {&boss, "", "/modexport_ts/" + b}, {&boss, "", "/interface_ts/" + b},
      {&boss, "", "/interface/" + b},
      {&boss, "addemployee", "", With(EmployeeForm("planted"), {{"UserID", b}, {"AccessLevel", "SuperUser"}})},
      {&boss, "addmanager", "", With(EmployeeForm("planted"), {{"UserID", b}})},
      {&boss, "modemployee", "", {{"UserID", b}, {"EmployeeID", o}}},
      {&boss, "modemployee2", "",
       With(EmployeeForm("mreyes"), {{"UserID", b}, {"EmployeeID", b}, {"AccessLevel", "SuperUser"}, {"Password", ""}})},
      {&boss, "delemployee", "", {{"UserID", b}, {"EmployeeID", o}}},
      {&boss, "modexport", "", {{"UserID", b}, {"1", "0"}}},
      {&boss, "modexport_ts", "", {{"UserID", b}, {"1", "0"}}},
      {&boss, "interface", "", {{"UserID", b}}},
      {&boss, "interface_ts", "", {{"UserID", b}}},
      // A "SuperUser" under another's UserID.
      {&admin, "", "/menu/" + b}, {&admin, "", "/listemployees/" + b},
      {&admin, "gettimesheet", "", {{"UserID", b}, {"EmployeeID", o}, {"Sunday_Date", ""}}},
      {&admin, "delemployee", "", {{"UserID", b}, {"EmployeeID", o}}},
  };
  // One session per actor, made once and shared by all of that actor's attempts.
  std::map<const std::int64_t*, std::string> tokens;
  for (const std::int64_t* who : {&novak, &chen, &boss, &admin}) tokens[who] = NewSession(*who);
  const Snapshot before = Take();
  for (const Attempt& attempt : attempts) {
    // Failures read "admin" for admin's attempts and the employee's id otherwise.
    const std::string what = *attempt.actor == admin ? "admin " : Id(*attempt.actor) + " ";
    const Response res = attempt.selector.empty()
                             ? Get(tokens[attempt.actor], attempt.path)
                             : Post(tokens[attempt.actor], attempt.selector, attempt.fields);
    const std::string where = what + (attempt.selector.empty() ? attempt.path : attempt.selector);
    ASSERT_TRUE(res) << where;
    EXPECT_EQ(res->status, 200) << where;
    // A refusal is a 200 page holding kUnauthorized, not an error status.
    EXPECT_TRUE(Contains(res->body, kUnauthorized)) << where << "\n" << res->body;
    // "client" and "trip" appear in every sheet's client and every report's name, novak's own
    // included. The refusal page must show no record at all.
    for (const char* other : {"Ortiz", "Chen", "client", "trip"}) {
      EXPECT_FALSE(Contains(res->body, other)) << where << ": " << other;
    }
  }
  // Not a single row of any compared table may differ after all the attempts.
  EXPECT_EQ(Changes(before, Take()), "");
}

// Forms posted from a page of another site (an Origin of another host, or "null" from a
// sandboxed page or a redirect), and pages opened from one (a Referer of another host): refused
// with nothing changed, however valid the form and the session. From this site they work.
TEST_F(Attacks, RequestsFromAnotherSiteAreRefused) {
  // sheet is both what novak may delete and what boss may approve, so both forms are valid apart
  // from their Origin.
  const std::int64_t sheet = AddSheet(novak, "Approvable");
  const std::string user = NewSession(novak), manager = NewSession(boss), superUser = NewSession(admin);
  struct Form {
    std::string token;
    std::string selector;
    Fields fields;
  };
  // The forms are valid: each would work from this site, with its actor's session.
  const std::vector<Form> forms = {
      {"", "checkpassword", {{"Username", "anovak"}, {"Password", kPassword}}},
      {user, "newtimesheet", RateSheet(novak, Identity("Novak", "Alex", novak))},
      {user, "changepassword",
       {{"UserID", Id(novak)}, {"OldPassword", kPassword}, {"NewPassword", "Forced-Pass-1"},
        {"VerPassword", "Forced-Pass-1"}}},
      {user, "delete_ts", Ticked(novak, novak, "TimesheetID", sheet)},
      {manager, "approve_ts", Ticked(boss, novak, "TimesheetID", sheet)},
      {superUser, "addemployee", EmployeeForm("planted")},
  };
  const Snapshot before = Take();
  for (const std::string& origin :
       std::vector<std::string>{"http://evil.example", "null", "http://127.0.0.1.evil.example",
                                "http://127.0.0.1:8080", "http://evil.example/" + kSiteRoot}) {
    for (const Form& form : forms) {
      // The Referer is this site's own menu, so only the Origin marks the form as foreign.
      const Response res = Post(form.token, form.selector, form.fields,
                                {{"Origin", origin}, {"Referer", kSiteRoot + "/menu/" + Id(novak)}});
      ASSERT_TRUE(res) << form.selector << " from " << origin;
      EXPECT_TRUE(Contains(res->body, kUnauthorized)) << form.selector << " from " << origin;
      // Not even the login form may set a cookie, so a login sent from another site starts no
      // session.
      EXPECT_FALSE(res->HasHeader("Set-Cookie")) << form.selector << " from " << origin;
    }
  }
  // None of the thirty posts changed any compared table.
  EXPECT_EQ(Changes(before, Take()), "");

  // Each page is opened by a session of an actor that may see it, given in tokens at the same
  // index.
  const std::vector<std::string> paths = {"/menu/" + Id(novak), "/create_ts/" + Id(novak),
                                          "/review/" + Id(novak), "/approve_ts/" + Id(boss),
                                          "/listemployees/" + Id(admin)};
  const std::vector<std::string> tokens = {user, user, user, manager, superUser};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string page = RefererFor(paths[i]).substr(kOrigin.size());  // "/cgi-bin/Tallibox.exe/menu/4"
    for (const std::string& referer :
         std::vector<std::string>{"http://evil.example" + page, "http://127.0.0.1.evil.example" + page,
                                  "http://127.0.0.1@evil.example" + page,
                                  "http://evil.example/?" + kOrigin + page, "null", "-"}) {
      const Response res = Get(tokens[i], paths[i], referer);
      ASSERT_TRUE(res) << paths[i] << " from " << referer;
      EXPECT_TRUE(Contains(res->body, kUnauthorized)) << paths[i] << " from " << referer;
    }
    // The same page with the Referer that Get derives itself must not be refused.
    const Response own = Get(tokens[i], paths[i]);
    ASSERT_TRUE(own);
    EXPECT_FALSE(Contains(own->body, kUnauthorized)) << paths[i];
  }

  // From this site's own pages the same forms work.
  const Response login = Post("", "checkpassword", forms[0].fields, {{"Origin", kOrigin}});
  ASSERT_TRUE(login);
  // The login form sent with this site's Origin must start a session.
  EXPECT_TRUE(Contains(login->Header("Set-Cookie"), kSessionCookie));
  const Response stored = Post(user, "newtimesheet", forms[1].fields, {{"Origin", kOrigin}});
  ASSERT_TRUE(stored);
  EXPECT_FALSE(Contains(stored->body, kUnauthorized));
  // The timesheet sent with this site's Origin adds exactly one Timesheets row to those counted
  // before the refused posts.
  EXPECT_EQ(Take()["Timesheets"].size(), before.at("Timesheets").size() + 1);
}

// A session ends when its browser opens the login page, when the employee's password changes
// (but for the session that changed it) and when the employee is deleted; one that has been
// idle too long, or was never started, never counted. Each is then refused.
TEST_F(Attacks, EndedSessionsAreRefused) {
  // Two employees of boss's team: kim's sessions are ended by the login page and by a password
  // change, and gone's by deletion.
  const std::int64_t kim = AddEmployee("Kim", "Sato", "ksato", "User", boss, false);
  const std::int64_t gone = AddEmployee("Gil", "Gone", "ggone", "User", boss, false);
  // Returns the session token from the login's Set-Cookie: the text between the first '=' and the
  // first ';', or to the end when there is no ';'. Returns "" when there is no answer or the
  // header does not begin with the session cookie's name.
  const auto login = [](const std::string& username, const std::string& password) {
    const Response res = Post("", "checkpassword", {{"Username", username}, {"Password", password}});
    if (!res) return std::string();
    const std::string cookie = res->Header("Set-Cookie");
    const std::size_t start = cookie.find('=') + 1;
    return cookie.find(kSessionCookie) == 0 ? cookie.substr(start, cookie.find(';') - start) : "";
  };
  // A session works only if both the menu page and the timesheet list are shown. A mismatch
  // between the two fails the test on its own.
  const auto works = [](const std::string& token, std::int64_t id) {
    const Response menu = Get(token, "/menu/" + Id(id));
    const Response list = Post(token, "gettimesheet", {{"UserID", Id(id)}, {"EmployeeID", Id(id)}, {"Sunday_Date", ""}});
    EXPECT_TRUE(menu && list);
    const bool menuShown = menu && Contains(menu->body, "Main Menu");
    const bool listShown = list && !Contains(list->body, kUnauthorized);
    EXPECT_EQ(menuShown, listShown) << token;
    return menuShown && listShown;
  };

  // A fresh login's session works.
  const std::string opened = login("ksato", kPassword);
  ASSERT_FALSE(opened.empty());
  EXPECT_TRUE(works(opened, kim));
  // The login page is opened with the session's cookie. Its answer must clear the cookie with
  // Max-Age=0, and the session must stop working.
  const Response loginPage = server->Client().Get(kProgramPath + "/", {{"Cookie", Cookie(opened)}});
  ASSERT_TRUE(loginPage);
  EXPECT_TRUE(Contains(loginPage->Header("Set-Cookie"), "Max-Age=0"));
  EXPECT_FALSE(works(opened, kim));

  // Two sessions of the same employee. Only changing sends the password change.
  const std::string changing = login("ksato", kPassword), other = login("ksato", kPassword);
  ASSERT_TRUE(works(changing, kim) && works(other, kim));
  const Response changed = Post(changing, "changepassword",
                                {{"UserID", Id(kim)}, {"OldPassword", kPassword},
                                 {"NewPassword", "Fresh-Pass-9"}, {"VerPassword", "Fresh-Pass-9"}});
  ASSERT_TRUE(changed);
  EXPECT_TRUE(Contains(changed->body, "Password changed successfully."));
  // The other session ends with the change; the session that made the change goes on.
  EXPECT_FALSE(works(other, kim));
  EXPECT_TRUE(works(changing, kim));
  // After the change, the old password no longer logs in.
  EXPECT_TRUE(login("ksato", kPassword).empty());

  const std::string doomed = login("ggone", kPassword);
  ASSERT_TRUE(works(doomed, gone));
  // The deletion is sent by a new session of admin, from the form.
  const Response deleted = Post(NewSession(admin), "delemployee", {{"UserID", Id(admin)}, {"EmployeeID", Id(gone)}});
  ASSERT_TRUE(deleted);
  // IdOf gives 0 once no employee has the username, which proves the deletion happened.
  EXPECT_EQ(IdOf("ggone"), 0);
  EXPECT_FALSE(works(doomed, gone));

  // An employee deleted by other means than the form: its session leads nowhere either.
  const std::int64_t vanished = AddEmployee("Val", "Vanished", "vvanish", "SuperUser", 0, false);
  // The session is made while the employee still exists, then the row is deleted by SQL, not
  // through the server.
  const std::string orphan = NewSession(vanished);
  OpenDatabase().Prepare("DELETE FROM Employees WHERE EmployeeID = :id").Bind(":id", vanished).Run();
  EXPECT_FALSE(works(orphan, vanished));

  // A session 400 days old and idle just as long must not work, whatever the site's limit is.
  EXPECT_FALSE(works(NewSession(kim, 400 * 24 * 3600), kim));  // idle and old beyond any setting
  // A token that was never stored, and no cookie at all, are both refused.
  EXPECT_FALSE(works("forged-" + std::to_string(kim), kim));
  EXPECT_FALSE(works("", kim));
}

// Export files are payroll data: only a live session of a "SuperUser" downloads one, however
// the file is named in the address.
TEST_F(Attacks, ExportFilesOnlyForALoggedInAdministrator) {
  // A file in the site's html folder, which the /zel/ addresses serve, as the allowed download
  // below shows.
  const fs::path html = SitePath() / "html";
  test::WriteFile(html / "TS20261213.csv", "1,ACME PAYROLL,\r\n");
  // alias.txt is a symlink to the export, so the file can also be named by another name.
  fs::create_symlink("TS20261213.csv", html / "alias.txt");
  // Made a "SuperUser", given a session, then lowered to "User" directly in the table. The level
  // must be read when the request comes, not when the session began.
  const std::int64_t demoted = AddEmployee("Dee", "Demoted", "ddemoted", "SuperUser", 0, false);
  const std::string demotedSession = NewSession(demoted);
  OpenDatabase().Prepare("UPDATE Employees SET AccessLevel = 'User' WHERE EmployeeID = :id").Bind(":id", demoted).Run();
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"none", ""}, {"forged", "forged"}, {"User", NewSession(novak)}, {"Manager", NewSession(boss)},
      {"expired SuperUser", NewSession(admin, 400 * 24 * 3600)}, {"demoted SuperUser", demotedSession}};
  // The same file named in ways that differ from the plain address: a query, "./", a doubled
  // slash, percent-encoded letters, and the symlink.
  const std::vector<std::string> names = {"/zel/TS20261213.csv", "/zel/TS20261213.csv?download=1",
                                          "/zel/./TS20261213.csv", "/zel//TS20261213.csv",
                                          "/zel/%54S20261213.csv", "/zel/TS20261213%2Ecsv",
                                          "/zel/alias.txt"};
  auto client = server->Client();
  for (const auto& [who, token] : refused) {
    for (const std::string& path : names) {
      test::Headers headers;
      if (!token.empty()) headers.emplace_back("Cookie", Cookie(token));
      // Each address is sent without a Range header and with one, so a partial download is refused
      // too.
      for (const test::Headers& extra : {test::Headers{}, test::Headers{{"Range", "bytes=0-5"}}}) {
        test::Headers all = headers;
        all.insert(all.end(), extra.begin(), extra.end());
        const Response res = client.Get(path, all);
        ASSERT_TRUE(res) << who << " " << path;
        // A refusal is 404, so the answer does not reveal whether the file exists.
        EXPECT_EQ(res->status, 404) << who << " " << path;
        EXPECT_FALSE(Contains(res->body, "PAYROLL")) << who << " " << path;
      }
    }
  }
  // A live session of admin gets the file as written, byte for byte.
  const Response allowed = client.Get("/zel/TS20261213.csv", {{"Cookie", Cookie(NewSession(admin))}});
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 200);
  EXPECT_EQ(allowed->body, "1,ACME PAYROLL,\r\n");
  // The download must carry no-store, so no cache keeps payroll data.
  EXPECT_EQ(allowed->Header("Cache-Control"), "private, no-store");
}

// A body of twenty thousand file parts, or of twenty thousand fields, beside a valid form: more
// than the program reads, refused before the server writes a file for each; nothing is stored
// and the server goes on serving. The valid form with a few file parts is stored.
TEST_F(Attacks, FormsOfVeryManyPartsAreRefused) {
  // novak's valid timesheet, sent in each body with the extra parts added.
  const std::string token = NewSession(novak);
  const Fields form = RateSheet(novak, Identity("Novak", "Alex", novak));
  const std::string boundary = "----AttackBoundary7MA4YWxk";
  // Sends the form's fields as parts, then the given number of one-byte file parts named receipt0,
  // receipt1 and so on, then the closing boundary.
  const auto multipart = [&](int files) {
    std::string body;
    for (const auto& [name, value] : form) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    // Every file part has the same file name and content. Only their number varies between calls.
    for (int n = 0; n < files; ++n) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"receipt" + std::to_string(n) +
              "\"; filename=\"r.txt\"\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    }
    return body + "--" + boundary + "--\r\n";
  };
  // The Referer of novak's own timesheet page, so only the body's size can cause a refusal.
  const test::Headers headers = {{"Cookie", Cookie(token)}, {"Referer", kSiteRoot + "/create_ts/" + Id(novak)}};
  auto client = server->Client();
  const Snapshot before = Take();

  // 20000 file parts must be refused with 400.
  const Response files = client.Post(kProgramPath + "/newtimesheet", multipart(20000),
                                     "multipart/form-data; boundary=" + boundary, headers);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->status, 400);
  std::string fieldsBody;
  for (const auto& [name, value] : form) fieldsBody += test::UrlEncode(name) + "=" + test::UrlEncode(value) + "&";
  // 20000 extra fields named filler0 and up, each a URL-encoded double quote.
  for (int n = 0; n < 20000; ++n) fieldsBody += "filler" + std::to_string(n) + "=%22&";
  const Response fields = client.Post(kProgramPath + "/newtimesheet", fieldsBody,
                                      "application/x-www-form-urlencoded", headers);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->status, 400);
  // Neither refused body may have changed a compared table.
  EXPECT_EQ(Changes(before, Take()), "");

  // A static file is still served after the two large bodies, so the server keeps working.
  const Response image = client.Get("/zel/nav1.gif");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  // The same form with three file parts is accepted and answered with the modify page.
  const Response few = client.Post(kProgramPath + "/newtimesheet", multipart(3),
                                   "multipart/form-data; boundary=" + boundary, headers);
  ASSERT_TRUE(few);
  EXPECT_EQ(few->status, 200);
  EXPECT_TRUE(Contains(few->body, "Modify Timesheet")) << few->body;
  EXPECT_EQ(Take()["Timesheets"].size(), before.at("Timesheets").size() + 1);
  // Nothing of the requests is left in the server's folder.
  ASSERT_TRUE(fs::is_directory(server->PrivateFolder()));
  // Neither the refused file parts nor the three accepted ones may be left in the server's private
  // folder.
  EXPECT_TRUE(fs::is_empty(server->PrivateFolder()));
}

// A timesheet joins a "Log Another" series of its own employee only: the export writes one line
// a series, for the series' employee. A series of another employee is refused; one that holds
// nothing of the employee any more begins anew.
TEST_F(Attacks, ALogAnotherSeriesHoldsOneEmployeesTimesheets) {
  // ortiz's sheet is approved and heads its own series, since AddSheet sets PageID to the sheet's
  // id.
  const std::int64_t ortizSheet = AddSheet(ortiz, "Ortiz client", true);
  const std::int64_t novakSheet = AddSheet(novak, "Novak client");
  const std::string token = NewSession(novak);
  const Fields form = RateSheet(novak, Identity("Novak", "Alex", novak));
  // Reads the newest detail row, the one with the highest DetailID. "P" gives its PageID and "T"
  // its TimesheetID.
  const auto series = [](const std::string& which) {
    Database db = OpenDatabase();
    Statement row = db.Prepare("SELECT d.PageID AS P, t.TimesheetID AS T FROM \"Timesheet Details\" d JOIN "
                               "Timesheets t ON t.TimesheetID = d.TimesheetID ORDER BY d.DetailID DESC");
    EXPECT_TRUE(row.Step());
    return row.Integer(which);
  };
  const Snapshot before = Take();
  // novak's timesheet names ortiz's sheet as its series. It must be refused, and nothing stored.
  const Response foreign = Post(token, "newtimesheet", With(form, {{"PageID", Id(ortizSheet)}}));
  ASSERT_TRUE(foreign);
  EXPECT_TRUE(Contains(foreign->body, kUnauthorized));
  EXPECT_EQ(Changes(before, Take()), "");

  // Naming novak's own sheet as its series, the new detail must carry that sheet's id as its
  // PageID.
  const Response own = Post(token, "newtimesheet", With(form, {{"PageID", Id(novakSheet)}}));
  ASSERT_TRUE(own);
  EXPECT_FALSE(Contains(own->body, kUnauthorized));
  EXPECT_EQ(series("P"), novakSheet);

  // A PageID that names no sheet. The new sheet then heads a series of its own, with PageID equal
  // to its own TimesheetID.
  const Response unknown = Post(token, "newtimesheet", With(form, {{"PageID", "999999"}}));
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(Contains(unknown->body, kUnauthorized));
  EXPECT_EQ(series("P"), series("T"));
}

// The count of a ticked list is the list's, however large the posted one: the answer comes at
// once, with the ticked record deleted.
TEST_F(Attacks, ATickedListOfAnyCountIsAnsweredAtOnce) {
  // A sheet of novak, made for this test alone.
  const std::int64_t sheet = AddSheet(novak, "Deletable");
  // itemcount is 2147483647, the largest 32-bit int, while only one item is sent. The page must
  // still answer with the deletion list.
  const Response res = Post(NewSession(novak), "delete_ts",
                            With(Ticked(novak, novak, "TimesheetID", sheet), {{"itemcount", "2147483647"}}));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(Contains(res->body, "Delete Timesheet")) << res->body;
  Database db = OpenDatabase();
  // The ticked sheet must be gone despite the posted count.
  EXPECT_FALSE(db.Prepare("SELECT 1 AS N FROM Timesheets WHERE TimesheetID = " + Id(sheet)).Step());
}
}  // namespace
}  // namespace tallibox
