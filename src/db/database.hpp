// Database access: one connection per request, statements with bound parameters only, the
// stored queries called by name with their PID parameter, and transactions. Engine failures
// become RequestFailure with the engine's code and message. Engine details stay in this layer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "db/backend.hpp"

namespace tallibox {

class Database;

// A prepared statement. Values are bound by parameter name (":PID") and never spliced into SQL.
//
// A statement that has returned a row and not yet reached its end holds a read snapshot of the
// database. A write that begins while one is held cannot wait for another writer (SQLite refuses
// at once: "database is locked"), so the layer refuses to begin it: finish a statement as soon
// as its last needed row is read, or open the Transaction before the first read when a handler
// reads and then writes.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& Bind(std::string_view parameter, std::int64_t value);
  Statement& Bind(std::string_view parameter, std::string_view value);
  Statement& Bind(std::string_view parameter, const char* value);
  Statement& BindNull(std::string_view parameter);
  bool HasParameter(std::string_view parameter) const;

  // Moves to the next row; false when there is none (the statement is then finished).
  [[nodiscard]] bool Step();
  // Moves to a row that must be there (the one row of a count, the record of a known
  // identifier); with none, fails with kFailureNoCurrentRecord, as reading its fields would.
  void StepToRow();
  // Ends the reading early and releases the statement's snapshot; the row's fields can no
  // longer be read. The statement can be stepped again from its start.
  void Finish();
  // Runs an action statement to its end and returns how many rows it inserted, changed or
  // deleted (not counting those of triggers and foreign keys); a statement that only reads
  // changes none.
  std::int64_t Run();
  // Runs an INSERT and returns the new row's key: the value that its RETURNING clause gives
  // ("INSERT … RETURNING EmployeeID", which both engines take), or else the key that the engine
  // gave the row last inserted on this connection.
  std::int64_t Insert();

  // Fields of the current row, by name without regard to case. Reading a field with no current
  // row, or reading a NULL as a number or text, fails.
  bool IsNull(std::string_view field) const;
  // A whole number; a real one (a sum) beyond the 64-bit range fails with "Overflow" (6) rather
  // than be read as the nearest bound.
  std::int64_t Integer(std::string_view field) const;
  // A number as the engine gives it: the sums of the stored queries, which are whole numbers inside
  // the 64-bit range and may be real ones beyond it (exact up to 2^53, far beyond every sum that
  // the forms' bounds allow).
  double Real(std::string_view field) const;
  std::string Text(std::string_view field) const;
  // The names of the current row's fields, in their order.
  std::vector<std::string> ColumnNames() const;

 Statement(std::unique_ptr<StatementBackend> backend, std::string label);

 private:
  int Column(std::string_view field) const;

  std::unique_ptr<StatementBackend> backend_;
  std::string label_;  // the query's name, for failure messages
  bool hasRow_ = false;
  mutable std::vector<std::string> columns_;  // the result's column names, read at first use
};

// A text field of the current row, or "" where it is NULL.
std::string TextOrEmpty(const Statement& row, std::string_view field);

class Database {
 public:
  // Opens an existing database for reading and writing: a SQLite file by its path, or a
  // PostgreSQL database by its connection URI (IsPostgresUri). A missing file is a failure.
  static Database Open(const std::string& location);
  // Creates a new database file; an existing file is a failure. A PostgreSQL database is made
  // with the server's own tools: Create only opens it (HasTables tells whether it is empty).
  static Database Create(const std::string& location);

  DatabaseEngine Engine() const;

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  ~Database();

  Statement Prepare(std::string_view sql, std::string label = {});
  // Runs one or more statements that take no parameters.
  void Execute(std::string_view sql, std::string_view label = {});

  // A stored query of the file, by name without regard to case. `pid` binds its PID parameter;
  // a stored query that takes PID needs one, and one that does not refuses it.
  Statement OpenStoredQuery(std::string_view name, std::optional<std::int32_t> pid = {});
  // Runs an action stored query; one of several statements runs as a whole or not at all (in a
  // transaction of its own unless it runs inside one).
  void ExecuteStoredQuery(std::string_view name, std::optional<std::int32_t> pid = {});

  // Whether the database holds any table: an empty one is one that a new site may take.
  bool HasTables();
  // After rows were copied into `table` with their keys in its counter `column`, lets the rows
  // added next take keys after the largest one.
  void ContinueKeysAfterRows(const std::string& table, const std::string& column);

