/*
 * Converts request texts to numbers. ToInt32 checks the whole text itself before std::from_chars
 * parses it, and LeadingNumber gathers the number at a text's start for strtod.
 */
#include "cgi/conversions.hpp"

#include <charconv>
#include <cstdlib>

#include "platform/request_failure.hpp"

namespace tallibox {

std::int32_t ToInt32(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Checking the characters first rejects texts that from_chars would read only in part: "12a" and
  // "-" are type mismatches, "+12" gives 12, and "2147483648" overflows.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    throw RequestFailure(kFailureTypeMismatch, "Type mismatch");
  }
  // from_chars takes a leading minus but not a plus.
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) throw RequestFailure(kFailureOverflow, "Overflow");
  if (error != std::errc{} || end != text.data() + text.size()) {
    throw RequestFailure(kFailureTypeMismatch, "Type mismatch");
  }
  return value;
}

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool seenPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      number += c;
    } else {
      break;
    }
  }
  // "  -3.5h" gives -3.5 and "1.2.3" gives 1.2; an empty text gives 0.
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace tallibox
