/*
 * Holds the steps that the submissions of both record kinds share. RunSubmission runs the ENTER
 * guard and calls the kind's `store` with the posted UserID. It turns any FormRefusal thrown while
 * storing into a "Not Stored" page. Within `store`, TypedNumber and RequireStorableWeek throw that
 * refusal. BeginSubmission uses up the form token, rechecks the employee and the record being
 * replaced, and deletes that record. BindRecordStatus fills the status columns of the insert.
 */
#include "records/record_submission.hpp"

#include <optional>

#include "app/currency.hpp"
#include "app/dates.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/login.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "db/database.hpp"
#include "platform/fault_points.hpp"
#include "records/form_tokens.hpp"
#include "records/record_queries.hpp"

namespace tallibox {

namespace {

// A page of a submission that stored nothing: its title, what happened, and what to do now.
void ShowNotStoredPage(Request& request, const Html& title, const Html& what, const Html& next,
                       const std::string& userId) {
  EmitStandardHead(request, title, TitleForm::Closed, false);
  // `what` and `next` are already Html, and callers build them with Text(), so a refusal's message
  // is escaped before it gets here.
  EmitLine(request, "<H2>" + what + "</H2>");
  EmitLine(request, "<H3>" + next + "</H3>");
  EmitPageFooter(request, userId, false);
}

}  // namespace

std::int64_t TypedNumber(std::string_view text, std::int64_t bound, const std::string& what) {
  // For example, a `what` of "Hours" with a bound of 24 is refused as "Hours must be a number from
  // 0 to 24".
  const std::optional<std::int64_t> value = ReadTypedNumber(text, bound);
  if (!value) throw FormRefusal(what + " must be a number from 0 to " + PlainDecimal(bound));
  return *value;
}

void RequireStorableWeek(const CalendarDate& sunday) {
  // The week's last day is the Sunday plus 6 days. A week that begins 12/26/9999 ends 1/1/10000,
  // which has year 10000, so it is refused.
  if (AddDays(sunday, 6).year > 9999) throw FormRefusal("its week must end by 12/31/9999");
}

void RunSubmission(Request& request, const RecordKind& kind,
                   void (*store)(Request& request, const std::string& userId)) {
  // When the guard refuses, `store` never runs and this function writes no page of its own.
  if (!EnterGuard(request, false)) return;
  // UserID is read before the try so that the refusal page's footer can use it.
  const std::string userId = FormValue(request.cgi, "UserID");
  try {
    store(request, userId);
  } catch (const FormRefusal& refusal) {
    ShowNotStoredPage(request, Text(kind.names.name) + " Not Stored",
                      "This " + Text(kind.names.lower) + " was not stored: " + Text(refusal.what()) + ".",
                      "Please press the BACK button on your browser, correct it, and send the form again.",
                      userId);
  }
}

bool BeginSubmission(Request& request, const RecordKind& kind, std::int32_t earlier,
                     std::int64_t employeeId, const std::string& userId) {
  Database& db = *request.db;
  const Html lower = Text(kind.names.lower);
  const Html review = "Review " + Text(kind.names.plural);
  // The token is checked before the earlier record. If the same form is sent twice, the first
  // sending has already deleted that record, so without this order a second click would be
  // reported as "Changed Meanwhile".
  if (UseFormToken(db, request.cgi, LocalToday()) == FormTokenUse::AlreadyUsed) {
    ShowNotStoredPage(request, Text(kind.names.name) + " Already Stored",
                      "This " + lower + " was stored already: the same form was sent twice.",
                      "Nothing was stored the second time. " + review +
                          " on the main menu lists what was stored.",
                      userId);
    return false;
  }
  // The employee was there when the request began; a deletion since then must not leave a
  // record behind that no list shows.
  Statement employee = db.Prepare(kEmployeeById, "GetEmployee");
  employee.Bind(":id", employeeId);
  const bool present = employee.Step();
  employee.Finish();
  if (!present) ShowUnauthorizedAccessPage(request);
  // `earlier` is 0 for a new record, so there is nothing to check or replace.
  if (earlier == 0) return true;

  Statement stored = db.Prepare(RecordOwnerAndStatus(kind), kind.table.storedLabel);
  stored.Bind(":id", earlier);
  std::optional<bool> approved;
  if (stored.Step()) {
    // A NULL EmployeeID counts the same as another employee's record.
    if (stored.IsNull("EmployeeID") || stored.Integer("EmployeeID") != employeeId) {
      ShowUnauthorizedAccessPage(request);
    }
    approved = stored.Integer("Approved") != 0;
  }
  stored.Finish();
  // No row came back for `earlier`, so the optional is still empty.
  if (!approved) {
    // Another tab sent the same record first, or a manager deleted it: storing this form would
    // bring it back twice, or bring it back at all.
    ShowNotStoredPage(request, Text(kind.names.name) + " Changed Meanwhile",
                      "This " + lower + " was changed or deleted meanwhile, so it was not stored.",
                      "Nothing was stored. " + review +
                          " on the main menu shows it as it is now.",
                      userId);
    return false;
  }
  // An approved record is never replaced. This page is written here rather than through
  // ShowNotStoredPage, so its title is "Error!".
  if (*approved) {
    EmitStandardHead(request, "Error!", TitleForm::Closed, false);
    EmitLine(request, "<H2>You cannot re-submit this " + lower + ". It has been approved.</H2>");
    EmitLine(request, "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>");
    EmitPageFooter(request, userId, false);
    return false;
  }
  // The old version is deleted before the caller inserts the new one. The transaction keeps both
  // steps, or neither.
  db.ExecuteStoredQuery(kind.table.deleteQuery, earlier);
  FaultPoint(kind.table.afterDeleteFault);
  return true;
}

void BindRecordStatus(Statement& insert, const RecordStatus& status) {
  // Bind returns the statement, so the calls chain. The flags are stored as 1 or 0.
  insert.Bind(":approved", status.approved ? 1 : 0).Bind(":interfaced", status.interfaced ? 1 : 0);
  // A date is bound only when its flag is set. With the flag false, any text in the date field is
  // stored as NULL instead.
  if (status.approved) {
    insert.Bind(":dateApproved", status.dateApproved);
  } else {
    insert.BindNull(":dateApproved");
  }
  if (status.interfaced) {
    insert.Bind(":dateInterfaced", status.dateInterfaced);
  } else {
    insert.BindNull(":dateInterfaced");
  }
}

}  // namespace tallibox
