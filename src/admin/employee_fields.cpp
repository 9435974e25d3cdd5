/*
 * Reads one employee row into the EmployeeRecord that the employee forms show. It also splits the
 * stored postal code and phone numbers into the pieces that the forms' separate inputs take. The
 * storage side joins those pieces back with no separators, so the two splitters are the reverse of
 * that join.
 */
#include "admin/employee_fields.hpp"

#include "db/database.hpp"
#include "db/employee_queries.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {

EmployeeRecord ReadEmployeeRecord(Request& request, std::int32_t employeeId) {
  Statement row = request.db->Prepare(kEmployeeById, "GetEmployeeInfo");
  row.Bind(":id", employeeId);
  // An identifier with no row throws instead of returning an empty record, so no form is filled
  // with blank values for an unknown employee.
  if (!row.Step()) throw RequestFailure(kFailureNoCurrentRecord, "No current record.");
  EmployeeRecord e;
  e.firstName = TextOrEmpty(row, "FirstName");
  e.lastName = TextOrEmpty(row, "LastName");
  e.employeeNumber = TextOrEmpty(row, "EmployeeNumber");
  e.title = TextOrEmpty(row, "Title");
  e.department = TextOrEmpty(row, "Department");
  e.managerId = TextOrEmpty(row, "ManagerID");
  e.emailName = TextOrEmpty(row, "EmailName");
  e.address = TextOrEmpty(row, "Address");
  e.city = TextOrEmpty(row, "City");
  e.stateOrProvince = TextOrEmpty(row, "StateOrProvince");
  e.postalCode = TextOrEmpty(row, "PostalCode");
  e.country = TextOrEmpty(row, "Country");
  e.homePhone = TextOrEmpty(row, "HomePhone");
  e.workPhone = TextOrEmpty(row, "WorkPhone");
  e.extension = TextOrEmpty(row, "Extension");
  e.username = TextOrEmpty(row, "Username");
  e.corporation = TextOrEmpty(row, "Corporation");
  e.costCenter = TextOrEmpty(row, "CostCenter");
  for (int n = 1; n <= 5; ++n) e.misc[n - 1] = TextOrEmpty(row, "Misc" + std::to_string(n));
  e.accessLevel = TextOrEmpty(row, "AccessLevel");
  // A null RateAccess reads as false, and any nonzero integer reads as true.
  e.rateAccess = !row.IsNull("RateAccess") && row.Integer("RateAccess") != 0;
  e.notes = TextOrEmpty(row, "Notes");
  row.Finish();
  return e;
}

std::pair<std::string, std::string> SplitPostalCode(const std::string& code) {
  // Example: "123456789" gives ("12345", "6789"), and "123" gives ("123", "").
  return {code.substr(0, 5), code.size() > 5 ? code.substr(code.size() - 4) : std::string()};
}

PhoneParts SplitPhone(const std::string& phone) {
  PhoneParts parts;
  parts.a = phone.substr(0, 3);
  parts.b = phone.size() > 3 ? phone.substr(3, 3) : std::string();
  // Example: "5551234567" gives a "555", b "123" and c "4567", which match the HPA/HPB/HPC and
  // WPA/WPB/WPC inputs.
  parts.c = phone.size() > 4 ? phone.substr(phone.size() - 4) : phone;
  return parts;
}

}  // namespace tallibox
