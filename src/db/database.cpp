/*
 * Implements the pages' database interface over an engine backend. Statement forwards binds and
 * steps to its StatementBackend, tracks whether a row is current and maps field names to column
 * positions, turning misuse into RequestFailure with the query's label. Database picks SQLite or
 * PostgreSQL by the location, runs stored queries whose text it reads from the StoredQueries
 * table, and forwards maintenance. Transaction and ReadSnapshot share Database's savepoint count:
 * the outermost Transaction begins a real transaction, and nested ones become numbered savepoints.
 */
#include "db/database.hpp"

#include <cstdint>

#include "platform/local_time.hpp"
#include "platform/profile_file.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {

std::string WithLabel(std::string message, std::string_view label) {
  // An empty label adds nothing; ("No current record", "Orders") gives "No current record
  // (Orders)".
  if (!label.empty()) message += " (" + std::string(label) + ")";
  return message;
}

namespace {

[[noreturn]] void FailNoCurrentRecord(std::string_view label) {
  throw RequestFailure(kFailureNoCurrentRecord, WithLabel("No current record", label));
}

[[noreturn]] void FailInvalidNull(std::string_view field, std::string_view label) {
  throw RequestFailure(kFailureInvalidNull, WithLabel("Invalid use of Null: " + std::string(field), label));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool IsPostgresUri(std::string_view location) {
  // The scheme must be in lower case; any other location is taken as a SQLite path.
  return StartsWith(location, "postgresql://") || StartsWith(location, "postgres://");
}

// ---- Statement ---------------------------------------------------------------------------------

Statement::Statement(std::unique_ptr<StatementBackend> backend, std::string label)
    : backend_(std::move(backend)), label_(std::move(label)) {}

// The cached column names move along, so the moved-to statement keeps its current row readable.
Statement::Statement(Statement&& other) noexcept
    : backend_(std::move(other.backend_)), label_(std::move(other.label_)),
      hasRow_(other.hasRow_), columns_(std::move(other.columns_)) {}

Statement::~Statement() = default;

bool Statement::HasParameter(std::string_view parameter) const { return backend_->HasParameter(parameter); }

Statement& Statement::Bind(std::string_view parameter, std::int64_t value) {
  backend_->BindInteger(parameter, value);
  return *this;
}

Statement& Statement::Bind(std::string_view parameter, std::string_view value) {
  backend_->BindText(parameter, value);
  return *this;
}

Statement& Statement::Bind(std::string_view parameter, const char* value) {
  return Bind(parameter, std::string_view(value));
}

Statement& Statement::BindNull(std::string_view parameter) {
  backend_->BindNull(parameter);
  return *this;
}

bool Statement::Step() {
  // Cleared before the backend call, so a Step that throws leaves no row to read.
  hasRow_ = false;
  return hasRow_ = backend_->Step();
}

void Statement::StepToRow() {
  if (!Step()) FailNoCurrentRecord(label_);
}

void Statement::Finish() {
  backend_->Finish();
  // With hasRow_ false, Column refuses every field read until the next successful Step.
  hasRow_ = false;
}

std::int64_t Statement::Run() {
  // Running a statement leaves no row current, whatever row it stood on before.
  hasRow_ = false;
  return backend_->Run();
}

std::int64_t Statement::Insert() {
  hasRow_ = false;
  return backend_->Insert();
}

int Statement::Column(std::string_view field) const {
  if (!hasRow_) FailNoCurrentRecord(label_);
  // Pages read fields by name row after row: the names are asked of the engine once.
  if (columns_.empty()) columns_ = backend_->ColumnNames();
  // Case is ignored and the first matching column wins, so of two columns with the same name only
  // the first can be read by name.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsIgnoringCase(columns_[i], field)) return static_cast<int>(i);
  }
  throw RequestFailure(kFailureItemNotFound,
                       WithLabel("Item not found in this collection: " + std::string(field), label_));
}

// Unlike Integer, Real and Text, a NULL test does not fail on NULL.
bool Statement::IsNull(std::string_view field) const { return backend_->IsNull(Column(field)); }

std::int64_t Statement::Integer(std::string_view field) const {
  const int column = Column(field);
  if (backend_->IsNull(column)) FailInvalidNull(field, label_);
  std::int64_t value = 0;
  // The backend reports a value outside the 64-bit range by returning false.
  if (!backend_->Integer(column, value)) {
    throw RequestFailure(kFailureOverflow, WithLabel("Overflow: " + std::string(field), label_));
  }
  return value;
}

double Statement::Real(std::string_view field) const {
  const int column = Column(field);
  if (backend_->IsNull(column)) FailInvalidNull(field, label_);
  return backend_->Real(column);
}

std::string Statement::Text(std::string_view field) const {
  const int column = Column(field);
  if (backend_->IsNull(column)) FailInvalidNull(field, label_);
  return backend_->Text(column);
}

std::vector<std::string> Statement::ColumnNames() const {
  if (!hasRow_) FailNoCurrentRecord(label_);
  if (columns_.empty()) columns_ = backend_->ColumnNames();
  return columns_;
}

std::string TextOrEmpty(const Statement& row, std::string_view field) {
  // The field is looked up twice, once for the NULL test and once for the text; an unknown field
  // fails at the first lookup.
  return row.IsNull(field) ? std::string() : row.Text(field);
}

// ---- Database ----------------------------------------------------------------------------------

Database Database::Open(const std::string& location) {
  return Database(IsPostgresUri(location) ? OpenPostgres(location) : OpenSqlite(location, false));
}

Database Database::Create(const std::string& location) {
  return Database(IsPostgresUri(location) ? OpenPostgres(location) : OpenSqlite(location, true));
}

Database::Database(Database&& other) noexcept = default;
Database& Database::operator=(Database&& other) noexcept = default;
Database::~Database() = default;

DatabaseEngine Database::Engine() const { return backend_->Engine(); }

void Database::Fail(std::string_view label) const { throw backend_->LastFailure(label); }

Statement Database::Prepare(std::string_view sql, std::string label) {
  // The label goes to the backend before it is moved into the Statement, and the two steps must
  // keep that order.
  std::unique_ptr<StatementBackend> statement = backend_->Prepare(sql, label);
  return Statement(std::move(statement), std::move(label));
}

void Database::Execute(std::string_view sql, std::string_view label) {
  // The binder does nothing, so each statement of the text runs with its parameters unbound.
  backend_->RunEach(sql, std::string(label), [](Statement&) {});
}

bool Database::InTransaction() const { return backend_->InTransaction(); }

void Database::ContinueKeysAfterRows(const std::string& table, const std::string& column) {
  backend_->ContinueKeysAfterRows(table, column);
}

bool Database::HasTables() { return backend_->HasTables(); }

bool Database::ReturnToIdle() {
  // A moved-from Database has no backend and reports itself not idle.
  if (!backend_) return false;
  // Rolling back the transaction also drops its savepoints, so the count starts again from zero.
  savepoints_ = 0;
  return backend_->ReturnToIdle();
}

std::string Database::StoredQueryText(std::string_view name) {
  // UPPER on both sides makes the lookup ignore case; the name is bound, never spliced into the
  // SQL.
  Statement lookup = Prepare("SELECT SqlText FROM StoredQueries WHERE UPPER(Name) = UPPER(:name)",
                             std::string(name));
  lookup.Bind(":name", name);
  if (!lookup.Step()) {
    throw RequestFailure(kFailureItemNotFound,
                         "Item not found in this collection: " + std::string(name));
  }
  std::string text = lookup.Text("SqlText");
  // Finishing releases the lookup's read snapshot, so the Transaction that ExecuteStoredQuery
  // begins right after is not refused as a write during a read.
  lookup.Finish();
  return text;
}

namespace {

// A stored query's parameters: PID as the caller gives it, :Today the date of the day.
void BindPid(Statement& statement, std::optional<std::int32_t> pid, std::string_view name) {
  // A given PID is bound whether or not the statement takes it; the backend refuses a parameter
  // the statement lacks.
  if (pid) {
    statement.Bind(":PID", *pid);
  } else if (statement.HasParameter(":PID")) {
    throw RequestFailure(kFailureTooFewParameters,
                         "Too few parameters. Expected 1. (" + std::string(name) + ")");
  }
  if (statement.HasParameter(":Today")) statement.Bind(":Today", LocalTimeText("%Y-%m-%d"));  // the local date, ISO
}

}  // namespace

Statement Database::OpenStoredQuery(std::string_view name, std::optional<std::int32_t> pid) {
  Statement statement = Prepare(StoredQueryText(name), std::string(name));
  BindPid(statement, pid, name);
  return statement;
}

void Database::ExecuteStoredQuery(std::string_view name, std::optional<std::int32_t> pid) {
  // The text is read, and its lookup finished, before the transaction begins.
  const std::string sql = StoredQueryText(name);
  Transaction transaction(*this);
  bool pidUsed = false;
  // RunEach prepares and runs the statements one at a time, and the PID goes only to those that
  // take it, so a text where one statement uses PID and another does not runs without refusal.
  backend_->RunEach(sql, std::string(name), [&](Statement& statement) {
    if (statement.HasParameter(":PID")) pidUsed = true;
    BindPid(statement, statement.HasParameter(":PID") ? pid : std::nullopt, name);
  });
  // A PID that no statement took fails after the statements ran; the Transaction's destructor then
  // rolls back everything they did.
  if (pid && !pidUsed) {
    throw RequestFailure(kFailureItemNotFound,
                         "Item not found in this collection: PID (" + std::string(name) + ")");
  }
  transaction.Commit();
}

// ---- Maintenance -------------------------------------------------------------------------------

void Database::BackupTo(const std::string& path, int busyMilliseconds) {
  backend_->BackupTo(path, busyMilliseconds);
}

void Database::BackupWith(const std::string& path, int busyMilliseconds,
                          const std::function<void(Database& snapshot)>& gather) {
  backend_->BackupWith(path, busyMilliseconds, [&](DatabaseBackend& snapshot) {
    // The snapshot's connection, lent for `gather` to read through the pages' interface.
    Database view{std::unique_ptr<DatabaseBackend>(&snapshot)};
    struct GiveBack {
      Database& view;
      // Releasing the pointer keeps ~Database from deleting the snapshot's backend; giveBack is
      // declared after view, so its destructor runs first, also when gather throws.
      ~GiveBack() { static_cast<void>(view.backend_.release()); }
    } giveBack{view};
    gather(view);
  });
}

int Database::SchemaVersion() { return backend_->SchemaVersion(); }
void Database::SetSchemaVersion(int version) { backend_->SetSchemaVersion(version); }
std::vector<std::string> Database::IntegrityProblems(int limit) { return backend_->IntegrityProblems(limit); }
void Database::Compact(int busyMilliseconds) { backend_->Compact(busyMilliseconds); }
void Database::PreferSpeedToSafety() { backend_->PreferSpeedToSafety(); }
void Database::Checkpoint() { backend_->Checkpoint(); }

// ---- Transaction -------------------------------------------------------------------------------

ReadSnapshot::ReadSnapshot(Database& db) : db_(db), began_(!db.InTransaction()) {
  // Inside a transaction nothing is begun, and the destructor ends nothing.
  if (began_) db_.backend_->BeginRead();
}

ReadSnapshot::~ReadSnapshot() {
  // A read-only transaction has nothing to keep, so ending it with a rollback loses nothing.
  if (began_) db_.backend_->Rollback();
}

Transaction::Transaction(Database& db) : db_(db) {
  if (db_.InTransaction()) {
    // Named after its depth: the first savepoint inside the outermost transaction is nested_1, and
    // one inside that is nested_2.
    savepoint_ = "nested_" + std::to_string(db_.savepoints_ + 1);
    db_.Execute("SAVEPOINT " + savepoint_);
    // Counted only after SAVEPOINT succeeded; a failure there throws from the constructor and
    // leaves the count as it was.
    ++db_.savepoints_;
    return;
  }
  db_.backend_->Begin();
}

Transaction::~Transaction() {
  if (!open_) return;
  if (savepoint_.empty()) {
    db_.backend_->Rollback();
  } else {
    // Rolls back to the savepoint and gives its depth back, so the next nested transaction reuses
    // its name.
    db_.backend_->RollbackTo(savepoint_);
    --db_.savepoints_;
  }
}

void Transaction::Commit() {
  if (savepoint_.empty()) {
    db_.backend_->Commit();
  } else {
    db_.Execute("RELEASE " + savepoint_);
  }
  // Reached only when the commit or RELEASE succeeded; if either throws, open_ stays true and the
  // destructor rolls back.
  open_ = false;
  if (!savepoint_.empty()) --db_.savepoints_;
}

}  // namespace tallibox
