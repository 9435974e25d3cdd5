// What the timesheet lists share: the clients of each listed sheet and the totals below
// (records/record_lists.hpp has what they share with the expense report lists).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/dates.hpp"
#include "records/record_lists.hpp"

namespace tallibox {

struct Request;

// The column line of the Modify Timesheet and the approval lists.
inline constexpr const char* kTimesheetListColumns =
    "<TR align=center BGCOLOR=#FFFFFF><TH><B>App.</B></TH><TH><B>Date</B></TH>"
    "<TH><B>Clients</B></TH><TH><B>Sunday's<BR>Date</B></TH><TH><B>Total<BR>Hours</B></TH>"
    "<TH><B>Total<BR>Pay</B></TH><TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>";

// The Clients cell of each sheet of the employee (of one week, or all, or all not yet exported):
// each row's client and "<BR>", a client longer than 40 characters cut to 40 and "...".
std::map<std::int64_t, std::string> ClientCells(Request& request, std::int32_t employeeId,
                                                std::optional<CalendarDate> sunday,
                                                bool notExportedOnly = false);

struct ListTotals {
  std::int64_t hours = 0;
  std::int64_t pay = 0;
  std::int64_t interfaced = 0;
  std::int64_t uninterfaced = 0;

  void Add(std::int64_t sheetHours, std::int64_t sheetPay, bool isInterfaced);
};

// The empty row and the four total lines, over `columns` columns.
void EmitListTotals(Request& request, const ListTotals& totals, int columns);

}  // namespace tallibox
