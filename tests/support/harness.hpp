// Test support: temporary folders, CGI profile files, a small site (settings file and database)
// and running the program as the web server does.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <ctime>

#include <gtest/gtest.h>
#include <sodium.h>

#include "db/database.hpp"
#include "db/schema.hpp"
#include "auth/sessions.hpp"
#include "platform/request_failure.hpp"
#include "support/page_policy.hpp"

namespace tallibox::test {

namespace fs = std::filesystem;

// The host that the test site's requests are sent to, and the program's address on it: the
// Referer of a page of the site.
inline const std::string kSiteHost = "intranet";
inline const std::string kProgramRoot = "http://" + kSiteHost + "/cgi-win/Tallibox.exe";

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The number of the RequestFailure that an action raises; 0 when it raises none.
inline int FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RequestFailure& f) {
    return f.Number();
  }
  return 0;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tallibox-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// An INI text built section by section, keys in the order they are first set; setting a key
// again replaces its value, Add writes it once more.
class Profile {
 public:
  Profile& Set(const std::string& section, const std::string& key, const std::string& value) {
    for (auto& [name, entries] : sections_) {
      if (name != section) continue;
      for (auto& entry : entries) {
        if (entry.first == key) {
          entry.second = value;
          return *this;
        }
      }
    }
    return Add(section, key, value);
  }
  Profile& Add(const std::string& section, const std::string& key, const std::string& value) {
    for (auto& [name, entries] : sections_) {
      if (name == section) {
        entries.emplace_back(key, value);
        return *this;
      }
    }
    sections_.push_back({section, {{key, value}}});
    return *this;
  }
  std::string Text() const {
    std::string text;
    for (const auto& [name, entries] : sections_) {
      text += "[" + name + "]\r\n";
      for (const auto& [key, value] : entries) text += key + "=" + value + "\r\n";
      text += "\r\n";
    }
    return text;
  }

 private:
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
};

struct RunResult {
  int exitCode = -1;
  std::string output;       // the output file's content, empty when there is none
  std::string errors;       // standard error
  std::string policyLines;  // the policy header lines that Site took out of `output`
  std::string formToken;    // the one-time token of a record form, whose line Site took out too
};

// A record form's one-time token is new on every page: its line is taken out of `page`, so that
// the tests compare the page's own lines, and the token is returned for the tests that send the
// form again (empty when the page has none).
inline std::string TakeFormToken(std::string& page) {
  static const std::regex tokenLine("<INPUT TYPE=HIDDEN NAME=FormToken VALUE=([0-9a-f]{32})>\r\n");
  std::smatch match;
  if (!std::regex_search(page, match, tokenLine)) return {};
  std::string token = match[1];
  page.erase(static_cast<std::size_t>(match.position(0)), static_cast<std::size_t>(match.length(0)));
  return token;
}

// Every response of the program carries the policy lines: the site's runs check them against the
// response's page and take them out of `output`, so that the tests compare the page's own lines.
inline void TakePolicyLines(RunResult& result) {
  if (result.output.empty()) return;
  PolicyCheck check = CheckPagePolicy(result.output);
  if (!check.problem.empty()) ADD_FAILURE() << "page policy: " << check.problem << "\n" << result.output;
  result.output = check.output;
  result.policyLines = check.policyLines;
  result.formToken = TakeFormToken(result.output);
}

