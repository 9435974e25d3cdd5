/*
 * Parses INI text into sections kept in file order, each holding its key and value entries in
 * order. Load reads the whole file and hands the text to Parse. Lookups go through FindSection,
 * which returns the first section whose name matches without regard to case. Value returns the
 * first matching key, cut to kBufferSize - 1 characters, and with an empty key it returns
 * KeyList's NUL-separated names instead. The ASCII case helpers are shared with other code.
 */
#include "platform/profile_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// Blanks are space, tab and carriage return, so lines ending in CRLF lose their '\r' here.
std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view StripEnclosingQuotes(std::string_view s) {
  // Only a matching pair is removed: 'a' gives a, "a' stays as it is, and "" gives the empty text.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    s.remove_prefix(1);
    s.remove_suffix(1);
  }
  return s;
}

// ASCII only: every other byte is returned unchanged, whatever the locale.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

ProfileFile ProfileFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw RequestFailure(kFailureFileNotFound,
                         "Cannot read " + path + ": " + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file is not an error: it parses to a file with no sections.
  if (in.bad()) {
    throw RequestFailure(kFailureFileAccess, "Cannot read " + path);
  }
  return Parse(text.str());
}

ProfileFile ProfileFile::Parse(std::string_view text) {
  ProfileFile file;
  Section* current = nullptr;
  while (!text.empty()) {
    // A last line without '\n' gives npos here. substr then takes the rest of the text, and the
    // text becomes empty, which ends the loop.
    const std::size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    // A ';' counts only as the first character after trimming, so "a=b ;c" keeps ";c" in its
    // value.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // The name runs to the first ']', or to the end of the line when there is none: "[ Main ]"
      // gives Main.
      std::string_view name = line.substr(1);
      name = TrimBlanks(name.substr(0, name.find(']')));
      // A section that appears twice reads as one, the keys of its first appearance first.
      current = nullptr;
      for (Section& s : file.sections_) {
        if (EqualsIgnoringCase(s.name, name)) current = &s;
      }
      if (current == nullptr) {
        // current is set again right after each push_back, so a reallocation of sections_ never
        // leaves it pointing at freed memory.
        file.sections_.push_back(Section{std::string(name), {}});
        current = &file.sections_.back();
      }
      continue;
    }
    const std::size_t eq = line.find('=');
    // Lines before the first section, or without '=', are dropped. Only the first '=' splits the
    // line: "a=b=c" gives key a and value b=c.
    if (current == nullptr || eq == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    if (key.empty()) continue;
    const std::string_view value = StripEnclosingQuotes(TrimBlanks(line.substr(eq + 1)));
    // A duplicate key is stored again, but Value returns its first entry.
    current->entries.push_back(Entry{std::string(key), std::string(value)});
  }
  return file;
}

const ProfileFile::Section* ProfileFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_) {
    if (EqualsIgnoringCase(s.name, name)) return &s;
  }
  return nullptr;
}

std::string ProfileFile::Value(std::string_view section, std::string_view key) const {
  if (key.empty()) return KeyList(section);
  const Section* s = FindSection(section);
  if (s == nullptr) return {};
  for (const Entry& e : s->entries) {
    // At most 4095 characters are returned, the room left beside the terminator.
    if (EqualsIgnoringCase(e.key, key)) return e.value.substr(0, kBufferSize - 1);
  }
  return {};
}

std::string ProfileFile::KeyList(std::string_view section) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return {};
  std::string list;
  for (const Entry& e : s->entries) {
    list += e.key;
    list += '\0';
  }
  // The whole list needs one more character for its final terminator; when that does not fit,
  // the routine keeps what fits before two terminators.
  if (list.size() + 1 > kBufferSize) list.resize(kBufferSize - 2);
  // With keys a and bc the list is "a\0bc\0". A 4095-character list needs 4096 with its
  // terminator, which still fits. A 4096-character list does not, and is cut to 4094.
  return list;
}

}  // namespace tallibox
