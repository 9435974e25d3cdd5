/*
 * Creates a site by building its HTML files, its database and its settings file in a hidden
 * staging folder beside the target, then renaming that folder into place once all of it has
 * succeeded; any failure after the staging folder exists removes it. SetSitePassword and
 * AddSiteAdministrator change an existing site: each finds the database through LocateSite and
 * OpenSiteDatabase and makes its changes inside one transaction. AddEmployee is shared by all
 * three paths. It inserts the employee and then sets the manager, which is the employee itself
 * when no manager is given.
 */
#include "site/site_tool.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "admin/admin_queries.hpp"
#include "db/database.hpp"
#include "auth/login_failures.hpp"
#include "auth/passwords.hpp"
#include "db/schema.hpp"
#include "platform/request_failure.hpp"
#include "app/settings.hpp"
#include "site/site_files.hpp"
#include "site/site_maintenance.hpp"
#include "site/site_queries.hpp"

namespace tallibox {
namespace fs = std::filesystem;
namespace {

// The fields AddEmployee binds. The const char* members must outlive the call, as the literals
// passed here do. The password is given in the clear, and AddEmployee hashes it.
struct NewEmployee {
  const char* firstName;
  const char* lastName;
  const char* employeeNumber;
  const char* title;
  std::string username;
  std::string password;
  const char* accessLevel;
  bool rateAccess;
  std::optional<std::int64_t> managerId;  // none: the employee manages itself
};

// Two statements are needed because an employee who manages itself needs its own EmployeeID, which
// exists only after the insert. For example, the first employee gets id 1 with no managerId, so
// kSetManager sets ManagerID 1 on row 1.
std::int64_t AddEmployee(Database& db, const NewEmployee& e) {
  const std::int64_t id =
      db.Prepare(kAddSiteEmployee)
          .Bind(":first", e.firstName)
          .Bind(":last", e.lastName)
          .Bind(":number", e.employeeNumber)
          .Bind(":title", e.title)
          .Bind(":username", e.username)
          .Bind(":password", HashPassword(e.password))
          .Bind(":level", e.accessLevel)
          .Bind(":rate", e.rateAccess ? 1 : 0)
          .Insert();
  db.Prepare(kSetManager)
      .Bind(":manager", e.managerId.value_or(id))
      .Bind(":id", id)
      .Run();
  return id;
}

// Adds one manager and two employees who report to it, all sharing one generated password. It also
// adds three client profiles. The accounts are appended after the administrator's, so the
// administrator stays first in CreatedSite.
void AddDemoData(Database& db, const std::string& password, CreatedSite& created) {
  const std::int64_t manager = AddEmployee(
      db, {"Morgan", "Reyes", "1001", "Engagement Manager", "mreyes", password, "Manager", false, {}});
  AddEmployee(db, {"Jamie", "Chen", "1002", "Consultant", "jchen", password, "User", true, manager});
  AddEmployee(db, {"Alex", "Novak", "1003", "Analyst", "anovak", password, "User", false, manager});
  created.accounts.push_back({"mreyes", password, "Manager"});
  created.accounts.push_back({"jchen", password, "User (client profile timesheets)"});
  created.accounts.push_back({"anovak", password, "User"});

  struct Profile {
    const char* client;
    const char* engagement;
    bool bill;
    const char* charge;
    std::int64_t rate;  // ten-thousandths
  };
  // Rates are in ten-thousandths: 950000 / 10000 gives 95 an hour, and 15000000 gives a flat 1500.
  const Profile profiles[] = {
      {"Acme Freight", "AF01", true, "Hourly", 950000},
      {"Birchwood Clinic", "BC22", true, "Flat", 15000000},
      {"Internal", "INT", false, "Hourly", 0},
  };
  for (const Profile& p : profiles) {
    db.Prepare(kAddProfile)
        .Bind(":client", p.client)
        .Bind(":engagement", p.engagement)
        .Bind(":bill", p.bill ? 1 : 0)
        .Bind(":charge", p.charge)
        .Bind(":rate", p.rate)
        .Bind(":comments", "")
        .Run();
  }
}

// Opened in binary mode so the bytes are written unchanged, without newline translation. The
// stream is checked after close(), so a failure while flushing the last bytes is reported too.
void WriteTextFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw SiteToolError("cannot write " + path.string());
}

// mkdtemp replaces the six X's with a unique suffix and creates the folder readable only by its
// owner. For example, /srv/acme gives /srv/.acme.creating-XXXXXX with the X's filled in. Because
// the folder shares the site's parent, the final rename stays on one file system.
fs::path StagingFolder(const fs::path& site) {
  const fs::path parent = site.parent_path();
  std::string pattern = (parent / ("." + site.filename().string() + ".creating-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw SiteToolError("cannot create the site in " + parent.string() + ": " +
                        std::generic_category().message(errno));
  }
  return pattern;
}

// An existing database file or settings file is reported first, with a message that the database
// was left alone. A path that is not a folder, or is a non-empty folder, comes next, and a missing
// parent folder last. The error_code overloads report failing queries without throwing.
void CheckSiteFolder(const fs::path& site) {
  std::error_code ec;
  if (fs::exists(site / "db" / "Tallibox.mdb", ec) || fs::exists(site / "Vendrake.ini", ec)) {
    throw SiteToolError(site.string() + " already holds a site; its database is left as it is");
  }
  if (fs::exists(site, ec)) {
    if (!fs::is_directory(site, ec)) throw SiteToolError(site.string() + " is not a folder");
    if (!fs::is_empty(site, ec)) throw SiteToolError(site.string() + " is not empty");
  }
  if (!fs::is_directory(site.parent_path(), ec)) {
    throw SiteToolError("the folder " + site.parent_path().string() + " does not exist");
  }
}

}  // namespace

