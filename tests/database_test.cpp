/*
 * Exercises the Database wrapper against a scratch database file that the fixture builds fresh for
 * each test. It covers opening versus creating, named parameter binding, field reads whose names
 * ignore case, failure numbers and messages, stored queries looked up by name with a :PID
 * parameter, nested transactions and read snapshots. It also checks the rule that no write begins
 * while a read statement is stepping. Several tests open two connections to the same file, some on
 * separate threads, to show that one writer waits for another instead of failing.
 */
#include "db/database.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/request_failure.hpp"
#include "support/harness.hpp"

namespace tallibox {
namespace {

using test::TempDir;

using test::FailureOf;

// Each test gets its own TempDir. SetUp creates Tallibox.mdb there with the tables and four stored
// queries, and its Database is a local, so every test opens its own connection with Open.
class DatabaseTest : public ::testing::Test {
 protected:
  // DeleteExistingTimesheet is two statements sharing :PID, TimesheetDetails reads rows in
  // insertion order, and NumIntTS takes no parameter. HalfBroken's second statement names a
  // missing table, so its failure can be checked to undo the first statement.
  void SetUp() override {
    Database db = Database::Create(Path());
    db.Execute(
        "CREATE TABLE Timesheets (TimesheetID INTEGER PRIMARY KEY AUTOINCREMENT, EmployeeID "
        "INTEGER, Note TEXT);"
        "CREATE TABLE \"Timesheet Details\" (TimesheetID INTEGER, Client TEXT);"
        "CREATE TABLE StoredQueries (Name TEXT PRIMARY KEY COLLATE NOCASE, SqlText TEXT NOT NULL);"
        "INSERT INTO StoredQueries VALUES ('DeleteExistingTimesheet',"
        " 'DELETE FROM \"Timesheet Details\" WHERE TimesheetID = :PID;"
        "  DELETE FROM Timesheets WHERE TimesheetID = :PID;');"
        "INSERT INTO StoredQueries VALUES ('TimesheetDetails',"
        " 'SELECT * FROM \"Timesheet Details\" WHERE TimesheetID = :PID ORDER BY rowid');"
        "INSERT INTO StoredQueries VALUES ('NumIntTS', 'SELECT COUNT(*) AS N FROM Timesheets');"
        "INSERT INTO StoredQueries VALUES ('HalfBroken',"
        " 'DELETE FROM Timesheets WHERE TimesheetID = :PID; DELETE FROM NoSuchTable;');");
  }
  // The fixture's database file, which SetUp already created; a later Create on it must fail.
  std::string Path() const { return (dir / "Tallibox.mdb").string(); }
  // The table argument is pasted into the SQL, not bound, so callers can append a WHERE clause or
  // pass a quoted name. It expects exactly one row with a column N.
  std::int64_t Count(Database& db, const std::string& table) {
    Statement s = db.Prepare("SELECT COUNT(*) AS N FROM " + table);
    EXPECT_TRUE(s.Step());
    return s.Integer("N");
  }
  // Adds one Timesheets row with the given id and two detail rows for it, Acme and then Birch, so
  // each call raises the counts by 1 and 2. The three statements run outside any transaction
  // unless the caller has opened one.
  void AddTimesheet(Database& db, std::int64_t id) {
    db.Prepare("INSERT INTO Timesheets (TimesheetID, EmployeeID) VALUES (:id, 5)").Bind(":id", id).Run();
    db.Prepare("INSERT INTO \"Timesheet Details\" VALUES (:id, 'Acme')").Bind(":id", id).Run();
    db.Prepare("INSERT INTO \"Timesheet Details\" VALUES (:id, 'Birch')").Bind(":id", id).Run();
  }

