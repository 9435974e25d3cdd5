#include "server/cgi_response.hpp"

#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace {

// An output that begins with this is a whole response with its own status line.
constexpr std::string_view kStatusLinePrefix = "HTTP/";
// A status code's digits, in a status line and in a Status header.
constexpr std::size_t kStatusCodeDigits = 3;

// The next line without its line end; advances `rest`. No value when the text is used up.
std::optional<std::string_view> NextLine(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  const std::size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<ProgramResponse> ParseProgramOutput(std::string_view output) {
  if (output.empty()) return std::nullopt;
  ProgramResponse response;
  std::string_view rest = output;
  bool statusLine = false;
  if (output.starts_with(kStatusLinePrefix)) {
    const std::string_view line = *NextLine(rest);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 1 + kStatusCodeDigits) {
      return std::nullopt;
    }
    const std::string_view code = line.substr(space + 1, kStatusCodeDigits);
    if (code.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    response.status = std::stoi(std::string(code));
    if (response.status < 100 || response.status > 599) return std::nullopt;
    statusLine = true;
  }
  while (const auto line = NextLine(rest)) {
    if (line->empty()) break;
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view value = line->substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    response.headers.emplace_back(std::string(line->substr(0, colon)), std::string(value));
  }
  response.body = std::string(rest);
  if (!statusLine) {
    for (const auto& [name, value] : response.headers) {
      if (EqualsIgnoringCase(name, "Location")) response.status = 302;
    }
    for (const auto& [name, value] : response.headers) {
      if (EqualsIgnoringCase(name, "Status") && value.size() >= kStatusCodeDigits &&
          value.substr(0, kStatusCodeDigits).find_first_not_of("0123456789") == std::string::npos) {
        response.status = std::stoi(value.substr(0, kStatusCodeDigits));
      }
    }
  }
  return response;
}

}  // namespace tallibox::server
