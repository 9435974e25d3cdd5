// An INI-format file read the way the Windows profile routine reads it, for the calls this program
// makes: section and key names matched without regard to case, key names listed in file order,
// blanks around names and values removed, one pair of enclosing quotes removed, lines beginning
// with ";" ignored, and results cut to what a 4096-character buffer holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallibox {

class ProfileFile {
 public:
  // The size of the caller's buffer: a value is cut to one character less (room for the
  // terminator), a key-name list to two less.
  static constexpr std::size_t kBufferSize = 4096;

  // Reads and parses the whole file; throws RequestFailure when it cannot be read.
  static ProfileFile Load(const std::string& path);
  static ProfileFile Parse(std::string_view text);

  // The value of a key; the empty text when the section or key is missing. With an empty key,
  // the names of all keys of the section, each followed by NUL (the final terminator left off).
  std::string Value(std::string_view section, std::string_view key) const;
  std::string KeyList(std::string_view section) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

}  // namespace tallibox
