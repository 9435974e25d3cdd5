/*
 * Writes the head of a timesheet form. The title reads Create for a new sheet and Review for any
 * other mode. The chosen layout's script block follows, closed with the script and head end tags.
 */
#include "timesheets/timesheet_scripts.hpp"

#include <string_view>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

namespace tallibox {
namespace {

// The script of each layout is one .block file under src/scripts/timesheets.
void WriteFormScript(Request& request, FormMode mode, std::string_view block) {
  EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: " +
                        (mode == FormMode::Create ? Html("Create") : Html("Review")) + " Timesheet</TITLE>");
  EmitScriptBlock(request, block, "</SCRIPT></HEAD>");
}

}  // namespace

void WriteProfileFormScript(Request& request, FormMode mode) {
  WriteFormScript(request, mode, "timesheets/profile_form.block");
}

void WriteRateFormScript(Request& request, FormMode mode) {
  WriteFormScript(request, mode, "timesheets/rate_form.block");
}

}  // namespace tallibox
