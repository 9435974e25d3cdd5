// The employee record as the employee forms show and store it, and the small helpers the
// employee pages share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tallibox {

struct Request;
class Statement;

struct EmployeeRecord {
  std::string firstName, lastName, employeeNumber, title, department, managerId, emailName,
      address, city, stateOrProvince, postalCode, country, homePhone, workPhone, extension,
      username, corporation, costCenter;
  std::array<std::string, 5> misc;
  std::string accessLevel;
  bool rateAccess = false;
  std::string notes;
};

// The stored record of an employee; an identifier without one is a failure.
EmployeeRecord ReadEmployeeRecord(Request& request, std::int32_t employeeId);

// The postal code's first 5 characters, and its last 4 when it is longer than 5.
std::pair<std::string, std::string> SplitPostalCode(const std::string& code);

// A phone number's characters 1 to 3, 4 to 6 and its last 4.
struct PhoneParts {
  std::string a, b, c;
};
PhoneParts SplitPhone(const std::string& phone);

}  // namespace tallibox
