// What a timesheet or expense report form is shown for; sent back in its hidden CALLFUNC field.
#pragma once

namespace tallibox {

enum class FormMode {
  Create = 0,    // a new sheet
  ReadOnly = 1,  // a stored sheet, only shown
  Review = 2,    // a stored sheet that may be sent again while it is not approved
};

}  // namespace tallibox
