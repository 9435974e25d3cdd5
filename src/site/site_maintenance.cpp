/*
 * Maintains a site folder: it locates the site's settings, database and HTML folder, and upgrades,
 * backs up, restores, moves or checks them. Every public function starts from LocateSite, which
 * reads the settings file, and most then open the database through OpenSiteDatabase, which uses
 * either a server address or a file. New content is built in a hidden staging folder next to where
 * it ends up, and only a rename puts it in place, so an error before that rename leaves the site
 * as it was. Database failures arrive as RequestFailure and are rethrown as SiteToolError, with a
 * message saying whether anything was changed.
 */
#include "site/site_maintenance.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/dates.hpp"
#include "db/database.hpp"
#include "db/database_copy.hpp"
#include "db/schema.hpp"
#include "app/settings.hpp"
#include "platform/local_time.hpp"
#include "platform/profile_file.hpp"
#include "platform/request_failure.hpp"
#include "platform/settings_store.hpp"
#include "site/site_queries.hpp"
#include "site/site_tool.hpp"

namespace tallibox {
namespace fs = std::filesystem;
namespace {

// The name of the settings file on disk, whose presence is what marks a folder as a site;
// kSettingsMember is the same file's name inside a backup archive.
constexpr const char* kSettingsFileName = "Vendrake.ini";
// How long the site tool waits for the requests that hold the database: longer than a request
// waits, since nobody sits in front of a page meanwhile.
constexpr int kMaintenanceWaitMilliseconds = 60000;

// The names of a backup's members.
constexpr const char* kDatabaseMember = "Tallibox.mdb";
// Member names are compared whole, so a backup member named after the settings file anywhere but
// at the archive's top level is refused.
constexpr const char* kSettingsMember = "Vendrake.ini";
// The trailing slash lets BackupSite append a relative path directly and lets HtmlMemberPath strip
// the prefix back off.
constexpr const char* kHtmlMember = "html/";

// ---- The queries of the check ---------------------------------------------------------------------

// Each lists the identifiers of what breaks one rule, in order.
struct RuleQuery {
  // The statement name handed to Database::Prepare together with the SQL.
  const char* label;
  const char* problem;  // what breaks the rule, for "no <problem>" and "3 <problem>"
  const char* id;       // the name of what the identifiers number
  const char* sql;      // one column: Id
};

// CheckSite runs each rule through Ids and Report::Rule inside Report::Run, so one failing query
// is reported as a problem and the other rules still run.
const RuleQuery kDetailRules[] = {
    {"TimesheetRowsWithoutTimesheet", "timesheet rows without their timesheet", "TimesheetID",
     kTimesheetRowsWithoutTimesheet},
    {"ExpenseItemsWithoutReport", "expense items without their report", "ExpenseReportID",
     kExpenseItemsWithoutReport},
    {"JustificationsWithoutReport", "justifications without their report", "ExpenseReportID",
     kJustificationsWithoutReport},
    {"EmployeesWithoutManager", "employees whose manager is gone", "EmployeeID",
     kEmployeesWithoutManager},
};

// The exported records of each kind with the day they were exported on.
struct ExportedRecords {
  // The statement name passed to Prepare, as in RuleQuery.
  const char* label;
  const char* problem;
  const char* id;
  const char* sql;  // columns Id, DateInterfaced
};

// CheckSite matches each row's DateInterfaced against the days of the HTML folder's export files,
// and reports rows with no date or no file on that day or the day before.
const ExportedRecords kExportedRecords[] = {
    {"ExportedTimesheets", "exported timesheets without their export file", "TimesheetID",
     kExportedTimesheets},
    {"ExportedExpenseReports", "exported expense reports without their export file", "ExpenseReportID",
     kExportedExpenseReports},
};

// ---- Files ----------------------------------------------------------------------------------------

bool Exists(const fs::path& path) {
  // With an error_code, any failure to read the path counts as "does not exist", and a dangling
  // link counts as existing because the link itself is not followed.
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Because the link is not followed, a link to a regular file is not counted as one.
bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Local date and time as "20261213-172700".
std::string Stamp() { return LocalTimeText("%Y%m%d-%H%M%S"); }

// `stem` + `suffix`, or stem + "-2" + suffix, "-3"… when the name is taken.
fs::path FreeName(const fs::path& folder, const std::string& stem, const std::string& suffix) {
  // No upper bound: the loop tries names until one is free. The first try has no number, so a
  // taken "x.bak" leads to "x-2.bak", then "x-3.bak".
  for (int n = 1;; ++n) {
    const fs::path path = folder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + suffix);
    if (!Exists(path)) return path;
  }
}

// A new private folder beside `path`, for what is built before it moves into place.
fs::path StagingFolderBeside(const fs::path& path, const std::string& purpose) {
  // The leading dot hides the folder from FolderFiles. Placing it in the same folder as `path`
  // keeps the final rename inside one file system. For example, /b/site.tgz with purpose "partial"
  // gives /b/.site.tgz.partial-XXXXXX.
  std::string pattern =
      (path.parent_path() / ("." + path.filename().string() + "." + purpose + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in the buffer itself and creates the folder with owner-only
  // access.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw SiteToolError("cannot create a folder in " + path.parent_path().string() + ": " +
                        std::generic_category().message(errno));
  }
  // The pattern now holds the name that mkdtemp chose.
  return pattern;
}

// Removes a staging folder when it goes out of scope, unless it was moved into place.
class Staging {
 public:
  // Construction throws when the folder cannot be made, so every Staging object owns an existing
  // folder.
  Staging(const fs::path& beside, const std::string& purpose)
      : path_(StagingFolderBeside(beside, purpose)) {}
  // An empty path means Release was called. Errors while removing are ignored, since a destructor
  // cannot report them.
  ~Staging() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // Not copyable, so only one object can ever remove a given folder.
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const fs::path& path() const { return path_; }
  // Must be called once the folder has been renamed into place; otherwise the destructor would
  // delete what is now the site.
  void Release() { path_.clear(); }

