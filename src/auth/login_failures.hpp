// Throttling of password guessing, kept in the database. Failed logins are counted per user name
// and client address within a window: past a limit for one name from one address, for one
// address whatever the names, or for one name from all addresses, further attempts in that
// scope are refused as a wrong password without being checked, so that a guesser is slowed and
// costs the server no password hashing, while the employee can still log in from elsewhere.
#pragma once

#include <string_view>

namespace tallibox {

class Database;
struct Request;

// True when a login for this user name from the request's address must be refused unchecked.
bool LoginThrottled(Request& request, std::string_view username);
// Counts a failed login (an unknown user name or a wrong password) of the request's address.
void RecordLoginFailure(Request& request, std::string_view username);
// A successful login clears the failures of its name from its address.
void ClearLoginFailures(Request& request, std::string_view username);
// A new password clears the failures of the name from every address.
void ClearLoginFailures(Database& db, std::string_view username);

}  // namespace tallibox
