/*
 * Stores a timesheet. TimesheetWriter prepares its two inserts once, sums the sheet's total hours
 * and pay from its rows, inserts the Timesheets row, and then inserts each detail row under the
 * returned id. The rows must come after the sheet because each row needs its TimesheetID. A sheet
 * that begins a series also uses that id as its PageID.
 */
#include "timesheets/timesheet_storage.hpp"

#include "app/currency.hpp"
#include "platform/fault_points.hpp"
#include "timesheets/timesheet_queries.hpp"

namespace tallibox {

std::int64_t RowPay(std::int64_t hours, std::int64_t rate, std::string_view charge) {
  // Example: a rate of 50.00 charged "Hourly" for 7.50 hours gives 375.00. Any other charge, an
  // empty one included, adds the rate once, however many hours the row has.
  return charge == "Hourly" ? MultiplyCurrency(rate, hours) : rate;
}

TimesheetWriter::TimesheetWriter(Database& db)
    : timesheet_(db.Prepare(kAddTimesheet, "AddTimesheet")),
      row_(db.Prepare(kAddTimesheetRow, "AddTimesheetDetail")) {}

std::int64_t TimesheetWriter::Add(const StoredTimesheet& timesheet) {
  // The totals are summed here from the rows rather than taken from the caller, so the stored
  // sheet matches its stored detail rows.
  std::int64_t totalHours = 0;
  std::int64_t totalPay = 0;
  for (const StoredTimesheetRow& row : timesheet.rows) {
    std::int64_t hours = 0;
    for (const std::int64_t day : row.hours) hours = AddCurrency(hours, day);
    totalHours = AddCurrency(totalHours, hours);
    totalPay = AddCurrency(totalPay, RowPay(hours, row.rate, row.charge));
  }
  timesheet_.Bind(":employee", timesheet.employeeId)
      .Bind(":sunday", IsoDate(timesheet.sunday))
      .Bind(":hours", totalHours)
      .Bind(":pay", totalPay);
  BindRecordStatus(timesheet_, timesheet.status);
  const std::int64_t id = timesheet_.Insert();

  for (const StoredTimesheetRow& row : timesheet.rows) {
    // A pageId of 0 means the sheet begins its own series, so its rows carry its own new id as
    // PageID.
    row_.Bind(":timesheet", id).Bind(":page", timesheet.pageId != 0 ? timesheet.pageId : id);
    if (row.profileId) {
      row_.Bind(":profile", *row.profileId);
    } else {
      row_.BindNull(":profile");
    }
    row_.Bind(":client", row.client)
        .Bind(":engagement", row.engagement)
        .Bind(":workcode", row.workCode)
        .Bind(":bill", row.bill ? 1 : 0)
        .Bind(":rate", row.rate)
        .Bind(":charge", row.charge);
    for (int day = 0; day < 7; ++day) row_.Bind(std::string(":") + kHourFields[day], row.hours[day]);
    row_.Run();
    // A named fault point after each row lets a test stop the write partway through a sheet. What
    // is kept is then up to the caller's transaction.
    FaultPoint("timesheet-after-row");
  }
  return id;
}

}  // namespace tallibox
