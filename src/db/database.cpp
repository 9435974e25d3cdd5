#include "db/database.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "platform/fault_points.hpp"
#include "platform/local_time.hpp"
#include "platform/request_failure.hpp"
#include "platform/profile_file.hpp"

namespace tallibox {
namespace {

std::string WithLabel(std::string message, std::string_view label) {
  if (!label.empty()) message += " (" + std::string(label) + ")";
  return message;
}

// A connection is used by one thread at a time (each request is a process of its own), so it
// needs none of the engine's locks around each call.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// Waits for a lock that another connection holds, until `limit` milliseconds have been slept: in
// short sleeps, since a writer holds the lock for a millisecond or two, growing from 0.1 ms to
// 2 ms. The engine's own wait sleeps 1, 2, 5, 10 … 100 ms, so that a writer that came second
// often slept on long after the lock was free, and writers waiting on each other took turns
// slower than one writer alone.
int WaitForLock(void* limit, int count) {
  const long limitMicroseconds = static_cast<long>(reinterpret_cast<std::intptr_t>(limit)) * 1000;
  const long delay = std::min(100L * (count + 1), 2000L);
  // The sleeps before this one: 0.1, 0.2, … 2 ms (21 ms in all), then 2 ms each.
  const long slept = count < 20 ? 100L * count * (count + 1) / 2 : 21000L + 2000L * (count - 20);
  if (slept + delay > limitMicroseconds) return 0;
  usleep(static_cast<useconds_t>(delay));
  return 1;
}

void SetBusyWait(sqlite3* db, int milliseconds) {
  sqlite3_busy_handler(db, WaitForLock, reinterpret_cast<void*>(static_cast<std::intptr_t>(milliseconds)));
}

// Every request opens and closes the database once. The write-ahead log and its index stay in
// place between requests instead of being checkpointed, removed and made again by each one;
// SQLite checkpoints them as commits fill the log.
void Configure(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  SetBusyWait(db, kBusyTimeoutMilliseconds);
  int on = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

[[noreturn]] void FailNoCurrentRecord(std::string_view label) {
  throw RequestFailure(kFailureNoCurrentRecord, WithLabel("No current record", label));
}

[[noreturn]] void FailWith(sqlite3* db, int fallback, std::string_view label) {
  const int code = db ? sqlite3_extended_errcode(db) : fallback;
  throw RequestFailure(code, WithLabel(db ? sqlite3_errmsg(db) : sqlite3_errstr(fallback), label));
}

}  // namespace

// ---- Statement ---------------------------------------------------------------------------------

Statement::Statement(sqlite3* db, sqlite3_stmt* statement, std::string label)
    : db_(db), statement_(statement), label_(std::move(label)) {}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(other.statement_), label_(std::move(other.label_)),
      hasRow_(other.hasRow_), columns_(std::move(other.columns_)) {
  other.statement_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

bool Statement::HasParameter(std::string_view parameter) const {
  return sqlite3_bind_parameter_index(statement_, std::string(parameter).c_str()) > 0;
}

int Statement::ParameterIndex(std::string_view parameter) const {
  const int index = sqlite3_bind_parameter_index(statement_, std::string(parameter).c_str());
  if (index == 0) {
    throw RequestFailure(kFailureItemNotFound,
                         WithLabel("Item not found in this collection: " + std::string(parameter),
                                   label_));
  }
  return index;
}

void Statement::CheckBind(int rc) {
  if (rc != SQLITE_OK) FailWith(db_, rc, label_);
}

Statement& Statement::Bind(std::string_view parameter, std::int64_t value) {
  CheckBind(sqlite3_bind_int64(statement_, ParameterIndex(parameter), value));
  return *this;
}

Statement& Statement::Bind(std::string_view parameter, std::string_view value) {
  CheckBind(sqlite3_bind_text64(statement_, ParameterIndex(parameter), value.data(), value.size(),
                                SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::Bind(std::string_view parameter, const char* value) {
  return Bind(parameter, std::string_view(value));
}

Statement& Statement::BindNull(std::string_view parameter) {
  CheckBind(sqlite3_bind_null(statement_, ParameterIndex(parameter)));
  return *this;
}

bool Statement::Step() {
  if (!sqlite3_stmt_busy(statement_) && !sqlite3_stmt_readonly(statement_)) CheckWriteMayBegin();
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return hasRow_ = true;
  hasRow_ = false;
  if (rc != SQLITE_DONE) {
    const RequestFailure failure(sqlite3_extended_errcode(db_), WithLabel(sqlite3_errmsg(db_), label_));
    sqlite3_reset(statement_);
    throw failure;
  }
  sqlite3_reset(statement_);
  return false;
}

void Statement::StepToRow() {
  if (!Step()) FailNoCurrentRecord(label_);
}

void Statement::Finish() {
  sqlite3_reset(statement_);
  hasRow_ = false;
}

// A connection that holds a read snapshot outside a write transaction cannot wait for another
// writer: its snapshot would be stale once it got the lock. So no write begins then.
void Statement::CheckWriteMayBegin() const {
  if (sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_READ) return;
  std::string reading;
  for (sqlite3_stmt* other = sqlite3_next_stmt(db_, nullptr); other != nullptr;
       other = sqlite3_next_stmt(db_, other)) {
    if (other != statement_ && sqlite3_stmt_busy(other)) reading = sqlite3_sql(other);
  }
  throw RequestFailure(
      kFailureWriteDuringRead,
      WithLabel(reading.empty()
                    ? std::string("A write cannot begin in a transaction that was not begun for writing")
                    : "A write cannot begin while a read statement is still open: " + reading,
                label_));
}

std::int64_t Statement::Run() {
  while (Step()) {
  }
  // The engine keeps the count of the connection's last action statement, whichever it was.
  return sqlite3_stmt_readonly(statement_) ? 0 : sqlite3_changes64(db_);
}

std::int64_t Statement::Insert() {
  Run();
  return sqlite3_last_insert_rowid(db_);
}

int Statement::Column(std::string_view field) const {
  if (!hasRow_) FailNoCurrentRecord(label_);
  // Pages read fields by name row after row: the names are asked of the engine once.
  const int count = sqlite3_column_count(statement_);
  if (columns_.size() != static_cast<std::size_t>(count)) {
    columns_.clear();
    for (int i = 0; i < count; ++i) columns_.emplace_back(sqlite3_column_name(statement_, i));
  }
  for (int i = 0; i < count; ++i) {
    if (EqualsIgnoringCase(columns_[static_cast<std::size_t>(i)], field)) return i;
  }
  throw RequestFailure(kFailureItemNotFound,
                       WithLabel("Item not found in this collection: " + std::string(field), label_));
}

bool Statement::IsNull(std::string_view field) const {
  return sqlite3_column_type(statement_, Column(field)) == SQLITE_NULL;
}

std::int64_t Statement::Integer(std::string_view field) const {
  const int column = Column(field);
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
    throw RequestFailure(kFailureInvalidNull, WithLabel("Invalid use of Null: " + std::string(field), label_));
  }
  if (sqlite3_column_type(statement_, column) == SQLITE_FLOAT) {
    const double value = sqlite3_column_double(statement_, column);
    if (!(value >= -0x1p63 && value < 0x1p63)) {
      throw RequestFailure(kFailureOverflow, WithLabel("Overflow: " + std::string(field), label_));
    }
  }
  return sqlite3_column_int64(statement_, column);
}

double Statement::Real(std::string_view field) const {
  const int column = Column(field);
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
    throw RequestFailure(kFailureInvalidNull, WithLabel("Invalid use of Null: " + std::string(field), label_));
  }
  return sqlite3_column_double(statement_, column);
}

std::string Statement::Text(std::string_view field) const {
  const int column = Column(field);
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
    throw RequestFailure(kFailureInvalidNull, WithLabel("Invalid use of Null: " + std::string(field), label_));
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::string TextOrEmpty(const Statement& row, std::string_view field) {
  return row.IsNull(field) ? std::string() : row.Text(field);
}

// ---- Database ----------------------------------------------------------------------------------

Database Database::Open(const std::string& path) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr);
  Database database(db);  // owns the handle even when opening failed
  if (rc != SQLITE_OK) {
    throw RequestFailure(rc, std::string(sqlite3_errstr(rc)) + ": " +
                                 std::filesystem::path(path).filename().string());
  }
  Configure(db);
  // Also proves that the file is a database: a file that is not fails here.
  database.Execute("PRAGMA journal_mode=WAL");
  return database;
}

Database Database::Create(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec) || ec) {
    throw RequestFailure(kFailureFileAccess, "The database file already exists: " + path);
  }
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, kOpenFlags | SQLITE_OPEN_CREATE, nullptr);
  Database database(db);
  if (rc != SQLITE_OK) throw RequestFailure(rc, std::string(sqlite3_errstr(rc)) + ": " + path);
  Configure(db);
  database.Execute("PRAGMA journal_mode=WAL");
  return database;
}

