// What each database engine gives the database layer: a connection and its prepared statements.
// Database and Statement (database.hpp) are the pages' interface; they hold one of these and
// keep what is the same on every engine (fields by name, stored queries, nested transactions).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/request_failure.hpp"

namespace tallibox {

class Statement;

class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual bool HasParameter(std::string_view parameter) const = 0;
  // A parameter the statement does not take fails with kFailureItemNotFound.
  virtual void BindInteger(std::string_view parameter, std::int64_t value) = 0;
  virtual void BindText(std::string_view parameter, std::string_view value) = 0;
  virtual void BindNull(std::string_view parameter) = 0;
  // The next row; false at the end, when the statement starts again from the beginning.
  virtual bool Step() = 0;
  virtual void Finish() = 0;
  // Runs the statement to its end: the rows an action statement changed (0 for a read).
  virtual std::int64_t Run() = 0;
  // Runs an INSERT: the new row's identifier.
  virtual std::int64_t Insert() = 0;
  // The current row's columns, by position (the layer finds them by name).
  virtual std::vector<std::string> ColumnNames() const = 0;
  virtual bool IsNull(int column) const = 0;
  // A whole number; nullopt for a number outside the 64-bit range.
  virtual bool Integer(int column, std::int64_t& value) const = 0;
  virtual double Real(int column) const = 0;
  virtual std::string Text(int column) const = 0;
};

enum class DatabaseEngine { SQLite, PostgreSQL };

class DatabaseBackend {
 public:
  virtual ~DatabaseBackend() = default;
  virtual DatabaseEngine Engine() const = 0;
  virtual std::unique_ptr<StatementBackend> Prepare(std::string_view sql, const std::string& label) = 0;
  // Prepares and runs each statement of a text in turn, `each` binding its parameters first.
  virtual void RunEach(std::string_view sql, const std::string& label,
                       const std::function<void(Statement&)>& each) = 0;
  virtual bool InTransaction() const = 0;
  virtual void ContinueKeysAfterRows(const std::string& table, const std::string& column) = 0;
  virtual bool HasTables() = 0;
  // Begins the outermost transaction, holding the right to write from its start: a transaction
  // that reads and then writes waits for another writer at its beginning, never half-way.
  virtual void Begin() = 0;
  // Begins the outermost transaction for reading only: its reads see one state of the database,
  // whatever other connections commit meanwhile. It takes no lock; Rollback ends it.
  virtual void BeginRead() = 0;
  virtual void Commit() = 0;
  // Never fails: a transaction that cannot be rolled back is gone with its connection.
  virtual void Rollback() noexcept = 0;
  virtual void RollbackTo(const std::string& savepoint) noexcept = 0;
  virtual bool ReturnToIdle() = 0;
  // The connection's last error, as a request's failure.
  virtual RequestFailure LastFailure(std::string_view label) const = 0;
  [[noreturn]] void Fail(std::string_view label) const { throw LastFailure(label); }

  virtual void BackupTo(const std::string& path, int busyMilliseconds) = 0;
  virtual void BackupWith(const std::string& path, int busyMilliseconds,
                          const std::function<void(DatabaseBackend& snapshot)>& gather) = 0;
  virtual void Compact(int busyMilliseconds) = 0;
  virtual void Checkpoint() = 0;
  virtual void PreferSpeedToSafety() = 0;
  virtual int SchemaVersion() = 0;
  virtual void SetSchemaVersion(int version) = 0;
  virtual std::vector<std::string> IntegrityProblems(int limit) = 0;
};

std::unique_ptr<DatabaseBackend> OpenSqlite(const std::string& path, bool create);
// A PostgreSQL database by its connection URI. In a program built without PostgreSQL, a
// failure that says so.
std::unique_ptr<DatabaseBackend> OpenPostgres(const std::string& uri);

std::string WithLabel(std::string message, std::string_view label);

}  // namespace tallibox
