// Storing a submitted expense report: POST NEWEXPENSE.
#pragma once

#include <cstdint>

namespace tallibox {

struct Request;

// Stores the week's expense report (a re-submitted one replaces the stored version whole, under a
// new number, unless it has been approved meanwhile), then lists the employee's reports.
void SubmitExpenseReport(Request& request);

// An amount rounded to whole cents, a half away from zero: 12.345 → 12.35, -0.005 → -0.01.
std::int64_t RoundToCents(std::int64_t tenThousandths);

}  // namespace tallibox
