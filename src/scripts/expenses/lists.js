// The lists in the form's hidden fields (City, GRID_VALUES_n, GRID_CELLS_n, GRID_DEST, MiscDate,
// MiscRea, MiscAmt): each entry with "%" written "%25" and "," written "%2C", then "," to end
// it. GRID_DEST has one entry per entry of GRID_CELLS_10, in the same order. The server reads
// them by the same rule: src/expenses/expense_lists.hpp.
var list_Entry = function (text) {
     return ("" + text).replace(/%/g, "%25").replace(/,/g, "%2C") + ",";
}

