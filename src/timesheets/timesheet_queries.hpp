// The queries of the timesheet pages that read the timesheet tables, named for what they find.
// The tables grow with every week of history, so each query finds its rows through an index;
// tests/query_plan_test.cpp holds every one of them to that.
#pragma once

namespace tallibox {

// One sheet, by its identifier.
inline constexpr const char* kTimesheetById = "SELECT * FROM Timesheets WHERE TimesheetID = :id";
inline constexpr const char* kTimesheetApproved =
    "SELECT Approved FROM Timesheets WHERE TimesheetID = :id";
inline constexpr const char* kTimesheetOwnerAndApproval =
    "SELECT EmployeeID, Approved FROM Timesheets WHERE TimesheetID = :id";
inline constexpr const char* kTimesheetRecord =
    "SELECT EmployeeID, Approved, Interfaced FROM Timesheets WHERE TimesheetID = :id";

// The sheets of an employee's week.
inline constexpr const char* kTimesheetsOfWeek =
    "SELECT TimesheetID FROM Timesheets WHERE DateSubmitted = :sunday AND EmployeeID = :employee "
    "ORDER BY TimesheetID";

// The lists: an employee's sheets, all or of one week, by week.
inline constexpr const char* kTimesheetsOfEmployee =
    "SELECT * FROM Timesheets WHERE EmployeeID = :employee ORDER BY DateSubmitted, TimesheetID";
inline constexpr const char* kTimesheetsOfEmployeeWeek =
    "SELECT * FROM Timesheets WHERE EmployeeID = :employee AND DateSubmitted = :sunday "
    "ORDER BY DateSubmitted, TimesheetID";

// The clients of the rows of the listed sheets, each sheet's rows in their order (the sheets
// in the order of the lists, which the index of an employee's weeks gives without a sort).
inline constexpr const char* kClientsOfEmployee =
    "SELECT d.TimesheetID, d.Client FROM \"Timesheet Details\" d JOIN Timesheets t "
    "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee "
    "ORDER BY t.DateSubmitted, t.TimesheetID, d.DetailID";
inline constexpr const char* kClientsOfEmployeeWeek =
    "SELECT d.TimesheetID, d.Client FROM \"Timesheet Details\" d JOIN Timesheets t "
    "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee AND t.DateSubmitted = :sunday "
    "ORDER BY t.DateSubmitted, t.TimesheetID, d.DetailID";

// The deletion lists: whether the employee has any sheet, and the sheets not yet exported (an
// exported sheet is never deleted), their clients too.
inline constexpr const char* kAnyTimesheetOfEmployee =
    "SELECT EXISTS (SELECT TimesheetID FROM Timesheets WHERE EmployeeID = :employee) AS Found";
inline constexpr const char* kTimesheetsToDeleteOfEmployee =
    "SELECT * FROM Timesheets WHERE EmployeeID = :employee AND COALESCE(Interfaced, 0) = 0 "
    "ORDER BY DateSubmitted, TimesheetID";
inline constexpr const char* kClientsToDeleteOfEmployee =
    "SELECT d.TimesheetID, d.Client FROM \"Timesheet Details\" d JOIN Timesheets t "
    "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee "
    "AND COALESCE(t.Interfaced, 0) = 0 ORDER BY t.DateSubmitted, t.TimesheetID, d.DetailID";

// The rows of a series that wait for the export.
inline constexpr const char* kSeriesRowsToExport =
    "SELECT d.* FROM \"Timesheet Details\" d JOIN Timesheets t ON t.TimesheetID = d.TimesheetID "
    "WHERE d.PageID = :page AND t.Approved <> 0 AND COALESCE(t.Interfaced, 0) = 0 "
    "ORDER BY d.DetailID";

}  // namespace tallibox
