// The one-time token of a record form. Every timesheet and expense report form carries a fresh
// one in a hidden field; the submission that stores the record uses it up in the same
// transaction, so that the same form sent again (the BACK button, a second click, a second tab
// of one form) stores nothing the second time.
#pragma once

#include <string>
#include <string_view>

namespace tallibox {

class Database;
struct CgiRequest;
struct CalendarDate;

inline constexpr std::string_view kFormTokenField = "FormToken";

// 32 hex digits of libsodium's generator.
std::string NewFormToken();

enum class FormTokenUse {
  Fresh,        // used up now: the submission goes on
  AlreadyUsed,  // a submission of this form stored its record before
  Absent,       // a form without the field (a client of its own): nothing to check
};

// Uses up the form's token; call it inside the submission's transaction, so that a submission
// that fails keeps its token. A token that is not 32 hex digits fails like a field of the wrong
// type. Tokens used more than a year before `today` are cleared away.
FormTokenUse UseFormToken(Database& db, const CgiRequest& cgi, const CalendarDate& today);

}  // namespace tallibox
