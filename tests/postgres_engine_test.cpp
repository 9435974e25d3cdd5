// The PostgreSQL engine of the database layer, on a database of the test cluster: what it does
// that SQLite does by itself (named parameters, texts of several statements, writers taking
// turns) and what only a database server does (a connection lost, an address with a password).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/database.hpp"
#include "support/harness.hpp"

namespace tallibox {
namespace {

using test::FailureOf;

class PostgresEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::OnPostgres()) GTEST_SKIP() << "no test cluster (TALLIBOX_TEST_POSTGRES)";
    site.emplace();
    db.emplace(site->OpenDatabase());
    db->Execute("CREATE TABLE Counter (Id BIGINT PRIMARY KEY, Value BIGINT NOT NULL, Note TEXT)");
    db->Execute("INSERT INTO Counter VALUES (1, 0, NULL)");
  }
  std::int64_t Value(Database& on, const std::string& sql) {
    Statement s = on.Prepare(sql);
    EXPECT_TRUE(s.Step()) << sql;
    const std::int64_t value = s.Integer("N");
    s.Finish();
    return value;
  }

  std::optional<test::Site> site;
  std::optional<Database> db;
};

TEST_F(PostgresEngine, NamedParametersAreFoundOutsideQuotesAndComments) {
  Statement s = db->Prepare(
      "SELECT ':text' AS A, CAST(:n AS BIGINT) + 1 AS B, :n::bigint * 2 AS C, \":quoted\" AS D, "
      "$$:dollar$$ AS E, $tag$ ; ' $tag$ AS F "
      "FROM (SELECT 7 AS \":quoted\") q -- :comment\n"
      "WHERE /* :other */ :n = 5");
  EXPECT_TRUE(s.HasParameter(":n"));
  for (const char* absent : {":text", ":bigint", ":quoted", ":dollar", ":comment", ":other"}) {
    EXPECT_FALSE(s.HasParameter(absent)) << absent;
  }
  s.Bind(":n", 5);
  ASSERT_TRUE(s.Step());
  EXPECT_EQ(s.Text("A"), ":text");
  EXPECT_EQ(s.Integer("B"), 6);
  EXPECT_EQ(s.Integer("C"), 10);
  EXPECT_EQ(s.Integer("D"), 7);
  EXPECT_EQ(s.Text("E"), ":dollar");
  EXPECT_EQ(s.Text("F"), " ; ' ");
  EXPECT_FALSE(s.Step());
  EXPECT_EQ(FailureOf([&] { s.Bind(":comment", 1); }), kFailureItemNotFound);
}

// Reads in a ReadSnapshot see one state while another connection commits; the snapshot allows
// no write, and ends with it.
TEST_F(PostgresEngine, AReadSnapshotSeesOneStateAndWritesNothing) {
  Database other = site->OpenDatabase();
  {
    ReadSnapshot snapshot(*db);
    EXPECT_EQ(Value(*db, "SELECT Value AS N FROM Counter WHERE Id = 1"), 0);
    other.Execute("UPDATE Counter SET Value = 7 WHERE Id = 1; INSERT INTO Counter VALUES (2, 0, NULL)");
    EXPECT_EQ(Value(*db, "SELECT Value AS N FROM Counter WHERE Id = 1"), 0);
    EXPECT_EQ(Value(*db, "SELECT COUNT(*) AS N FROM Counter"), 1);
    EXPECT_EQ(FailureOf([&] { db->Execute("DELETE FROM Counter"); }), kFailureDatabaseServer);
  }
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(Value(*db, "SELECT COUNT(*) AS N FROM Counter WHERE Value = 7"), 1);
  EXPECT_EQ(Value(*db, "SELECT COUNT(*) AS N FROM Counter"), 2);
}