Database::Database(Database&& other) noexcept : db_(other.db_), savepoints_(other.savepoints_) {
  other.db_ = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = other.db_;
    savepoints_ = other.savepoints_;
    other.db_ = nullptr;
  }
  return *this;
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::Fail(std::string_view label) const { FailWith(db_, SQLITE_ERROR, label); }

Statement Database::Prepare(std::string_view sql, std::string label) {
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, &tail) !=
      SQLITE_OK) {
    Fail(label);
  }
  return Statement(db_, statement, std::move(label));
}

template <typename BindParameters>
void Database::RunEach(std::string_view sql, std::string_view label, BindParameters bind) {
  const std::string text(sql);
  const char* next = text.c_str();
  while (*next != '\0') {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, next, -1, &raw, &tail) != SQLITE_OK) Fail(label);
    next = tail;
    if (raw == nullptr) continue;  // blank text or a comment after the last statement
    Statement statement(db_, raw, std::string(label));
    bind(statement);
    statement.Run();
  }
}

void Database::Execute(std::string_view sql, std::string_view label) {
  RunEach(sql, label, [](Statement&) {});
}

bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

bool Database::ReturnToIdle() {
  if (db_ == nullptr) return false;
  for (sqlite3_stmt* open = sqlite3_next_stmt(db_, nullptr); open != nullptr;
       open = sqlite3_next_stmt(db_, open)) {
    sqlite3_reset(open);
  }
  if (InTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  savepoints_ = 0;
  return !InTransaction() && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_NONE &&
         sqlite3_next_stmt(db_, nullptr) == nullptr;
}

std::string Database::StoredQueryText(std::string_view name) {
  Statement lookup = Prepare("SELECT SqlText FROM StoredQueries WHERE UPPER(Name) = UPPER(:name)",
                             std::string(name));
  lookup.Bind(":name", name);
  if (!lookup.Step()) {
    throw RequestFailure(kFailureItemNotFound,
                         "Item not found in this collection: " + std::string(name));
  }
  return lookup.Text("SqlText");
}

namespace {

// A stored query's parameters: PID as the caller gives it, :Today the date of the day.
void BindPid(Statement& statement, std::optional<std::int32_t> pid, std::string_view name) {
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
  const std::string sql = StoredQueryText(name);
  Transaction transaction(*this);
  bool pidUsed = false;
  RunEach(sql, name, [&](Statement& statement) {
    if (statement.HasParameter(":PID")) pidUsed = true;
    BindPid(statement, statement.HasParameter(":PID") ? pid : std::nullopt, name);
  });
  if (pid && !pidUsed) {
    throw RequestFailure(kFailureItemNotFound,
                         "Item not found in this collection: PID (" + std::string(name) + ")");
  }
  transaction.Commit();
}

// ---- Maintenance -------------------------------------------------------------------------------

namespace {

bool IsBusy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void FailMaintenance(int code, const std::string& message) {
  if (IsBusy(code)) throw RequestFailure(kFailureDatabaseInUse, message);
  throw RequestFailure(code, message);
}

// The connection's own busy wait for the length of one maintenance step.
class BusyWait {
 public:
  BusyWait(sqlite3* db, int milliseconds) : db_(db) { SetBusyWait(db_, milliseconds); }
  ~BusyWait() { SetBusyWait(db_, kBusyTimeoutMilliseconds); }
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;

 private:
  sqlite3* db_;
};

void CheckIdle(sqlite3* db, std::string_view what) {
  if (sqlite3_get_autocommit(db) == 0 || sqlite3_txn_state(db, nullptr) != SQLITE_TXN_NONE) {
    throw RequestFailure(kFailureWriteDuringRead,
                         std::string(what) + " cannot run inside a transaction or while a read "
                                             "statement is still open");
  }
}

// Copies the database as `source` sees it, in one step, to `path`, replacing a file there only
// once the copy is complete. When `source` holds a read transaction, the copy is that snapshot.
void CopyDatabase(sqlite3* source, const std::string& path, int busyMilliseconds) {
  namespace fs = std::filesystem;
  const std::string partial = path + ".partial";
  std::error_code ec;
  fs::remove(partial, ec);
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(partial.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  std::string message;
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr) {
      rc = sqlite3_extended_errcode(target);
      message = sqlite3_errmsg(target);
    } else {
      BusyWait wait(source, busyMilliseconds);
      SetBusyWait(target, busyMilliseconds);
      // All pages in one step: the copy is a single snapshot of the source.
      rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
      } else {
        message = sqlite3_errstr(rc);
      }
    }
  } else {
    message = sqlite3_errstr(rc);
  }
  sqlite3_close_v2(target);
  if (rc != SQLITE_OK) {
    fs::remove(partial, ec);
    FailMaintenance(rc, message + " (backup to " + fs::path(path).filename().string() + ")");
  }
  FaultPoint("backup-before-rename");
  // A log left beside an older copy (by someone who opened it) must not be read into this one.
  fs::remove(path + "-wal", ec);
  fs::remove(path + "-shm", ec);
  fs::rename(partial, path, ec);
  if (ec) {
    fs::remove(partial, ec);
    throw RequestFailure(kFailureFileAccess,
                         "Path/File access error: " + fs::path(path).filename().string());
  }
}

}  // namespace