  TempDir dir;
};

TEST_F(DatabaseTest, OpensOnlyAnExistingDatabaseFile) {
  const std::string missing = (dir / "missing.mdb").string();
  // Open must fail on a missing file and must not create it, as the next check confirms.
  EXPECT_EQ(FailureOf([&] { Database::Open(missing); }), 14);  // the engine's "cannot open"
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A file of 4096 'x' bytes exists but is not a database.
  test::WriteFile(dir / "text.mdb", std::string(4096, 'x'));
  EXPECT_EQ(FailureOf([&] { Database::Open((dir / "text.mdb").string()); }), 26);  // not a database

  EXPECT_NE(FailureOf([&] { Database::Create(Path()); }), 0);  // never overwrites

  Database db = Database::Open(Path());
  // Open leaves the connection in write-ahead logging, which the checkpoint test observes through
  // the -wal file.
  Statement mode = db.Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.Step());
  EXPECT_EQ(mode.Text("journal_mode"), "wal");
}

TEST_F(DatabaseTest, BoundValuesArriveAsTheyAre) {
  Database db = Database::Open(Path());
  // The text holds quotes and a statement separator; bound as a parameter, it is stored verbatim
  // and the table survives.
  const std::string awkward = "O'Brien'; DROP TABLE Timesheets; --";
  const std::int64_t id = db.Prepare("INSERT INTO Timesheets (EmployeeID, Note) VALUES (7, :note)")
                              .Bind(":note", awkward)
                              .Insert();
  // The column aliased NOTE is read back as "Note" and EmployeeID as "employeeid", showing that
  // field lookup ignores case.
  Statement read = db.Prepare("SELECT note AS NOTE, EmployeeID FROM Timesheets WHERE TimesheetID = :id");
  read.Bind(":id", id);
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.Text("Note"), awkward);  // field names without regard to case
  EXPECT_EQ(read.Integer("employeeid"), 7);
  EXPECT_FALSE(read.Step());
}

TEST_F(DatabaseTest, NewIdentifiersComeFromTheInsertAndPass32767) {
  Database db = Database::Open(Path());
  db.Execute("INSERT INTO Timesheets (TimesheetID) VALUES (40000)");
  const std::int64_t id = db.Prepare("INSERT INTO Timesheets (EmployeeID) VALUES (1)").Insert();
  // The explicit id 40000 makes the next generated id 40001, which is the value Insert returns.
  EXPECT_EQ(id, 40001);
}

