// The lists that the expense report form sends in its hidden fields, written by the form's script
// (src/scripts/expenses/lists.js and grid.js) and read by the server.
//
// A list is its entries one after the other, each followed by ",": a list of n entries holds
// exactly n unescaped commas, and the empty list is the empty text. Inside an entry "%" is
// written "%25" and "," is written "%2C"; nothing else is changed, so a list whose entries hold
// neither character reads as plain comma-separated text ("Boston,").
//
// The lists: City (seven entries, Sunday to Saturday, empty ones included), GRID_VALUES_1 …
// GRID_VALUES_12 and GRID_CELLS_1 … GRID_CELLS_12 (for each category, the amounts above 0 and
// their cell names, day by day), GRID_DEST, MiscDate, MiscRea and MiscAmt (three entries each).
//
// GRID_DEST pairs with the mileage cells: it holds exactly one entry for each entry of
// GRID_CELLS_10, in the same order, the destination typed on that cell's day (an empty entry when
// none was typed). A destination on a day without a mileage amount is not sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallibox {

// One entry, escaped and followed by ",".
std::string ListEntry(std::string_view text);
std::string EncodeList(const std::vector<std::string>& entries);

// The entries of a list, each with "%25" and "%2C" (or "%2c") turned back into "%" and ",";
// any other "%" stands as it is. Text after the last "," counts as one more entry when it is
// not empty.
std::vector<std::string> DecodeList(std::string_view list);

}  // namespace tallibox