void Database::BackupTo(const std::string& path, int busyMilliseconds) {
  CheckIdle(db_, "A backup");
  CopyDatabase(db_, path, busyMilliseconds);
}

void Database::BackupWith(const std::string& path, int busyMilliseconds,
                          const std::function<void(Database& snapshot)>& gather) {
  CheckIdle(db_, "A backup");
  Database snapshot = Open(sqlite3_db_filename(db_, "main"));
  {
    // While this connection holds the write lock no other can commit: the snapshot begun now is
    // the last committed state, and stays it until `gather` has seen what it needs.
    BusyWait wait(db_, busyMilliseconds);
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) FailMaintenance(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    try {
      snapshot.Execute("BEGIN");
      snapshot.Execute("SELECT COUNT(*) FROM sqlite_master");  // begins the read snapshot
      gather(snapshot);
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  CopyDatabase(snapshot.db_, path, busyMilliseconds);
  snapshot.Execute("COMMIT");
}

int Database::SchemaVersion() {
  Statement version = Prepare("PRAGMA user_version", "SchemaVersion");
  if (!version.Step()) Fail("SchemaVersion");
  const auto value = static_cast<int>(version.Integer("user_version"));
  version.Finish();
  return value;
}

void Database::SetSchemaVersion(int version) {
  // The version is part of the database's header: set inside a transaction, it commits or rolls
  // back with the transaction's other changes.
  Execute("PRAGMA user_version = " + std::to_string(version), "SetSchemaVersion");
}

std::vector<std::string> Database::IntegrityProblems(int limit) {
  std::vector<std::string> problems;
  try {
    Statement check = Prepare("PRAGMA integrity_check(" + std::to_string(limit) + ")", "IntegrityCheck");
    while (check.Step()) {
      std::string line = check.Text("integrity_check");
      if (line != "ok") problems.push_back(std::move(line));
    }
  } catch (const RequestFailure& failure) {
    // A file damaged where the check must read first stops the check itself: that is a finding.
    const int primary = failure.Number() & 0xff;
    if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) throw;
    problems.push_back(failure.Description());
  }
  return problems;
}

void Database::Compact(int busyMilliseconds) {
  CheckIdle(db_, "A compaction");
  BusyWait wait(db_, busyMilliseconds);
#ifdef TALLIBOX_FAULT_POINTS
  // A point in the middle of the rebuilding, reached after its first thousand steps.
  sqlite3_progress_handler(db_, 1000, [](void*) { FaultPoint("compaction-during-vacuum"); return 0; },
                           nullptr);
#endif
  const int rc = sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr);
#ifdef TALLIBOX_FAULT_POINTS
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
#endif
  if (rc != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(db_);
    FailMaintenance(code, std::string(sqlite3_errmsg(db_)) + " (compaction)");
  }
  // The rebuilt pages are in the log; copy them into the file and empty the log. Readers that
  // still use the log make this stop short; the next checkpoint finishes it.
  FaultPoint("compaction-before-checkpoint");
  sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void Database::PreferSpeedToSafety() {
  Execute("PRAGMA synchronous=OFF");
  Execute("PRAGMA cache_size=-262144");
}

void Database::Checkpoint() {
  const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) Fail({});
}

// ---- Transaction -------------------------------------------------------------------------------

Transaction::Transaction(Database& db) : db_(db) {
  if (db_.InTransaction()) {
    savepoint_ = "nested_" + std::to_string(db_.savepoints_ + 1);
    db_.Execute("SAVEPOINT " + savepoint_);
    ++db_.savepoints_;
    return;
  }
  if (sqlite3_txn_state(db_.db_, nullptr) == SQLITE_TXN_READ) {
    throw RequestFailure(kFailureWriteDuringRead,
                         "A transaction cannot begin while a read statement is still open");
  }
  db_.Execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!open_) return;
  if (savepoint_.empty()) {
    sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    const std::string undo = "ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_;
    sqlite3_exec(db_.db_, undo.c_str(), nullptr, nullptr, nullptr);
    --db_.savepoints_;
  }
}

void Transaction::Commit() {
  db_.Execute(savepoint_.empty() ? "COMMIT" : "RELEASE " + savepoint_);
  open_ = false;
  if (!savepoint_.empty()) --db_.savepoints_;
}

}  // namespace tallibox
