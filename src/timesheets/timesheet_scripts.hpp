// The head of the timesheet form: its title line and the block of browser script that checks the
// Sunday date and the hours while the user types, keeps the day headers and totals up to date,
// checks the whole sheet before sending it, and is the only way the form is sent.
#pragma once

#include "records/form_mode.hpp"

namespace tallibox {

struct Request;

// The profile layout (rows picked from the client profiles).
void WriteProfileFormScript(Request& request, FormMode mode);
// The rate layout (rows typed in, with rates and amounts).
void WriteRateFormScript(Request& request, FormMode mode);

}  // namespace tallibox
