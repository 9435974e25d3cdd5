// The database of a site: its tables, indexes, stored queries and the seed rows the pages need.
// Only the site tool creates it; the program reads and writes rows.
#pragma once

#include <string>
#include <vector>

namespace tallibox {

class Database;

inline constexpr int kSchemaVersion = 1;

struct StoredQueryDefinition {
  std::string name;
  std::string sql;  // one or more statements; :PID is the parameter
};

const std::vector<StoredQueryDefinition>& StoredQueryDefinitions();

// Tables, indexes and stored queries, in one transaction.
void CreateSchema(Database& db);
// Departments, export layouts, menu entries and page authorizations.
void SeedDatabase(Database& db);

}  // namespace tallibox
