/*
 * Builds HTML fragments as Html values. Text and Attribute escape the five markup characters,
 * Unquoted writes an attribute value bare when it can and quoted otherwise, and Url
 * percent-encodes before escaping. TrustedHtml wraps a text that is used as it stands.
 */
#include "cgi/html.hpp"

#include <algorithm>

namespace tallibox {
namespace {

// True when the value can stand in an attribute without quotes as it is: not empty, and only
// letters, digits and "-_.@/" in it.
bool StandsUnquoted(std::string_view value) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '@' || c == '/';
  };
  return !value.empty() && std::all_of(value.begin(), value.end(), plain);
}

}  // namespace

Html& Html::operator+=(const Html& more) {
  // An Html that holds only its literal copies it into its own string before the first append.
  if (!built_) built_.emplace(literal_);
  built_->append(more.View());
  return *this;
}

Html TrustedHtml(std::string html) {
  Html result;
  result.built_.emplace(std::move(html));
  return result;
}

Html Text(std::string_view value) { return TrustedHtml(HtmlEscape(value)); }

Html Attribute(std::string_view value) { return Text(value); }

Html Unquoted(std::string_view value) {
  // "main-1" is written bare, while "a b" is escaped and put in double quotes.
  return StandsUnquoted(value) ? TrustedHtml(std::string(value)) : "\"" + Attribute(value) + "\"";
}

Html Url(std::string_view url) { return TrustedHtml(UnquotedAttribute(url)); }

Html Number(std::int64_t value) { return TrustedHtml(std::to_string(value)); }

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnquotedAttribute(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // Blanks, control bytes, bytes from 0x7F up, quotes, angle brackets and the backtick become
    // %XX: a blank becomes %20, and "é" in UTF-8 becomes %C3%A9. '&' stays and is then escaped to
    // &amp;.
    const bool safe = byte > 0x20 && byte < 0x7F && c != '"' && c != '\'' && c != '<' &&
                      c != '>' && c != '`';
    if (safe) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return HtmlEscape(encoded);
}

}  // namespace tallibox