 private:
  // The staging folder's path, or empty after Release.
  fs::path path_;
};

// Creates any missing parent folders, replaces an existing target and leaves the copy readable and
// writable by the owner only. Only the copy's failure throws; the folder and permission steps
// ignore their errors.
void CopyPrivateFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
    throw SiteToolError("cannot copy " + from.string() + ": " + ec.message());
  }
  // Set after the copy, so the target's final mode does not depend on the source's mode.
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, ec);
}

// Flushes a finished file to disk before a rename makes it visible under its final name. A failed
// open or fsync throws.
void SyncFile(const fs::path& path) {
  // A read-only descriptor is enough for fsync.
  const int fd = open(path.c_str(), O_RDONLY);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced) throw SiteToolError("cannot write " + path.string());
}

// The files of a folder, recursively, as paths relative to it: regular files only (a link is
// not followed), none whose name begins with "." (an export still being written, for one).
std::vector<fs::path> FolderFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing HTML folder, or a path that is not a folder, gives an empty list rather than an
  // error.
  if (!fs::is_directory(folder, ec)) return files;
  // Iteration stops at the first error, which is thrown once the loop ends.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() == '.') {
      // A hidden folder is not entered, so staging folders and everything inside them are left
      // out.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    // Relative paths let the same list be copied under another root, as BackupSite does.
    if (IsRegularFile(it->path())) files.push_back(fs::relative(it->path(), folder));
  }
  if (ec) throw SiteToolError("cannot read the folder " + folder.string() + ": " + ec.message());
  return files;
}

// An export file of the HTML folder: ten digits (the date and time it was made), perhaps "-N",
// and ".csv".
constexpr std::size_t kExportStemDigits = 10;
// IsExportFileName guarantees these five characters are digits before ExportDays parses them.
constexpr std::size_t kExportDayDigits = 5;  // the first of them: the day it was made
constexpr std::string_view kExportExtension = ".csv";

// Examples: "0123456789.csv" and "0123456789-12.csv" are accepted; "0123456789-.csv",
// "012345678.csv" and "0123456789.txt" are rejected.
bool IsExportFileName(const std::string& name) {
  // The shortest valid name is 10 digits plus ".csv", which is 14 characters.
  const std::size_t shortest = kExportStemDigits + kExportExtension.size();
  if (name.size() < shortest || !name.ends_with(kExportExtension)) return false;
  for (std::size_t i = 0; i < kExportStemDigits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  // `rest` is whatever lies between the digits and the extension: empty, or "-" followed by one or
  // more digits.
  const std::string rest = name.substr(kExportStemDigits, name.size() - shortest);
  return rest.empty() || (rest.size() > 1 && rest[0] == '-' &&
                          rest.find_first_not_of("0123456789", 1) == std::string::npos);
}

// ---- The site's database --------------------------------------------------------------------------

std::string VersionText(int version) {
  // 0 is the value BackupSite keeps when it read no version.
  return version == 0 ? std::string("none") : std::to_string(version);
}

// Why a database cannot be upgraded or restored by this program, or "" when it can.
std::string VersionProblem(int version) {
  // Versions from kFirstSchemaVersion up to kSchemaVersion are accepted. Callers that need an
  // exact match test for equality themselves.
  if (version > kSchemaVersion) {
    return "the database has schema version " + std::to_string(version) +
           ", newer than this program knows (" + std::to_string(kSchemaVersion) +
           "): use the programs of the build that made it";
  }
  if (version < kFirstSchemaVersion) {
    return "the database has no schema version: the site tool did not make it";
  }
  return "";
}

// Puts each line on its own indented line. For example, seven lines with count 5 give five lines
// followed by a line with "…".
std::string FirstLines(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < count; ++i) text += "\n    " + lines[i];
  if (lines.size() > count) text += "\n    …";
  return text;
}

