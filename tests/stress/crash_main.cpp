// tallibox-crash [--rounds N] [--random N] [--points NAME,NAME...]
//
// The program killed mid-work: each fault point of the test build (platform/fault_points.hpp)
// is reached `rounds` times by the operation it lies in, and each operation is also killed
// `random` times with SIGKILL after a random delay within its running time. Before each trial
// the site's files are saved, the operation is run to its end once to learn the new state, and
// the files are put back; then it runs again and is killed. After each kill: the database file
// is there and passes integrity_check; no export file is without its marks, and every marked
// record is in an export file or in a temporary file that a pending row names. After the next
// interface page has run (which completes or discards what an export left): every record is
// whole, every marked record is in exactly one export file, and the data is the old state or
// the new one, never a mix. Prints the figures; exits 1 on any fault.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "db/database.hpp"
#include "stress/state_checks.hpp"
#include "support/harness.hpp"

namespace tallibox::stress {
namespace {

using test::Profile;
using test::Site;

const std::string kProgram = TALLIBOX_BINARY;
const std::string kRoot = test::kProgramRoot;
// Only "mon" gets hours in the timesheet forms; every other day of each row is posted as "0".
const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Name indexes its array of labels by this enum's value, so the two orders must stay the same.
enum class Operation {
  NewTimesheet, ResubmitTimesheet, NewExpense, ResubmitExpense,
  Approve, Delete, ExportTimesheets, ExportExpenses, Compact
};

// main takes operations[r % size] for round r, so the operations alternate from round to round and
// repeat when there are more rounds than entries.
struct Point {
  const char* name;
  std::vector<Operation> operations;  // taken in turn, round by round
};

// Each name is passed to the program as TALLIBOX_FAULT_POINT, and Trial then expects the run to
// end by SIGKILL; a point must lie on the path of every operation listed with it.
const std::vector<Point> kPoints = {
    {"timesheet-after-row", {Operation::NewTimesheet, Operation::ResubmitTimesheet}},
    {"timesheet-after-delete", {Operation::ResubmitTimesheet}},
    {"timesheet-before-commit", {Operation::ResubmitTimesheet, Operation::NewTimesheet}},
    {"expense-after-item", {Operation::NewExpense, Operation::ResubmitExpense}},
    {"expense-after-delete", {Operation::ResubmitExpense}},
    {"expense-before-commit", {Operation::ResubmitExpense, Operation::NewExpense}},
    {"approval-after-record", {Operation::Approve}},
    {"deletion-after-record", {Operation::Delete}},
    {"export-after-temporary-file", {Operation::ExportTimesheets, Operation::ExportExpenses}},
    {"export-before-commit", {Operation::ExportTimesheets, Operation::ExportExpenses}},
    {"export-after-commit", {Operation::ExportExpenses, Operation::ExportTimesheets}},
    {"export-after-move", {Operation::ExportTimesheets, Operation::ExportExpenses}},
    {"export-after-finish", {Operation::ExportExpenses, Operation::ExportTimesheets}},
    {"backup-before-rename", {Operation::Compact}},
    {"compaction-after-backup", {Operation::Compact}},
    {"compaction-during-vacuum", {Operation::Compact}},
    {"compaction-before-checkpoint", {Operation::Compact}},
};

// Random kills cycle through this list; with the default of 10 kills and these nine operations,
// NewTimesheet is tried twice.
const std::vector<Operation> kEveryOperation = {
    Operation::NewTimesheet, Operation::ResubmitTimesheet, Operation::NewExpense,
    Operation::ResubmitExpense, Operation::Approve, Operation::Delete,
    Operation::ExportTimesheets, Operation::ExportExpenses, Operation::Compact};

class Crashes {
 public:
  // Members are initialized first, in declaration order (site, saved copy, the three employees),
  // and only then are the export layouts set through a Database that is closed again at the end of
  // the statement.
  Crashes() {
    SetMarkerLayouts(*Open());
  }

