#include "timesheets/timesheet_submission.hpp"

#include <array>
#include <optional>
#include <string>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/dates.hpp"
#include "app/employee_identity.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/conversions.hpp"
#include "cgi/response.hpp"
#include "platform/fault_points.hpp"
#include "platform/request_failure.hpp"
#include "timesheets/timesheet_form.hpp"
#include "timesheets/timesheet_queries.hpp"
#include "timesheets/timesheet_review.hpp"

namespace tallibox {
namespace {

constexpr const char* kDayParts[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

std::string Field(const Request& request, const std::string& row, const char* name) {
  return FormValue(request.cgi, "client" + row + "_" + name);
}

// A stored timesheet that is approved cannot be replaced: its page, and nothing is changed.
void ShowApprovedTimesheetPage(Request& request, const std::string& userId) {
  EmitStandardHead(request, "Error!", TitleForm::Closed, false);
  EmitLine(request, "<H2>You cannot re-submit this timesheet. It has been approved.</H2>");
  EmitLine(request, "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>");
  EmitPageFooter(request, userId, false);
}

struct StoredRow {
  std::string profileId;  // empty for a typed-in row
  std::string client;
  std::string engagement;
  std::string workCode;
  bool bill = false;
  std::array<std::int64_t, 7> hours{};
  std::int64_t rate = 0;
  std::string charge;
};

// The row's hours, read as currency; their sum.
std::int64_t ReadHours(const Request& request, const std::string& row, StoredRow& stored) {
  std::int64_t sum = 0;
  for (int day = 0; day < 7; ++day) {
    stored.hours[day] = ToCurrency(Field(request, row, kDayParts[day]));
    sum = AddCurrency(sum, stored.hours[day]);
  }
  return sum;
}

void InsertRow(Database& db, std::int64_t timesheetId, std::int64_t pageId, const StoredRow& row) {
  Statement insert = db.Prepare(
      "INSERT INTO \"Timesheet Details\" (TimesheetID, PageID, ProfileID, Client, Engagement, "
      "WorkCode, Bill, SunHours, MonHours, TueHours, WedHours, ThuHours, FriHours, SatHours, "
      "Rate, Charge) VALUES (:timesheet, :page, :profile, :client, :engagement, :workcode, :bill, "
      ":sun, :mon, :tue, :wed, :thu, :fri, :sat, :rate, :charge)",
      "AddTimesheetDetail");
  insert.Bind(":timesheet", timesheetId).Bind(":page", pageId);
  if (row.profileId.empty()) {
    insert.BindNull(":profile");
  } else {
    insert.Bind(":profile", ToInt32(row.profileId));
  }
  insert.Bind(":client", row.client)
      .Bind(":engagement", row.engagement)
      .Bind(":workcode", row.workCode)
      .Bind(":bill", row.bill ? 1 : 0)
      .Bind(":rate", row.rate)
      .Bind(":charge", row.charge);
  for (int day = 0; day < 7; ++day) insert.Bind(std::string(":") + kDayParts[day], row.hours[day]);
  insert.Run();
}

// Whose timesheets a "Log Another" series holds: the one it began with, and those of its rows.
enum class SeriesOwner { Nobody, Employee, Another };

SeriesOwner OwnerOfSeries(Database& db, std::int32_t pageId, std::int64_t employeeId) {
  Statement owners = db.Prepare(
      "SELECT EmployeeID FROM Timesheets WHERE TimesheetID = :page UNION "
      "SELECT t.EmployeeID FROM \"Timesheet Details\" d JOIN Timesheets t "
      "ON t.TimesheetID = d.TimesheetID WHERE d.PageID = :page",
      "GetSeries");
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

}  // namespace

void SubmitTimesheet(Request& request) {
  if (!EnterGuard(request, false)) return;
  const std::string userId = FormValue(request.cgi, "UserID");
  std::int32_t pageId = ToInt32(FormValue(request.cgi, "PageID"));
  ToInt32(FormValue(request.cgi, "CALLFUNC"));
  const std::int32_t earlier = ToInt32(FormValue(request.cgi, "TimesheetID"));
  const std::int32_t employeeId = ToInt32(IdentityNumber(FormValue(request.cgi, "EmployeeID")));
  RequireActFor(request, employeeId);
  const CalendarDate sunday = ToDate(FormValue(request.cgi, "Sunday_Date"));

  Database& db = *request.db;
  // One transaction, begun before the first read: a re-submission replaces the stored sheet
  // whole or not at all, and a failure anywhere stores nothing and deletes nothing.
  Transaction transaction(db);
  if (earlier != 0) {
    Statement stored = db.Prepare(kTimesheetOwnerAndApproval, "GetTimesheet");
    stored.Bind(":id", earlier);
    // A sheet of another employee is out of reach; one that is gone has nothing to replace.
    std::optional<bool> approved;
    if (stored.Step()) {
      if (stored.IsNull("EmployeeID") || stored.Integer("EmployeeID") != employeeId) {
        ShowUnauthorizedAccessPage(request);
      }
      approved = stored.Integer("Approved") != 0;
    }
    stored.Finish();
    if (approved.value_or(false)) {
      ShowApprovedTimesheetPage(request, userId);
      return;
    }
    db.ExecuteStoredQuery("DeleteExistingTimesheet", earlier);
    FaultPoint("timesheet-after-delete");
  }

  // The series is the employee's own: the export writes one line per series, for one employee.
  // A series that holds nothing of the employee's any more begins anew with this timesheet.
  if (pageId != 0) {
    const SeriesOwner owner = OwnerOfSeries(db, pageId, employeeId);
    if (owner == SeriesOwner::Another) ShowUnauthorizedAccessPage(request);
    if (owner == SeriesOwner::Nobody) pageId = 0;
  }

  const std::int64_t timesheetId =
      db.Prepare("INSERT INTO Timesheets (EmployeeID, DateSubmitted) VALUES (:employee, :sunday)",
                 "AddTimesheet")
          .Bind(":employee", employeeId)
          .Bind(":sunday", IsoDate(sunday))
          .Insert();

  std::int64_t totalHours = 0;
  std::int64_t totalPay = 0;
  for (int n = 1; n <= 3; ++n) {
    const std::string row = std::to_string(n);
    const std::int32_t profileId = ToInt32(FormValue(request.cgi, "ProfileID_" + row));
    StoredRow stored;
    std::int64_t rowHours = 0;
    if (profileId == 0) {
      // A typed-in row.
      stored.client = Field(request, row, "ClientName");
      if (stored.client.empty()) continue;
      if (pageId == 0) pageId = static_cast<std::int32_t>(timesheetId);  // the series begins here
      stored.engagement = Field(request, row, "Engagement");
      stored.workCode = Field(request, row, "WorkCode");
      stored.bill = FormHasField(request.cgi, "client" + row + "_Billed");
      rowHours = ReadHours(request, row, stored);
      stored.rate = ToCurrency(Field(request, row, "rate"));
      stored.charge = Field(request, row, "charge");
      InsertRow(db, timesheetId, pageId, stored);
      FaultPoint("timesheet-after-row");
    } else {
      // A row of a client profile: the client, bill, rate and charge are the profile's now.
      Statement profile =
          db.Prepare("SELECT * FROM ClientProfiles WHERE ProfileID = :id", "GetProfile");
      profile.Bind(":id", profileId);
      profile.StepToRow();
      stored.profileId = std::to_string(profileId);
      stored.client = profile.Text("Client");
      stored.engagement = profile.Text("Engagement");
      stored.bill = profile.Integer("Bill") != 0;
      stored.rate = profile.Integer("Rate");
      stored.charge = profile.Text("Charge");
      profile.Finish();
      if (RoundToInt32(Field(request, row, "total")) == 0) continue;
      stored.workCode = Field(request, row, "WorkCode");
      rowHours = ReadHours(request, row, stored);
      InsertRow(db, timesheetId, pageId != 0 ? pageId : timesheetId, stored);
    }
    totalHours = AddCurrency(totalHours, rowHours);
    totalPay = AddCurrency(totalPay, stored.charge == "Hourly" ? MultiplyCurrency(stored.rate, rowHours)
                                                               : stored.rate);
  }
  db.Prepare("UPDATE Timesheets SET TotalHours = :hours, TotalPay = :pay WHERE TimesheetID = :id",
             "AddTotal")
      .Bind(":hours", totalHours)
      .Bind(":pay", totalPay)
      .Bind(":id", timesheetId)
      .Run();
  FaultPoint("timesheet-before-commit");
  transaction.Commit();

  if (ToInt32(FormValue(request.cgi, "Another")) != 0) {
    AuthorizePage(request, 16);
    ShowTimesheetForm(request, std::to_string(ToInt32(userId)), sunday, std::to_string(pageId),
                      true);
  } else {
    ListTimesheets(request, ToInt32(userId), employeeId, std::nullopt);
  }
}

}  // namespace tallibox