// ---- Settings -------------------------------------------------------------------------------------

std::string Trimmed(const std::string& text) {
  // Carriage returns count as blanks, so files with CRLF line endings compare the same after
  // getline.
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The settings text with the values of keys of section [ZEL] replaced; each key must be there.
std::string WithSettings(const std::string& text,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  std::istringstream in(text);
  std::string out, line;
  std::set<std::string> replaced;
  bool inSection = false;
  while (std::getline(in, line)) {
    const std::string trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      // A header with no ']' makes find return npos, and the substring then runs to the end of the
      // line. The section name is compared ignoring case.
      inSection = EqualsIgnoringCase(Trimmed(trimmed.substr(1, trimmed.find(']') - 1)), kSettingsSection);
    } else if (inSection && !trimmed.empty() && trimmed.front() != ';') {
      // A line with no '=' is taken whole as the key.
      const std::string key = Trimmed(trimmed.substr(0, trimmed.find('=')));
      // Keys match ignoring case. A key that appears twice in the section is replaced both times.
      for (const auto& [name, value] : values) {
        if (EqualsIgnoringCase(key, name)) {
          line = SettingLine(name, value);
          line.pop_back();  // its line break
          replaced.insert(name);
        }
      }
    }
    // Every line, changed or not, is written back with "\n"; unchanged lines keep any '\r', and
    // the text always ends with a line break.
    out += line + "\n";
  }
  // Fails if any requested key was not found in the section; callers write nothing in that case.
  for (const auto& value : values) {
    if (!replaced.count(value.first)) {
      throw SiteToolError("the settings file has no " + value.first + " setting");
    }
  }
  return out;
}

// ---- Archives -------------------------------------------------------------------------------------

class ArchiveWriter {
 public:
  // Produces a gzip-compressed tar in restricted pax format, written straight to `path`. Any
  // failed setup step throws with the library's message.
  explicit ArchiveWriter(const fs::path& path) : archive_(archive_write_new()), path_(path) {
    if (archive_write_set_format_pax_restricted(archive_) != ARCHIVE_OK ||
        archive_write_add_filter_gzip(archive_) != ARCHIVE_OK ||
        archive_write_open_filename(archive_, path.c_str()) != ARCHIVE_OK) {
      Fail();
    }
  }
  // Freeing also closes an archive that is still open, but any error from that close is lost;
  // Close must be called for it to be reported.
  ~ArchiveWriter() { archive_write_free(archive_); }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // The header carries the size read before the data is read, and each entry is given mode 0600
  // and the current time, not the file's own times.
  void Add(const fs::path& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!in || ec) throw SiteToolError("cannot read " + file.string());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0600);
    archive_entry_set_mtime(entry, std::time(nullptr), 0);
    const int rc = archive_write_header(archive_, entry);
    archive_entry_free(entry);
    if (rc != ARCHIVE_OK) Fail();
    std::vector<char> buffer(1 << 16);
    std::uintmax_t written = 0;
    // Also looping on gcount writes the final short block, whose read sets failbit but still
    // delivered bytes.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      const auto n = static_cast<std::size_t>(in.gcount());
      if (archive_write_data(archive_, buffer.data(), n) != static_cast<la_ssize_t>(n)) Fail();
      written += n;
    }
    // Compares the bytes read with the size written in the header, so a file that changed length
    // during the copy makes the archive fail rather than hold a wrong entry.
    if (written != size) throw SiteToolError(file.string() + " changed while it was copied");
  }

  // Flushes the compressor and the end of the tar; a write error at the very end only shows up
  // here.
  void Close() {
    if (archive_write_close(archive_) != ARCHIVE_OK) Fail();
  }

 private:
  // Always throws, so callers can use it in place of a throw statement.
  [[noreturn]] void Fail() {
    const char* message = archive_error_string(archive_);
    throw SiteToolError("cannot write " + path_.string() + ": " + (message ? message : "unknown error"));
  }

  archive* archive_;
  fs::path path_;
};

// A member's name as a relative path below the HTML folder: plain parts only, no "..", no
// absolute path; empty when the name is not one.
fs::path HtmlMemberPath(const std::string& name) {
  // rfind from position 0 tests for the "html/" prefix.
  if (name.rfind(kHtmlMember, 0) != 0) return {};
  const fs::path relative(name.substr(std::string(kHtmlMember).size()));
  // The bare member "html/" leaves an empty path and is refused.
  if (relative.empty() || relative.is_absolute()) return {};
  // Refusing empty, ".", ".." and dot-leading parts keeps every file inside html/ and matches the
  // files FolderFiles would have listed.
  for (const fs::path& part : relative) {
    const std::string text = part.string();
    if (text.empty() || text == "." || text == ".." || text.front() == '.') return {};
  }
  return relative;
}