// Starts a program with the given arguments and extra environment, its standard error into a
// file; returns its process id.
inline pid_t StartProgram(const std::string& binary, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnvironment,
                          const fs::path& errorsFile) {
  std::vector<std::string> argvText{binary};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envText{"PATH=/usr/bin:/bin", "TZ=UTC"};
  envText.insert(envText.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Waits for a started program; returns its exit code (128 + the signal when one ended it).
inline int WaitForProgram(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a program with the given arguments and extra environment; waits for it.
inline RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnvironment,
                            const fs::path& errorsFile) {
  RunResult result;
  result.exitCode = WaitForProgram(StartProgram(binary, args, extraEnvironment, errorsFile));
  result.errors = ReadFile(errorsFile);
  return result;
}

// The stored password of a test employee: an Argon2id hash at libsodium's least limits, made
// once for each password in a test process. A hash at the product's interactive limits costs a
// fifth of a second; Passwords.* and Login.ThePasswordHashIsMadeStrongerAtLogin check those.
// The program verifies this hash as any other one, since the hash names its limits, and makes
// it stronger when the employee logs in.
inline std::string TestPasswordHash(const std::string& password) {
  static std::map<std::string, std::string> made;
  const auto found = made.find(password);
  if (found != made.end()) return found->second;
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialized");
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                        crypto_pwhash_MEMLIMIT_MIN) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return made[password] = hash;
}

// The number that a query gives in its column N (a COUNT(*) AS N, say).
inline std::int64_t Scalar(Database& db, const std::string& sql) {
  Statement s = db.Prepare(sql);
  EXPECT_TRUE(s.Step()) << sql;
  return s.Integer("N");
}

// Makes the database of a new test site: the schema, the seed rows and the Probe table that the
// probe program's pages write to. `location` is a file's path or an empty PostgreSQL database.
inline Database MakeSiteDatabase(const std::string& location) {
  Database db = Database::Create(location);
  CreateSchema(db);
  SeedDatabase(db);
  db.Execute(db.Engine() == DatabaseEngine::PostgreSQL
                 ? "CREATE TABLE Probe (Id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Note TEXT)"
                 : "CREATE TABLE Probe (Id INTEGER PRIMARY KEY AUTOINCREMENT, Note TEXT)");
  return db;
}

// The test sites' database engine. The tests run on SQLite; with TALLIBOX_TEST_POSTGRES naming
// the file that holds a test cluster's URI (tests/postgres/cluster.sh), their sites' databases
// are PostgreSQL databases of that cluster instead, each a copy of its tallibox_template.
inline std::string TestClusterUri() {
  const char* file = std::getenv("TALLIBOX_TEST_POSTGRES");
  if (file == nullptr || *file == '\0') return {};
  std::string uri = ReadFile(file);
  while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r')) uri.pop_back();
  if (uri.empty()) throw std::runtime_error(std::string("no test cluster is running: ") + file + " is empty");
  return uri;
}

inline bool OnPostgres() { return !TestClusterUri().empty(); }

// The test process's one connection to the test cluster's own database, which makes and drops
// the sites' databases.
inline Database& TestClusterConnection() {
  static Database cluster = Database::Open(TestClusterUri());
  return cluster;
}

// The URI of another database of the test cluster.
inline std::string TestClusterDatabase(const std::string& name) {
  const std::string base = TestClusterUri();
  const std::size_t slash = base.find('/', base.find("://") + 3);
  return base.substr(0, slash + 1) + name + base.substr(base.find('?'));
}

// Makes the engine refuse an insert into `table` whose new row meets `condition` (its columns as
// NEW.Column), as a full disk would: a failure half-way through a request's writes.
inline void RefuseInserts(Database& db, const std::string& table, const std::string& condition) {
  if (db.Engine() == DatabaseEngine::SQLite) {
    db.Execute("CREATE TRIGGER RefuseInsert BEFORE INSERT ON " + table + " WHEN " + condition +
               " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  } else {
    db.Execute("CREATE FUNCTION RefuseInsert() RETURNS trigger LANGUAGE plpgsql AS "
               "$$BEGIN RAISE EXCEPTION 'the disk is full'; END$$");
    db.Execute("CREATE TRIGGER RefuseInsert BEFORE INSERT ON " + table + " FOR EACH ROW WHEN (" +
               condition + ") EXECUTE FUNCTION RefuseInsert()");
  }
}

// What the engine of the test sites says, on a page, of the probe program's query of a table that
// is not there.
inline std::string MissingTableFailure() {
  return OnPostgres() ? "relation &quot;nosuchtable&quot; does not exist [42P01] (GetNothing) (error #3146)"
                      : "no such table: NoSuchTable (GetNothing) (error #1)";
}

// A test of what only the SQLite engine has (its file, its backups): skipped on PostgreSQL.
#define TALLIBOX_SQLITE_ONLY(why) \
  if (::tallibox::test::OnPostgres()) GTEST_SKIP() << "SQLite only: " << (why)

// A site in a temporary folder: settings file, database folder with a database, and one request
// profile at a time.
class Site {
 public:
  explicit Site(bool withDatabase = true) {
    fs::create_directories(dir_ / "db");
    fs::create_directories(dir_ / "html");
    if (withDatabase && OnPostgres()) {
      static int counter = 0;
      database_ = "site_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
                  std::to_string(std::time(nullptr));
      TestClusterConnection().Execute("CREATE DATABASE " + database_ +
                                      " TEMPLATE tallibox_template STRATEGY FILE_COPY");
    }
    WriteFile(SettingsPath(), "[ZEL]\nDatabase=" + (database_.empty() ? (dir_ / "db").string() : DatabaseLocation()) +
                                  "\nHTML=" + (dir_ / "html").string() +
                                  "\nCGI-WIN=C:\\WebSite\\cgi-win\n"
                                  "Support Contact=the Help Desk\n"
                                  "Support Address=help@example.com\n");
    if (withDatabase && database_.empty()) {
#ifdef TALLIBOX_SITE_DATABASE
      // Made once by the build (support/site_database_main.cpp): one closed file that holds the
      // whole database, its log written back into it.
      fs::copy_file(TALLIBOX_SITE_DATABASE, DatabasePath());
#else
      MakeSiteDatabase(DatabasePath().string());
#endif
    }
  }

  ~Site() {
    db_.reset();
    if (database_.empty()) return;
    try {
      TestClusterConnection().Execute("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the test site's database " << database_ << " stays: " << e.what();
    }
  }
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  // What Database::Open opens for this site: its file, or its database in the test cluster.
  std::string DatabaseLocation() const {
    return database_.empty() ? DatabasePath().string() : TestClusterDatabase(database_);
  }
  // A connection of the test's own, for a test that needs one beside the site's kept connection:
  // a second writer, a file replaced meanwhile.
  Database OpenDatabase() const { return Database::Open(DatabaseLocation()); }
  // The connection of the test's own reads and writes, opened at first use and kept while the
  // site lives. On PostgreSQL every connection costs the server a new process, more than most of
  // the pages that a test asks for. A database file that a test replaced (a restore, a saved
  // state put back) is opened anew.
  Database& Db() const {
    const FileIdentity now = database_.empty() ? IdentityOf(DatabasePath()) : FileIdentity{};
    if (!db_ || now != dbFile_) {
      db_.reset();
      db_.emplace(OpenDatabase());
      dbFile_ = now;
    }
    return *db_;
  }

  // Adds an employee who manages itself unless a manager is given; returns its EmployeeID.
  std::int64_t AddEmployee(const std::string& firstName, const std::string& accessLevel,
                           const std::string& username, const std::string& password,
                           std::int64_t managerId = 0) const {
    Database& db = Db();
    const std::int64_t id =
        db.Prepare("INSERT INTO Employees (FirstName, LastName, Username, Password, AccessLevel) "
                   "VALUES (:first, 'Tester', :username, :password, :level)")
            .Bind(":first", firstName)
            .Bind(":username", username)
            .Bind(":password", TestPasswordHash(password))
            .Bind(":level", accessLevel)
            .Insert();
    db.Prepare("UPDATE Employees SET ManagerID = :m WHERE EmployeeID = :id")
        .Bind(":m", managerId ? managerId : id)
        .Bind(":id", id)
        .Run();
    return id;
  }

  // A live session of the employee, as a login starts it; returns the cookie's token.
  std::string StartSession(std::int64_t employeeId, std::int64_t ageSeconds = 0) const {
    static int counter = 0;
    const std::string token = "test-token-" + std::to_string(employeeId) + "-" +
                              std::to_string(++counter) + "-" + std::to_string(std::time(nullptr));
    const std::int64_t when = static_cast<std::int64_t>(std::time(nullptr)) - ageSeconds;
    Db().Prepare("INSERT INTO Sessions (TokenHash, EmployeeID, Created, LastSeen) "
                 "VALUES (:hash, :employee, :when, :when)")
        .Bind(":hash", SessionTokenHash(token))
        .Bind(":employee", employeeId)
        .Bind(":when", when)
        .Run();
    return token;
  }

  fs::path SettingsPath() const { return dir_ / "Vendrake.ini"; }
  fs::path DatabasePath() const { return dir_ / "db" / "Tallibox.mdb"; }
  fs::path ProfilePath() const { return dir_ / "request.ini"; }
  fs::path OutputPath() const { return dir_ / "response.out"; }
  const TempDir& Dir() const { return dir_; }

  // A profile as the web server writes it for this site, with output file and method.
  Profile NewProfile(const std::string& method, const std::string& logicalPath) const {
    Profile p;
    p.Set("CGI", "Server Software", "tallibox-server/1")
        .Set("CGI", "Server Admin", "webmaster@example.com")
        .Set("CGI", "Request Method", method)
        .Set("CGI", "Logical Path", logicalPath)
        .Set("CGI", "Executable Path", "/cgi-win/Tallibox.exe")
        .Set("CGI", "Remote Address", "192.0.2.10")
        .Set("System", "Output File", OutputPath().string())
        .Set("System", "GMT Offset", "0")
        .Set("Extra Headers", "Host", kSiteHost);
    return p;
  }

  // A profile whose request carries the session cookie.
  Profile NewProfile(const std::string& method, const std::string& logicalPath,
                     const std::string& sessionToken) const {
    Profile p = NewProfile(method, logicalPath);
    p.Set("Extra Headers", "Cookie", std::string(kSessionCookie) + "=" + sessionToken);
    return p;
  }

  // Runs the program on a profile; `environment` adds variables (a fault point's name).
  RunResult Run(const std::string& binary, const Profile& profile,
                const std::vector<std::string>& environment = {}) const {
    WriteFile(ProfilePath(), profile.Text());
    std::error_code ec;
    fs::remove(OutputPath(), ec);
    std::vector<std::string> variables{"VENDRAKE_INI=" + SettingsPath().string()};
    variables.insert(variables.end(), environment.begin(), environment.end());
    RunResult result = RunProgram(binary, {ProfilePath().string()}, variables, dir_ / "stderr.txt");
    result.output = ReadFile(OutputPath());
    TakePolicyLines(result);
    return result;
  }

  // Runs the program on several profiles at once, as the web server runs concurrent requests;
  // returns the results in the profiles' order.
  std::vector<RunResult> RunTogether(const std::string& binary, std::vector<Profile> profiles) const {
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      const std::string n = std::to_string(i);
      profiles[i].Set("System", "Output File", (dir_ / ("together-" + n + ".out")).string());
      WriteFile(dir_ / ("together-" + n + ".ini"), profiles[i].Text());
    }
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      const std::string n = std::to_string(i);
      pids.push_back(StartProgram(binary, {(dir_ / ("together-" + n + ".ini")).string()},
                                  {"VENDRAKE_INI=" + SettingsPath().string()},
                                  dir_ / ("together-" + n + ".err")));
    }
    std::vector<RunResult> results(profiles.size());
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      const std::string n = std::to_string(i);
      results[i].exitCode = WaitForProgram(pids[i]);
      results[i].output = ReadFile(dir_ / ("together-" + n + ".out"));
      results[i].errors = ReadFile(dir_ / ("together-" + n + ".err"));
      TakePolicyLines(results[i]);
    }
    return results;
  }

 private:
  TempDir dir_;
  std::string database_;  // the site's database in the test cluster; empty on SQLite
  using FileIdentity = std::pair<dev_t, ino_t>;
  static FileIdentity IdentityOf(const fs::path& file) {
    struct stat s {};
    return stat(file.c_str(), &s) == 0 ? FileIdentity{s.st_dev, s.st_ino} : FileIdentity{};
  }
  mutable std::optional<Database> db_;  // Db()
  mutable FileIdentity dbFile_;         // the file that db_ has open, on SQLite
};

}  // namespace tallibox::test
