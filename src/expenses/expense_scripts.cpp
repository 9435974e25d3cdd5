/*
 * Writes the head of the expense form. The title says "Create" only in FormMode::Create and
 * "Review" in every other mode, and the script block then closes the head.
 */
#include "expenses/expense_scripts.hpp"

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

namespace tallibox {

void WriteExpenseFormScript(Request& request, FormMode mode) {
  EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: " +
                        (mode == FormMode::Create ? Html("Create") : Html("Review")) + " Expense Report</TITLE>");
  EmitScriptBlock(request, "expenses/form.block", "</SCRIPT></HEAD>");
}

}  // namespace tallibox
