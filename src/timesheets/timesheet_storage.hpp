// Storing timesheets: the one writer of the Timesheets and Timesheet Details rows, which the
// submission, the site generator and the tests share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dates.hpp"
#include "db/database.hpp"
#include "records/record_submission.hpp"

namespace tallibox {

// The hours of a Timesheet Details row, Sunday to Saturday.
inline constexpr const char* kHourFields[7] = {"SunHours", "MonHours", "TueHours", "WedHours",
                                               "ThuHours", "FriHours", "SatHours"};

// A client row as stored.
struct StoredTimesheetRow {
  std::optional<std::int64_t> profileId;  // none for a row typed in
  std::string client;
  std::string engagement;
  std::string workCode;
  bool bill = false;
  std::array<std::int64_t, 7> hours{};  // Sunday to Saturday (currency)
  std::int64_t rate = 0;                // currency
  std::string charge;                   // "Hourly", or a flat charge
};

// A timesheet as stored.
struct StoredTimesheet {
  std::int64_t employeeId = 0;
  CalendarDate sunday;
  std::int64_t pageId = 0;  // its "Log Another" series; 0: a series begins with this timesheet
  std::vector<StoredTimesheetRow> rows;
  RecordStatus status;
};

// What a row adds to its timesheet's pay: hours × rate when it is charged "Hourly", else the rate.
std::int64_t RowPay(std::int64_t hours, std::int64_t rate, std::string_view charge);

class TimesheetWriter {
 public:
  explicit TimesheetWriter(Database& db);
  // Adds the timesheet with its total hours and pay, then its rows, in their order, with the
  // series' PageID (its own TimesheetID when it begins one); returns its TimesheetID.
  std::int64_t Add(const StoredTimesheet& timesheet);

 private:
  Statement timesheet_, row_;
};

}  // namespace tallibox
