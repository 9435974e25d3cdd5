// The export of approved records to the accounting system ("interfacing"): the page that tells
// what waits and asks for "YES", the export itself with the page that links its file, and the
// columns that both kinds' files read from the record's employee.
#pragma once

#include <cstdint>
#include <string>

#include "db/database.hpp"
#include "records/record_kind.hpp"

namespace tallibox {

// GET interface: how many records (or series) wait, and what they total.
void ShowInterfacePage(Request& request, const RecordKind& kind, const std::string& userId);
// POST interface: writes the file, marks exactly the records written, links the file.
void InterfaceRecords(Request& request, const RecordKind& kind);

// Columns 2 to 11 of both export formats: the employee's Corporation, Department, CostCenter,
// Misc1 to Misc5, the week's Sunday as "mmddyy" and the EmployeeNumber. The employee's read is
// prepared once for a whole file.
class EmployeeColumns {
 public:
  explicit EmployeeColumns(Database& db);
  // Reads the employee of the next line; one who is not there fails.
  void Read(std::int64_t employeeId);
  // Appends the value of `column` for the employee read and the week of `sunday`; false, and
  // nothing appended, for a column that is not one of these.
  bool Append(std::string& line, int column, const CalendarDate& sunday) const;
  // Ends the employee's read.
  void Finish();

 private:
  Statement employee_;
};

}  // namespace tallibox