// Unpacks a backup into `into` (db/Tallibox.mdb, Vendrake.ini, html/…), refusing any member that
// is not one of those or not a plain file. Returns the number of files put into html/.
int UnpackBackup(const fs::path& file, const fs::path& into) {
  // Expects `into` to be an empty staging folder, which lets a file that already exists there mark
  // a duplicate member.
  archive* reader = archive_read_new();
  // Frees the reader on every exit, including the throws below.
  struct Closer {
    archive* a;
    ~Closer() { archive_read_free(a); }
  } closer{reader};
  // Any compression is accepted, but only the tar format.
  archive_read_support_filter_all(reader);
  archive_read_support_format_tar(reader);
  // Builds the error without throwing it and appends libarchive's own message when there is one.
  const auto fail = [&](const std::string& what) -> SiteToolError {
    const char* message = archive_error_string(reader);
    return SiteToolError("cannot read the backup " + file.string() + ": " + what +
                         (message ? std::string(": ") + message : std::string()));
  };
  // The file is read in blocks of 65536 bytes.
  if (archive_read_open_filename(reader, file.c_str(), 1 << 16) != ARCHIVE_OK) throw fail("not an archive");
  int htmlFiles = 0;
  bool database = false, settings = false;
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    // A member with no name becomes "", which matches nothing and is refused below.
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    fs::path target;
    if (name == kDatabaseMember) {
      target = into / "db" / kDatabaseFileName;
      database = true;
    } else if (name == kSettingsMember) {
      target = into / kSettingsFileName;
      settings = true;
    } else if (const fs::path relative = HtmlMemberPath(name); !relative.empty()) {
      target = into / "html" / relative;
      ++htmlFiles;
    }
    // An unrecognized name or any entry that is not a plain file, such as a folder entry or a
    // link, makes the whole archive unacceptable.
    if (target.empty() || archive_entry_filetype(entry) != AE_IFREG) {
      throw SiteToolError(file.string() + " is not a backup of a site: it holds \"" + name + "\"");
    }
    // A file already in the fresh staging folder can only come from an earlier member with the
    // same name.
    if (Exists(target)) throw SiteToolError(file.string() + " holds \"" + name + "\" twice");
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary);
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    // Each block comes with its offset; seeking there first places blocks correctly even when the
    // member has gaps.
    while ((rc = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
      out.seekp(static_cast<std::streamoff>(offset));
      out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
    }
    out.close();
    // The data loop must end at the member's end; anything else means a damaged entry.
    if (rc != ARCHIVE_EOF) throw fail("\"" + name + "\" is damaged");
    if (!out) throw SiteToolError("cannot write " + target.string());
  }
  // The header loop, too, must end at the end of the archive.
  if (rc != ARCHIVE_EOF) throw fail("the archive is damaged");
  // The database and the settings must both be present; the HTML files may be missing.
  if (!database || !settings) {
    throw SiteToolError(file.string() + " is not a backup of a site: it has no " +
                        (database ? "settings file" : "database"));
  }
  return htmlFiles;
}

// ---- The check ------------------------------------------------------------------------------------

class Report {
 public:
  // Prints one line per check to `out` and counts the failed ones.
  explicit Report(std::ostream& out) : out_(out) {}
  void Ok(const std::string& text) { out_ << "  ok      " << text << '\n'; }
  void Problem(const std::string& text) {
    out_ << "  FAILED  " << text << '\n';
    ++problems_;
  }
  // One line for a rule: ok when nothing breaks it, else how many do and the first of them.
  void Rule(const std::string& problem, const std::string& idName, const std::vector<std::int64_t>& ids) {
    // An empty list counts as success. The `return` only ends the method, since Ok returns
    // nothing.
    if (ids.empty()) return Ok("no " + problem);
    std::string first;
    // Lists at most the first five ids. For example, ids {4, 9, 12, 15, 20, 31} print "6 … :
    // TimesheetID 4, 9, 12, 15, 20, …".
    for (std::size_t i = 0; i < ids.size() && i < 5; ++i) first += (i ? ", " : "") + std::to_string(ids[i]);
    Problem(std::to_string(ids.size()) + " " + problem + ": " + idName + " " + first +
            (ids.size() > 5 ? ", …" : ""));
  }
  // Runs one check; a failure of the database while it runs is itself a problem.
  void Run(const std::string& what, const std::function<void()>& check) {
    // Only RequestFailure is caught. A SiteToolError or any other exception leaves CheckSite.
    try {
      check();
    } catch (const RequestFailure& f) {
      Problem(what + " could not be checked: " + f.Description());
    }
  }
  int problems() const { return problems_; }

 private:
  std::ostream& out_;
  int problems_ = 0;
};

