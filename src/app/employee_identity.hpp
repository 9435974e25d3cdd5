// The employee identity that the timesheet and expense report forms carry in their hidden
// EmployeeID field: LastName + ", " + FirstName + "-" + EmployeeID.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallibox {

std::string EmployeeIdentity(std::string_view lastName, std::string_view firstName,
                             std::int64_t employeeId);
// The name the form shows: the identity before its last "-", so that a name holding a "-"
// is shown whole.
std::string IdentityName(std::string_view identity);
// The employee number: the text after the identity's last "-".
std::string IdentityNumber(std::string_view identity);

}  // namespace tallibox
