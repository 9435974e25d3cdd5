// Small text helpers of the tests and the test pages.
#pragma once

#include <string>

namespace tallibox::test {

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Bytes as lower-case hex, so that any value can be compared in a page line.
inline std::string Hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace tallibox::test