// Collects column "Id" of each row, in the order the query returns them.
std::vector<std::int64_t> Ids(Database& db, const char* sql, const char* label) {
  std::vector<std::int64_t> ids;
  Statement rows = db.Prepare(sql, label);
  while (rows.Step()) ids.push_back(rows.Integer("Id"));
  return ids;
}

// The days (as the export file names count them: days since 30 December 1899) on which the
// export files of the folder were made.
std::set<std::int64_t> ExportDays(const fs::path& html) {
  // Reads only the top level of the HTML folder, not its subfolders. A folder that cannot be
  // opened gives no days, so every exported record would then be reported.
  std::set<std::int64_t> days;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(html, ec)) {
    const std::string name = entry.path().filename().string();
    // Only the first five digits are parsed: the day without the time.
    if (IsExportFileName(name)) days.insert(std::stoll(name.substr(0, kExportDayDigits)));
  }
  return days;
}

// Converts an ISO date to the same day count as the export file names, by subtracting the day
// number of the count's starting day. That base day number is computed only once.
std::int64_t ExportDayOf(const std::string& isoDate) {
  static const std::int64_t kDayZero = DayNumber(CalendarDate{1899, 12, 30});
  return DayNumber(FromIsoDate(isoDate)) - kDayZero;
}

}  // namespace

// A site is a folder that holds the settings file. The "Database" setting is either a server
// address or the folder of the database file, and "HTML" names the HTML folder.
SiteData LocateSite(const std::string& site) {
  const fs::path settings = fs::path(site) / kSettingsFileName;
  if (!IsRegularFile(settings)) throw SiteToolError("no site at " + site + " (it has no " + kSettingsFileName + ")");
  const SettingsStore store = SettingsStore::Open(settings.string());
  const std::string database = store.Value("Database");
  // For a server address the file path stays empty. Otherwise it is the "Database" folder joined
  // with the database file's name.
  if (IsPostgresUri(database)) return {settings, {}, fs::path(store.Value("HTML")), database};
  return {settings, fs::path(database) / kDatabaseFileName, fs::path(store.Value("HTML")), {}};
}

// A server address takes precedence over a file.
Database OpenSiteDatabase(const SiteData& data) {
  if (!data.databaseUri.empty()) return Database::Open(data.databaseUri);
  // A missing file is reported as such before Database::Open is reached.
  if (!Exists(data.databaseFile)) {
    throw SiteToolError("the site has no database file " + data.databaseFile.string());
  }
  return Database::Open(data.databaseFile.string());
}

// Only database failures are rewrapped; a missing site throws from LocateSite unchanged.
int SiteSchemaVersion(const std::string& site) {
  try {
    Database db = OpenSiteDatabase(LocateSite(site));
    return db.SchemaVersion();
  } catch (const RequestFailure& f) {
    throw SiteToolError("cannot read the database: " + f.Description());
  }
}

// Steps, in order: return 0 when the version is current, refuse unknown versions, refuse a
// database that fails its integrity check, make a backup, then upgrade. Returns the number of
// upgrade steps applied.
int UpgradeSite(const std::string& site, std::ostream& out) {
  const SiteData data = LocateSite(site);
  try {
    Database db = OpenSiteDatabase(data);
    const int version = db.SchemaVersion();
    if (version == kSchemaVersion) {
      out << "The database is at schema version " << version << ", this program's: nothing to do.\n";
      return 0;
    }
    if (const std::string problem = VersionProblem(version); !problem.empty()) {
      throw SiteToolError(problem + "; nothing was changed");
    }
    if (const auto problems = db.IntegrityProblems(); !problems.empty()) {
      throw SiteToolError("the database fails its integrity check, so it is not upgraded; nothing "
                          "was changed. Restore a backup of it (tallibox-admin restore). What the "
                          "check found:" + FirstLines(problems, 5));
    }
    // The backup goes beside the database file and is named after the old version and the current
    // time, with a number added if that name is taken.
    const fs::path backup = FreeName(data.databaseFile.parent_path(),
                                     "Tallibox-v" + std::to_string(version) + "-" + Stamp(), ".bak");
    // Waits up to 60 s for requests that hold the database.
    db.BackupTo(backup.string(), kMaintenanceWaitMilliseconds);
    std::error_code ec;
    // Keeps the copy readable only by the owner; a failure to set this is ignored.
    fs::permissions(backup, fs::perms::owner_read | fs::perms::owner_write, ec);
    out << "Backup of the database at schema version " << version << ": " << backup.string() << '\n';
    // The callback prints each step as it runs.
    const int steps = UpgradeSchema(db, [&](const SchemaStep& step) {
      out << "Step " << step.version << ": " << step.summary << '\n';
    });
    out << "The database is now at schema version " << kSchemaVersion << ".\n";
    return steps;
  } catch (const RequestFailure& f) {
    throw SiteToolError("cannot upgrade the database: " + f.Description());
  }
}