  // One trial: returns false when the kill did not land (the operation ended first).
  bool Trial(Operation operation, const std::string& point, std::mt19937& random, Faults& faults) {
    const std::string label = Name(operation) + (point.empty() ? " (random kill)" : " at " + point);
    // Preparation runs before Save, so the records it creates belong to both the old and the new
    // state.
    Prepare(operation, faults);
    Save();
    const int marker = marker_;  // the second run submits what the first did
    const std::string before = Digest();
    const auto started = std::chrono::steady_clock::now();
    // The uninterrupted run both gives the new state and measures how long the operation takes,
    // which bounds the random delay below.
    const int completed = Wait(Start(operation, ""));
    const auto took = std::chrono::steady_clock::now() - started;
    if (completed != 0) faults.push_back(label + ": the operation failed on its own (" + std::to_string(completed) + ")");
    // The new state is taken after the same interface pages the killed run will get, so both
    // digests are compared after the same steps.
    Recover();
    const std::string after = Digest();
    Restore();
    // Each submission increments marker_ in ProfileOf; resetting it makes the killed run post the
    // same markers and amounts, without which its data could never equal the new state.
    marker_ = marker;

    int status;
    if (point.empty()) {
      const pid_t pid = Start(operation, "");
      const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
      // The delay is drawn from 0 up to three quarters of the measured time: 20 ms gives 20000 µs,
      // a modulus of 15001 and at most 15000 µs; the +1 keeps the modulus nonzero when the run
      // took under 1 µs.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (micros * 3 / 4 + 1)));
      // If the program has already ended but has not been waited for, the signal has no effect and
      // Wait returns its own status, so the trial reports that the kill did not land.
      kill(pid, SIGKILL);
      status = Wait(pid);
    } else {
      // With a fault point the program is expected to kill itself; the status is compared with 128
      // + SIGKILL, the form in which the wait reports that death.
      status = Wait(Start(operation, point));
      if (status != 128 + SIGKILL) faults.push_back(label + ": the point was not reached (" + std::to_string(status) + ")");
    }
    // Faults from before this index already carry the label or belong to earlier trials; only
    // those the checks below add are prefixed at the end.
    const std::size_t known = faults.size();
    // This must come before Recover, since the interface pages complete or discard the half-done
    // export that these checks look at.
    CheckRightAfter(faults);
    Recover();
    // The stored markers found here are what CheckExportFiles matches each export line against.
    const StoredRecords stored = CheckStoredRecords(site_.DatabasePath(), faults);
    CheckExportFiles(site_.Dir() / "html", site_.DatabasePath(), stored, faults);
    const std::string now = Digest();
    if (now != before && now != after) faults.push_back("the data is neither the old state nor the new one");
    for (std::size_t i = known; i < faults.size(); ++i) faults[i] = label + ": " + faults[i];
    return status == 128 + SIGKILL;
  }

 private:
  std::unique_ptr<Database> Open() {
    return std::make_unique<Database>(Database::Open(site_.DatabasePath().string()));
  }
  static std::string Name(Operation operation) {
    const char* names[] = {"new timesheet", "timesheet re-submission", "new expense report",
                           "expense report re-submission", "approval", "deletion",
                           "timesheet export", "expense report export", "compaction"};
    return names[static_cast<int>(operation)];
  }

  // What the next trial needs: records to re-submit, approve, delete or export.
  void Prepare(Operation operation, Faults& faults) {
    // A failed preparation step is recorded as a fault, but the trial still goes on.
    const auto run = [&](Operation o) {
      const int status = Wait(Start(o, ""));
      if (status != 0) faults.push_back("preparing " + Name(operation) + ": " + Name(o) + " failed");
    };
    switch (operation) {
      case Operation::ResubmitTimesheet: run(Operation::NewTimesheet); break;
      case Operation::ResubmitExpense: run(Operation::NewExpense); break;
      // Two open records of each kind give the approval or deletion several checked items to act
      // on at once.
      case Operation::Approve:
      case Operation::Delete:
        run(Operation::NewTimesheet); run(Operation::NewTimesheet);
        run(Operation::NewExpense); run(Operation::NewExpense);
        break;
      case Operation::ExportTimesheets:
      case Operation::ExportExpenses:
        run(Operation::NewTimesheet); run(Operation::NewExpense);
        // This approval picks its table by the parity round_ has before the increment below.
        run(Operation::Approve);
        break;
      default: break;
    }
    // The parity of round_ chooses between timesheets and expense reports for approval and
    // deletion.
    ++round_;
  }

