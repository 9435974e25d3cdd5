#include "timesheets/timesheet_scripts.hpp"

#include <initializer_list>
#include <string_view>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

namespace tallibox {
namespace {

void WriteFormScript(Request& request, FormMode mode, std::initializer_list<std::string_view> files) {
  EmitLine(request, mode == FormMode::Create
                        ? "<HTML><HEAD><TITLE>Quorvane Tallimo: Create Timesheet</TITLE>"
                        : "<HTML><HEAD><TITLE>Quorvane Tallimo: Review Timesheet</TITLE>");
  EmitLine(request, "<SCRIPT LANGUAGE=\"JavaScript\">");
  EmitLine(request, "<!-- Quorvane Tallimo: the timesheet form's checks and totals");
  for (const std::string_view file : files) EmitScriptFile(request, file);
  EmitLine(request, "<!-- done hiding from old browsers -->");
  EmitLine(request, "</SCRIPT></HEAD>");
}

}  // namespace

void WriteProfileFormScript(Request& request, FormMode mode) {
  WriteFormScript(request, mode,
                  {"timesheets/fields.js", "timesheets/profile_totals.js", "timesheets/sunday.js",
                   "timesheets/profile_checks.js", "timesheets/submit.js"});
}

void WriteRateFormScript(Request& request, FormMode mode) {
  WriteFormScript(request, mode,
                  {"timesheets/fields.js", "timesheets/rate_totals.js", "timesheets/sunday.js",
                   "timesheets/rate_checks.js", "timesheets/submit.js"});
}

}  // namespace tallibox
