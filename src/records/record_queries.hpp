// The queries of the pages that both record kinds share. The kinds' tables have the same columns
// for what these read, so the texts that read a kind's table are composed from its table and
// identifier column: names that the kinds' definitions hold, never anything a request sends.
// The tables grow with every week of history, so each query finds its rows through an index;
// tests/query_plan_test.cpp holds every one of them to that.
#pragma once

#include <string>
#include <string_view>

#include "db/employee_queries.hpp"
#include "records/record_kind.hpp"

namespace tallibox {

// One record by its identifier (:id): all its fields, or its owner and its state.
std::string RecordById(const RecordKind& kind);
std::string RecordOwnerAndStatus(const RecordKind& kind);  // EmployeeID, Approved, Interfaced

// The identifiers of an employee's records of a week (:employee, :sunday).
std::string RecordsOfWeek(const RecordKind& kind);
// The records a list shows (:employee, and :sunday for one week), by week.
std::string RecordsOfScope(const RecordKind& kind, const ListScope& scope);
// Whether the employee (:employee) has any record: Found.
std::string AnyRecordOfEmployee(const RecordKind& kind);

// The SpecIDs of an export layout's columns, in their order.
std::string ExportLayoutColumns(std::string_view layoutTable);

// The employees, as the record pages read them (with db/employee_queries.hpp).
inline constexpr const char* kEmployeeManager =
    "SELECT ManagerID FROM Employees WHERE EmployeeID = :id";
inline constexpr const char* kEmployeesOfManager =
    "SELECT * FROM Employees WHERE ManagerID = :manager ORDER BY AccessLevel, LastName, FirstName";

// The forms' one-time tokens (records/form_tokens.hpp): the insert gives a row only when the
// token was not used before.
inline constexpr const char* kUseFormToken =
    "INSERT INTO UsedFormTokens (Token, Used) VALUES (:token, :today) "
    "ON CONFLICT (Token) DO NOTHING RETURNING Token";
inline constexpr const char* kClearOldFormTokens = "DELETE FROM UsedFormTokens WHERE Used < :before";

// The exports that committed before their files had their names.
inline constexpr const char* kPendingExportByName =
    "SELECT FileName FROM PendingExports WHERE FileName = :name";
inline constexpr const char* kPendingExports = "SELECT TemporaryName, FileName FROM PendingExports";
inline constexpr const char* kAddPendingExport =
    "INSERT INTO PendingExports (TemporaryName, FileName) VALUES (:temporary, :name)";
inline constexpr const char* kDeletePendingExport =
    "DELETE FROM PendingExports WHERE TemporaryName = :temporary";

}  // namespace tallibox