  // The fields and request of an operation, as the pages post them.
  Profile ProfileOf(Operation operation) {
    const std::string tomId = std::to_string(tom_), adaId = std::to_string(ada_), maxId = std::to_string(max_);
    // Each request runs in a fresh session of the given employee and carries the Referer of the
    // page that would post it.
    const auto post = [&](std::int64_t who, const std::string& selector, const std::string& referer) {
      Profile p = site_.NewProfile("POST", "/" + selector, site_.StartSession(who));
      p.Set("CGI", "Referer", kRoot + referer);
      return p;
    };
    // Timesheet submissions always use the timesheet table; for the other operations even rounds
    // choose timesheets and odd rounds expense reports, and only approval and deletion use the
    // choice.
    const bool timesheets = operation == Operation::NewTimesheet || operation == Operation::ResubmitTimesheet ||
                            round_ % 2 == 0;
    // The quotes are needed because the table name holds a space.
    const std::string table = timesheets ? "Timesheets" : "\"Expense Reports\"";
    const std::string idField = timesheets ? "TimesheetID" : "ExpenseReportID";
    switch (operation) {
      case Operation::NewTimesheet:
      case Operation::ResubmitTimesheet: {
        // Hours follow the marker number: n = 7 gives rows of 3, 4 and 5 hours on Monday, which
        // CheckStoredRecords expects as a total of (3 + 4 + 5) × 10000 = 120000.
        const int n = ++marker_;
        const std::string marker = "TS-0-" + std::to_string(n);
        Profile p = post(tom_, "newtimesheet", "/create_ts/" + tomId);
        // A re-submission names the latest open timesheet; "0" makes a new one.
        const std::string earlier = operation == Operation::NewTimesheet ? "0" : LatestOpen("Timesheets", "TimesheetID");
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"MSIE", "1"}, {"UserID", tomId}, {"PageID", "0"}, {"CALLFUNC", "0"},
                 {"TimesheetID", earlier}, {"EmployeeID", "Tester, Tom-" + tomId},
                 {"Sunday_Date", "12/06/26"}, {"Another", "0"}}) {
          p.Set("Form Literal", k, v);
        }
        for (int row = 1; row <= 3; ++row) {
          const std::string c = "client" + std::to_string(row) + "_";
          for (const char* day : kDays) {
            p.Set("Form Literal", c + day, std::string(day) == "mon" ? std::to_string(RowHours(n, row)) : "0");
          }
          // The client name carries the marker and row, which is what CheckStoredRecords reads
          // back from the Client column.
          p.Set("Form Literal", c + "ClientName", marker + "-r" + std::to_string(row));
          p.Set("Form Literal", c + "Engagement", "");
          p.Set("Form Literal", c + "WorkCode", "");
          p.Set("Form Literal", c + "total", std::to_string(RowHours(n, row)));
          p.Set("Form Literal", c + "rate", "10");
          p.Set("Form Literal", c + "charge", "Hourly");
          p.Set("Form Literal", "ProfileID_" + std::to_string(row), "0");
        }
        return p;
      }
      case Operation::NewExpense:
      case Operation::ResubmitExpense: {
        const int n = ++marker_;
        const std::string marker = "EX-0-" + std::to_string(n);
        // The amount follows the marker number: n = 3 gives 1300 cents, posted below as "13.00,".
        const std::int64_t cents = ItemCents(n);
        Profile p = post(tom_, "newexpense", "/create/" + tomId);
        const std::string earlier = operation == Operation::NewExpense ? "0" : LatestOpen("\"Expense Reports\"", "ExpenseReportID");
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"MSIE", "1"}, {"UserID", tomId}, {"CALLFUNC", "0"}, {"EmployeeID", "Tester, Tom-" + tomId},
                 {"purpose", marker}, {"customer", marker}, {"Sunday_Date", "12/06/26"},
                 {"GasPrice2", "0.28"}, {"City", ",,,,,,,"}, {"MiscDate", ",,,"}, {"MiscRea", ",,,"},
                 {"MiscAmt", ",,,"}, {"GRID_COUNTER", "2"}, {"ADJ_VALUE1", "0"}, {"ADJ_VALUE2", "0"},
                 {"ADJ_VALUE3", "0"}, {"GRID_DEST", marker + ","}, {"ExpenseReportID", earlier}}) {
          p.Set("Form Literal", k, v);
        }
        // Of the twelve grid columns only 7 (the lunch item, in cell Mon_7_2) and 10 (28.00, in
        // cell Wed_10_4) are filled; CheckStoredRecords expects exactly these two items, the
        // second with the marker as its destination.
        for (int c = 1; c <= 12; ++c) {
          const std::string k = std::to_string(c);
          p.Set("Form Literal", "GRID_VALUES_" + k,
                c == 7 ? std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
                             std::to_string(cents % 10) + ","
                       : c == 10 ? "28.00," : "");
          p.Set("Form Literal", "GRID_CELLS_" + k, c == 7 ? "Mon_7_2," : c == 10 ? "Wed_10_4," : "");
        }
        return p;
      }
      case Operation::Approve:
      case Operation::Delete: {
        const bool approve = operation == Operation::Approve;
        Profile p = approve ? post(max_, timesheets ? "approve_ts" : "approve",
                                   timesheets ? "/approvetimesheet" : "/approveexpense")
                            : post(ada_, timesheets ? "delete_ts" : "delete",
                                   timesheets ? "/deletetimesheet" : "/deleteexpense");
        // Every unapproved record of the chosen table is listed and checked, so one request acts
        // on all of them.
        const std::vector<std::string> ids = QueryRows(
            site_.DatabasePath(), "SELECT " + idField + " FROM " + table + " WHERE Approved = 0 ORDER BY " + idField);
        p.Set("Form Literal", "UserID", approve ? maxId : adaId);
        p.Set("Form Literal", "EmployeeID", tomId);
        p.Set("Form Literal", "itemcount", std::to_string(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
          const std::string k = std::to_string(i + 1);
          p.Set("Form Literal", idField + "_" + k, ids[i]);
          p.Set("Form Literal", "checked" + k, "ON");
        }
        return p;
      }
      case Operation::ExportTimesheets:
      case Operation::ExportExpenses: {
        const std::string selector = operation == Operation::ExportTimesheets ? "interface_ts" : "interface";
        Profile p = post(ada_, selector, "/" + selector + "/" + adaId);
        p.Set("Form Literal", "UserID", adaId);
        return p;
      }
      case Operation::Compact: {
        // Compaction is requested with a GET, not a form post.
        Profile p = site_.NewProfile("GET", "/compactdbase/" + adaId, site_.StartSession(ada_));
        p.Set("CGI", "Referer", kRoot + "/admin/" + adaId);
        return p;
      }
    }
    // Reached only for a value outside the enum; the result is an empty profile.
    return {};
  }

  // The identifier of tom's latest record that is not approved.
  std::string LatestOpen(const std::string& table, const std::string& idField) {
    const std::vector<std::string> ids = QueryRows(
        site_.DatabasePath(), "SELECT MAX(" + idField + ") FROM " + table + " WHERE Approved = 0");
    // MAX over no rows yields one NULL row; that and an empty result both give "0", the same value
    // a new submission sends.
    return ids.empty() || ids[0] == "NULL" ? "0" : ids[0];
  }

  pid_t Start(Operation operation, const std::string& point) {
    // The run counter keeps each run's profile and output file names distinct.
    const std::string n = std::to_string(++runs_);
    const fs::path profile = site_.Dir() / ("run-" + n + ".ini");
    Profile p = ProfileOf(operation);
    p.Set("System", "Output File", (site_.Dir() / ("run-" + n + ".out")).string());
    test::WriteFile(profile, p.Text());
    // The fault point is set only when one is named, so the same operation can run either to its
    // end or into the point.
    std::vector<std::string> environment{"VENDRAKE_INI=" + site_.SettingsPath().string()};
    if (!point.empty()) environment.push_back("TALLIBOX_FAULT_POINT=" + point);
    // Wait reads and removes this output, so each Start must be followed by its own Wait before
    // the next Start.
    lastOutput_ = site_.Dir() / ("run-" + n + ".out");
    return test::StartProgram(kProgram, {profile.string()}, environment, site_.Dir() / "stderr.txt");
  }

  // The program's exit status; a page that reports a failure counts as status 1.
  int Wait(pid_t pid) {
    const int status = test::WaitForProgram(pid);
    const std::string output = test::ReadFile(lastOutput_);
    std::error_code ec;
    fs::remove(lastOutput_, ec);
    // The profile is found by replacing the four-character ".out" suffix with ".ini", e.g.
    // run-5.out becomes run-5.ini.
    fs::remove(lastOutput_.string().substr(0, lastOutput_.string().size() - 4) + ".ini", ec);
    // A nonzero status, such as 128 + SIGKILL, is returned as it is, without looking at the page.
    if (status != 0) return status;
    for (const char* sign : {"<H1>Error in ", "There was a problem:", "Unauthorized Access!"}) {
      if (output.find(sign) != std::string::npos) {
        std::cerr << output.substr(0, 800) << "\n";
        return 1;
      }
    }
    return 0;
  }

  // The interface pages complete or discard what an export left.
  void Recover() {
    const std::string adaId = std::to_string(ada_);
    // Timesheets first, then expense reports; these runs go through site_.Run, so their outcome is
    // not checked here.
    for (const std::string selector : {"interface_ts", "interface"}) {
      Profile p = site_.NewProfile("GET", "/" + selector + "/" + adaId, site_.StartSession(ada_));
      p.Set("CGI", "Referer", kRoot + "/menu/" + adaId);
      site_.Run(kProgram, p);
    }
  }

  // Right after a kill, before anything repairs: the database is there and whole; every line
  // of an export file is of a marked record; every marked record is in an export file or in a
  // temporary file named by a pending row. The backup, when there is one, is whole too.
  void CheckRightAfter(Faults& faults) {
    IntegrityCheck(site_.DatabasePath(), faults);
    const fs::path backup = site_.DatabasePath().parent_path() / "Tallibox.bak";
    if (fs::exists(backup)) IntegrityCheck(backup, faults);
    std::set<std::string> marked;
    // The 'TS' and 'EX' prefixes keep a timesheet and an expense report with the same identifier
    // apart.
    for (const std::string& id : QueryRows(site_.DatabasePath(),
             "SELECT 'TS' || TimesheetID FROM Timesheets WHERE COALESCE(Interfaced, 0) <> 0 "
             "UNION ALL SELECT 'EX' || ExpenseReportID FROM \"Expense Reports\" WHERE COALESCE(Interfaced, 0) <> 0")) {
      marked.insert(id);
    }
    std::set<std::string> pendingFiles;
    for (const std::string& row : QueryRows(site_.DatabasePath(), "SELECT TemporaryName FROM PendingExports")) {
      pendingFiles.insert(row);
    }
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(site_.Dir() / "html")) {
      const std::string name = entry.path().filename().string();
      const bool visible = entry.path().extension() == ".csv";
      // Export files are always read; other files only when a pending row names them, and those
      // are counted as written but never required to be marked.
      if (!visible && !pendingFiles.count(name)) continue;
      std::istringstream lines(test::ReadFile(entry.path()));
      for (std::string line; std::getline(lines, line);) {
        // A line like "42,TS-0-7-r1,..." gives id "42" and kind "TS", so it is recorded as "TS42",
        // in the same form as the marked set.
        const std::string id = line.substr(0, line.find(','));
        const std::string kind = line.substr(line.find(',') + 1, 2);
        written.insert(kind + id);
        if (visible && !marked.count(kind + id)) {
          faults.push_back("right after the kill, " + name + " holds " + kind + id + ", which is not marked");
        }
      }
    }
    for (const std::string& id : marked) {
      if (!written.count(id)) faults.push_back("right after the kill, " + id + " is marked but in no file");
    }
  }

  // The data: the records' tables and the contents of the export files (their names come
  // from the clock).
  std::string Digest() {
    std::string digest;
    for (const char* table : {"Timesheets", "\"Timesheet Details\"", "\"Expense Reports\"",
                              "\"Expense Details\"", "Justifications"}) {
      // ORDER BY 1 fixes the row order so that equal data gives an equal digest.
      for (const std::string& row : QueryRows(site_.DatabasePath(), std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
        digest += row + "\n";
      }
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(site_.Dir() / "html")) {
      if (entry.path().extension() == ".csv") files.push_back(test::ReadFile(entry.path()));
    }
    // Files are compared by content, sorted, because their names differ from run to run.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) digest += "--\n" + file;
    return digest;
  }

  // The site's files, saved before a trial and put back after the run that shows the new state.
  void Save() { Copy(site_.Dir().path(), saved_.path()); }
  void Restore() { Copy(saved_.path(), site_.Dir().path()); }
  static void Copy(const fs::path& from, const fs::path& to) {
    for (const char* folder : {"db", "html"}) {
      // The folder is emptied first, so files the run created, such as new export files, do not
      // survive the restore.
      fs::remove_all(to / folder);
      fs::copy(from / folder, to / folder, fs::copy_options::recursive);
    }
  }

  // Declaration order matters: the employees are added to site_ after it exists, and max_ must
  // come before tom_, which is created with max_.
  Site site_;
  test::TempDir saved_;
  std::int64_t max_ = site_.AddEmployee("Max", "Manager", "max", "Manager-Pass1");
  std::int64_t tom_ = site_.AddEmployee("Tom", "User", "tom", "Typist-Pass1", max_);
  std::int64_t ada_ = site_.AddEmployee("Ada", "SuperUser", "ada", "Admin-Pass1");
  // The marker counter is shared by timesheets and expense reports, so their numbers interleave
  // across submissions.
  int marker_ = 0;
  int round_ = 0;
  int runs_ = 0;
  fs::path lastOutput_;
};

}  // namespace
}  // namespace tallibox::stress

