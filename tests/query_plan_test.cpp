// The query plans of the pages over the tables that grow with the history: timesheets, expense
// reports, their rows, justifications, sessions and failed logins. Each query must find its
// rows through an index, so that a page costs the same after a thousand weeks as after one: no
// SCAN of such a table (but of a partial index, which holds only the records awaiting export),
// no automatic index, and no sort unless it sorts only the records awaiting export. The plans
// are those of a new database without statistics, as on a site where ANALYZE never ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "auth/login_queries.hpp"
#include "db/schema.hpp"
#include "expenses/expense_kind.hpp"
#include "expenses/expense_queries.hpp"
#include "records/record_queries.hpp"
#include "support/harness.hpp"
#include "timesheets/timesheet_kind.hpp"
#include "timesheets/timesheet_queries.hpp"

namespace tallibox {
namespace {

struct QueryCase {
  std::string label;
  std::string sql;
  bool sortsRecordsAwaitingExport = false;
};

std::vector<QueryCase> PageQueries() {
  std::vector<QueryCase> cases = {
      {"kClientsOfListedSheets.all", kClientsOfListedSheets.all},
      {"kClientsOfListedSheets.week", kClientsOfListedSheets.week},
      {"kClientsOfListedSheets.notExported", kClientsOfListedSheets.notExported},
      {"kSeriesRowsToExport", kSeriesRowsToExport},
      {"kJustificationsOfReport", kJustificationsOfReport},
      {"kItemsOfListedReports.all", kItemsOfListedReports.all},
      {"kItemsOfListedReports.week", kItemsOfListedReports.week},
      {"kItemsOfListedReports.notExported", kItemsOfListedReports.notExported},
      {"kPageReferrers", kPageReferrers},
      {"kEmployeeByUsername", kEmployeeByUsername},
      {"kFindSession", kFindSession},
      {"kTouchSession", kTouchSession},
      {"kAddSession", kAddSession},
      {"kEndSession", kEndSession},
      {"kEndExpiredSessions", kEndExpiredSessions},
      {"kEndOtherSessions", kEndOtherSessions},
      {"kEndSessionsOfEmployee", kEndSessionsOfEmployee},
      {"kCountLoginFailures", kCountLoginFailures},
      {"kForgetOldLoginFailures", kForgetOldLoginFailures},
      {"kAddLoginFailure", kAddLoginFailure},
      {"kClearLoginFailuresOfAddress", kClearLoginFailuresOfAddress},
      {"kClearLoginFailures", kClearLoginFailures},
  };
  // The queries that both record kinds share, over each kind's table: one record, the records
  // of a week, and each list's records.
  for (const RecordKind* kind : {&kTimesheets, &kExpenseReports}) {
    const std::string table = kind->table.name;
    const CalendarDate sunday{2026, 12, 6};
    cases.push_back({table + " RecordById", RecordById(*kind)});
    cases.push_back({table + " RecordOwnerAndStatus", RecordOwnerAndStatus(*kind)});
    cases.push_back({table + " RecordsOfWeek", RecordsOfWeek(*kind)});
    cases.push_back({table + " AnyRecordOfEmployee", AnyRecordOfEmployee(*kind)});
    cases.push_back({table + " RecordsOfScope all", RecordsOfScope(*kind, {1, std::nullopt, false})});
    cases.push_back({table + " RecordsOfScope week", RecordsOfScope(*kind, {1, sunday, false})});
    cases.push_back({table + " RecordsOfScope to delete", RecordsOfScope(*kind, {1, std::nullopt, true})});
  }
  // The stored queries, statement by statement. The series of the timesheets awaiting export
  // are ordered by a number computed for each of them, which no index can hold.
  const std::set<std::string> sortingWaiting = {"NumIntTS", "SelectForInterface_TS"};
  for (const StoredQueryDefinition& q : StoredQueryDefinitions()) {
    std::size_t start = 0;
    for (int n = 1; start < q.sql.size(); ++n) {
      const std::size_t end = std::min(q.sql.find(';', start), q.sql.size());
      const std::string statement = q.sql.substr(start, end - start);
      start = end + 1;
      if (statement.find_first_not_of(" \n") == std::string::npos) continue;
      cases.push_back({"stored query " + q.name + " #" + std::to_string(n), statement,
                       sortingWaiting.count(q.name) > 0});
    }
  }
  return cases;
}

class QueryPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Database created = Database::Create(Path());
    CreateSchema(created);
  }
  std::string Path() const { return (dir / "Tallibox.mdb").string(); }

  // The lines of a query's plan that read more than its key leads to.
  std::vector<std::string> UnboundedSteps(Database& db, const QueryCase& query) {
    std::set<std::string> partialIndexes;
    Statement indexes = db.Prepare(
        "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql LIKE '% WHERE %'");
    while (indexes.Step()) partialIndexes.insert(indexes.Text("name"));

    std::vector<std::string> steps;
    Statement plan = db.Prepare("EXPLAIN QUERY PLAN " + query.sql, query.label);
    while (plan.Step()) {
      const std::string step = plan.Text("detail");
      bool unbounded = false;
      if (step.rfind("SCAN ", 0) == 0 && step != "SCAN CONSTANT ROW") {
        const std::size_t at = step.find("INDEX ");
        const std::string index =
            at == std::string::npos ? "" : step.substr(at + 6, step.find(' ', at + 6) - at - 6);
        unbounded = partialIndexes.count(index) == 0;
      }
      if (step.find("AUTOMATIC") != std::string::npos) unbounded = true;
      if (step.find("TEMP B-TREE") != std::string::npos && !query.sortsRecordsAwaitingExport) {
        unbounded = true;
      }
      if (unbounded) steps.push_back(step);
    }
    return steps;
  }

  test::TempDir dir;
};

TEST_F(QueryPlanTest, EveryPageQueryFindsItsRowsThroughAnIndex) {
  Database db = Database::Open(Path());
  for (const QueryCase& query : PageQueries()) {
    EXPECT_EQ(UnboundedSteps(db, query), std::vector<std::string>{})
        << query.label << ":\n" << query.sql;
  }
}

// The check itself: a query that reads a whole table, one that sorts what it reads, and one
// that reads through the partial index of the records awaiting export.
TEST_F(QueryPlanTest, TellsAScanAndASortFromAnIndexedRead) {
  Database db = Database::Open(Path());
  EXPECT_EQ(UnboundedSteps(db, {"scan", "SELECT * FROM Timesheets WHERE TotalPay = :pay"}),
            std::vector<std::string>{"SCAN Timesheets"});
  EXPECT_EQ(UnboundedSteps(db, {"sort", "SELECT * FROM Timesheets WHERE EmployeeID = :e "
                                        "ORDER BY TotalPay"}),
            std::vector<std::string>{"USE TEMP B-TREE FOR ORDER BY"});
  EXPECT_EQ(UnboundedSteps(db, {"waiting", "SELECT TimesheetID FROM Timesheets "
                                           "WHERE Approved <> 0 AND COALESCE(Interfaced, 0) = 0"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace tallibox
