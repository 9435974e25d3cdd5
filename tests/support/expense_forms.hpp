// The expense report form as its script sends it, for the tests that submit reports.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tallibox::test {

using FormFields = std::map<std::string, std::string>;

// The fields the form's script fills, as it sends a report without amounts; then `fields`.
inline FormFields ReportFields(std::int64_t who, const std::string& name, const FormFields& fields) {
  FormFields form = {{"MSIE", "1"}, {"UserID", std::to_string(who)}, {"CALLFUNC", "0"},
                     {"EmployeeID", "Tester, " + name + "-" + std::to_string(who)},
                     {"purpose", "Client visit"}, {"customer", "March trip"}, {"Sunday_Date", "3/2/97"},
                     {"GasPrice2", "0.28"}, {"City", ",,,,,,,"}, {"MiscDate", ",,,"}, {"MiscRea", ",,,"},
                     {"MiscAmt", ",,,"}, {"GRID_COUNTER", "0"}, {"ADJ_VALUE1", "0"}, {"ADJ_VALUE2", "0"},
                     {"ADJ_VALUE3", "0"}, {"GRID_DEST", ""}, {"ExpenseReportID", "0"}};
  for (int c = 1; c <= 12; ++c) {
    form["GRID_VALUES_" + std::to_string(c)] = "";
    form["GRID_CELLS_" + std::to_string(c)] = "";
  }
  for (const auto& [field, value] : fields) form[field] = value;
  return form;
}

// The worked example: lunches on Monday and Tuesday, mileage to Boston on Wednesday.
inline const FormFields kExample = {{"GRID_VALUES_7", "12.50,8.00,"}, {"GRID_CELLS_7", "Mon_7_2,Tue_7_3,"},
                                    {"GRID_VALUES_10", "28.00,"}, {"GRID_CELLS_10", "Wed_10_4,"},
                                    {"GRID_DEST", "Boston,"}, {"GRID_COUNTER", "3"}};

}  // namespace tallibox::test