int main(int argc, char** argv) {
  using namespace tallibox::stress;
  int rounds = 3, randomKills = 10;
  std::set<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--random" && i + 1 < argc) {
      randomKills = std::atoi(argv[++i]);
    } else if (arg == "--points" && i + 1 < argc) {
      std::istringstream names(argv[++i]);
      // Names that match no fault point select nothing and are ignored.
      for (std::string name; std::getline(names, name, ',');) chosen.insert(name);
    } else {
      std::cerr << "usage: tallibox-crash [--rounds N] [--random N] [--points NAME,NAME...]\n";
      return 2;
    }
  }
  Crashes crashes;
  Faults faults;
  // A fixed seed repeats the same sequence of random draws on every run; the delays still scale
  // with each measured run time.
  std::mt19937 random(20261213u);
  long kills = 0, points = 0, completed = 0;
  for (const Point& point : kPoints) {
    // With no --points, every fault point is tried.
    if (!chosen.empty() && !chosen.count(point.name)) continue;
    ++points;
    for (int r = 0; r < rounds; ++r) {
      // For example, "timesheet-after-row" with 3 rounds runs a new timesheet, a re-submission,
      // then a new timesheet again.
      const Operation operation = point.operations[static_cast<std::size_t>(r) % point.operations.size()];
      if (crashes.Trial(operation, point.name, random, faults)) ++kills;
    }
  }
  // The random kills run whether or not --points was given.
  for (int r = 0; r < randomKills; ++r) {
    const Operation operation = kEveryOperation[static_cast<std::size_t>(r) % kEveryOperation.size()];
    if (crashes.Trial(operation, "", random, faults)) {
      ++kills;
    } else {
      ++completed;
    }
  }
  std::cout << "fault points: " << points << " x " << rounds << " rounds, random kills: " << randomKills
            << " (" << completed << " ended before the kill)\n"
            << "kills: " << kills << ", failures: " << faults.size() << "\n";
  // At most 30 faults are printed, while the failure count above includes all of them.
  for (std::size_t i = 0; i < faults.size() && i < 30; ++i) std::cout << "  fault: " << faults[i] << "\n";
  return faults.empty() ? 0 : 1;
}