// For example, the key Database with the value /srv/acme/db gives Database="/srv/acme/db" and a
// newline.
std::string SettingLine(const std::string& key, const std::string& value) {
  return key + "=\"" + value + "\"\n";
}

// NewPasswordProblem returns an empty string for an acceptable password; otherwise its text
// becomes the error message.
void CheckNewPassword(const std::string& password) {
  const std::string problem = NewPasswordProblem(password);
  if (!problem.empty()) throw SiteToolError(problem);
}

// Every option is checked before anything is written, so a rejected call leaves the file system as
// it was. CheckSiteFolder also runs before the staging folder exists.
CreatedSite CreateSite(const CreateSiteOptions& options) {
  if (options.site.empty()) throw SiteToolError("no site folder given");
  // size() counts bytes, so a name with multi-byte characters reaches the limit of 50 sooner than
  // its character count suggests.
  if (options.adminName.empty() || options.adminName.size() > 50) {
    throw SiteToolError("the administrator's user name must have 1 to 50 characters");
  }
  for (const char c : options.adminName) {
    // The cast keeps bytes of 0x80 and above from turning negative, so only bytes below 0x20 are
    // refused.
    if (static_cast<unsigned char>(c) < 0x20) {
      throw SiteToolError("the administrator's user name holds a control character");
    }
  }
  if (options.password) CheckNewPassword(*options.password);
  if (!options.database.empty() && !IsPostgresUri(options.database)) {
    throw SiteToolError("--database takes a PostgreSQL address (postgresql://…)");
  }
  const bool onServer = !options.database.empty();

  const fs::path site = fs::absolute(options.site).lexically_normal();
  // A path with a trailing slash normalizes to an empty filename. For example, /srv/acme/ becomes
  // /srv/acme, whose parent would otherwise be taken as the site.
  const fs::path target = site.filename().empty() ? site.parent_path() : site;
  CheckSiteFolder(target);

  CreatedSite created;
  const std::string adminPassword = options.password.value_or(GeneratePassword());
  // Pushed before any demo accounts, which keeps the administrator first.
  created.accounts.push_back({options.adminName, adminPassword, "SuperUser"});

  const fs::path staging = StagingFolder(target);
  try {
    fs::create_directories(staging / "db");
    fs::create_directories(staging / "html");
    for (const SiteFile& file : SiteFiles()) {
      const fs::path path = staging / "html" / file.path;
      fs::create_directories(path.parent_path());
      WriteTextFile(path, std::string(reinterpret_cast<const char*>(file.data), file.size));
    }
    {
      // A file database is created in the staging folder. A server database is reached at the URI
      // and must have no tables yet, so that check only stops a database on a server.
      Database db = Database::Create(onServer ? options.database : (staging / "db" / kDatabaseFileName).string());
      // This SiteToolError is caught below as a std::exception and re-thrown with the "cannot
      // create the site" prefix.
      if (db.HasTables()) throw SiteToolError("the database " + options.database + " is not empty");
      // All of it or nothing: a database on a server is left empty when any of it fails.
      Transaction transaction(db);
      CreateSchema(db);
      SeedDatabase(db);
      AddEmployee(db, {"Administrator", "Site", "0001", "Administrator", options.adminName,
                       adminPassword, "SuperUser", false, {}});
      if (options.demo) AddDemoData(db, GeneratePassword(12), created);
      // The inner block closes the database after the commit and checkpoint, and before the folder
      // is renamed.
      transaction.Commit();
      db.Checkpoint();
    }
    // The settings name the final target paths, not the staging ones, because they are read only
    // after the rename.
    WriteTextFile(staging / "Vendrake.ini",
                  "; Settings of a Quorvane Tallimo site.\n[ZEL]\n" +
                      SettingLine("Database", onServer ? options.database : (target / "db").string()) +
                      SettingLine("HTML", (target / "html").string()) +
                      SettingLine("CGI-WIN", options.cgiDirectory) +
                      SettingLine("Support Contact", "your Help Desk") +
                      SettingLine("Support Address", "") +
                      SettingLine("Help Desk Address", "/zel/help/index.html#problems") +
                      SettingLine("Browser Maker Address", "https://www.mozilla.org/") +
                      SettingLine("Notice", "Quorvane Tallimo. Copyright and terms of use."));
    fs::permissions(staging / "Vendrake.ini", fs::perms::owner_read | fs::perms::owner_write);
    // Payroll data: only the site's own user reads the database and the settings.
    fs::permissions(staging / "db", fs::perms::owner_all);
    if (!onServer) {
      fs::permissions(staging / "db" / kDatabaseFileName, fs::perms::owner_read | fs::perms::owner_write);
    }

    std::error_code ec;
    // fs::remove removes only an empty folder, and CheckSiteFolder has required the folder to be
    // empty.
    if (fs::exists(target, ec)) fs::remove(target);  // the empty folder it replaces
    fs::rename(staging, target);
  } catch (const RequestFailure& f) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    throw SiteToolError("cannot create the database: " + f.Description());
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    throw SiteToolError(std::string("cannot create the site: ") + e.what());
  }
  created.settingsFile = (target / "Vendrake.ini").string();
  return created;
}

