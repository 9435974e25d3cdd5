// The queries of the administration pages: employees, client profiles and the export layouts.
#pragma once

namespace tallibox {

// ---- Employees ----

inline constexpr const char* kDepartments = "SELECT * FROM Departments ORDER BY DepartmentID";
// Managers are ordered by last name, and those sharing a last name by first name.
inline constexpr const char* kManagersByName =
    "SELECT * FROM Employees WHERE AccessLevel = 'Manager' ORDER BY LastName, FirstName";
inline constexpr const char* kEmployeeName =
    "SELECT FirstName, LastName FROM Employees WHERE EmployeeID = :id";
// Read by the Change Password check: Username is the name under which failed logins are counted,
// and Password holds the stored hash.
inline constexpr const char* kEmployeeLogin =
    "SELECT Username, Password FROM Employees WHERE EmployeeID = :id";
// ListProfiles treats a NULL or 0 RateAccess as the rate layout, which lets that employee read the
// profile list without Manager access.
inline constexpr const char* kEmployeeRateAccess =
    "SELECT RateAccess FROM Employees WHERE EmployeeID = :id";
// Another employee with the user name, compared as the login compares names.
inline constexpr const char* kOtherEmployeeWithUsername =
    "SELECT EmployeeID FROM Employees WHERE UPPER(Username) = UPPER(:name) AND EmployeeID <> :id";

// Twenty-seven columns, each bound through the placeholder named after it; RETURNING hands back
// the new EmployeeID in the same statement.
inline constexpr const char* kAddEmployee =
    "INSERT INTO Employees (FirstName, LastName, EmployeeNumber, Title, Department, ManagerID, "
    "EmailName, Address, City, StateOrProvince, PostalCode, Country, HomePhone, WorkPhone, "
    "Extension, Username, Password, Corporation, CostCenter, Misc1, Misc2, Misc3, Misc4, Misc5, "
    "AccessLevel, RateAccess, Notes) VALUES (:FirstName, :LastName, :EmployeeNumber, :Title, "
    ":Department, :ManagerID, :EmailName, :Address, :City, :StateOrProvince, :PostalCode, "
    ":Country, :HomePhone, :WorkPhone, :Extension, :Username, :Password, :Corporation, "
    ":CostCenter, :Misc1, :Misc2, :Misc3, :Misc4, :Misc5, :AccessLevel, :RateAccess, :Notes) "
    "RETURNING EmployeeID";
// Binding :manager to the employee's own ID gives the self-reference that
// kCountOtherEmployeesOfManager leaves out.
inline constexpr const char* kSetManager =
    "UPDATE Employees SET ManagerID = :manager WHERE EmployeeID = :id";
// Every field of the record; a NULL password keeps the stored one.
inline constexpr const char* kModifyEmployee =
    "UPDATE Employees SET FirstName = :FirstName, LastName = :LastName, EmployeeNumber = "
    ":EmployeeNumber, Title = :Title, Department = :Department, ManagerID = :ManagerID, "
    "EmailName = :EmailName, Address = :Address, City = :City, StateOrProvince = "
    ":StateOrProvince, PostalCode = :PostalCode, Country = :Country, HomePhone = :HomePhone, "
    "WorkPhone = :WorkPhone, Extension = :Extension, Username = :Username, Password = "
    "COALESCE(:Password, Password), Corporation = :Corporation, CostCenter = :CostCenter, "
    "Misc1 = :Misc1, Misc2 = :Misc2, Misc3 = :Misc3, Misc4 = :Misc4, Misc5 = :Misc5, "
    "AccessLevel = :AccessLevel, RateAccess = :RateAccess, Notes = :Notes "
    "WHERE EmployeeID = :EmployeeID";
// Deletes by ID with no check of its own; the counts below are what stands in the way of a delete.
inline constexpr const char* kDeleteEmployee = "DELETE FROM Employees WHERE EmployeeID = :id";

// What keeps an employee from being deleted, each counted in a column N.
inline constexpr const char* kCountOtherSuperUsers =
    "SELECT COUNT(*) AS N FROM Employees WHERE AccessLevel = 'SuperUser' AND EmployeeID <> :id";
// N is 1 when the employee exists and is a SuperUser, otherwise 0; paired with
// kCountOtherSuperUsers it shows whether a delete would leave no SuperUser.
inline constexpr const char* kCountSuperUserById =
    "SELECT COUNT(*) AS N FROM Employees WHERE EmployeeID = :id AND AccessLevel = 'SuperUser'";
// Both NULL and 0 are tested because a NULL Interfaced fails the "= 0" comparison in SQL.
inline constexpr const char* kCountTimesheetsNotExportedOfEmployee =
    "SELECT COUNT(*) AS N FROM Timesheets WHERE EmployeeID = :id AND "
    "(Interfaced IS NULL OR Interfaced = 0)";
// The table name contains a space, so it is double-quoted inside the string; the rule for not yet
// exported is the same as for timesheets.
inline constexpr const char* kCountExpenseReportsNotExportedOfEmployee =
    "SELECT COUNT(*) AS N FROM \"Expense Reports\" WHERE EmployeeID = :id AND "
    "(Interfaced IS NULL OR Interfaced = 0)";
// The employees of a manager but the manager, who is one of its own employees.
inline constexpr const char* kCountOtherEmployeesOfManager =
    "SELECT COUNT(*) AS N FROM Employees WHERE ManagerID = :id AND EmployeeID <> :id";

// ---- Client profiles ----

inline constexpr const char* kProfileExists =
    "SELECT ProfileID FROM ClientProfiles WHERE ProfileID = :id";
// BindProfile supplies all six values; RETURNING yields the new ProfileID.
inline constexpr const char* kAddProfile =
    "INSERT INTO ClientProfiles (Client, Engagement, Bill, Charge, Rate, Comments) "
    "VALUES (:client, :engagement, :bill, :charge, :rate, :comments) RETURNING ProfileID";
// Shares its six placeholders with kAddProfile, so BindProfile serves both, with :id bound
// separately.
inline constexpr const char* kModifyProfile =
    "UPDATE ClientProfiles SET Client = :client, Engagement = :engagement, Bill = :bill, "
    "Charge = :charge, Rate = :rate, Comments = :comments WHERE ProfileID = :id";
// The profile, when rows of a timesheet not yet exported name it.
inline constexpr const char* kProfileInUse =
    "SELECT p.Client, p.Engagement FROM ClientProfiles p WHERE p.ProfileID = :id AND EXISTS "
    "(SELECT 1 FROM \"Timesheet Details\" d JOIN Timesheets t ON t.TimesheetID = d.TimesheetID "
    "WHERE d.ProfileID = p.ProfileID AND (t.Interfaced IS NULL OR t.Interfaced = 0))";
// DeleteProfile runs this only after kProfileInUse returned no row, inside the same transaction.
inline constexpr const char* kDeleteProfile = "DELETE FROM ClientProfiles WHERE ProfileID = :id";

// ---- Export layouts: one row per column of the export file, SpecID numbering the rows ----

inline constexpr const char* kTimesheetSpecOrders =
    "SELECT OutputField, OrderNum FROM \"InterfaceTS Export Spec\" ORDER BY SpecID";
// Ordering by SpecID returns the lower ID first, whatever the binding order: :first 5 and :second
// 3 give row 3, then row 5.
inline constexpr const char* kTimesheetSpecPair =
    "SELECT * FROM \"InterfaceTS Export Spec\" WHERE SpecID = :first OR SpecID = :second "
    "ORDER BY SpecID";
// N is the number of columns in the timesheet export file, one row each.
inline constexpr const char* kCountTimesheetSpecs =
    "SELECT COUNT(*) AS N FROM \"InterfaceTS Export Spec\"";
// SpecID stays fixed for a column; only OrderNum changes when the columns are reordered.
inline constexpr const char* kSetTimesheetSpecOrder =
    "UPDATE \"InterfaceTS Export Spec\" SET OrderNum = :order WHERE SpecID = :id";

// The expense-report counterpart of kTimesheetSpecOrders, reading its own table.
inline constexpr const char* kExpenseSpecOrders =
    "SELECT OutputField, OrderNum FROM \"Interface Export Spec\" ORDER BY SpecID";
// Like kTimesheetSpecPair, the lower SpecID comes first.
inline constexpr const char* kExpenseSpecPair =
    "SELECT * FROM \"Interface Export Spec\" WHERE SpecID = :first OR SpecID = :second "
    "ORDER BY SpecID";
inline constexpr const char* kCountExpenseSpecs =
    "SELECT COUNT(*) AS N FROM \"Interface Export Spec\"";
inline constexpr const char* kSetExpenseSpecOrder =
    "UPDATE \"Interface Export Spec\" SET OrderNum = :order WHERE SpecID = :id";

}  // namespace tallibox
