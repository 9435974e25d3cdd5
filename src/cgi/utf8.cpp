/*
 * Checks that text is well-formed UTF-8 and cuts UTF-8 text at character boundaries. IsValidUtf8
 * walks the text one sequence at a time with SequenceLength, which returns 0 for anything
 * ill-formed; Utf8Prefix only counts lead bytes and does not check the text.
 */
#include "cgi/utf8.hpp"

namespace tallibox {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at `at`, or 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only start overlong two-byte forms, and F5 and above values past U+10FFFF, so
  // they fall to the final else together with stray continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    // ED A0 to ED BF would encode the surrogates U+D800 to U+DFFF, so "\xED\xA0\x80" fails at the
    // range test below.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is checked before byte(1) is read, so a sequence cut off at the end of the text
  // returns 0 rather than reading past it.
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(byte(k))) return 0;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  // Each turn takes one byte and the continuation bytes after it: "h\xC3\xA9llo" cut to 2
  // characters gives the 3 bytes "h\xC3\xA9", and 0 characters gives an empty view.
  for (; at < text.size() && characters > 0; --characters) {
    ++at;
    while (at < text.size() && IsContinuation(static_cast<unsigned char>(text[at]))) ++at;
  }
  return text.substr(0, at);
}

}  // namespace tallibox
