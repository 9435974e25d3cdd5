// The SQLite engine: a site's database in one file, opened by every request.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "db/backend.hpp"
#include "db/database.hpp"
#include "platform/fault_points.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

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

// The writers take turns at a lock on a file beside the database ("Tallibox.mdb-writers"),
// held from before BEGIN IMMEDIATE to the end of the transaction. The kernel hands the turn to
// the next writer the moment it is given up; SQLite's own wait can only sleep and try again, so
// that many writers waiting at once (eight resident programs on two cores) lost the lock's time
// to their sleeps. A file that cannot be opened there leaves the writers to SQLite's wait. What
// writes without a turn (a single statement, a compaction, a backup) waits in SQLite's way.
class WriterTurn {
 public:
  WriterTurn() = default;
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;
  ~WriterTurn() {
    if (file_ >= 0) close(file_);  // gives up a turn still held
  }

  // Waits for the turn at the database whose file is `database`; returns the milliseconds it
  // waited. The wait has no limit of its own: each turn lasts one transaction, and a writer that
  // gets its turn late waits for the database's lock only what is left of its limit (Begin).
  long Take(const char* database) {
    if (file_ < 0 && database != nullptr && *database != '\0') {
      file_ = open((std::string(database) + "-writers").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (file_ < 0) return 0;
    const auto start = std::chrono::steady_clock::now();
    while (flock(file_, LOCK_EX) != 0) {
      if (errno != EINTR) return 0;
    }
    held_ = true;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  void GiveUp() noexcept {
    if (!held_) return;  // never taken, or given up already
    flock(file_, LOCK_UN);
    held_ = false;
  }

 private:
  int file_ = -1;
  bool held_ = false;
};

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

[[noreturn]] void FailWith(sqlite3* db, int fallback, std::string_view label) {
  const int code = db ? sqlite3_extended_errcode(db) : fallback;
  throw RequestFailure(code, WithLabel(db ? sqlite3_errmsg(db) : sqlite3_errstr(fallback), label));
}

// ---- Statement ---------------------------------------------------------------------------------

class SqliteStatement final : public StatementBackend {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement, std::string label)
      : db_(db), statement_(statement), label_(std::move(label)) {}
  ~SqliteStatement() override { sqlite3_finalize(statement_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool HasParameter(std::string_view parameter) const override {
    return sqlite3_bind_parameter_index(statement_, std::string(parameter).c_str()) > 0;
  }
  void BindInteger(std::string_view parameter, std::int64_t value) override {
    CheckBind(sqlite3_bind_int64(statement_, ParameterIndex(parameter), value));
  }
  void BindText(std::string_view parameter, std::string_view value) override {
    CheckBind(sqlite3_bind_text64(statement_, ParameterIndex(parameter), value.data(), value.size(),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  void BindNull(std::string_view parameter) override {
    CheckBind(sqlite3_bind_null(statement_, ParameterIndex(parameter)));
  }

  bool Step() override {
    if (!sqlite3_stmt_busy(statement_) && !sqlite3_stmt_readonly(statement_)) CheckWriteMayBegin();
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
      const RequestFailure failure(sqlite3_extended_errcode(db_), WithLabel(sqlite3_errmsg(db_), label_));
      sqlite3_reset(statement_);
      throw failure;
    }
    sqlite3_reset(statement_);
    return false;
  }
  void Finish() override { sqlite3_reset(statement_); }

  std::int64_t Run() override {
    while (Step()) {
    }
    // The engine keeps the count of the connection's last action statement, whichever it was.
    return sqlite3_stmt_readonly(statement_) ? 0 : sqlite3_changes64(db_);
  }
  std::int64_t Insert() override {
    if (sqlite3_column_count(statement_) == 0) {
      Run();
      return sqlite3_last_insert_rowid(db_);
    }
    if (!Step()) return sqlite3_last_insert_rowid(db_);
    const std::int64_t key = sqlite3_column_int64(statement_, 0);
    while (Step()) {
    }
    return key;
  }

  std::vector<std::string> ColumnNames() const override {
    std::vector<std::string> names;
    const int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) names.emplace_back(sqlite3_column_name(statement_, i));
    return names;
  }
  bool IsNull(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  bool Integer(int column, std::int64_t& value) const override {
    if (sqlite3_column_type(statement_, column) == SQLITE_FLOAT) {
      const double real = sqlite3_column_double(statement_, column);
      if (!(real >= -0x1p63 && real < 0x1p63)) return false;
    }
    value = sqlite3_column_int64(statement_, column);
    return true;
  }
  double Real(int column) const override { return sqlite3_column_double(statement_, column); }
  std::string Text(int column) const override {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }

 private:
  int ParameterIndex(std::string_view parameter) const {
    const int index = sqlite3_bind_parameter_index(statement_, std::string(parameter).c_str());
    if (index == 0) {
      throw RequestFailure(kFailureItemNotFound,
                           WithLabel("Item not found in this collection: " + std::string(parameter),
                                     label_));
    }
    return index;
  }
  void CheckBind(int rc) {
    if (rc != SQLITE_OK) FailWith(db_, rc, label_);
  }

  // A connection that holds a read snapshot outside a write transaction cannot wait for another
  // writer: its snapshot would be stale once it got the lock. So no write begins then.
  void CheckWriteMayBegin() const {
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

  sqlite3* db_;
  sqlite3_stmt* statement_;
  std::string label_;
};

// ---- Maintenance -------------------------------------------------------------------------------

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

// ---- Connection --------------------------------------------------------------------------------

class SqliteDatabase final : public DatabaseBackend {
 public:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  ~SqliteDatabase() override { sqlite3_close_v2(db_); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  DatabaseEngine Engine() const override { return DatabaseEngine::SQLite; }

  std::unique_ptr<StatementBackend> Prepare(std::string_view sql, const std::string& label) override {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, &tail) !=
        SQLITE_OK) {
      Fail(label);
    }
    return std::make_unique<SqliteStatement>(db_, statement, label);
  }

  void RunEach(std::string_view sql, const std::string& label,
               const std::function<void(Statement&)>& each) override {
    const std::string text(sql);
    const char* next = text.c_str();
    while (*next != '\0') {
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db_, next, -1, &raw, &tail) != SQLITE_OK) Fail(label);
      next = tail;
      if (raw == nullptr) continue;  // blank text or a comment after the last statement
      Statement statement(std::make_unique<SqliteStatement>(db_, raw, label), label);
      each(statement);
      statement.Run();
    }
  }

  bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
  // A counter keeps its largest key by itself.
  void ContinueKeysAfterRows(const std::string&, const std::string&) override {}

  bool HasTables() override {
    SqliteStatement tables(db_, PrepareRaw("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), "HasTables");
    std::int64_t count = 0;
    if (!tables.Step() || !tables.Integer(0, count)) Fail("HasTables");
    tables.Finish();
    return count > 0;
  }

  void Begin() override {
    if (sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_READ) {
      throw RequestFailure(kFailureWriteDuringRead,
                           "A transaction cannot begin while a read statement is still open");
    }
    // A writer that waited for its turn behind others waits for the database's lock only what is
    // left of its limit: writers queued behind a long compaction fail each at its own limit, not
    // one limit after another.
    const long waited = turn_.Take(sqlite3_db_filename(db_, "main"));
    if (waited > 0) SetBusyWait(db_, static_cast<int>(std::max(0L, kBusyTimeoutMilliseconds - waited)));
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (waited > 0) SetBusyWait(db_, kBusyTimeoutMilliseconds);
    if (rc != SQLITE_OK) {
      turn_.GiveUp();
      Fail({});
    }
  }
  // The snapshot begins with the first read, and stays until the end.
  void BeginRead() override { Exec("BEGIN"); }
  void Commit() override {
    Exec("COMMIT");
    turn_.GiveUp();
  }
  void Rollback() noexcept override {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    turn_.GiveUp();
  }
  void RollbackTo(const std::string& savepoint) noexcept override {
    const std::string undo = "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint;
    sqlite3_exec(db_, undo.c_str(), nullptr, nullptr, nullptr);
  }

  bool ReturnToIdle() override {
    for (sqlite3_stmt* open = sqlite3_next_stmt(db_, nullptr); open != nullptr;
         open = sqlite3_next_stmt(db_, open)) {
      sqlite3_reset(open);
    }
    if (InTransaction()) Rollback();
    turn_.GiveUp();
    return !InTransaction() && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_NONE &&
           sqlite3_next_stmt(db_, nullptr) == nullptr;
  }

  RequestFailure LastFailure(std::string_view label) const override {
    return RequestFailure(sqlite3_extended_errcode(db_), WithLabel(sqlite3_errmsg(db_), label));
  }

  void BackupTo(const std::string& path, int busyMilliseconds) override {
    CheckIdle(db_, "A backup");
    CopyDatabase(db_, path, busyMilliseconds);
  }

  void BackupWith(const std::string& path, int busyMilliseconds,
                  const std::function<void(DatabaseBackend& snapshot)>& gather) override {
    CheckIdle(db_, "A backup");
    std::unique_ptr<DatabaseBackend> opened = OpenSqlite(sqlite3_db_filename(db_, "main"), false);
    auto& snapshot = static_cast<SqliteDatabase&>(*opened);
    {
      // While this connection holds the write lock no other can commit: the snapshot begun now is
      // the last committed state, and stays it until `gather` has seen what it needs.
      BusyWait wait(db_, busyMilliseconds);
      const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) FailMaintenance(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
      try {
        snapshot.Exec("BEGIN");
        snapshot.Exec("SELECT COUNT(*) FROM sqlite_master");  // begins the read snapshot
        gather(snapshot);
      } catch (...) {
        Rollback();
        throw;
      }
      Rollback();
    }
    CopyDatabase(snapshot.db_, path, busyMilliseconds);
    snapshot.Exec("COMMIT");
  }

  void Compact(int busyMilliseconds) override {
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

  void Checkpoint() override {
    const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) Fail({});
  }

  void PreferSpeedToSafety() override {
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-262144");
  }

  int SchemaVersion() override {
    SqliteStatement version(db_, PrepareRaw("PRAGMA user_version"), "SchemaVersion");
    if (!version.Step()) Fail("SchemaVersion");
    std::int64_t value = 0;
    version.Integer(0, value);
    version.Finish();
    return static_cast<int>(value);
  }

  void SetSchemaVersion(int version) override {
    // The version is part of the database's header: set inside a transaction, it commits or
    // rolls back with the transaction's other changes.
    Exec("PRAGMA user_version = " + std::to_string(version));
  }

  std::vector<std::string> IntegrityProblems(int limit) override {
    std::vector<std::string> problems;
    try {
      SqliteStatement check(db_, PrepareRaw("PRAGMA integrity_check(" + std::to_string(limit) + ")"),
                            "IntegrityCheck");
      while (check.Step()) {
        std::string line = check.Text(0);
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

  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail({});
  }

 private:
  sqlite3_stmt* PrepareRaw(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail({});
    return statement;
  }

  sqlite3* db_;
  WriterTurn turn_;
};

}  // namespace

std::unique_ptr<DatabaseBackend> OpenSqlite(const std::string& path, bool create) {
  if (create) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) || ec) {
      throw RequestFailure(kFailureFileAccess, "The database file already exists: " + path);
    }
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, kOpenFlags | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
  auto database = std::make_unique<SqliteDatabase>(db);  // owns the handle even when opening failed
  if (rc != SQLITE_OK) {
    throw RequestFailure(rc, std::string(sqlite3_errstr(rc)) + ": " +
                                 (create ? path : std::filesystem::path(path).filename().string()));
  }
  Configure(db);
  // Also proves that the file is a database: a file that is not fails here.
  database->Exec("PRAGMA journal_mode=WAL");
  return database;
}

}  // namespace tallibox
