// A kind of weekly record — the timesheet, the expense report — as the pages that both kinds
// share see it: its names and page texts, its selectors and page numbers, its table, the columns
// of its lists and of its export file, and the few steps that only the kind itself can take.
// Each kind defines one RecordKind (timesheets/timesheet_kind.hpp, expenses/expense_kind.hpp);
// the shared pages (records/record_*.hpp) take it as their first argument after the request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/currency.hpp"
#include "app/dates.hpp"
#include "cgi/html.hpp"
#include "records/form_mode.hpp"

namespace tallibox {

class Database;
class Statement;
struct Request;

// The employee of a record's form.
struct FormEmployee {
  std::string identity;     // app/employee_identity.hpp
  bool rateAccess = false;  // RateAccess: the timesheet form's layout
};

// Which of an employee's records a list shows.
struct ListScope {
  std::int32_t employeeId = 0;
  std::optional<CalendarDate> sunday;  // one week's, or all
  bool notExportedOnly = false;        // the deletion list: only those not yet exported
};

// What a list shows of one record between its approval cells and its interface cells, and what
// the list's totals add up of it.
struct ListedCells {
  Html first;    // the cell before the date link: the clients, the report name
  Html amounts;  // the cells after the date link
  CurrencySum hours;   // "Total Hours:" (currency), where the kind has hours
  CurrencySum amount;  // the amount total and the interfaced and uninterfaced totals
};

// The cells of each record of a list, read at the list's current record.
using ListCells = std::function<ListedCells(const Statement& record)>;

// The texts of a query over what a list shows, for each scope: all of an employee's records, those
// of one week, those not yet exported.
struct ScopeQueries {
  const char* all;
  const char* week;
  const char* notExported;

  const char* For(const ListScope& scope) const {
    return scope.notExportedOnly ? notExported : scope.sunday ? week : all;
  }
};

// How a list row begins: "<TR>" before its first cells, or "<tr>" on a line of its own.
enum class RowStart { TagBeforeCells, TagOnOwnLine };

// Where the read-only record's invalid-employee page writes its extra rule: above the navigation
// bar or below it.
enum class ExtraRule { AboveNavigation, BelowNavigation };

// A page of the kind: its selector as links and forms write it (lower case), and for a GET page
// its page number.
struct RecordPage {
  const char* selector;
  int number;
};

struct RecordKind {
  // The names the pages write.
  struct Names {
    const char* name;         // "Timesheet": "Modify Timesheet", "Approve Timesheet"
    const char* lower;        // "timesheet": "the requested timesheet", "this timesheet"
    const char* withArticle;  // "a timesheet": "… edit a timesheet once it has been approved"
    const char* plural;       // "Timesheets": "No Timesheets for", "Interface Timesheets"
    const char* lowerPlural;  // "timesheets": "ALL timesheets will be listed"
  } names;

  // The pages.
  struct Pages {
    RecordPage review;     // GET: the Modify select page, which posts to `view` (find by week)
    RecordPage view;       // GET: a record read-only; POST: the record or list of a week
    RecordPage open;       // GET: a record to be sent again
    RecordPage approve;    // GET: the approval select page; POST: the ticked records
    RecordPage remove;     // GET: the deletion select page; POST: the ticked records
    RecordPage interface;  // GET: the records waiting for the export; POST: the export
    const char* approveList;  // POST: the approval list of the chosen employee
    const char* deleteList;   // POST: the deletion list of the chosen employee
    const char* submit;       // POST: the form, to be stored
  } pages;

  // The records' table and what acts on it.
  struct Table {
    const char* name;          // as SQL names it: Timesheets, "Expense Reports"
    const char* idColumn;      // "TimesheetID": also the stem of the lists' hidden fields
    const char* approveQuery;  // the stored queries that approve and delete one record by PID
    const char* deleteQuery;
    const char* listLabel;     // the label of the lists' reads ("GetTimesheets")
    const char* storedLabel;   // the label of a submission's read of the record it replaces
    const char* afterDeleteFault;  // the fault point after a re-submission deleted the record
  } table;

  // The lists: Modify, approval and deletion.
  struct List {
    std::span<const Html> columns;          // the heads of the kind's own columns
    std::span<const Html> deletionColumns;  // the same in the deletion list
    RowStart rowStart;
    const char* deletionBorder;     // the deletion list table's BORDER
    const char* buttonPlural;       // "Select All Timesheets", "Clear Selected Timesheets"
    const char* hoursTotal;         // "Total Hours:", or none
    const char* amountTotal;        // "Total Pay:"
    const char* noneDeletable;      // what a deletion list without boxes says, if anything
    ListCells (*cells)(Request& request, const ListScope& scope);
  } list;

  // The Modify select page and the record's form.
  struct Review {
    const char* retrieveLabel;      // the select pages' button: "Retrieve Timesheet"
    const char* hiddenFields[2];    // EmployeeID and UserID of the week select page, in its order
    Html sundayField;               // the week select page's line for the Sunday's date
    const char* openEmployeeLabel;  // the label of the employee read of `open`
    ExtraRule invalidEmployeeRule;  // where the read-only invalid-employee page has its rule
    // Writes the record's form; `record` is the record's row (SELECT *).
    void (*showForm)(Request& request, const Statement& record, const FormEmployee& employee,
                     const std::string& userId, FormMode mode);
    // The page of a read-only record that is not there; none: the request fails.
    void (*showMissingView)(Request& request, const std::string& userId);
  } review;

  // The export file and the interface pages.
  struct Export {
    const char* confirmPlural;  // "Are you sure you want to interface these timesheet(s)?"
    const char* done;           // "Timesheet(s) interfaced successfully!"
    const char* waitingQuery;   // the stored query of the waiting records' amounts
    const char* waitingAmount;  // its amount field
    const char* waitingGroup;   // its field whose consecutive equal values make one line
    const char* layoutTable;    // the export layout's table, as SQL names it
    const char* markQuery;      // the stored query that marks the waiting records
    // The file's text: a line for each waiting record (or series), the given columns in order.
    std::string (*lines)(Database& db, const std::vector<int>& columns);
  } exports;
};

}  // namespace tallibox
