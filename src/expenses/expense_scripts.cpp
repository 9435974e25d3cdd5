#include "expenses/expense_scripts.hpp"

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

namespace tallibox {

void WriteExpenseFormScript(Request& request, FormMode mode) {
  EmitLine(request, mode == FormMode::Create
                        ? "<HTML><HEAD><TITLE>Quorvane Tallimo: Create Expense Report</TITLE>"
                        : "<HTML><HEAD><TITLE>Quorvane Tallimo: Review Expense Report</TITLE>");
  EmitScriptBlock(request, "expenses/form.block", "</SCRIPT></HEAD>");
}

}  // namespace tallibox
