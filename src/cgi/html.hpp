// What a page line is made of. Html is text that is safe to write into a page as it stands: the
// program's own literal lines and fragments, joined with "+", and values put in by the helpers
// below, each escaping for the place the value goes. A runtime string never becomes Html by
// itself: it goes through one of the helpers or, when it is page text already, through
// TrustedHtml.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallibox {

class Html {
 public:
  Html() = default;
  // A string literal of the program: only a literal known when compiling converts.
  template <std::size_t N>
  consteval Html(const char (&literal)[N])  // NOLINT(google-explicit-constructor)
      : literal_(literal, N - 1) {}

  std::string_view View() const { return built_ ? std::string_view(*built_) : literal_; }

  Html& operator+=(const Html& more);
  friend Html operator+(Html a, const Html& b) { return a += b; }

 private:
  friend Html TrustedHtml(std::string html);

  std::string_view literal_;  // a literal, while nothing was joined to it
  std::optional<std::string> built_;
};

// The value as the content of an element: & < > " ' as character references.
Html Text(std::string_view value);
// The value inside a quoted attribute (VALUE="…"): escaped as Text escapes it.
Html Attribute(std::string_view value);
// The value of an attribute written without quotes (VALUE=…): as it is when it holds only letters,
// digits and "-_.@/" (identifiers, dates, amounts), otherwise in quotes, escaped as Attribute
// escapes it, so that nothing in it can end the value; an empty value as "", which keeps the next
// attribute from being read as the value.
Html Unquoted(std::string_view value);
// A URL in an attribute with or without quotes (HREF=…, ACTION=…): see UnquotedAttribute.
Html Url(std::string_view url);
// A whole number in decimal digits.
Html Number(std::int64_t value);
// Text that is page text already: a built-in script's line, a fragment another typed function
// made. Never a value that came from a request, a setting or the database.
Html TrustedHtml(std::string html);

// The escaping the helpers use. HtmlEscape: & < > " ' escaped, safe in text and in a quoted
// attribute. UnquotedAttribute: for URLs, also where they stand without quotes; anything that
// could end the value (blanks, quotes, <, >, `) is percent-encoded first.
std::string HtmlEscape(std::string_view text);
std::string UnquotedAttribute(std::string_view url);

}  // namespace tallibox