// Each statement runs after the one before it, on rows of employees 5, 5 and 6.
TEST_F(DatabaseTest, RunCountsTheRowsOfItsOwnStatement) {
  Database db = Database::Open(Path());
  db.Execute("INSERT INTO Timesheets (EmployeeID) VALUES (5), (5), (6)");
  // Traced on employees 5, 5 and 6: the update of 5 changes 2 rows and the SELECT reports 0, not
  // the previous 2. The update of 7 matches nothing and the insert adds one employee 7. The delete
  // of everything but 6 then removes the two 5s and the new 7, which makes 3.
  const struct {
    const char* sql;
    std::int64_t changed;
  } cases[] = {
      {"UPDATE Timesheets SET Note = 'seen' WHERE EmployeeID = 5", 2},
      {"SELECT * FROM Timesheets", 0},  // not the update's count before it
      {"UPDATE Timesheets SET Note = 'seen' WHERE EmployeeID = 7", 0},
      {"INSERT INTO Timesheets (EmployeeID) VALUES (7)", 1},
      {"DELETE FROM Timesheets WHERE EmployeeID <> 6", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(db.Prepare(c.sql).Run(), c.changed) << c.sql;
}

TEST_F(DatabaseTest, FieldReadsFailLikeTheEngine) {
  Database db = Database::Open(Path());
  db.Execute("INSERT INTO Timesheets (EmployeeID, Note) VALUES (1, NULL)");
  // The second argument names the statement, and that name is appended in parentheses to failure
  // descriptions.
  Statement s = db.Prepare("SELECT * FROM Timesheets", "GetTimesheets");
  // Reads fail by state. There is no row before Step or after Step returns false, a NULL field
  // read as text or integer fails, and an unknown field or parameter is ItemNotFound. IsNull is
  // the check to make before reading.
  EXPECT_EQ(FailureOf([&] { s.Text("Note"); }), kFailureNoCurrentRecord);  // before the first row
  ASSERT_TRUE(s.Step());
  EXPECT_TRUE(s.IsNull("Note"));
  EXPECT_EQ(FailureOf([&] { s.Text("Note"); }), kFailureInvalidNull);
  EXPECT_EQ(FailureOf([&] { s.Integer("Note"); }), kFailureInvalidNull);
  EXPECT_EQ(FailureOf([&] { s.Text("Nope"); }), kFailureItemNotFound);
  EXPECT_FALSE(s.Step());
  EXPECT_EQ(FailureOf([&] { s.Integer("EmployeeID"); }), kFailureNoCurrentRecord);
  EXPECT_EQ(FailureOf([&] { s.Bind(":nothing", 1); }), kFailureItemNotFound);
}

TEST_F(DatabaseTest, ARowThatMustBeThereFailsWhenItIsNot) {
  Database db = Database::Open(Path());
  db.Execute("INSERT INTO Timesheets (EmployeeID) VALUES (7)");
  Statement s = db.Prepare("SELECT EmployeeID FROM Timesheets WHERE EmployeeID = :id", "GetSheet");
  // StepToRow steps and raises NoCurrentRecord when no row comes. After Finish, the same statement
  // can be rebound and stepped again.
  s.Bind(":id", 7).StepToRow();
  EXPECT_EQ(s.Integer("EmployeeID"), 7);
  s.Finish();
  try {
    s.Bind(":id", 8).StepToRow();
    FAIL();
  } catch (const RequestFailure& f) {
    EXPECT_EQ(f.Number(), kFailureNoCurrentRecord);
    EXPECT_EQ(f.Description(), "No current record (GetSheet)");
  }
  // The failed step holds no read snapshot: a write may begin at once.
  db.Prepare("INSERT INTO Timesheets (EmployeeID) VALUES (8)").Run();
  // A count of 2 shows the insert succeeded straight after the failed StepToRow.
  EXPECT_EQ(Count(db, "Timesheets"), 2);
}

TEST_F(DatabaseTest, EngineFailuresCarryTheEnginesCodeAndMessage) {
  Database db = Database::Open(Path());
  try {
    db.Prepare("SELECT * FROM NoSuchTable", "GetNothing");
    FAIL();
  } catch (const RequestFailure& f) {
    // The number is the engine's own code, and the description is the engine's message followed by
    // the statement name.
    EXPECT_EQ(f.Number(), 1);
    EXPECT_EQ(f.Description(), "no such table: NoSuchTable (GetNothing)");
  }
}

TEST_F(DatabaseTest, StoredQueriesByNameWithPid) {
  Database db = Database::Open(Path());
  AddTimesheet(db, 40000);
  AddTimesheet(db, 40001);

  Statement details = db.OpenStoredQuery("timesheetdetails", 40000);  // any letter case
  ASSERT_TRUE(details.Step());
  EXPECT_EQ(details.Text("Client"), "Acme");
  ASSERT_TRUE(details.Step());
  EXPECT_EQ(details.Text("Client"), "Birch");
  EXPECT_FALSE(details.Step());

  // Deleting 40000 removes its timesheet and both detail rows, leaving 40001's one and two.
  db.ExecuteStoredQuery("DeleteExistingTimesheet", 40000);
  EXPECT_EQ(Count(db, "Timesheets"), 1);
  EXPECT_EQ(Count(db, "\"Timesheet Details\""), 2);

  Statement all = db.OpenStoredQuery("NumIntTS");
  ASSERT_TRUE(all.Step());
  EXPECT_EQ(all.Integer("N"), 1);
  all.Finish();

  // An unknown name is ItemNotFound. Opening a query that uses :PID without a PID fails. Giving a
  // PID to a query with no :PID is ItemNotFound, as binding any unknown parameter is.
  EXPECT_EQ(FailureOf([&] { db.OpenStoredQuery("NoSuchQuery", 1); }), kFailureItemNotFound);
  EXPECT_EQ(FailureOf([&] { db.OpenStoredQuery("TimesheetDetails"); }), 3061);  // PID missing
  EXPECT_EQ(FailureOf([&] { db.OpenStoredQuery("NumIntTS", 1); }), kFailureItemNotFound);
  EXPECT_EQ(FailureOf([&] { db.ExecuteStoredQuery("DeleteExistingTimesheet"); }), 3061);
}

TEST_F(DatabaseTest, AStoredQueryOfSeveralStatementsRunsWholeOrNotAtAll) {
  Database db = Database::Open(Path());
  AddTimesheet(db, 1);
  // The first DELETE of HalfBroken would remove timesheet 1. The count staying at 1 shows it was
  // undone when the second statement failed, and no transaction is left open.
  EXPECT_EQ(FailureOf([&] { db.ExecuteStoredQuery("HalfBroken", 1); }), 1);
  EXPECT_EQ(Count(db, "Timesheets"), 1);
  EXPECT_FALSE(db.InTransaction());
}

TEST_F(DatabaseTest, TransactionsCommitOrRollBack) {
  Database db = Database::Open(Path());
  {
    // Destroying a Transaction without Commit rolls it back.
    Transaction t(db);
    AddTimesheet(db, 1);
  }  // not committed
  EXPECT_EQ(Count(db, "Timesheets"), 0);
  {
    Transaction t(db);
    AddTimesheet(db, 2);
    // Timesheet 2 is added and then deleted inside t, so after the commit only timesheet 3 and its
    // two details remain.
    db.ExecuteStoredQuery("DeleteExistingTimesheet", 2);  // nests inside the transaction
    AddTimesheet(db, 3);
    t.Commit();
  }
  EXPECT_EQ(Count(db, "Timesheets"), 1);
  EXPECT_EQ(Count(db, "\"Timesheet Details\""), 2);
}

TEST_F(DatabaseTest, ANestedTransactionUndoesOnlyItsOwnChanges) {
  Database db = Database::Open(Path());
  // The first inner rollback undoes only timesheet 2. The second inner commit keeps 3 until the
  // outer commit, leaving ids 1 and 3.
  Transaction outer(db);
  AddTimesheet(db, 1);
  {
    Transaction inner(db);
    AddTimesheet(db, 2);
  }  // not committed: only timesheet 2 goes
  {
    Transaction inner(db);
    AddTimesheet(db, 3);
    inner.Commit();
  }
  outer.Commit();
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Count(db, "Timesheets WHERE TimesheetID IN (1, 3)"), 2);
  EXPECT_EQ(Count(db, "Timesheets"), 2);
}

// A write begun while a read statement holds its snapshot could not wait for another writer
// ("database is locked" at once under load), so the layer refuses to begin it, whether or not
// another writer is there.
TEST_F(DatabaseTest, AWriteNeverBeginsWhileAReadStatementIsOpen) {
  Database db = Database::Open(Path());
  AddTimesheet(db, 1);
  AddTimesheet(db, 2);
  // Each write is attempted while a fresh read statement sits on its first row. Each must fail
  // with WriteDuringRead, leave the read on its row and change nothing, so the count stays 2.
  const std::pair<const char*, std::function<void()>> writes[] = {
      {"an insert", [&] { AddTimesheet(db, 3); }},
      {"a transaction", [&] { Transaction t(db); }},
      {"an action stored query", [&] { db.ExecuteStoredQuery("DeleteExistingTimesheet", 1); }},
      {"an executed statement", [&] { db.Execute("DELETE FROM Timesheets"); }},
  };
  for (const auto& [what, write] : writes) {
    Statement reading = db.Prepare("SELECT * FROM Timesheets ORDER BY TimesheetID");
    ASSERT_TRUE(reading.Step());
    EXPECT_EQ(FailureOf(write), kFailureWriteDuringRead) << what;
    EXPECT_EQ(reading.Integer("TimesheetID"), 1) << what;  // the read goes on
    reading.Finish();
    EXPECT_EQ(Count(db, "Timesheets"), 2) << what;
  }

  // Finished early, or read to its end, the statement holds nothing.
  Statement first = db.Prepare("SELECT * FROM Timesheets ORDER BY TimesheetID");
  ASSERT_TRUE(first.Step());
  first.Finish();
  // After Finish the statement has no current row.
  EXPECT_EQ(FailureOf([&] { first.Integer("TimesheetID"); }), kFailureNoCurrentRecord);
  AddTimesheet(db, 3);
  Statement all = db.Prepare("SELECT * FROM Timesheets");
  // Stepping until Step returns false ends the read, so the insert of timesheet 4 is allowed while
  // `all` still exists.
  while (all.Step()) {
  }
  AddTimesheet(db, 4);

  // A transaction begun before the read may write while it reads.
  Transaction t(db);
  Statement each = db.Prepare("SELECT TimesheetID FROM Timesheets ORDER BY TimesheetID");
  while (each.Step()) {
    db.Prepare("UPDATE Timesheets SET Note = 'seen' WHERE TimesheetID = :id")
        .Bind(":id", each.Integer("TimesheetID"))
        .Run();
  }
  t.Commit();
  EXPECT_EQ(Count(db, "Timesheets WHERE Note = 'seen'"), 4);
}

// Reads in a ReadSnapshot see one state, however many statements they take, while another
// connection writes; the snapshot ends with it, and writes wait for none.
TEST_F(DatabaseTest, AReadSnapshotSeesOneStateWhileAnotherConnectionWrites) {
  Database db = Database::Open(Path());
  Database other = Database::Open(Path());
  AddTimesheet(db, 1);
  {
    // Inside the snapshot, db keeps seeing timesheet 1 and its two details even though `other` has
    // added 2 and deleted 1. After the snapshot, db sees 2 and can write at once.
    ReadSnapshot snapshot(db);
    EXPECT_EQ(Count(db, "Timesheets"), 1);
    AddTimesheet(other, 2);
    other.ExecuteStoredQuery("DeleteExistingTimesheet", 1);
    EXPECT_EQ(Count(db, "Timesheets"), 1);
    EXPECT_EQ(Count(db, "\"Timesheet Details\" WHERE TimesheetID = 1"), 2);
  }
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Count(db, "Timesheets WHERE TimesheetID = 2"), 1);
  AddTimesheet(db, 3);  // nothing of the snapshot is left to hold a write back
  // The other connection sees timesheets 2 and 3, since 1 was deleted.
  EXPECT_EQ(Count(other, "Timesheets"), 2);
}

