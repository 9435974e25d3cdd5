// The head of the expense report form: its title line and the block of browser script that
// checks what the user types, keeps the totals and the mileage amounts up to date, writes the
// report into the hidden fields the server reads (expenses/expense_field_lists.hpp), checks the report
// before sending it, and is the only way the form is sent.
#pragma once

#include "records/form_mode.hpp"

namespace tallibox {

struct Request;

// The title line and the script (src/scripts/expenses/form.block); closes the head.
void WriteExpenseFormScript(Request& request, FormMode mode);

}  // namespace tallibox