TEST_F(PostgresEngine, ATextOfSeveralStatementsRunsThemInTurn) {
  db->Execute(
      "INSERT INTO Counter VALUES (2, 0, 'a;b'); -- ; a comment\n"
      "CREATE FUNCTION Twice(x BIGINT) RETURNS BIGINT LANGUAGE plpgsql AS $$BEGIN RETURN x * 2; END$$;\n"
      "INSERT INTO Counter VALUES (3, Twice(21), NULL);");
  EXPECT_EQ(Value(*db, "SELECT COUNT(*) AS N FROM Counter"), 3);
  EXPECT_EQ(Value(*db, "SELECT Value AS N FROM Counter WHERE Id = 3"), 42);
  // One statement to prepare, not two.
  EXPECT_EQ(FailureOf([&] { db->Prepare("SELECT 1; SELECT 2"); }), kFailureDatabaseServer);
}

// The server ends a transaction that failed part-way with a rollback, and says so only as the
// outcome of COMMIT: the layer reports it as the failure it is.
TEST_F(PostgresEngine, ATransactionThatFailedPartWayDoesNotCommit) {
  Transaction transaction(*db);
  db->Execute("UPDATE Counter SET Value = 1");
  EXPECT_EQ(FailureOf([&] { db->Execute("SELECT * FROM NoSuchTable"); }), kFailureDatabaseServer);
  EXPECT_EQ(FailureOf([&] { transaction.Commit(); }), kFailureDatabaseServer);
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(Value(*db, "SELECT Value AS N FROM Counter"), 0);
}

// Each writer reads the counter and writes it back one more, with a pause between: without the
// write lock that every transaction takes first, the server's default isolation would let two
// read the same value and lose an update.
TEST_F(PostgresEngine, WritersTakeTurnsAndLoseNoUpdate) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      try {
        Database own = site->OpenDatabase();
        for (int round = 0; round < kRounds; ++round) {
          Transaction transaction(own);
          const std::int64_t value = Value(own, "SELECT Value AS N FROM Counter WHERE Id = 1");
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          own.Prepare("UPDATE Counter SET Value = :v WHERE Id = 1").Bind(":v", value + 1).Run();
          transaction.Commit();
        }
      } catch (const std::exception&) {
        ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Value(*db, "SELECT Value AS N FROM Counter"), kWriters * kRounds);
}

// A connection that the server dropped (a restart) fails what is asked of it, is not kept for the
// next request, and a new one works.
TEST_F(PostgresEngine, ALostConnectionFailsAndIsNotKept) {
  Database other = site->OpenDatabase();
  EXPECT_EQ(Value(*db, "SELECT COUNT(*) AS N FROM Counter"), 1);
  other.Execute(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  EXPECT_EQ(FailureOf([&] { Value(*db, "SELECT COUNT(*) AS N FROM Counter"); }), kFailureDatabaseServer);
  EXPECT_FALSE(db->ReturnToIdle());
  Database again = site->OpenDatabase();
  EXPECT_EQ(Value(again, "SELECT COUNT(*) AS N FROM Counter"), 1);
}

TEST_F(PostgresEngine, AnAddressWithAPasswordIsRefusedUnused) {
  for (const char* uri : {"postgresql://tallibox:secret@db.example/tallibox",
                          "postgres://tallibox:%73ecret@db.example/tallibox",
                          "postgresql:///tallibox?host=/run/postgresql&password=secret",
                          "postgresql:///tallibox?%70assword=secret"}) {
    try {
      Database::Open(uri);
      ADD_FAILURE() << uri;
    } catch (const RequestFailure& failure) {
      EXPECT_NE(failure.Description().find("name a password file (passfile=) instead"), std::string::npos)
          << uri << ": " << failure.Description();
      EXPECT_EQ(failure.Description().find("secret"), std::string::npos) << uri;
    }
  }
}

TEST_F(PostgresEngine, SumsBeyondTheRangeFailAsOverflowAndReadAsReals) {
  db->Execute("INSERT INTO Counter VALUES (2, 9000000000000000000, NULL), (3, 9000000000000000000, NULL)");
  Statement sum = db->Prepare("SELECT SUM(Value) AS N FROM Counter");
  ASSERT_TRUE(sum.Step());
  EXPECT_EQ(FailureOf([&] { sum.Integer("N"); }), kFailureOverflow);
  EXPECT_DOUBLE_EQ(sum.Real("N"), 18e18);
}

}  // namespace
}  // namespace tallibox