// A writer's turn (the lock beside the database that writers queue at) ends with its
// transaction, however that ends: the next writer begins at once. A turn left held would keep it
// waiting for ever.
TEST_F(DatabaseTest, AWritersTurnEndsWithItsTransaction) {
  Database db = Database::Open(Path());
  Database other = Database::Open(Path());
  // After each way of ending db's transaction, `other` begins, writes and commits. If db still
  // held its turn, this would block and the test would hang rather than fail.
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"a commit", [&] { Transaction t(db); AddTimesheet(db, 1); t.Commit(); }},
      {"a rollback", [&] { Transaction t(db); AddTimesheet(db, 2); }},
      {"a failed statement", [&] {
         // The failing Execute throws out of the lambda and destroys t, so this case ends in a
         // rollback after a failure.
         EXPECT_NE(FailureOf([&] {
                     Transaction t(db);
                     db.Execute("INSERT INTO NoSuchTable VALUES (1)");
                   }),
                   0);
       }},
      {"a nested transaction inside one", [&] {
         Transaction t(db);
         {
           Transaction inner(db);
           AddTimesheet(db, 3);
           inner.Commit();
         }
         t.Commit();
       }},
  };
  // Timesheet 10 is deleted again every round, so the final count holds only db's survivors: 1
  // from the commit and 3 from the nested case.
  for (const auto& [how, end] : ends) {
    end();
    Transaction next(other);
    AddTimesheet(other, 10);
    next.Commit();
    other.ExecuteStoredQuery("DeleteExistingTimesheet", 10);
    SCOPED_TRACE(how);
    EXPECT_FALSE(db.InTransaction());
  }
  EXPECT_EQ(Count(db, "Timesheets"), 2);
  // The lock file that writers queue at stays beside the database.
  EXPECT_TRUE(std::filesystem::exists(Path() + "-writers"));
}

