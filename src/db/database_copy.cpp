/*
 * Copies a site's tables one by one from `from` into `to` and proves each copy whole. For each
 * table it reads every row with SELECT *, and builds a single INSERT from the first row's column
 * names. It binds each value as text or null, then moves the target's key counter past the copied
 * keys. Finally it compares the row count and the total of each listed amount column on both
 * databases, and throws on any difference.
 */
#include "db/database_copy.hpp"

#include <optional>

#include "db/database.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// One table of the copy; a name with spaces carries its own double quotes so it can be pasted into
// SQL as is.
struct TableToCopy {
  const char* name;                     // as SQL names it
  const char* key;                      // the counter column, or nullptr
  std::vector<const char*> amounts;     // the columns whose totals must agree
};

// The list's order is the order of copying and of the returned result.
const std::vector<TableToCopy>& TablesToCopy() {
  static const std::vector<TableToCopy> tables = {
      {"Employees", "EmployeeID", {}},
      {"Departments", nullptr, {}},
      {"ClientProfiles", "ProfileID", {"Rate"}},
      {"Timesheets", "TimesheetID", {"TotalHours", "TotalPay"}},
      {"\"Timesheet Details\"", "DetailID",
       {"SunHours", "MonHours", "TueHours", "WedHours", "ThuHours", "FriHours", "SatHours", "Rate"}},
      {"\"Expense Reports\"", "ExpenseReportID",
       {"AdvancePlane", "AdvanceHotel", "AdvanceOther", "GasPrice", "Account1Total", "Account2Total",
        "Account3Total", "Account4Total", "Account5Total", "Account6Total", "Account7Total",
        "Account8Total", "Account9Total", "Account10Total", "Account11Total", "Account12Total"}},
      {"\"Expense Details\"", "DetailID", {"ExpenseItemAmount"}},
      {"Justifications", "JustificationID", {"JustificationAmount"}},
      {"\"HTML Pages\"", nullptr, {}},
      {"AccessFunctions", nullptr, {}},
      {"\"InterfaceTS Export Spec\"", nullptr, {}},
      {"\"Interface Export Spec\"", nullptr, {}},
      {"Sessions", nullptr, {}},
      {"LoginFailures", nullptr, {}},
      {"PendingExports", nullptr, {}},
      {"UsedFormTokens", nullptr, {}},
  };
  return tables;
}

// Counted on each database separately after the copy, so that a row the target failed to keep
// shows as a difference.
std::int64_t RowCount(Database& db, const TableToCopy& table) {
  Statement count = db.Prepare(std::string("SELECT COUNT(*) AS N FROM ") + table.name, "CountRows");
  count.StepToRow();
  const std::int64_t rows = count.Integer("N");
  count.Finish();
  return rows;
}

// The exact total of a column of amounts, whatever their sum.
__extension__ typedef __int128 WideTotal;

// Each non-null value is read as an integer and summed in 128 bits, so that adding many 64-bit
// values cannot wrap.
WideTotal Total(Database& db, const TableToCopy& table, const char* column) {
  Statement values = db.Prepare(std::string("SELECT ") + column + " AS V FROM " + table.name, "Totals");
  WideTotal total = 0;
  while (values.Step()) {
    if (!values.IsNull("V")) total += values.Integer("V");
  }
  return total;
}

[[noreturn]] void FailDiffers(const TableToCopy& table, const std::string& what) {
  throw RequestFailure(kFailureCopyDiffers,
                       std::string("The copy of ") + table.name + " differs from its original: " + what);
}

}  // namespace

std::vector<CopiedTable> CopySiteRows(Database& from, Database& to) {
  std::vector<CopiedTable> copied;
  for (const TableToCopy& table : TablesToCopy()) {
    Statement rows = from.Prepare(std::string("SELECT * FROM ") + table.name, "CopyRows");
    std::optional<Statement> insert;
    std::vector<std::string> columns;
    while (rows.Step()) {
      // The INSERT is prepared at the first row only, so an empty table inserts nothing; columns
      // A, B give "INSERT INTO T (A, B) VALUES (:c0, :c1)".
      if (!insert) {
        columns = rows.ColumnNames();
        std::string names, values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
          names += (i ? ", " : "") + columns[i];
          values += (i ? ", :c" : ":c") + std::to_string(i);
        }
        insert.emplace(to.Prepare(std::string("INSERT INTO ") + table.name + " (" + names + ") VALUES (" +
                                      values + ")",
                                  "CopyRows"));
      }
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string parameter = ":c" + std::to_string(i);
        if (rows.IsNull(columns[i])) {
          insert->BindNull(parameter);
        } else {
          // Every non-null value crosses as text, and the target converts it to the column's type.
          insert->Bind(parameter, rows.Text(columns[i]));
        }
      }
      insert->Run();
    }
    // This runs after the rows so that the counter starts past the largest copied key; it runs
    // even for an empty table.
    if (table.key != nullptr) to.ContinueKeysAfterRows(table.name, table.key);

    const std::int64_t original = RowCount(from, table);
    const std::int64_t copy = RowCount(to, table);
    if (copy != original) {
      FailDiffers(table, std::to_string(copy) + " rows against " + std::to_string(original));
    }
    for (const char* column : table.amounts) {
      // Each side's total is read again from its own database, so a value changed in conversion
      // fails the copy.
      if (Total(from, table, column) != Total(to, table, column)) FailDiffers(table, std::string("the total of ") + column);
    }
    // Records the target's row count, already proven equal to the original's.
    copied.push_back({table.name, copy});
  }
  return copied;
}

}  // namespace tallibox
