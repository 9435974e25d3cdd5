/*
 * Turns entries into the escaped, comma-terminated text of the form's hidden lists, and splits
 * such text back into entries.
 */
#include "expenses/expense_field_lists.hpp"

namespace tallibox {
namespace {

// Undoes ListEntry for one entry. A "%" counts only when "2" and one more character follow, so
// "%25" gives "%" and "%2C" gives ",", while "%2A" or a trailing "%2" stays as written.
std::string DecodeEntry(std::string_view text) {
  std::string entry;
  entry.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '2') {
      const char code = text[i + 2];
      if (code == '5') {
        entry += '%';
        i += 2;
        continue;
      }
      if (code == 'C' || code == 'c') {
        entry += ',';
        i += 2;
        continue;
      }
    }
    entry += text[i];
  }
  return entry;
}

}  // namespace

std::string ListEntry(std::string_view text) {
  std::string entry;
  entry.reserve(text.size() + 1);
  for (const char c : text) {
    if (c == '%') {
      entry += "%25";
    } else if (c == ',') {
      entry += "%2C";
    } else {
      entry += c;
    }
  }
  entry += ',';
  return entry;
}

std::string EncodeList(const std::vector<std::string>& entries) {
  std::string list;
  for (const std::string& entry : entries) list += ListEntry(entry);
  return list;
}

std::vector<std::string> DecodeList(std::string_view list) {
  std::vector<std::string> entries;
  // "a,b," yields a and b, since nothing follows the last comma; text %2C inside an entry was
  // encoded %252C and decodes back to %2C.
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    entries.push_back(DecodeEntry(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return entries;
}

}  // namespace tallibox
