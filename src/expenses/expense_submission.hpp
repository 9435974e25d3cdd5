// Storing a submitted expense report: POST NEWEXPENSE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expenses/expense_form.hpp"
#include "expenses/expense_storage.hpp"

namespace tallibox {

struct Request;

// Stores the week's expense report (a re-submitted one replaces the stored version whole, under a
// new number, unless it has been approved meanwhile), then lists the employee's reports.
void SubmitExpenseReport(Request& request);

// The grid's items from the decoded GRID_VALUES and GRID_CELLS lists (`counter` entries of each;
// fewer fail) and GRID_DEST, whose entries go to the mileage cells in order.
std::vector<ExpenseItem> ReadExpenseItems(const std::vector<std::string>& values,
                                          const std::vector<std::string>& cells,
                                          const std::vector<std::string>& destinations,
                                          std::int32_t counter);

// The justification lines from the decoded MiscDate, MiscRea and MiscAmt lists: the first three
// entries of each, keeping the lines with a date, a reason and an amount above 0.
std::vector<JustificationLine> ReadJustifications(const std::vector<std::string>& dates,
                                                  const std::vector<std::string>& reasons,
                                                  const std::vector<std::string>& amounts);

// An amount rounded to whole cents, a half away from zero: 12.345 → 12.35, -0.005 → -0.01.
std::int64_t RoundToCents(std::int64_t tenThousandths);

}  // namespace tallibox
