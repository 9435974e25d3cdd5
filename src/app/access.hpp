// Who may open a page or send a form, and the login that a request was allowed for (the sessions
// themselves are the login's: auth/sessions.hpp).
#pragma once

#include <cstdint>
#include <string>

namespace tallibox {

// Who may open a page or send a form.
enum class Access {
  Public,     // the login page and the login form
  Employee,   // any logged-in employee
  Manager,    // "Manager" or "SuperUser"
  SuperUser,  // "SuperUser"
};

struct Session {
  std::int64_t employeeId = 0;
  std::string accessLevel;
};

}  // namespace tallibox
