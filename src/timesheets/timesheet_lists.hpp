// What the timesheet lists share: the employee's lines above the table, the clients of each
// listed sheet, its cells, and the totals below.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/dates.hpp"

namespace tallibox {

class Statement;
struct Request;

// The column line of the Modify Timesheet and the approval lists.
inline constexpr const char* kTimesheetListColumns =
    "<TR align=center BGCOLOR=#FFFFFF><TH><B>App.</B></TH><TH><B>Date</B></TH>"
    "<TH><B>Clients</B></TH><TH><B>Sunday's<BR>Date</B></TH><TH><B>Total<BR>Hours</B></TH>"
    "<TH><B>Total<BR>Pay</B></TH><TH><B>Inter.</B></TH><TH><B>Date</B></TH></TR>";

struct ListedEmployee {
  std::string firstName;
  std::string lastName;
  std::string title;
  std::string managerName;
  std::string email;
  std::string phone;  // "(###) ###-####", then " x" and the extension when there is one
};

// The employee and the manager's name; nothing when there is no such employee. An employee
// without a manager fails (the manager's name cannot be read).
std::optional<ListedEmployee> ReadListedEmployee(Request& request, std::int32_t employeeId);
// "First Name / Title / Email" and "Last Name / Manager / WorkPhone"; the approval list writes
// a blank before "Title:" and "Manager:".
void EmitEmployeeLines(Request& request, const ListedEmployee& employee, bool blankBeforeLabels);

// The Clients cell of each sheet of the employee (of one week, or all): each row's client and
// "<BR>", a client longer than 40 characters cut to 40 and "...".
std::map<std::int64_t, std::string> ClientCells(Request& request, std::int32_t employeeId,
                                                std::optional<CalendarDate> sunday);

// A stored date as the lists show it, "mm/dd/yy"; "" for none.
std::string ListDate(const Statement& row, const char* field);

struct ListTotals {
  std::int64_t hours = 0;
  std::int64_t pay = 0;
  std::int64_t interfaced = 0;
  std::int64_t uninterfaced = 0;

  void Add(std::int64_t sheetHours, std::int64_t sheetPay, bool isInterfaced);
};

// The sheet's interface cells that end its row.
void EmitInterfacedCells(Request& request, const Statement& sheet);
bool IsInterfaced(const Statement& sheet);
// The empty row and the four total lines, over `columns` columns.
void EmitListTotals(Request& request, const ListTotals& totals, int columns);

}  // namespace tallibox
