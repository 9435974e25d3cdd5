// The weekly timesheet form: one employee, one week (Sunday to Saturday), up to three client
// rows of hours. The same form creates a timesheet, shows a stored one, or lets a stored one be
// sent again while it is not approved (FormMode). It has two layouts, chosen per employee by
// RateAccess: rows picked from the client profiles, or rows typed in with rates and amounts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/dates.hpp"
#include "records/form_mode.hpp"

namespace tallibox {

struct Request;

// The day part of the names of the rows' hour fields ("client1_sun"), Sunday first.
inline constexpr const char* kDayFields[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

struct TimesheetRow {
  std::string clientName;            // rate layout
  std::string engagement;            // rate layout
  std::string workCode;              // both layouts
  bool billed = false;               // rate layout
  std::array<std::int64_t, 7> hours{};  // Sunday to Saturday, currency (ten-thousandths)
  std::int64_t rate = 0;             // currency
  bool flat = false;                 // a charge other than "Hourly"
};

// Everything a form writer shows.
struct TimesheetForm {
  std::int64_t timesheetId = 0;  // 0 for a new timesheet
  std::string userId;            // the logged-in employee, decimal text
  std::string employeeIdentity;  // the timesheet's employee (see app/employee_identity.hpp)
  WeekDates dates{};
  std::array<TimesheetRow, 3> rows{};
  std::array<std::string, 3> profileIds{"0", "0", "0"};  // profile layout; "0" for none
  std::string pageId = "0";  // the "Log Another" series key, carried through the form
  bool dateFixed = false;    // the Sunday shown as fixed text (after "Log Another")
  FormMode mode = FormMode::Create;
};

// A new timesheet of the employee for the week that begins on `sunday`, or the current week:
// GET CREATE_TS, and the form that follows "Submit Timesheet and Log Another".
void ShowTimesheetForm(Request& request, const std::string& employeeId,
                       std::optional<CalendarDate> sunday, const std::string& pageId,
                       bool dateFixed);

void WriteProfileTimesheetForm(Request& request, const TimesheetForm& form);
void WriteRateTimesheetForm(Request& request, const TimesheetForm& form);

}  // namespace tallibox
