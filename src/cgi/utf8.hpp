// UTF-8, the one character encoding of the pages, the forms, the database and the export files.
#pragma once

#include <cstddef>
#include <string_view>

namespace tallibox {

// True when `text` is well-formed UTF-8: no stray continuation byte, no cut or overlong sequence,
// no surrogate and nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The first `characters` characters of a UTF-8 text (all of it when it is shorter); a cut never
// falls inside a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t characters);

}  // namespace tallibox
