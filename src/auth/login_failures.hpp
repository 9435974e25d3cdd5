// Throttling of password guessing, kept in the database. Failed logins are counted per user name
// and client address within a window: past a limit for one name from one address, for one
// address whatever the names, or for one name from all addresses, further attempts in that
// scope are refused as a wrong password without being checked, so that a guesser is slowed and
// costs the server no password hashing, while the employee can still log in from elsewhere.
// Wrong old passwords on the Change Password page count as failed logins of the employee's name.
#pragma once

#include <string_view>

namespace tallibox {

class Database;
struct Request;

// Counts an attempt to give the password of this user name from the request's address as a
// failure before the password is checked, in one write transaction with the check of the
// limits, so that concurrent guesses can never pass them; a right password then clears it
// (ClearLoginFailures). False, and nothing counted, when the name or the address is over a
// limit: the attempt must be refused unchecked.
bool CountLoginAttempt(Request& request, std::string_view username);
// A right password clears the failures of its name from its address.
void ClearLoginFailures(Request& request, std::string_view username);
// A new password clears the failures of the name from every address.
void ClearLoginFailures(Database& db, std::string_view username);

}  // namespace tallibox
