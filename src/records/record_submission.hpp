// What the submissions of both kinds share: the step that lets a re-submitted record be replaced,
// and where a stored record stands, as the kinds' writers store it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "records/record_kind.hpp"

namespace tallibox {

// The first step of a submission, inside the transaction that stores the new version. It uses
// up the form's one-time token (records/form_tokens.hpp), checks that the employee is still
// there, and deletes the stored record that a re-submission replaces (`earlier`; 0 for a new
// record), so that the new version takes its place, whole, under a new number, or nothing
// changes. A record of another employee, or an employee deleted meanwhile, ends the request with
// the Unauthorized Access page. Returns false, having written the page that says why, when
// nothing may be stored: the same form was stored once already (BACK, a second click), the
// record it replaces was replaced or deleted meanwhile (another tab, a manager), or that record
// has been approved meanwhile.
bool BeginSubmission(Request& request, const RecordKind& kind, std::int32_t earlier,
                     std::int64_t employeeId, const std::string& userId);

// A value of a submitted form that reads but may not be stored (an amount below 0, hours beyond
// a day, "1,5" hours, a date past the year 9999): the submission ends with the page that says
// why, its transaction rolled back, so that nothing is stored.
class FormRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number typed into the form, read by ReadTypedNumber (app/currency.hpp); refused as "`what`
// must be a number from 0 to `bound`" when it may not be stored.
std::int64_t TypedNumber(std::string_view text, std::int64_t bound, const std::string& what);

// Refuses a week that ends past the year 9999: the database's dates have four digits for it.
void RequireStorableWeek(const CalendarDate& sunday);

// A kind's submission: the ENTER guard, then `store` with the form's UserID. A FormRefusal from
// it ends the request with the page that says why ("This timesheet was not stored: …").
void RunSubmission(Request& request, const RecordKind& kind,
                   void (*store)(Request& request, const std::string& userId));

// Where a stored record stands: approved, exported, and when. A submitted record is neither.
struct RecordStatus {
  bool approved = false;
  std::string dateApproved;  // ISO date, when approved
  bool interfaced = false;
  std::string dateInterfaced;  // ISO date, when exported
};

// Binds :approved, :dateApproved, :interfaced and :dateInterfaced (the dates NULL when not).
void BindRecordStatus(Statement& insert, const RecordStatus& status);

}  // namespace tallibox