// Builds the archive in a staging folder beside `file` and renames it into place only after it is
// written and synced, so `file` either does not exist or holds a complete backup.
void BackupSite(const std::string& site, const std::string& file, std::ostream& out) {
  const SiteData data = LocateSite(site);
  // Refused for server databases before anything is written.
  if (!data.databaseUri.empty()) {
    throw SiteToolError("the site's database is on a database server: back it up with the server's own "
                        "tools (pg_dump), and the site folder as any folder; nothing was written");
  }
  // Normalized so that parent_path names the folder that will hold the backup.
  const fs::path target = fs::absolute(file).lexically_normal();
  if (Exists(target)) throw SiteToolError(file + " already exists; an earlier backup is never replaced");
  if (!fs::is_directory(target.parent_path())) {
    throw SiteToolError("the folder " + target.parent_path().string() + " does not exist");
  }
  // Any throw from here on removes the staging folder and all that was copied into it.
  Staging staging(target, "partial");
  int version = 0, exportFiles = 0, otherFiles = 0;
  try {
    Database db = OpenSiteDatabase(data);
    const fs::path copy = staging.path() / kDatabaseFileName;
    db.BackupWith(copy.string(), kMaintenanceWaitMilliseconds, [&](Database& snapshot) {
      // No export can write, commit or move a file now: the HTML folder holds exactly the files
      // of the exports that the snapshot has finished, and the temporary files of those it has
      // committed but not yet moved, which are taken under the names they will have.
      for (const fs::path& relative : FolderFiles(data.htmlFolder)) {
        CopyPrivateFile(data.htmlFolder / relative, staging.path() / "html" / relative);
        // Each file is counted either as an export file or as another file of the HTML folder.
        ++(IsExportFileName(relative.string()) ? exportFiles : otherFiles);
      }
      // A committed export whose file still has its temporary name is copied under its final name.
      // `!Exists(to)` skips one that was already copied under that name, so it is not counted
      // twice.
      Statement pending = snapshot.Prepare(kPendingExports, "GetPendingExports");
      while (pending.Step()) {
        const fs::path from = data.htmlFolder / pending.Text("TemporaryName");
        const fs::path to = staging.path() / "html" / pending.Text("FileName");
        if (IsRegularFile(from) && !Exists(to)) {
          CopyPrivateFile(from, to);
          ++exportFiles;
        }
      }
    });
    // The copy is reopened on its own so it can be changed without touching the live database.
    Database restored = Database::Open(copy.string());
    version = restored.SchemaVersion();
    // The copy has every committed export's file under its own name.
    if (version >= kFirstSchemaVersion) restored.Execute(kForgetPendingExports, "ForgetPendingExports");
    // Done before the file is read into the archive, so the single file holds what was written to
    // the copy.
    restored.Checkpoint();
  } catch (const RequestFailure& f) {
    throw SiteToolError("cannot back up the database: " + f.Description());
  }
  // The settings are copied unchanged; RestoreSite rewrites their paths later.
  CopyPrivateFile(data.settingsFile, staging.path() / kSettingsFileName);

  // The partial file is built inside the staging folder, so the destructor removes it if any step
  // fails.
  const fs::path partial = staging.path() / "backup.partial";
  {
    // The writer is scoped so it is freed before the file is synced and renamed.
    ArchiveWriter archive(partial);
    archive.Add(staging.path() / kDatabaseFileName, kDatabaseMember);
    archive.Add(staging.path() / kSettingsFileName, kSettingsMember);
    for (const fs::path& relative : FolderFiles(staging.path() / "html")) {
      archive.Add(staging.path() / "html" / relative, kHtmlMember + relative.generic_string());
    }
    archive.Close();
  }
  // Synced before the rename, so the final name never points to data that is still only in memory.
  SyncFile(partial);
  std::error_code ec;
  fs::rename(partial, target, ec);
  if (ec) throw SiteToolError("cannot write " + file + ": " + ec.message());
  out << "Backup of " << site << " in " << file << ": the database (schema version "
      << VersionText(version) << "), " << exportFiles << " export files, " << otherFiles
      << " other files of the HTML folder and the settings.\n";
}