TEST_F(DatabaseTest, AWriterWaitsForAnotherInsteadOfFailing) {
  Database first = Database::Open(Path());
  Database second = Database::Open(Path());
  std::thread other;
  {
    auto t = std::make_unique<Transaction>(first);
    AddTimesheet(first, 1);
    other = std::thread([&] {
      // This Transaction must block until first commits, not fail, because an exception escaping a
      // std::thread ends the process.
      Transaction t2(second);  // waits for the first writer's commit
      AddTimesheet(second, 2);
      t2.Commit();
    });
    // The sleep gives the thread time to reach its Transaction and wait before first commits.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t->Commit();
  }
  other.join();
  EXPECT_EQ(Count(first, "Timesheets"), 2);
}

// The way a page reads and then writes without a transaction: the read is finished first, so
// the write waits for the other writer.
TEST_F(DatabaseTest, AFinishedReadThenAWriteWaitsForAnotherWriter) {
  Database reader = Database::Open(Path());
  Database writer = Database::Open(Path());
  AddTimesheet(reader, 1);
  auto t = std::make_unique<Transaction>(writer);
  AddTimesheet(writer, 2);
  std::thread other([&] {
    Statement note = reader.Prepare("SELECT * FROM Timesheets WHERE TimesheetID = 1");
    ASSERT_TRUE(note.Step());
    note.Finish();
    // This update runs outside any transaction and can only proceed after the writer's commit.
    reader.Prepare("UPDATE Timesheets SET Note = 'later' WHERE TimesheetID = 1").Run();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  t->Commit();
  other.join();
  EXPECT_EQ(Count(writer, "Timesheets WHERE Note = 'later'"), 1);
}

// After a checkpoint the file alone holds what was committed: the log is empty.
TEST_F(DatabaseTest, ACheckpointMovesTheLogIntoTheFile) {
  Database db = Database::Open(Path());
  AddTimesheet(db, 1);
  const std::filesystem::path log = Path() + "-wal";
  // AddTimesheet's writes sit in the -wal log, so the log is non-empty. After Checkpoint it has
  // size zero and the row is still readable.
  ASSERT_GT(std::filesystem::file_size(log), 0u);
  db.Checkpoint();
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
  EXPECT_EQ(Count(db, "Timesheets"), 1);
}

}  // namespace
}  // namespace tallibox
