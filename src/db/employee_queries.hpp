// The queries of employee records that several subsystems share.
#pragma once

namespace tallibox {

inline constexpr const char* kEmployeeById = "SELECT * FROM Employees WHERE EmployeeID = :id";
inline constexpr const char* kEmployeeAccessLevel =
    "SELECT AccessLevel FROM Employees WHERE EmployeeID = :id";
inline constexpr const char* kEmployeesByLevelAndName =
    "SELECT * FROM Employees ORDER BY AccessLevel, LastName, FirstName";
inline constexpr const char* kSetEmployeePassword =
    "UPDATE Employees SET Password = :hash WHERE EmployeeID = :id";

}  // namespace tallibox