// Restores into either an empty or missing folder, or a site that has been stopped. Everything is
// unpacked and verified in staging first, so a bad backup changes nothing.
void RestoreSite(const std::string& site, const std::string& file, std::ostream& out) {
  if (site.empty()) throw SiteToolError("no site folder given");
  if (!IsRegularFile(file)) throw SiteToolError("no backup file " + file);
  const fs::path absolute = fs::absolute(site).lexically_normal();
  // A trailing slash leaves an empty filename after normalizing. For example, "/srv/site/" becomes
  // "/srv/site".
  const fs::path target = absolute.filename().empty() ? absolute.parent_path() : absolute;
  if (!fs::is_directory(target.parent_path())) {
    throw SiteToolError("the folder " + target.parent_path().string() + " does not exist");
  }
  std::error_code ec;
  // The folder counts as an existing site when its settings file is a regular file.
  const bool existingSite = IsRegularFile(target / kSettingsFileName);
  // Otherwise the folder must be missing or empty.
  if (!existingSite && Exists(target) && (!fs::is_directory(target, ec) || !fs::is_empty(target, ec))) {
    throw SiteToolError(site + " is neither empty nor a site: nothing was changed");
  }

  Staging staging(target, "restoring");
  const int htmlFiles = UnpackBackup(file, staging.path());
  // A backup without HTML files still gets an html folder.
  fs::create_directories(staging.path() / "html");
  int version = 0;
  try {
    Database db = Database::Open((staging.path() / "db" / kDatabaseFileName).string());
    version = db.SchemaVersion();
    // Unlike UpgradeSite, an older version is accepted here; the message at the end asks for an
    // upgrade.
    if (const std::string problem = VersionProblem(version); !problem.empty()) {
      throw SiteToolError("the backup cannot be restored: " + problem + "; nothing was changed");
    }
    if (const auto problems = db.IntegrityProblems(); !problems.empty()) {
      throw SiteToolError("the backup's database fails its integrity check; nothing was changed:" +
                          FirstLines(problems, 5));
    }
  } catch (const RequestFailure& f) {
    throw SiteToolError("the backup's database cannot be read: " + f.Description() +
                        "; nothing was changed");
  }
  // The settings are pointed at the db and html folders where they will end up, not at staging.
  std::ifstream in(staging.path() / kSettingsFileName, std::ios::binary);
  std::ostringstream settings;
  settings << in.rdbuf();
  std::ofstream rewritten(staging.path() / kSettingsFileName, std::ios::binary | std::ios::trunc);
  rewritten << WithSettings(settings.str(), {{"Database", (target / "db").string()},
                                            {"HTML", (target / "html").string()}});
  rewritten.close();
  if (!rewritten) throw SiteToolError("cannot write the settings file");
  // The site and its db folder are made accessible to the owner only; errors are ignored.
  fs::permissions(staging.path(), fs::perms::owner_all, ec);
  fs::permissions(staging.path() / "db", fs::perms::owner_all, ec);

  if (!existingSite) {
    // Only an empty folder can be here, because the earlier check refused anything else.
    if (Exists(target)) fs::remove(target, ec);  // the empty folder it replaces
    fs::rename(staging.path(), target, ec);
    if (ec) throw SiteToolError("cannot create " + site + ": " + ec.message());
    // The staging folder is now the site, so it must not be removed.
    staging.Release();
  } else {
    // A stopped site: what it held moves aside, then the backup's files take its place.
    const fs::path aside = FreeName(target, "before-restore-" + Stamp(), "");
    fs::create_directory(aside, ec);
    fs::permissions(aside, fs::perms::owner_all, ec);
    const char* parts[] = {kSettingsFileName, "db", "html"};
    // All current parts are moved out before any restored part moves in. A part that is missing is
    // skipped.
    for (const char* part : parts) {
      if (!Exists(target / part)) continue;
      fs::rename(target / part, aside / part, ec);
      if (ec) throw SiteToolError("cannot move " + (target / part).string() + " aside: " + ec.message());
    }
    // The staging destructor then removes the emptied staging folder.
    for (const char* part : parts) {
      fs::rename(staging.path() / part, target / part, ec);
      if (ec) {
        throw SiteToolError("cannot put " + std::string(part) + " in place: " + ec.message() +
                            "; the site's earlier files are in " + aside.string());
      }
    }
    out << "The site's earlier settings, database and HTML folder are in " << aside.string() << '\n';
  }
  out << "Restored " << site << " from " << file << ": the database (schema version " << version
      << "), " << htmlFiles << " files of the HTML folder and the settings.\n";
  // Older but accepted versions restore as they are and only get a reminder.
  if (version < kSchemaVersion) {
    out << "Its database is of an earlier version: run tallibox-admin upgrade " << site
        << " before the site is used.\n";
  }
}

