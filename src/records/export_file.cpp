#include "records/export_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "db/database.hpp"
#include "platform/fault_points.hpp"
#include "platform/request_failure.hpp"
#include "records/record_queries.hpp"

namespace tallibox {
namespace {

[[noreturn]] void FileFailure(const std::string& what) {
  throw RequestFailure(kFailureFileAccess, "Path/File access error: " + what + " (" +
                                               std::strerror(errno) + ")");
}

}  // namespace

void AppendExportValue(std::string& line, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(value);
  } else {
    line += '"';
    for (const char c : value) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += ',';
}

void AppendExportText(std::string& line, std::string_view value) {
  if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) {
    AppendExportValue(line, "'" + std::string(value));
  } else {
    AppendExportValue(line, value);
  }
}

std::string ExportFileStem(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  const double localSeconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  const double oleDate = localSeconds / 86400.0 + 25569.0;  // 1970-01-01 is day 25569
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", oleDate);
  // Five digits of the day, the decimal point, then five digits of the time of day.
  constexpr std::size_t kDayDigits = 5;
  constexpr std::size_t kTimeDigits = 5;
  const std::string number = text;
  const std::size_t time = kDayDigits + 1;
  return number.substr(0, kDayDigits) +
         (number.size() > time ? number.substr(time, kTimeDigits) : std::string());
}

