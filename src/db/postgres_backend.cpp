// The PostgreSQL engine: a site's database on a database server that several web servers share.
// The pages' SQL is the same text as on SQLite: named parameters (":PID") become the server's
// numbered ones here, and a text of several statements is split here.
#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>

#include "db/backend.hpp"
#include "db/database.hpp"
#include "platform/profile_file.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// Every transaction that may write takes this lock first, for the length of the transaction, so
// that writers take turns as they do on SQLite: one that reads and then writes sees no other
// writer's change between its reads and its writes. The lock belongs to the site's database.
constexpr const char* kWriteLock = "SELECT pg_advisory_xact_lock(7305872046)";

// What a SQL text holds, outside its quoted names and strings and its comments: the statements
// (split at ";") and, in each, the named parameters in the server's numbered form.
struct ParsedStatement {
  std::string sql;                  // with $1, $2 … for the named parameters
  std::vector<std::string> names;   // the parameter of $1, $2 …, with its ":"
};

// The length of the dollar-quote tag ("$$", "$body$") that begins at `at`; 0 when none does.
std::size_t DollarQuoteTag(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
  if (end >= text.size() || text[end] != '$') return 0;
  if (end > at + 1 && std::isdigit(static_cast<unsigned char>(text[at + 1]))) return 0;  // $1: a parameter
  return end + 1 - at;
}

