// Reading the program's output file into an HTTP response.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallibox::server {

struct ProgramResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// An output file that begins with an HTTP status line is sent as it stands; otherwise its lines
// up to the first empty line are headers (a Location header makes it a redirect) and the status
// is 200. Nothing usable (an empty file, a malformed status line or header): no value.
std::optional<ProgramResponse> ParseProgramOutput(std::string_view output);

}  // namespace tallibox::server
