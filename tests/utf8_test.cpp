#include "cgi/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallibox {
namespace {

TEST(Utf8, TellsWellFormedTextFromBytesOfOtherEncodings) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xC5\x81ukasiewicz", true},          // Łukasiewicz
      {"Zo\xC3\xAB", true},                  // Zoë
      {"\xE6\x9D\x8E", true},                // 李
      {"\xF0\x9F\x98\x80", true},            // an emoji, four bytes
      {"\xF4\x8F\xBF\xBF", true},            // U+10FFFF, the last character
      {"Zo\xEB", false},                     // Zoë in Windows-1252
      {"\x80", false},                       // a stray continuation byte
      {"\xC5", false},                       // cut after the lead byte
      {"\xE6\x9D", false},                   // cut inside a three-byte character
      {"\xC0\xAF", false},                   // overlong "/"
      {"\xE0\x80\xAF", false},               // overlong "/" in three bytes
      {"\xED\xA0\x80", false},               // a surrogate
      {"\xF4\x90\x80\x80", false},           // past U+10FFFF
      {"\xFF", false},
      {std::string("a\0b", 3), true},        // NUL is a character; the fields refuse it elsewhere
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(Utf8, PrefixCountsCharactersAndNeverCutsOne) {
  EXPECT_EQ(Utf8Prefix("abcdef", 4), "abcd");
  EXPECT_EQ(Utf8Prefix("abc", 4), "abc");
  EXPECT_EQ(Utf8Prefix("\xC5\x81uk", 2), "\xC5\x81u");
  EXPECT_EQ(Utf8Prefix("\xE6\x9D\x8E\xE6\x9D\x8E", 1), "\xE6\x9D\x8E");
  EXPECT_EQ(Utf8Prefix("abc", 0), "");
}

}  // namespace
}  // namespace tallibox
