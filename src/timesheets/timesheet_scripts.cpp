#include "timesheets/timesheet_scripts.hpp"

#include <initializer_list>
#include <string_view>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

namespace tallibox {
namespace {

// The field checks, dates and totals of both layouts, in the page's order. The functions under
// shared/ are the expense report form's too.
constexpr std::string_view kFieldScripts[] = {
    "timesheets/fields.js",
    "shared/years.js",
    "timesheets/day_parts.js",
    "shared/check_int.js",
    "timesheets/hour_checks.js",
    "shared/check_date.js",
    "timesheets/date_check.js",
    "shared/month_form.js",
    "shared/date_parts.js",
    "timesheets/day_check.js",
    "shared/slashes.js",
    "timesheets/add_days.js",
    "shared/trunk.js",
};

void WriteFormScript(Request& request, FormMode mode, std::string_view totals,
                     std::string_view checks) {
  EmitLine(request, mode == FormMode::Create
                        ? "<HTML><HEAD><TITLE>Quorvane Tallimo: Create Timesheet</TITLE>"
                        : "<HTML><HEAD><TITLE>Quorvane Tallimo: Review Timesheet</TITLE>");
  EmitLine(request, "<SCRIPT LANGUAGE=\"JavaScript\">");
  EmitLine(request, "<!-- Quorvane Tallimo: the timesheet form's checks and totals");
  for (const std::string_view file : kFieldScripts) EmitScriptFile(request, file);
  for (const std::string_view file :
       {totals, std::string_view("shared/sunday.js"), checks,
        std::string_view("timesheets/submit.js"), std::string_view("shared/validate_prompt.js")}) {
    EmitScriptFile(request, file);
  }
  EmitLine(request, "<!-- done hiding from old browsers -->");
  EmitLine(request, "</SCRIPT></HEAD>");
}

}  // namespace

void WriteProfileFormScript(Request& request, FormMode mode) {
  WriteFormScript(request, mode, "timesheets/profile_totals.js", "timesheets/profile_checks.js");
}

void WriteRateFormScript(Request& request, FormMode mode) {
  WriteFormScript(request, mode, "timesheets/rate_totals.js", "timesheets/rate_checks.js");
}

}  // namespace tallibox