// Checks, in order: the site uses a file, the target is a PostgreSQL address, the schema is
// current, the integrity check passes and the target has no tables. Only after the copy commits
// does the settings file change.
void CopySiteDatabase(const std::string& site, const std::string& uri, std::ostream& out) {
  const SiteData data = LocateSite(site);
  if (!data.databaseUri.empty()) throw SiteToolError("the site's database is already on a database server");
  if (!IsPostgresUri(uri)) throw SiteToolError("the database to copy into must be a PostgreSQL address (postgresql://…)");
  std::vector<CopiedTable> copied;
  try {
    Database from = OpenSiteDatabase(data);
    const int version = from.SchemaVersion();
    if (version != kSchemaVersion) {
      throw SiteToolError("the database has schema version " + std::to_string(version) +
                          ": run tallibox-admin upgrade " + site + " first; nothing was copied");
    }
    if (const auto problems = from.IntegrityProblems(); !problems.empty()) {
      throw SiteToolError("the database fails its integrity check; nothing was copied:" + FirstLines(problems, 5));
    }
    Database to = Database::Open(uri);
    if (to.HasTables()) throw SiteToolError("the database to copy into is not empty; nothing was copied");
    // The file is read as one state: its write lock keeps out a server that was left running.
    Transaction reading(from);
    // The schema and all rows are written in one transaction, committed only after every table is
    // copied.
    Transaction writing(to);
    CreateSchema(to);
    copied = CopySiteRows(from, to);
    writing.Commit();
  } catch (const RequestFailure& f) {
    throw SiteToolError("the copy failed and the site still uses its database file: " + f.Description());
  }
  // The setting changes last, whole: the settings file is written anew and put in its place.
  std::ifstream in(data.settingsFile, std::ios::binary);
  std::ostringstream settings;
  settings << in.rdbuf();
  // The new settings are written next to the old file and renamed over it, so the file is never
  // half-written.
  const fs::path partial = data.settingsFile.string() + ".partial";
  std::ofstream rewritten(partial, std::ios::binary | std::ios::trunc);
  rewritten << WithSettings(settings.str(), {{"Database", uri}});
  rewritten.close();
  std::error_code ec;
  // The comma operator runs the rename only when the stream succeeded, and its error code decides
  // the result.
  if (!rewritten || (fs::rename(partial, data.settingsFile, ec), ec)) {
    // The leftover partial file is removed; the old settings stay in use.
    fs::remove(partial, ec);
    throw SiteToolError("cannot write the settings file; the copy is in " + uri + ", the site still uses its file");
  }
  // Prints the number of rows copied for each table.
  for (const CopiedTable& table : copied) out << "  " << table.table << ": " << table.rows << " rows\n";
  out << "The site now uses the database " << uri << ".\nIts database file "
      << data.databaseFile.string() << " is left as it was; the site no longer reads it.\n";
}

// Returns the number of problems found, 0 when everything is in order.
int CheckSite(const std::string& site, std::ostream& out) {
  const SiteData data = LocateSite(site);
  Report report(out);
  out << "Checking " << site << '\n';
  // Optional, so a database that fails to open is itself a reported problem and the summary still
  // prints.
  std::optional<Database> db;
  try {
    db.emplace(OpenSiteDatabase(data));
  } catch (const RequestFailure& f) {
    report.Problem("the database cannot be opened: " + f.Description());
  }
  if (db) {
    // Each check runs inside Run, so a query failure becomes one problem and does not end the
    // check.
    report.Run("the database file", [&] {
      const auto problems = db->IntegrityProblems();
      if (problems.empty()) return report.Ok("the database file is sound (integrity check)");
      report.Problem("the database file is damaged (integrity check):" + FirstLines(problems, 5));
    });
    // Three outcomes: the current version is ok, an older known version asks for an upgrade, and
    // anything else gets VersionProblem's message.
    report.Run("the schema version", [&] {
      const int version = db->SchemaVersion();
      if (version == kSchemaVersion) return report.Ok("schema version " + std::to_string(version));
      if (version < kSchemaVersion && version >= kFirstSchemaVersion) {
        return report.Problem("schema version " + std::to_string(version) + ", older than this program's (" +
                              std::to_string(kSchemaVersion) + "): run tallibox-admin upgrade " + site);
      }
      report.Problem(VersionProblem(version));
    });
    for (const RuleQuery& rule : kDetailRules) {
      report.Run(rule.problem, [&] { report.Rule(rule.problem, rule.id, Ids(*db, rule.sql, rule.label)); });
    }
    // An export marks its records on the day its file is made, or the next day when it runs
    // across midnight.
    const std::set<std::int64_t> days = ExportDays(data.htmlFolder);
    for (const ExportedRecords& kind : kExportedRecords) {
      report.Run(kind.problem, [&] {
        std::vector<std::int64_t> ids;
        Statement rows = db->Prepare(kind.sql, kind.label);
        while (rows.Step()) {
          const bool dated = !rows.IsNull("DateInterfaced");
          const std::int64_t day = dated ? ExportDayOf(rows.Text("DateInterfaced")) : 0;
          // Example: a record marked on day d passes if an export file was made on day d, or on
          // day d−1 when the export ran across midnight. A record with no date is always reported.
          if (!dated || (!days.count(day) && !days.count(day - 1))) ids.push_back(rows.Integer("Id"));
        }
        report.Rule(kind.problem, kind.id, ids);
      });
    }
  }
  out << (report.problems() == 0 ? std::string("Everything is in order.\n")
                                 : std::to_string(report.problems()) + " problem" +
                                       (report.problems() == 1 ? "" : "s") + " found.\n");
  return report.problems();
}

}  // namespace tallibox