// UPPER on both sides matches the user name without regard to case. kSetPasswordOfUsername updates
// every matching row, and a count of zero means no employee has the name.
void SetSitePassword(const std::string& site, const std::string& username,
                     const std::string& password) {
  CheckNewPassword(password);
  const SiteData data = LocateSite(site);
  try {
    const std::string hash = HashPassword(password);  // before the write lock is taken
    Database db = OpenSiteDatabase(data);
    Transaction transaction(db);
    const std::int64_t changed =
        db.Prepare(kSetPasswordOfUsername).Bind(":hash", hash).Bind(":name", username).Run();
    // SiteToolError derives only from std::runtime_error, so it passes the RequestFailure handler
    // unchanged.
    if (changed == 0) throw SiteToolError("no employee has the user name " + username);
    // A changed password ends the employee's logins.
    db.Prepare(kEndSessionsOfUsername).Bind(":name", username).Run();
    // and lets the employee log in at once, however many wrong passwords came before.
    ClearLoginFailures(db, username);
    transaction.Commit();
  } catch (const RequestFailure& f) {
    throw SiteToolError("cannot set the password: " + f.Description());
  }
}

void AddSiteAdministrator(const std::string& site, const std::string& username,
                          const std::string& password) {
  if (username.empty() || username.size() > 50) {
    throw SiteToolError("the user name must have 1 to 50 characters");
  }
  CheckNewPassword(password);
  const SiteData data = LocateSite(site);
  try {
    Database db = OpenSiteDatabase(data);
    Transaction transaction(db);
    // The count and the insert share one transaction, so the check and the new row see the same
    // data.
    Statement taken = db.Prepare(kCountEmployeesWithUsername, "GetUsername");
    taken.Bind(":name", username).StepToRow();
    if (taken.Integer("N") != 0) throw SiteToolError("an employee has the user name " + username);
    // The statement is finished before AddEmployee prepares its own statements.
    taken.Finish();
    AddEmployee(db, {"Administrator", "Site", "0001", "Administrator", username, password,
                     "SuperUser", false, {}});
    transaction.Commit();
  } catch (const RequestFailure& f) {
    throw SiteToolError("cannot add the administrator: " + f.Description());
  }
}

}  // namespace tallibox