namespace {

// An export file's hidden temporary name: "." + stem + ".csv." and six characters of mkstemp.
// A name that begins with "." is never served.
constexpr std::string_view kTemporaryInfix = ".csv.";
constexpr std::string_view kTemporaryPattern = "XXXXXX";  // what mkstemp replaces

bool IsTemporaryExportName(const std::string& name) {
  const std::size_t tail = kTemporaryInfix.size() + kTemporaryPattern.size();
  return name.size() > tail && name.front() == '.' &&
         name.compare(name.size() - tail, kTemporaryInfix.size(), kTemporaryInfix) == 0;
}

// Writes the whole content under a new temporary name, flushed to the disk; returns the name.
// On a failure nothing is left behind.
std::string WriteTemporaryExportFile(const std::string& directory, const std::string& stem,
                                     std::string_view content) {
  std::string temporary =
      directory + "." + stem + std::string(kTemporaryInfix) + std::string(kTemporaryPattern);
  const int fd = mkstemp(temporary.data());
  if (fd < 0) FileFailure(temporary);
  bool written = true;
  for (std::size_t done = 0; written && done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = written && fsync(fd) == 0;
  const int savedErrno = errno;
  written = close(fd) == 0 && written;
  if (!written) {
    unlink(temporary.c_str());
    errno = savedErrno;
    FileFailure(temporary);
  }
  return temporary.substr(directory.size());
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The first of stem + ".csv", stem + "-2.csv", "-3.csv"… that is neither a file nor promised to
// a waiting export: an earlier export file is never replaced. Chosen inside the export's
// transaction, so that two exports never choose the same name.
std::string FreeExportName(Database& db, const std::string& directory, const std::string& stem) {
  Statement promised = db.Prepare(kPendingExportByName, "GetPendingExport");
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string name = stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".csv";
    if (FileExists(directory + name)) continue;
    promised.Bind(":name", name);
    const bool taken = promised.Step();
    promised.Finish();
    if (!taken) return name;
  }
  errno = EEXIST;
  FileFailure(directory + stem + ".csv");
}

// Gives a waiting file its name. link() never replaces a file; the name may already be this
// very file when an earlier attempt was cut short after the link.
void MoveIntoPlace(const std::string& directory, const std::string& temporary,
                   const std::string& name) {
  const std::string from = directory + temporary;
  const std::string to = directory + name;
  if (link(from.c_str(), to.c_str()) == 0) return;
  if (errno == EEXIST && SameFile(from, to)) return;
  // The temporary file is gone only when someone removed it by hand: nothing is left to move.
  if (errno == ENOENT && !FileExists(from)) return;
  FileFailure(to);
}

}  // namespace

std::vector<int> ExportColumns(Database& db, std::string_view layoutTable) {
  std::vector<int> columns;
  Statement format = db.Prepare(ExportLayoutColumns(layoutTable), "GetSpec");
  while (format.Step()) columns.push_back(static_cast<int>(format.Integer("SpecID")));
  return columns;
}

// An export is complete when its marks and its file are both there; a crash or a kill may end
// the program at any point between them. So the file is written first under a hidden temporary
// name, and the marks are committed together with a row of PendingExports that names the
// temporary file and the name it will have: the commit is the moment the export happens. Only
// then does the file get its name, and the row goes. Whatever point a crash stops at, the state
// is one of these:
//   - before the commit: no mark and no row; at most a temporary file, never served, that no
//     row names: FinishPendingExports removes it;
//   - after the commit: the marks, and a row whose temporary file holds the whole content:
//     FinishPendingExports, run by the next export and by the interface pages, moves it into
//     place (or sees that it already is: then the name is the same file) and removes the row.
// A file under its own name therefore always has its marks, and marks never lose their file.
std::string ExportAndMark(Database& db, const std::string& directory,
                          const std::function<std::string()>& content, std::string_view markQuery) {
  FinishPendingExports(db, directory);
  std::string name;
  {
    // The write lock is taken before the temporary file is written: FinishPendingExports, which
    // takes it too, never sees a temporary file of an export that may still commit.
    Transaction transaction(db);
    const std::string text = content();
    if (text.empty()) return {};  // nothing waits: no file, nothing marked
    const std::string stem = ExportFileStem(std::time(nullptr));
    const std::string temporary = WriteTemporaryExportFile(directory, stem, text);
    try {
      FaultPoint("export-after-temporary-file");
      name = FreeExportName(db, directory, stem);
      db.ExecuteStoredQuery(markQuery);
      db.Prepare(kAddPendingExport, "AddPendingExport")
          .Bind(":temporary", temporary)
          .Bind(":name", name)
          .Run();
      FaultPoint("export-before-commit");
      transaction.Commit();
    } catch (...) {
      unlink((directory + temporary).c_str());  // not committed: no file without its marks
      throw;
    }
  }
  FaultPoint("export-after-commit");
  // The records are exported now; a failure from here on leaves the file to the next request.
  FinishPendingExports(db, directory);
  return name;
}

void FinishPendingExports(Database& db, const std::string& directory) {
  std::vector<std::string> temporaries;
  if (DIR* folder = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      if (IsTemporaryExportName(entry->d_name)) temporaries.emplace_back(entry->d_name);
    }
    closedir(folder);
  }
  if (temporaries.empty()) return;  // every committed export has its file in place
  {
    Transaction transaction(db);
    std::vector<std::pair<std::string, std::string>> pending;
    Statement rows = db.Prepare(kPendingExports, "GetPendingExports");
    while (rows.Step()) pending.emplace_back(rows.Text("TemporaryName"), rows.Text("FileName"));
    Statement done = db.Prepare(kDeletePendingExport, "DeletePendingExport");
    for (const auto& [temporary, name] : pending) {
      MoveIntoPlace(directory, temporary, name);
      FaultPoint("export-after-move");
      done.Bind(":temporary", temporary).Run();
      temporaries.push_back(temporary);
    }
    transaction.Commit();
  }
  FaultPoint("export-after-finish");
  // With the write lock held above, no export was between writing its temporary file and its
  // commit: a temporary file that no row named belongs to one that failed or was killed before
  // its commit, and one that a row named has its own name now. Both go. (A name that mkstemp
  // gave stays in use until its file is removed, so none of these names is anyone else's.)
  for (const std::string& temporary : temporaries) unlink((directory + temporary).c_str());
}

}  // namespace tallibox
