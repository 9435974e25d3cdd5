// Number conversions of request texts. Identifiers are 32-bit; a text that is empty, not a
// decimal integer, or out of range fails the conversion with a RequestFailure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallibox {

// Optional sign, then decimal digits and nothing else. "007" gives 7.
std::int32_t ToInt32(std::string_view text);

// The decimal number at the start of a text (blanks, sign, digits, fraction), reading up to the
// first character that cannot belong to it; 0 when there is none. Never fails.
double LeadingNumber(std::string_view text);

}  // namespace tallibox
