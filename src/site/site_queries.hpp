// The queries of the site tool: the employees it adds and the passwords it sets, and the check
// of a site's records.
#pragma once

namespace tallibox {

// ---- Employees ----

// An employee of a new site, with the fields that the forms would ask for left empty; its
// manager is set afterwards (kSetManager), since a manager is one of its own employees.
inline constexpr const char* kAddSiteEmployee =
    "INSERT INTO Employees (FirstName, LastName, EmployeeNumber, Title, Department, "
    "EmailName, Address, City, StateOrProvince, PostalCode, Country, HomePhone, "
    "WorkPhone, Extension, Username, Password, Corporation, CostCenter, AccessLevel, "
    "RateAccess, Notes) VALUES (:first, :last, :number, :title, '1', '', '', '', '', '', "
    "'', '', '', '', :username, :password, '01', '100', :level, :rate, '') RETURNING EmployeeID";
// An employee of a generated site, with its manager (NULL for a manager, set to itself
// afterwards with kSetManager).
inline constexpr const char* kAddGeneratedEmployee =
    "INSERT INTO Employees (FirstName, LastName, EmployeeNumber, Title, Department, ManagerID, "
    "EmailName, Address, City, StateOrProvince, PostalCode, Country, HomePhone, WorkPhone, "
    "Extension, Username, Password, Corporation, CostCenter, Misc1, Misc2, Misc3, Misc4, Misc5, "
    "AccessLevel, RateAccess, Notes) VALUES (:first, :last, :number, :title, :department, "
    ":manager, :email, '', '', '', '', '', '', '', '', :username, :password, '01', :costcenter, "
    "'', '', '', '', '', :level, :rate, '') RETURNING EmployeeID";
// Records on a site, which the generator must find none of.
inline constexpr const char* kCountTimesheets = "SELECT COUNT(*) AS N FROM Timesheets";
inline constexpr const char* kCountExpenseReports = "SELECT COUNT(*) AS N FROM \"Expense Reports\"";
// User names are compared as the login compares them, without regard to case.
inline constexpr const char* kCountEmployeesWithUsername =
    "SELECT COUNT(*) AS N FROM Employees WHERE UPPER(Username) = UPPER(:name)";
inline constexpr const char* kSetPasswordOfUsername =
    "UPDATE Employees SET Password = :hash WHERE UPPER(Username) = UPPER(:name)";
inline constexpr const char* kEndSessionsOfUsername =
    "DELETE FROM Sessions WHERE EmployeeID IN "
    "(SELECT EmployeeID FROM Employees WHERE UPPER(Username) = UPPER(:name))";

// ---- The check: each rule lists the identifiers of what breaks it, in a column Id, in order ----

inline constexpr const char* kTimesheetRowsWithoutTimesheet =
    "SELECT DISTINCT d.TimesheetID AS Id FROM \"Timesheet Details\" d WHERE NOT EXISTS "
    "(SELECT 1 FROM Timesheets t WHERE t.TimesheetID = d.TimesheetID) ORDER BY 1";
inline constexpr const char* kExpenseItemsWithoutReport =
    "SELECT DISTINCT d.ExpenseReportID AS Id FROM \"Expense Details\" d WHERE NOT EXISTS "
    "(SELECT 1 FROM \"Expense Reports\" r WHERE r.ExpenseReportID = d.ExpenseReportID) ORDER BY 1";
inline constexpr const char* kJustificationsWithoutReport =
    "SELECT DISTINCT j.ExpenseReportID AS Id FROM Justifications j WHERE NOT EXISTS "
    "(SELECT 1 FROM \"Expense Reports\" r WHERE r.ExpenseReportID = j.ExpenseReportID) ORDER BY 1";
inline constexpr const char* kEmployeesWithoutManager =
    "SELECT e.EmployeeID AS Id FROM Employees e WHERE e.ManagerID IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM Employees m WHERE m.EmployeeID = e.ManagerID) ORDER BY 1";

// The exported records of each kind with the day they were exported on: Id, DateInterfaced.
inline constexpr const char* kExportedTimesheets =
    "SELECT TimesheetID AS Id, DateInterfaced FROM Timesheets WHERE COALESCE(Interfaced, 0) <> 0 "
    "ORDER BY TimesheetID";
inline constexpr const char* kExportedExpenseReports =
    "SELECT ExpenseReportID AS Id, DateInterfaced FROM \"Expense Reports\" "
    "WHERE COALESCE(Interfaced, 0) <> 0 ORDER BY ExpenseReportID";

// The exports that have committed but not yet moved their file to its name.
inline constexpr const char* kPendingExports = "SELECT TemporaryName, FileName FROM PendingExports";
inline constexpr const char* kForgetPendingExports = "DELETE FROM PendingExports";

}  // namespace tallibox
