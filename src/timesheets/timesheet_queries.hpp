// The timesheet's own queries: the clients of the listed sheets, the rows of a series, the
// writer's inserts and what a submission reads (records/record_queries.hpp has those of the
// pages that timesheets share with expense reports). The tables grow with every week of
// history, so each query finds its rows through an index; tests/query_plan_test.cpp holds every
// one of them to that.
#pragma once

#include "records/record_kind.hpp"

namespace tallibox {

// The clients of the rows of the listed sheets, each sheet's rows in their order (the sheets
// in the order of the lists, which the index of an employee's weeks gives without a sort).
inline constexpr ScopeQueries kClientsOfListedSheets = {
    .all = "SELECT d.TimesheetID, d.Client FROM \"Timesheet Details\" d JOIN Timesheets t "
           "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee "
           "ORDER BY t.DateSubmitted, t.TimesheetID, d.DetailID",
    .week = "SELECT d.TimesheetID, d.Client FROM \"Timesheet Details\" d JOIN Timesheets t "
            "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee "
            "AND t.DateSubmitted = :sunday ORDER BY t.DateSubmitted, t.TimesheetID, d.DetailID",
    .notExported = "SELECT d.TimesheetID, d.Client FROM \"Timesheet Details\" d JOIN Timesheets t "
                   "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee "
                   "AND COALESCE(t.Interfaced, 0) = 0 "
                   "ORDER BY t.DateSubmitted, t.TimesheetID, d.DetailID",
};

// The rows of a series that wait for the export.
inline constexpr const char* kSeriesRowsToExport =
    "SELECT d.* FROM \"Timesheet Details\" d JOIN Timesheets t ON t.TimesheetID = d.TimesheetID "
    "WHERE d.PageID = :page AND t.Approved <> 0 AND COALESCE(t.Interfaced, 0) = 0 "
    "ORDER BY d.DetailID";

// The employees whose timesheets a series holds: the one it began with, and those of its rows.
inline constexpr const char* kOwnersOfSeries =
    "SELECT EmployeeID FROM Timesheets WHERE TimesheetID = :page UNION "
    "SELECT t.EmployeeID FROM \"Timesheet Details\" d JOIN Timesheets t "
    "ON t.TimesheetID = d.TimesheetID WHERE d.PageID = :page";


// The writer's: a timesheet, and one of its rows.
inline constexpr const char* kAddTimesheet =
    "INSERT INTO Timesheets (EmployeeID, DateSubmitted, TotalHours, TotalPay, Approved, "
    "DateApproved, Interfaced, DateInterfaced) VALUES (:employee, :sunday, :hours, :pay, "
    ":approved, :dateApproved, :interfaced, :dateInterfaced) RETURNING TimesheetID";
inline constexpr const char* kAddTimesheetRow =
    "INSERT INTO \"Timesheet Details\" (TimesheetID, PageID, ProfileID, Client, Engagement, "
    "WorkCode, Bill, SunHours, MonHours, TueHours, WedHours, ThuHours, FriHours, SatHours, "
    "Rate, Charge) VALUES (:timesheet, :page, :profile, :client, :engagement, :workcode, :bill, "
    ":SunHours, :MonHours, :TueHours, :WedHours, :ThuHours, :FriHours, :SatHours, :rate, :charge)";

}  // namespace tallibox
