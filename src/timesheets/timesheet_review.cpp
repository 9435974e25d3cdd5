/*
 * Reopens a stored timesheet. It fills a TimesheetForm from the sheet's row of Timesheets and from
 * its stored detail rows, then writes the profile layout for an employee with rate access and the
 * rate layout otherwise. The detail statement is finished before any form is written. For the
 * profile layout, the profiles of the loaded rows are checked for the user before the form goes
 * out.
 */
#include "timesheets/timesheet_review.hpp"

#include <vector>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "db/database.hpp"
#include "timesheets/timesheet_form.hpp"
#include "timesheets/timesheet_storage.hpp"

namespace tallibox {

void ShowStoredTimesheet(Request& request, const Statement& sheet, const FormEmployee& employee,
                         const std::string& userId, FormMode mode) {
  TimesheetForm form;
  form.timesheetId = sheet.Integer("TimesheetID");
  form.userId = userId;
  form.employeeIdentity = employee.identity;
  // The stored Sunday fixes the week whose dates the form shows.
  form.dates = WeekOf(FromIsoDate(sheet.Text("DateSubmitted")));
  form.mode = mode;

  Statement details = request.db->OpenStoredQuery("TimesheetDetails", static_cast<std::int32_t>(form.timesheetId));
  std::vector<std::string> loadedProfiles;
  // Stored rows fill the form's slots in order. Stored rows past the form's count are not shown,
  // and slots past the last stored row keep their defaults.
  for (std::size_t k = 0; k < form.rows.size() && details.Step(); ++k) {
    TimesheetRow& row = form.rows[k];
    // The hours exactly as stored, fractions kept: a re-submission changes nothing.
    for (int day = 0; day < 7; ++day) row.hours[day] = details.Integer(kHourFields[day]);
    row.workCode = details.Text("WorkCode");
    // The stored client texts: the profile layout shows them when the profile itself is gone.
    row.clientName = TextOrEmpty(details, "Client");
    row.engagement = TextOrEmpty(details, "Engagement");
    // Only the rate layout carries bill, rate and charge for each row. A NULL charge, or any text
    // but "Hourly", makes the row flat.
    if (!employee.rateAccess) {
      row.billed = details.Integer("Bill") != 0;
      row.rate = details.Integer("Rate");
      row.flat = TextOrEmpty(details, "Charge") != "Hourly";
    } else if (!details.IsNull("ProfileID")) {
      form.profileIds[k] = std::to_string(details.Integer("ProfileID"));
    }
    loadedProfiles.push_back(form.profileIds[k]);
  }
  details.Finish();
  if (employee.rateAccess) {
    CheckTimesheetProfiles(request, loadedProfiles, form.userId);
    WriteProfileTimesheetForm(request, form);
  } else {
    WriteRateTimesheetForm(request, form);
  }
}

}  // namespace tallibox