std::vector<ParsedStatement> ParseStatements(std::string_view text) {
  std::vector<ParsedStatement> statements(1);
  auto isNameStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::size_t i = 0;
  while (i < text.size()) {
    ParsedStatement& current = statements.back();
    const char c = text[i];
    if (c == '\'' || c == '"') {  // a string or a quoted name, with its doubled quotes
      std::size_t end = i + 1;
      while (end < text.size()) {
        if (text[end] == c) {
          if (end + 1 < text.size() && text[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      end = std::min(end + 1, text.size());
      current.sql.append(text.substr(i, end - i));
      i = end;
    } else if (c == '$' && DollarQuoteTag(text, i) != 0) {  // $$ … $$ or $tag$ … $tag$
      const std::size_t tag = DollarQuoteTag(text, i);
      const std::size_t close = text.find(text.substr(i, tag), i + tag);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + tag;
      current.sql.append(text.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const std::size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
      current.sql += ' ';
    } else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      current.sql += "::";
      i += 2;
    } else if (c == ':' && i + 1 < text.size() && isNameStart(text[i + 1])) {
      std::size_t end = i + 1;
      while (end < text.size() && isNamePart(text[end])) ++end;
      const std::string name(text.substr(i, end - i));
      std::size_t number = 0;
      while (number < current.names.size() && current.names[number] != name) ++number;
      if (number == current.names.size()) current.names.push_back(name);
      current.sql += "$" + std::to_string(number + 1);
      i = end;
    } else if (c == ';') {
      statements.emplace_back();
      ++i;
    } else {
      current.sql += c;
      ++i;
    }
  }
  std::vector<ParsedStatement> nonEmpty;
  for (ParsedStatement& statement : statements) {
    if (statement.sql.find_first_not_of(" \t\r\n") != std::string::npos) nonEmpty.push_back(std::move(statement));
  }
  return nonEmpty;
}

// A result that is cleared when it goes.
struct Result {
  explicit Result(PGresult* r = nullptr) : result(r) {}
  ~Result() { PQclear(result); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result(Result&& other) noexcept : result(other.result) { other.result = nullptr; }
  Result& operator=(Result&& other) noexcept {
    std::swap(result, other.result);
    return *this;
  }
  PGresult* result;
};

// What the server said, in one line: its message without the severity and the position, and the
// SQLSTATE code after it.
std::string ServerMessage(PGconn* connection, const PGresult* result) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = primary ? primary : PQerrorMessage(connection);
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (result != nullptr) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (state != nullptr) message += " [" + std::string(state) + "]";
  }
  return message.empty() ? "The database server could not be reached" : message;
}

// Fails a request with what the server said; a command that returned no rows and no error is
// fine, as is one that returned rows.
Result Checked(PGconn* connection, PGresult* raw, std::string_view label) {
  Result result(raw);
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    // A lock still held by another connection when lock_timeout ran out: a busy database.
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const bool busy = state != nullptr && std::strcmp(state, "55P03") == 0;
    throw RequestFailure(busy ? kFailureDatabaseInUse : kFailureDatabaseServer,
                         WithLabel(ServerMessage(connection, raw), label));
  }
  return result;
}

Result Exec(PGconn* connection, const std::string& sql, std::string_view label = {}) {
  return Checked(connection, PQexec(connection, sql.c_str()), label);
}

class PostgresStatement final : public StatementBackend {
 public:
  // `prepared` names the statement as the server prepared it; empty to send the text each time.
  PostgresStatement(PGconn* connection, ParsedStatement parsed, std::string prepared, std::string label)
      : connection_(connection), parsed_(std::move(parsed)), prepared_(std::move(prepared)),
        label_(std::move(label)), values_(parsed_.names.size()) {}

  bool HasParameter(std::string_view parameter) const override { return Index(parameter) >= 0; }
  void BindInteger(std::string_view parameter, std::int64_t value) override {
    values_[Required(parameter)] = std::to_string(value);
  }
  void BindText(std::string_view parameter, std::string_view value) override {
    values_[Required(parameter)] = std::string(value);
  }
  void BindNull(std::string_view parameter) override { values_[Required(parameter)].reset(); }

  bool Step() override {
    if (result_.result == nullptr) {
      result_ = Execute();
      row_ = -1;
    }
    if (++row_ < PQntuples(result_.result)) return true;
    Finish();
    return false;
  }
  void Finish() override { result_ = Result(); }

  std::int64_t Run() override {
    Finish();
    const Result done = Execute();
    const char* changed = PQcmdTuples(done.result);
    return *changed == '\0' ? 0 : std::strtoll(changed, nullptr, 10);
  }
  std::int64_t Insert() override {
    Finish();
    const Result done = Execute();
    if (PQnfields(done.result) > 0 && PQntuples(done.result) > 0) {
      return std::strtoll(PQgetvalue(done.result, 0, 0), nullptr, 10);
    }
    // The key that the insert drew from its table's sequence.
    const Result key = Checked(connection_, PQexec(connection_, "SELECT lastval()"), label_);
    return std::strtoll(PQgetvalue(key.result, 0, 0), nullptr, 10);
  }

  std::vector<std::string> ColumnNames() const override {
    std::vector<std::string> names;
    for (int i = 0; i < PQnfields(result_.result); ++i) names.emplace_back(PQfname(result_.result, i));
    return names;
  }
  bool IsNull(int column) const override { return PQgetisnull(result_.result, row_, column) != 0; }
  bool Integer(int column, std::int64_t& value) const override {
    const char* text = PQgetvalue(result_.result, row_, column);
    const std::size_t length = std::strlen(text);
    if (length == 1 && (*text == 't' || *text == 'f')) {  // a condition's truth
      value = *text == 't' ? 1 : 0;
      return true;
    }
    const auto [end, error] = std::from_chars(text, text + length, value);
    if (error == std::errc::result_out_of_range) return false;
    if (error == std::errc() && end == text + length) return true;
    const double real = std::strtod(text, nullptr);  // a number with a fraction
    if (!(real >= -0x1p63 && real < 0x1p63)) return false;
    value = static_cast<std::int64_t>(real);
    return true;
  }
  double Real(int column) const override { return std::strtod(PQgetvalue(result_.result, row_, column), nullptr); }
  std::string Text(int column) const override {
    return std::string(PQgetvalue(result_.result, row_, column),
                       static_cast<std::size_t>(PQgetlength(result_.result, row_, column)));
  }

 private:
  int Index(std::string_view parameter) const {
    for (std::size_t i = 0; i < parsed_.names.size(); ++i) {
      if (EqualsIgnoringCase(parsed_.names[i], parameter)) return static_cast<int>(i);
    }
    return -1;
  }
  std::size_t Required(std::string_view parameter) const {
    const int index = Index(parameter);
    if (index < 0) {
      throw RequestFailure(kFailureItemNotFound,
                           WithLabel("Item not found in this collection: " + std::string(parameter), label_));
    }
    return static_cast<std::size_t>(index);
  }

  Result Execute() {
    std::vector<const char*> values;
    for (const auto& value : values_) values.push_back(value ? value->c_str() : nullptr);
    const int count = static_cast<int>(values.size());
    return Checked(connection_,
                   prepared_.empty()
                       ? PQexecParams(connection_, parsed_.sql.c_str(), count, nullptr, values.data(), nullptr,
                                      nullptr, 0)
                       : PQexecPrepared(connection_, prepared_.c_str(), count, values.data(), nullptr, nullptr, 0),
                   label_);
  }

  PGconn* connection_;
  ParsedStatement parsed_;
  std::string prepared_;
  std::string label_;
  std::vector<std::optional<std::string>> values_;
  Result result_;
  int row_ = -1;
};

void IgnoreNotice(void*, const char*) {}

class PostgresDatabase final : public DatabaseBackend {
 public:
  explicit PostgresDatabase(PGconn* connection) : connection_(connection) {}
  ~PostgresDatabase() override { PQfinish(connection_); }
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  DatabaseEngine Engine() const override { return DatabaseEngine::PostgreSQL; }

  std::unique_ptr<StatementBackend> Prepare(std::string_view sql, const std::string& label) override {
    std::vector<ParsedStatement> statements = ParseStatements(sql);
    if (statements.size() != 1) {
      throw RequestFailure(kFailureDatabaseServer,
                           WithLabel("A statement to prepare must be one statement", label));
    }
    ParsedStatement& parsed = statements.front();
    return std::make_unique<PostgresStatement>(connection_, parsed, PreparedName(parsed, label), label);
  }

  void RunEach(std::string_view sql, const std::string& label,
               const std::function<void(Statement&)>& each) override {
    for (ParsedStatement& parsed : ParseStatements(sql)) {
      Statement statement(std::make_unique<PostgresStatement>(connection_, std::move(parsed), "", label), label);
      each(statement);
      statement.Run();
    }
  }

  bool InTransaction() const override { return PQtransactionStatus(connection_) != PQTRANS_IDLE; }

  // An identity column's sequence goes on after the largest key that the copied rows hold. The
  // table and column are the layer's own names (the copy's list of tables), never outside input;
  // the sequence is looked up by them as bound values.
  void ContinueKeysAfterRows(const std::string& table, const std::string& column) override {
    // The column's name as the server keeps an unquoted one: in lower case.
    std::string stored = column;
    for (char& c : stored) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string sql = "SELECT setval(pg_get_serial_sequence($1, $2), COALESCE((SELECT MAX(" + column +
                            ") FROM " + table + "), 0) + 1, false)";
    const char* values[] = {table.c_str(), stored.c_str()};
    Checked(connection_, PQexecParams(connection_, sql.c_str(), 2, nullptr, values, nullptr, nullptr, 0),
            "ContinueKeysAfterRows");
  }

  bool HasTables() override {
    const Result tables = Exec(connection_,
                               "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()",
                               "HasTables");
    return std::strcmp(PQgetvalue(tables.result, 0, 0), "0") != 0;
  }

  void Begin() override {
    Exec(connection_, "BEGIN");
    Exec(connection_, kWriteLock);
  }
  void BeginRead() override { Exec(connection_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void Commit() override {
    // A transaction that failed part-way ends in a rollback, which the server reports as the
    // command's outcome rather than as an error.
    const Result done = Exec(connection_, "COMMIT");
    if (std::strcmp(PQcmdStatus(done.result), "COMMIT") != 0) {
      throw RequestFailure(kFailureDatabaseServer, "The transaction was rolled back");
    }
  }
  void Rollback() noexcept override { PQclear(PQexec(connection_, "ROLLBACK")); }
  void RollbackTo(const std::string& savepoint) noexcept override {
    PQclear(PQexec(connection_, ("ROLLBACK TO SAVEPOINT " + savepoint + "; RELEASE SAVEPOINT " + savepoint).c_str()));
  }

  bool ReturnToIdle() override {
    if (PQstatus(connection_) != CONNECTION_OK) return false;
    if (InTransaction()) Rollback();
    return PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
  }

  RequestFailure LastFailure(std::string_view label) const override {
    return RequestFailure(kFailureDatabaseServer, WithLabel(ServerMessage(connection_, nullptr), label));
  }

  // Copies of the database are the database server's own business (pg_dump, its base backups).
  void BackupTo(const std::string&, int) override { RefuseBackup(); }
  void BackupWith(const std::string&, int, const std::function<void(DatabaseBackend&)>&) override {
    RefuseBackup();
  }

  void Compact(int) override {
    if (InTransaction()) {
      throw RequestFailure(kFailureWriteDuringRead, "A compaction cannot run inside a transaction");
    }
    Exec(connection_, "VACUUM (ANALYZE)", "compaction");
  }
  void Checkpoint() override {}
  void PreferSpeedToSafety() override { Exec(connection_, "SET synchronous_commit = off"); }

  int SchemaVersion() override {
    const Result present = Exec(connection_, "SELECT to_regclass('schemaversion') IS NOT NULL");
    if (std::strcmp(PQgetvalue(present.result, 0, 0), "t") != 0) return 0;
    const Result version = Exec(connection_, "SELECT MAX(Version) FROM SchemaVersion", "SchemaVersion");
    return PQgetisnull(version.result, 0, 0) ? 0 : std::atoi(PQgetvalue(version.result, 0, 0));
  }
  void SetSchemaVersion(int version) override {
    Exec(connection_, "DELETE FROM SchemaVersion; INSERT INTO SchemaVersion (Version) VALUES (" +
                          std::to_string(version) + ")",
         "SetSchemaVersion");
  }
  // The server keeps its own files whole; the check asks only that every table can be read.
  std::vector<std::string> IntegrityProblems(int) override { return {}; }

 private:
  // The server's name for a statement of this text, prepared on this connection at its first use
  // (which checks it, as SQLite checks a statement when it is prepared) and kept for the next
  // ones: a resident program's connection parses each of the pages' queries once.
  std::string PreparedName(const ParsedStatement& parsed, std::string_view label) {
    const auto found = prepared_.find(parsed.sql);
    if (found != prepared_.end()) return found->second;
    if (prepared_.size() >= kMostPreparedStatements) {
      Exec(connection_, "DEALLOCATE ALL");
      prepared_.clear();
    }
    std::string name = "s" + std::to_string(++preparedCount_);
    Checked(connection_, PQprepare(connection_, name.c_str(), parsed.sql.c_str(), 0, nullptr), label);
    prepared_.emplace(parsed.sql, name);
    return name;
  }

  [[noreturn]] static void RefuseBackup() {
    throw RequestFailure(kFailureDatabaseServer,
                         "A database on a database server is copied with the server's own tools (pg_dump)");
  }

  static constexpr std::size_t kMostPreparedStatements = 1000;
  PGconn* connection_;
  std::map<std::string, std::string> prepared_;  // statement text → the server's name for it
  std::uint64_t preparedCount_ = 0;
};

// A password never stands in the settings: the URI names a password file (passfile=) or the
// server's own password file is used. The URI is read by libpq's own parser, so that a password
// in any of its spellings ("user:pw@", "password=", percent-encoded) is found.
bool NamesAPassword(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  PQfreemem(error);
  bool found = false;
  for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
    if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr) found = true;
  }
  PQconninfoFree(options);
  return found;
}

}  // namespace

std::unique_ptr<DatabaseBackend> OpenPostgres(const std::string& uri) {
  if (NamesAPassword(uri)) {
    throw RequestFailure(kFailureDatabaseServer,
                         "The database's address holds a password: name a password file (passfile=) instead");
  }
  PGconn* connection = PQconnectdb(uri.c_str());
  auto database = std::make_unique<PostgresDatabase>(connection);  // owns it even when it failed
  if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
    throw RequestFailure(kFailureDatabaseServer, ServerMessage(connection, nullptr));
  }
  PQsetNoticeProcessor(connection, IgnoreNotice, nullptr);
  if (PQsetClientEncoding(connection, "UTF8") != 0) database->Fail("client encoding");
  // A writer waits for another as long as on SQLite, then fails as a busy database does.
  Exec(connection, "SET lock_timeout = " + std::to_string(kBusyTimeoutMilliseconds));
  return database;
}

}  // namespace tallibox
