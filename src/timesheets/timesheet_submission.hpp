// Storing a submitted timesheet: POST NEWTIMESHEET.
#pragma once

namespace tallibox {

struct Request;

// Stores the week's timesheet (a re-submitted one replaces the stored version whole, under a
// new number), then opens a fresh form for the same week ("Submit Timesheet and Log Another")
// or lists the employee's timesheets.
void SubmitTimesheet(Request& request);

}  // namespace tallibox
