/*
 * Tests two number readers. ToInt32 accepts only a whole signed decimal text and reports any other
 * text as a RequestFailure with a failure number. LeadingNumber reads whatever number starts the
 * text and yields 0 when none does.
 */
#include "cgi/conversions.hpp"

#include <gtest/gtest.h>

#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// Returns the failure number that ToInt32 raises for the text, or 0 when it converts without
// throwing. This lets one EXPECT check both whether the text failed and which failure it gave.
int FailureNumber(std::string_view text) {
  try {
    ToInt32(text);
  } catch (const RequestFailure& f) {
    return f.Number();
  }
  return 0;
}

TEST(ToInt32, ConvertsDecimalIntegers) {
  EXPECT_EQ(ToInt32("7"), 7);
  EXPECT_EQ(ToInt32("007"), 7);
  EXPECT_EQ(ToInt32("-5"), -5);
  EXPECT_EQ(ToInt32("+5"), 5);
  EXPECT_EQ(ToInt32("32768"), 32768);  // identifiers are 32-bit
  EXPECT_EQ(ToInt32("2147483647"), 2147483647);
  // Writing -2147483647 - 1 gives the smallest 32-bit value without a literal that would itself
  // overflow int.
  EXPECT_EQ(ToInt32("-2147483648"), -2147483647 - 1);
}

TEST(ToInt32, FailsOnTextThatIsNotAnInteger) {
  for (const char* text : {"", "-", "+", "12a", " 7", "7 ", "1.5", "0x10", "1e3", "--1"}) {
    EXPECT_EQ(FailureNumber(text), kFailureTypeMismatch) << '"' << text << '"';
  }
  EXPECT_EQ(FailureNumber("2147483648"), kFailureOverflow);
  EXPECT_EQ(FailureNumber("-99999999999"), kFailureOverflow);
}

TEST(LeadingNumber, ReadsUpToTheFirstCharacterThatCannotBelong) {
  EXPECT_EQ(LeadingNumber("-18000"), -18000);
  EXPECT_EQ(LeadingNumber("  +3600abc"), 3600);
  EXPECT_EQ(LeadingNumber("12.5.3"), 12.5);
  EXPECT_EQ(LeadingNumber(""), 0);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber("-"), 0);
}

}  // namespace
}  // namespace tallibox
