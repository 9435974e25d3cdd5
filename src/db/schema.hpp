// The database of a site: its tables, indexes, stored queries and the seed rows the pages need.
// Only the site tool creates it; the program reads and writes rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tallibox {

class Database;

// The version of the tables that this program reads and writes. Every change to the tables is an
// upgrade step that brings a database from the version before it to its own; a database made by
// any earlier build is at one of the versions from kFirstSchemaVersion on.
inline constexpr int kFirstSchemaVersion = 1;
inline constexpr int kSchemaVersion = 5;

// The failure of a database whose schema version this program cannot read or upgrade.
inline constexpr std::int32_t kFailureSchemaVersion = 3041;

struct SchemaStep {
  int version;          // the version it brings a database to, from the one before
  const char* summary;  // what it does, for the person who upgrades
  void (*apply)(Database& db);
};

// Every step, in order.
const std::vector<SchemaStep>& SchemaSteps();

struct StoredQueryDefinition {
  std::string name;
  std::string sql;  // one or more statements; :PID is the parameter, :Today today's date
};

const std::vector<StoredQueryDefinition>& StoredQueryDefinitions();

// Tables, indexes and stored queries of the current version, in one transaction.
void CreateSchema(Database& db);
// Brings the database to kSchemaVersion, one step after another, each in a transaction of its
// own that also records the step's version, calling `applied` after each; returns how many were
// taken (0 when the database was current). A version this program does not know fails with
// kFailureSchemaVersion before anything changes.
int UpgradeSchema(Database& db, const std::function<void(const SchemaStep&)>& applied = {});
// Departments, export layouts, menu entries and page authorizations.
void SeedDatabase(Database& db);

}  // namespace tallibox