  bool InTransaction() const;
  // Ends what a request left open on the connection, for a program that keeps it for the next
  // request: rolls back a transaction still open (with its savepoints) and ends the statements
  // still reading. True when the connection is then idle: no transaction, no statement left.
  bool ReturnToIdle();
  [[noreturn]] void Fail(std::string_view label) const;

  // Maintenance of the whole file, each waiting at most `busyMilliseconds` for another
  // connection's lock; a database still locked then fails with kFailureDatabaseInUse. Neither
  // runs inside a transaction or while a read statement is open. Other connections keep the
  // file open and keep reading and writing; the live file is never renamed or removed.
  //
  // BackupTo writes a consistent copy of the database, as one snapshot, to `path`, replacing a
  // file there only once the copy is complete.
  void BackupTo(const std::string& path, int busyMilliseconds);
  // Rebuilds the database in place without its free space, then moves the log into the file.
  void Compact(int busyMilliseconds);
  // Moves the committed changes that the log holds into the file and empties the log, so that
  // the file alone holds them; readers that still use the log make it stop short.
  void Checkpoint();
  // Speed over safety, for this connection only and gone when it closes: no waiting for the disk
  // at each commit and a large page cache, for a tool that writes a whole site's records at once;
  // the pages' connections keep their own settings.
  void PreferSpeedToSafety();
  // A backup of the database together with files that commits make beside it: `gather` runs on
  // a second connection whose read snapshot is the state that is copied, at a moment when no
  // connection can commit (this one holds the write lock meanwhile), so that what it reads and
  // collects agrees with the copy. Keep `gather` short: writers wait for it.
  void BackupWith(const std::string& path, int busyMilliseconds,
                  const std::function<void(Database& snapshot)>& gather);

  // The version of the database's tables, as the schema's upgrade steps number it; 0 for a file
  // that has none (not made by the site tool).
  int SchemaVersion();
  // Sets it; inside a transaction, as part of the transaction.
  void SetSchemaVersion(int version);
  // What the engine's check of the whole file finds wrong, at most `limit` lines; none when the
  // file is sound.
  std::vector<std::string> IntegrityProblems(int limit = 20);

 private:
  friend class Transaction;
  friend class ReadSnapshot;
  explicit Database(std::unique_ptr<DatabaseBackend> backend) : backend_(std::move(backend)) {}
  std::string StoredQueryText(std::string_view name);

  std::unique_ptr<DatabaseBackend> backend_;
  int savepoints_ = 0;  // transactions open inside the outermost one
};

// A PostgreSQL connection URI ("postgresql://…" or "postgres://…") rather than a file's path.
bool IsPostgresUri(std::string_view location);

// BEGIN IMMEDIATE on construction, so that a transaction that reads and then writes waits for
// another writer instead of failing; rolled back unless committed. Begun inside another
// transaction, it is a savepoint of that one: committing it keeps its changes for the outer
// transaction to commit, and a rollback undoes only its own.
class Transaction {
 public:
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void Commit();

 private:
  Database& db_;
  std::string savepoint_;  // empty for the outermost transaction
  bool open_ = true;
};

// The reads made while it lives see one state of the database, whatever other connections
// commit meanwhile: for a page that reads in several queries what must agree (a list of
// records and the cells of their rows). It takes no lock, and nothing may be written while it
// lives. Inside a transaction it adds nothing: the transaction's reads agree already.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Database& db);
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot();

 private:
  Database& db_;
  bool began_;
};

// The failure number of a write begun while a read statement of the same connection is active,
// or of a transaction begun then: a fault of the code, refused in every build.
inline constexpr std::int32_t kFailureWriteDuringRead = 21;  // the engine's "misuse" code

// The failure number of a database that another connection keeps locked (the number the
// original engine gave a file opened exclusively by another user).
inline constexpr std::int32_t kFailureDatabaseInUse = 3356;

// The failure number of a database server's error: the number the original engine gave every
// failure of a database reached through a driver. The server's own code is in the message.
inline constexpr std::int32_t kFailureDatabaseServer = 3146;  // "ODBC--call failed."

inline constexpr const char* kStoredQueriesTable = "StoredQueries";
inline constexpr int kBusyTimeoutMilliseconds = 10000;

}  // namespace tallibox
