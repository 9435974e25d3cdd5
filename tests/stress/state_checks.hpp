// What the stress and crash commands check in a site after their work: the database's own
// integrity, every timesheet and expense report whole (its rows all of one submission, its
// totals those of its rows), and the export files against the marks.
//
// Every submission of these commands carries a marker, "TS-<client>-<n>" or "EX-<client>-<n>":
// in each of a timesheet's three rows ("-r1", "-r2", "-r3") and in an expense report's name,
// purpose and its mileage item's destination. The export layouts are set to two columns, the
// record's identifier and the marker column, so that each line of an export file names its
// record and what it held.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/harness.hpp"

namespace tallibox::stress {

namespace fs = std::filesystem;

// The hours of a timesheet row and the amount of an expense item follow from the marker's
// number, so that a stored total tells whether it belongs to its rows.
inline std::int64_t RowHours(int n, int row) { return (n % 5) + row; }  // Monday's, whole hours
inline std::int64_t ItemCents(int n) { return 1000 + (n % 7) * 100; }   // the lunch item

// The layouts: identifier first, the marker column second, nothing else.
inline void SetMarkerLayouts(Database& db) {
  db.Execute("UPDATE \"InterfaceTS Export Spec\" SET OrderNum = CASE SpecID WHEN 1 THEN 1 "
             "WHEN 12 THEN 2 ELSE 0 END");
  db.Execute("UPDATE \"Interface Export Spec\" SET OrderNum = CASE SpecID WHEN 1 THEN 1 "
             "WHEN 12 THEN 2 ELSE 0 END");
}

// Rows of a query as text, NULL as "NULL", columns joined by "|"; `location` is the database
// file, or the URI of a PostgreSQL database. The engines' own clients read them, apart from the
// program's database layer.
inline std::vector<std::string> QueryRows(const std::string& location, const std::string& sql) {
  std::vector<std::string> rows;
  if (IsPostgresUri(location)) {
    PGconn* connection = PQconnectdb(location.c_str());
    PGresult* result = PQstatus(connection) == CONNECTION_OK ? PQexec(connection, sql.c_str()) : nullptr;
    if (result == nullptr || PQresultStatus(result) != PGRES_TUPLES_OK) {
      rows.push_back(std::string("query failed: ") + PQerrorMessage(connection));
    } else {
      for (int r = 0; r < PQntuples(result); ++r) {
        std::string row;
        for (int c = 0; c < PQnfields(result); ++c) {
          row += (c ? "|" : "") + std::string(PQgetisnull(result, r, c) ? "NULL" : PQgetvalue(result, r, c));
        }
        rows.push_back(row);
      }
    }
    PQclear(result);
    PQfinish(connection);
    return rows;
  }
  const fs::path database = location;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"cannot open " + database.filename().string()};
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    rows.push_back(std::string("query failed: ") + sqlite3_errmsg(db));
  } else {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row += (i ? "|" : "") + std::string(text ? text : "NULL");
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// What went wrong, one line each.
using Faults = std::vector<std::string>;

inline void IntegrityCheck(const std::string& location, Faults& faults) {
  if (IsPostgresUri(location)) {  // the server keeps its files whole: the tables must be readable
    const std::vector<std::string> result = QueryRows(location, "SELECT COUNT(*) FROM Timesheets");
    if (!result.empty() && result[0].rfind("query failed", 0) == 0) faults.push_back(result[0]);
    return;
  }
  const fs::path database = location;
  if (!fs::exists(database)) {
    faults.push_back("no database file " + database.string());
    return;
  }
  const std::vector<std::string> result = QueryRows(database, "PRAGMA integrity_check");
  if (result != std::vector<std::string>{"ok"}) {
    faults.push_back(database.filename().string() + ": integrity_check: " +
                     (result.empty() ? std::string("nothing") : result[0]));
  }
}

// The number in a marker "TS-3-17" (17); -1 when it is not one.
inline int MarkerNumber(const std::string& marker) {
  const std::size_t dash = marker.rfind('-');
  if (dash == std::string::npos || dash + 1 >= marker.size()) return -1;
  try {
    return std::stoi(marker.substr(dash + 1));
  } catch (...) {
    return -1;
  }
}

// The stored records by marker, each checked whole: a timesheet holds exactly the three rows of
// one submission with their total; a report its two items of one submission with their totals.
// `records` gets marker → identifiers (more than one is a fault the caller reports).
struct StoredRecords {
  std::map<std::string, std::vector<std::string>> timesheets;  // marker → TimesheetIDs
  std::map<std::string, std::vector<std::string>> reports;     // marker → ExpenseReportIDs
  std::map<std::string, std::string> timesheetMarker;          // TimesheetID → marker
  std::map<std::string, std::string> reportMarker;             // ExpenseReportID → marker
  std::set<std::string> markedTimesheets, markedReports;       // interfaced identifiers
};

inline StoredRecords CheckStoredRecords(const std::string& database, Faults& faults) {
  StoredRecords stored;
  std::map<std::string, std::vector<std::string>> rows;  // TimesheetID → clients in order
  for (const std::string& row : QueryRows(database,
           "SELECT TimesheetID, Client FROM \"Timesheet Details\" ORDER BY TimesheetID, DetailID")) {
    rows[row.substr(0, row.find('|'))].push_back(row.substr(row.find('|') + 1));
  }
  std::set<std::string> sheets;
  for (const std::string& row : QueryRows(database,
           "SELECT TimesheetID, TotalHours, CASE WHEN COALESCE(Interfaced, 0) <> 0 THEN 1 ELSE 0 END FROM Timesheets")) {
    std::vector<std::string> f;
    for (std::size_t at = 0, next; at <= row.size(); at = next + 1) {
      next = row.find('|', at);
      if (next == std::string::npos) next = row.size();
      f.push_back(row.substr(at, next - at));
    }
    const std::string& id = f[0];
    sheets.insert(id);
    const std::vector<std::string>& clients = rows[id];
    const std::string marker = clients.empty() ? "" : clients[0].substr(0, clients[0].rfind('-'));
    const int n = MarkerNumber(marker);
    bool whole = clients.size() == 3 && n >= 0;
    for (std::size_t r = 0; whole && r < 3; ++r) whole = clients[r] == marker + "-r" + std::to_string(r + 1);
    if (!whole) {
      faults.push_back("timesheet " + id + " does not hold the three rows of one submission (" +
                       std::to_string(clients.size()) + " rows)");
      continue;
    }
    const std::int64_t hours = (RowHours(n, 1) + RowHours(n, 2) + RowHours(n, 3)) * 10000;
    if (f[1] != std::to_string(hours)) {
      faults.push_back("timesheet " + id + " (" + marker + ") totals " + f[1] + " hours, its rows " +
                       std::to_string(hours));
    }
    stored.timesheets[marker].push_back(id);
    stored.timesheetMarker[id] = marker;
    if (f[2] == "1") stored.markedTimesheets.insert(id);
  }
  for (const auto& [id, clients] : rows) {
    if (!sheets.count(id)) faults.push_back("timesheet rows without their timesheet " + id);
  }

  std::map<std::string, std::vector<std::string>> items;  // ExpenseReportID → "category:amount:destination"
  for (const std::string& row : QueryRows(database,
           "SELECT ExpenseReportID, ExpenseCategoryID || ':' || ExpenseItemAmount || ':' || "
           "COALESCE(ExpenseItemDestination, '') FROM \"Expense Details\" ORDER BY ExpenseReportID, DetailID")) {
    items[row.substr(0, row.find('|'))].push_back(row.substr(row.find('|') + 1));
  }
  std::set<std::string> reports;
  for (const std::string& row : QueryRows(database,
           "SELECT ExpenseReportID, ExpenseRptName, BusinessPurpose, Account7Total, Account10Total, "
           "CASE WHEN COALESCE(Interfaced, 0) <> 0 THEN 1 ELSE 0 END FROM \"Expense Reports\"")) {
    std::vector<std::string> f;
    for (std::size_t at = 0, next; at <= row.size(); at = next + 1) {
      next = row.find('|', at);
      if (next == std::string::npos) next = row.size();
      f.push_back(row.substr(at, next - at));
    }
    const std::string& id = f[0];
    reports.insert(id);
    const std::string& marker = f[1];
    const int n = MarkerNumber(marker);
    const std::string lunch = std::to_string(ItemCents(n) * 100);
    const std::vector<std::string> expected = {"7:" + lunch + ":", "10:280000:" + marker};
    if (n < 0 || f[2] != marker || items[id] != expected || f[3] != lunch || f[4] != "280000") {
      faults.push_back("expense report " + id + " (" + marker + ") does not hold the items and totals "
                       "of one submission (" + std::to_string(items[id].size()) + " items)");
      continue;
    }
    stored.reports[marker].push_back(id);
    stored.reportMarker[id] = marker;
    if (f[5] == "1") stored.markedReports.insert(id);
  }
  for (const auto& [id, list] : items) {
    if (!reports.count(id)) faults.push_back("expense items without their report " + id);
  }
  for (const auto* byMarker : {&stored.timesheets, &stored.reports}) {
    for (const auto& [marker, ids] : *byMarker) {
      if (ids.size() > 1) faults.push_back(marker + " is stored " + std::to_string(ids.size()) + " times");
    }
  }
  return stored;
}

// The export files of the HTML folder: every line names a record and its marker; every marked
// record is in exactly one line of exactly one file, and every line's record is marked and is
// the one the line says. No export waits half-done: no temporary file, no pending row.
inline void CheckExportFiles(const fs::path& html, const std::string& database,
                             const StoredRecords& stored, Faults& faults, std::size_t* files = nullptr) {
  std::map<std::string, int> seenSheets, seenReports;
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(html)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.find(".csv.") != std::string::npos) {
      faults.push_back("a temporary export file is left: " + name);
      continue;
    }
    if (entry.path().extension() != ".csv") continue;
    ++count;
    const std::string text = test::ReadFile(entry.path());
    for (std::size_t at = 0, end; at < text.size(); at = end + 2) {
      end = text.find("\r\n", at);
      if (end == std::string::npos) {
        faults.push_back(name + ": a line without its end");
        break;
      }
      const std::string line = text.substr(at, end - at);
      const std::string id = line.substr(0, line.find(','));
      const std::string rest = line.substr(line.find(',') + 1);
      if (rest.starts_with("TS-")) {
        // Each row gives its client, engagement and work code; only the client is filled.
        const std::string marker = rest.substr(0, rest.find("-r1,"));
        ++seenSheets[id];
        const auto known = stored.timesheetMarker.find(id);
        if (!stored.markedTimesheets.count(id)) faults.push_back(name + ": timesheet " + id + " is not marked");
        if (known == stored.timesheetMarker.end() || known->second != marker ||
            rest != marker + "-r1,,," + marker + "-r2,,," + marker + "-r3,,,") {
          faults.push_back(name + ": the line of timesheet " + id + " is not its record: " + line);
        }
      } else if (rest.starts_with("EX-")) {
        const std::string marker = rest.substr(0, rest.find(','));
        ++seenReports[id];
        const auto known = stored.reportMarker.find(id);
        if (!stored.markedReports.count(id)) faults.push_back(name + ": expense report " + id + " is not marked");
        if (known == stored.reportMarker.end() || known->second != marker || rest != marker + ",") {
          faults.push_back(name + ": the line of expense report " + id + " is not its record: " + line);
        }
      } else {
        faults.push_back(name + ": a line of no record: " + line);
      }
    }
  }
  for (const auto& [seen, marked, what] :
       {std::tuple{&seenSheets, &stored.markedTimesheets, "timesheet "},
        std::tuple{&seenReports, &stored.markedReports, "expense report "}}) {
    for (const std::string& id : *marked) {
      const auto found = seen->find(id);
      if (found == seen->end()) faults.push_back(std::string(what) + id + " is marked but in no export file");
    }
    for (const auto& [id, times] : *seen) {
      if (times > 1) faults.push_back(std::string(what) + id + " is in " + std::to_string(times) + " export lines");
    }
  }
  const std::vector<std::string> pending = QueryRows(database, "SELECT COUNT(*) FROM PendingExports");
  if (pending != std::vector<std::string>{"0"}) {
    faults.push_back("pending exports are left: " + (pending.empty() ? "?" : pending[0]));
  }
  if (files) *files = count;
}

}  // namespace tallibox::stress
