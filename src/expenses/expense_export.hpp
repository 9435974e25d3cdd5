// The export of approved expense reports to the accounting system ("interfacing"): one line per
// report, with the columns of the expense report export format.
#pragma once

#include <string>

namespace tallibox {

struct Request;

// GET INTERFACE: how many approved reports wait and what their items total.
void ShowInterfaceExpensePage(Request& request, const std::string& userId);
// POST INTERFACE: writes the file, marks exactly the reports written, links the file.
void InterfaceExpenseReports(Request& request);

}  // namespace tallibox
