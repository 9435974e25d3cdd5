// The lists in the expense report form's hidden fields, against the table of cases that the
// script's test reads too (data/expense_lists.txt).
#include "expenses/expense_field_lists.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tallibox {
namespace {

struct ListCase {
  bool encoded;  // the form sends this list ("case"), or only the server reads it ("decode")
  std::string list;
  std::vector<std::string> entries;
};

std::vector<ListCase> ReadCases() {
  std::ifstream in(TALLIBOX_TEST_DATA "/expense_lists.txt", std::ios::binary);
  std::vector<ListCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with("#")) continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    fields.push_back(line.substr(start));
    cases.push_back({fields[0] == "case", fields[1], {fields.begin() + 2, fields.end()}});
  }
  return cases;
}

TEST(ExpenseListsTest, EveryCaseOfTheTable) {
  const std::vector<ListCase> cases = ReadCases();
  ASSERT_FALSE(cases.empty());
  for (const ListCase& c : cases) {
    if (c.encoded) {
      EXPECT_EQ(EncodeList(c.entries), c.list) << c.list;
    }
    EXPECT_EQ(DecodeList(c.list), c.entries) << c.list;
  }
}

TEST(ExpenseListsTest, AnEntryEndsWithItsComma) {
  EXPECT_EQ(ListEntry(""), ",");
  EXPECT_EQ(ListEntry("Boston, MA"), "Boston%2C MA,");
  EXPECT_EQ(ListEntry("50%"), "50%25,");
}

}  // namespace
}  // namespace tallibox
