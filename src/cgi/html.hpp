// The helpers that write a value into a page. HtmlEscape: & < > " ' escaped, safe in text and in
// a quoted attribute. UnquotedAttribute: for the page lines whose HREF values stand without
// quotes; anything that could end the value (blanks, quotes, <, >, `) is percent-encoded first.
#pragma once

#include <string>
#include <string_view>

namespace tallibox {

std::string HtmlEscape(std::string_view text);
std::string UnquotedAttribute(std::string_view url);

}  // namespace tallibox
