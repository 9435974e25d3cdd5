/*
 * Builds the SQL texts that read a kind's table by joining the kind's table name and identifier
 * column into fixed query text. The values themselves are left as named parameters (:id,
 * :employee, :sunday) for the caller to bind. Each function only returns a string, which callers
 * pass to Database::Prepare.
 */
#include "records/record_queries.hpp"

namespace tallibox {

std::string RecordById(const RecordKind& kind) {
  return std::string("SELECT * FROM ") + kind.table.name + " WHERE " + kind.table.idColumn +
         " = :id";
}

std::string RecordOwnerAndStatus(const RecordKind& kind) {
  return std::string("SELECT EmployeeID, Approved, Interfaced FROM ") + kind.table.name +
         " WHERE " + kind.table.idColumn + " = :id";
}

std::string RecordsOfWeek(const RecordKind& kind) {
  return std::string("SELECT ") + kind.table.idColumn + " FROM " + kind.table.name +
         " WHERE DateSubmitted = :sunday AND EmployeeID = :employee ORDER BY " +
         kind.table.idColumn;
}

std::string RecordsOfScope(const RecordKind& kind, const ListScope& scope) {
  // Picks one of three extra conditions for the scope: none, one week by :sunday, or only the
  // records not yet interfaced.
  const char* which = ScopeQueries{"", " AND DateSubmitted = :sunday",
                                   " AND COALESCE(Interfaced, 0) = 0"}.For(scope);
  return std::string("SELECT * FROM ") + kind.table.name + " WHERE EmployeeID = :employee" +
         which + " ORDER BY DateSubmitted, " + kind.table.idColumn;
}

std::string AnyRecordOfEmployee(const RecordKind& kind) {
  // EXISTS always yields exactly one row, so callers can read Found without checking for an empty
  // result.
  return std::string("SELECT EXISTS (SELECT ") + kind.table.idColumn + " FROM " +
         kind.table.name + " WHERE EmployeeID = :employee) AS Found";
}

std::string ExportLayoutColumns(std::string_view layoutTable) {
  // Columns with OrderNum 0 are left out of the layout.
  return "SELECT SpecID, OrderNum FROM " + std::string(layoutTable) +
         " WHERE OrderNum <> 0 ORDER BY OrderNum";
}

}  // namespace tallibox
