// The queries of logins, the main menu, sessions and failed logins, named for what they do.
// Every request runs some of them, so each finds its rows through an index however many sessions
// and failed logins the tables hold; tests/query_plan_test.cpp holds every one of them to that,
// but the menu's, which sorts the few entries of one access level.
#pragma once

namespace tallibox {

// The pages that may link or post to a page: its Referer must name one of them.
inline constexpr const char* kPageReferrers =
    "SELECT AuthorizedURL FROM \"HTML Pages\" WHERE PageID = :page";
// The employee of a user name, which logs in without regard to case.
inline constexpr const char* kEmployeeByUsername =
    "SELECT * FROM Employees WHERE UPPER(Username) = UPPER(:name) ORDER BY EmployeeID";
// The entries of the main menu of an access level, in their order.
inline constexpr const char* kMenuFunctionsOfLevel =
    "SELECT * FROM AccessFunctions WHERE AccessLevel = :level ORDER BY SortOrder";

inline constexpr const char* kFindSession =
    "SELECT s.EmployeeID, s.Created, s.LastSeen, e.AccessLevel FROM Sessions s "
    "JOIN Employees e ON e.EmployeeID = s.EmployeeID WHERE s.TokenHash = :hash";
inline constexpr const char* kTouchSession =
    "UPDATE Sessions SET LastSeen = :now WHERE TokenHash = :hash";
inline constexpr const char* kAddSession =
    "INSERT INTO Sessions (TokenHash, EmployeeID, Created, LastSeen) "
    "VALUES (:hash, :employee, :now, :now)";
inline constexpr const char* kEndSession = "DELETE FROM Sessions WHERE TokenHash = :hash";
inline constexpr const char* kEndExpiredSessions =
    "DELETE FROM Sessions WHERE LastSeen <= :idle OR Created <= :lifetime";
inline constexpr const char* kEndOtherSessions =
    "DELETE FROM Sessions WHERE EmployeeID = :employee AND TokenHash <> :hash";
inline constexpr const char* kEndSessionsOfEmployee =
    "DELETE FROM Sessions WHERE EmployeeID = :employee";

inline constexpr const char* kCountLoginFailures =
    "SELECT (SELECT COUNT(*) FROM LoginFailures WHERE Username = :name AND Address = :address"
    " AND FailedAt > :since) AS ByUserAndAddress,"
    " (SELECT COUNT(*) FROM LoginFailures WHERE Address = :address AND FailedAt > :since)"
    " AS ByAddress,"
    " (SELECT COUNT(*) FROM LoginFailures WHERE Username = :name AND FailedAt > :since)"
    " AS ByUser";
inline constexpr const char* kForgetOldLoginFailures =
    "DELETE FROM LoginFailures WHERE FailedAt <= :since";
inline constexpr const char* kAddLoginFailure =
    "INSERT INTO LoginFailures (Username, Address, FailedAt) VALUES (:name, :address, :now)";
inline constexpr const char* kClearLoginFailuresOfAddress =
    "DELETE FROM LoginFailures WHERE Username = :name AND Address = :address";
inline constexpr const char* kClearLoginFailures = "DELETE FROM LoginFailures WHERE Username = :name";

}  // namespace tallibox
