#include "timesheets/timesheet_submission.hpp"

#include <optional>
#include <string>

#include "app/currency.hpp"
#include "app/dates.hpp"
#include "app/employee_identity.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/login.hpp"
#include "auth/sessions.hpp"
#include "cgi/conversions.hpp"
#include "db/database.hpp"
#include "db/profile_queries.hpp"
#include "platform/fault_points.hpp"
#include "records/record_lists.hpp"
#include "records/record_queries.hpp"
#include "records/record_submission.hpp"
#include "timesheets/timesheet_form.hpp"
#include "timesheets/timesheet_kind.hpp"
#include "timesheets/timesheet_queries.hpp"
#include "timesheets/timesheet_storage.hpp"

namespace tallibox {
namespace {

std::string Field(const Request& request, const std::string& row, const char* name) {
  return FormValue(request.cgi, "client" + row + "_" + name);
}

// The row's hours, read as currency: 0 to 24 a day.
void ReadHours(const Request& request, const std::string& row, StoredTimesheetRow& stored) {
  for (int day = 0; day < 7; ++day) {
    stored.hours[day] = TypedNumber(Field(request, row, kDayFields[day]), kMaxDayHours,
                                    "the hours of row " + row + " on " + kDayAbbreviations[day]);
  }
}

// The timesheet form's layout is the employee's as stored (RateAccess: rows picked from the
// client profiles), never the one a post claims.
bool HasProfileLayout(Database& db, std::int64_t employeeId) {
  Statement employee = db.Prepare(kEmployeeById, "GetEmployee");
  employee.Bind(":id", employeeId);
  employee.StepToRow();
  const bool profiles = !employee.IsNull("RateAccess") && employee.Integer("RateAccess") != 0;
  employee.Finish();
  return profiles;
}

// Whose timesheets a "Log Another" series holds: the one it began with, and those of its rows.
enum class SeriesOwner { Nobody, Employee, Another };

SeriesOwner OwnerOfSeries(Database& db, std::int32_t pageId, std::int64_t employeeId) {
  Statement owners = db.Prepare(kOwnersOfSeries, "GetSeries");
  owners.Bind(":page", pageId);
  SeriesOwner owner = SeriesOwner::Nobody;
  while (owners.Step()) {
    if (owners.IsNull("EmployeeID") || owners.Integer("EmployeeID") != employeeId) {
      return SeriesOwner::Another;
    }
    owner = SeriesOwner::Employee;
  }
  return owner;
}

// The form's client row `n` (1 to 3) as it is stored; none for a row that is not stored (a typed
// row without a client, a profile row without hours). Rows of the other layout than the
// employee's are refused: a profile-layout employee cannot type a client and a rate.
std::optional<StoredTimesheetRow> ReadRow(Request& request, int n, bool profileLayout) {
  const std::string row = std::to_string(n);
  const std::int32_t profileId = ToInt32(FormValue(request.cgi, "ProfileID_" + row));
  StoredTimesheetRow stored;
  if (profileId == 0) {
    // A typed-in row.
    const std::string client = "client" + row + "_ClientName";
    if (profileLayout) {
      if (FormHasField(request.cgi, client) && !FormValue(request.cgi, client).empty()) {
        throw FormRefusal("row " + row + " names a client that is not one of the client profiles");
      }
      return std::nullopt;
    }
    stored.client = FormValue(request.cgi, client);
    if (stored.client.empty()) return std::nullopt;
    stored.engagement = Field(request, row, "Engagement");
    stored.workCode = Field(request, row, "WorkCode");
    stored.bill = FormHasField(request.cgi, "client" + row + "_Billed");
    ReadHours(request, row, stored);
    stored.rate = TypedNumber(Field(request, row, "rate"), kMaxAmount, "the rate of row " + row);
    stored.charge = Field(request, row, "charge");
    return stored;
  }
  if (!profileLayout) {
    throw FormRefusal("row " + row + " names a client profile, which the timesheets of this employee do not use");
  }
  // A row of a client profile: the client, bill, rate and charge are the profile's now.
  Statement profile = request.db->Prepare(kProfileById, "GetProfile");
  profile.Bind(":id", profileId);
  if (!profile.Step()) throw FormRefusal("the client profile of row " + row + " no longer exists");
  stored.profileId = profileId;
  stored.client = profile.Text("Client");
  stored.engagement = profile.Text("Engagement");
  stored.bill = profile.Integer("Bill") != 0;
  stored.rate = profile.Integer("Rate");
  stored.charge = profile.Text("Charge");
  profile.Finish();
  if (RoundToInt32(Field(request, row, "total")) == 0) return std::nullopt;
  stored.workCode = Field(request, row, "WorkCode");
  ReadHours(request, row, stored);
  return stored;
}

// Stores the posted timesheet, or writes the page that says why not; a FormRefusal leaves the
// transaction rolled back.
void StoreTimesheet(Request& request, const std::string& userId) {
  std::int32_t pageId = ToInt32(FormValue(request.cgi, "PageID"));
  ToInt32(FormValue(request.cgi, "CALLFUNC"));
  const std::int32_t earlier = ToInt32(FormValue(request.cgi, "TimesheetID"));
  const std::int32_t employeeId = ToInt32(IdentityNumber(FormValue(request.cgi, "EmployeeID")));
  RequireActFor(request, employeeId);
  const CalendarDate sunday = ToDate(FormValue(request.cgi, "Sunday_Date"));
  RequireStorableWeek(sunday);

  Database& db = *request.db;
  // One transaction, begun before the first read: a re-submission replaces the stored sheet
  // whole or not at all, and a failure anywhere stores nothing and deletes nothing.
  Transaction transaction(db);
  if (!BeginSubmission(request, kTimesheets, earlier, employeeId, userId)) return;
  const bool profileLayout = HasProfileLayout(db, employeeId);

  // The series is the employee's own: the export writes one line per series, for one employee.
  // A series that holds nothing of the employee's any more begins anew with this timesheet.
  if (pageId != 0) {
    const SeriesOwner owner = OwnerOfSeries(db, pageId, employeeId);
    if (owner == SeriesOwner::Another) ShowUnauthorizedAccessPage(request);
    if (owner == SeriesOwner::Nobody) pageId = 0;
  }

  StoredTimesheet timesheet;
  timesheet.employeeId = employeeId;
  timesheet.sunday = sunday;
  timesheet.pageId = pageId;
  bool typedRow = false;
  for (int n = 1; n <= 3; ++n) {
    std::optional<StoredTimesheetRow> row = ReadRow(request, n, profileLayout);
    if (!row) continue;
    typedRow = typedRow || !row->profileId;
    timesheet.rows.push_back(*std::move(row));
  }
  const std::int64_t timesheetId = TimesheetWriter(db).Add(timesheet);
  FaultPoint("timesheet-before-commit");
  transaction.Commit();

  // "Log Another" goes on with the series; one that a typed-in row began is this timesheet's.
  if (pageId == 0 && typedRow) pageId = static_cast<std::int32_t>(timesheetId);
  if (ToInt32(FormValue(request.cgi, "Another")) != 0) {
    AuthorizePage(request, 16);
    ShowTimesheetForm(request, std::to_string(ToInt32(userId)), sunday, std::to_string(pageId),
                      true);
  } else {
    ListRecords(request, kTimesheets, ToInt32(userId), employeeId, std::nullopt);
  }
}

}  // namespace

void SubmitTimesheet(Request& request) { RunSubmission(request, kTimesheets, StoreTimesheet); }

}  // namespace tallibox
