/*
 * Builds the hidden employee identity and splits it back into name and number, always at the last
 * "-": "Smith-Jones, Ann-42" yields "Smith-Jones, Ann" and "42".
 */
#include "app/employee_identity.hpp"

namespace tallibox {

std::string EmployeeIdentity(std::string_view lastName, std::string_view firstName,
                             std::int64_t employeeId) {
  return std::string(lastName) + ", " + std::string(firstName) + "-" + std::to_string(employeeId);
}

std::string IdentityName(std::string_view identity) {
  // With no "-", rfind gives npos, so the whole identity is returned as the name.
  return std::string(identity.substr(0, identity.rfind('-')));
}

std::string IdentityNumber(std::string_view identity) {
  const std::size_t dash = identity.rfind('-');
  return dash == std::string_view::npos ? std::string() : std::string(identity.substr(dash + 1));
}

}  // namespace tallibox
