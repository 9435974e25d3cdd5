#include "expenses/expense_scripts.hpp"

#include <string_view>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

namespace tallibox {
namespace {

// In the page's order. The files under shared/ are the timesheet form's too.
constexpr std::string_view kFormScripts[] = {
    "shared/years.js",       // full_Year, monthNames
    "shared/check_int.js",   // checkInt
    "expenses/amounts.js",   // checkNumber, computeField, computeField2, computeField3
    "shared/month_form.js",  // Month_form
    "shared/slashes.js",     // slash_one, slash_two
    "shared/date_parts.js",  // Day_form, Year_form, check_Month, check_Year
    "expenses/dates.js",     // check_Day, add_Day, valid_Date_form, valid_date_form, add_days
    "shared/check_date.js",  // checkDate
    "shared/trunk.js",       // trunk
    "expenses/totals.js",    // compute_total, computeForm2
    "expenses/lists.js",     // list_Entry
    "expenses/grid.js",      // compute_grid_value, initialize_form
};

constexpr std::string_view kSubmitScripts[] = {
    "expenses/required.js",       // testPurpose, testCustomer
    "shared/sunday.js",           // testSundayDate
    "expenses/submit.js",         // testGridCount, runSubmit
    "shared/validate_prompt.js",  // validatePrompt
};

}  // namespace

void WriteExpenseFormScript(Request& request, FormMode mode) {
  EmitLine(request, mode == FormMode::Create
                        ? "<HTML><HEAD><TITLE>Quorvane Tallimo: Create Expense Report</TITLE>"
                        : "<HTML><HEAD><TITLE>Quorvane Tallimo: Review Expense Report</TITLE>");
  EmitLine(request, "<SCRIPT LANGUAGE=\"JavaScript\">");
  EmitLine(request, "<!-- Quorvane Tallimo: the expense report form's checks, totals and lists");
  for (const std::string_view file : kFormScripts) EmitScriptFile(request, file);
  WriteExpenseSubmitScript(request);
}

void WriteExpenseSubmitScript(Request& request) {
  for (const std::string_view file : kSubmitScripts) EmitScriptFile(request, file);
  EmitLine(request, "<!-- done hiding from old browsers -->");
  EmitLine(request, "</SCRIPT></HEAD>");
}

}  // namespace tallibox
