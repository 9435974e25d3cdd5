// The export of approved timesheets to the accounting system ("interfacing"): one line per
// series of timesheets, with the columns of the timesheet export format.
#pragma once

#include <string>

namespace tallibox {

struct Request;

// GET INTERFACE_TS: how many approved series wait and what they total.
void ShowInterfaceTimesheetPage(Request& request, const std::string& userId);
// POST INTERFACE_TS: writes the file, marks exactly the timesheets written, links the file.
void InterfaceTimesheets(Request& request);

}  // namespace tallibox
