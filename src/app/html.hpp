// The one helper that writes a value into a page: & < > " ' escaped, safe both in text and in a
// quoted attribute.
#pragma once

#include <string>
#include <string_view>

namespace tallibox {

std::string HtmlEscape(std::string_view text);

}  // namespace tallibox
