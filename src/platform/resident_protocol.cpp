/*
 * Builds and parses the two messages: a call is the profile path, a NUL, the errors-file path and
 * a final NUL, and an answer is the exit status in decimal. Each parser rejects any message not of
 * exactly that shape.
 */
#include "platform/resident_protocol.hpp"

#include <charconv>

namespace tallibox {

std::string ResidentCallMessage(const ResidentCall& call) {
  std::string message = call.profile;
  message += '\0';
  message += call.errorsFile;
  message += '\0';
  return message;
}

std::optional<ResidentCall> ParseResidentCall(std::string_view message) {
  const std::size_t first = message.find('\0');
  if (first == 0 || first == std::string_view::npos) return std::nullopt;
  const std::size_t second = message.find('\0', first + 1);
  // For "p\0e\0", first is 1 and second is 3, the last byte. An empty second path, a missing
  // second NUL (npos) or bytes after it are all rejected.
  if (second == first + 1 || second != message.size() - 1) return std::nullopt;
  return ResidentCall{std::string(message.substr(0, first)),
                      std::string(message.substr(first + 1, second - first - 1))};
}

std::string ResidentAnswerMessage(int exitStatus) { return std::to_string(exitStatus); }

std::optional<int> ParseResidentAnswer(std::string_view message) {
  int status = 0;
  const auto [end, error] = std::from_chars(message.data(), message.data() + message.size(), status);
  // from_chars accepts a leading '-', so negative statuses parse. Any byte after the digits fails
  // the end test.
  if (error != std::errc() || end != message.data() + message.size() || message.empty()) {
    return std::nullopt;
  }
  return status;
}

}  // namespace tallibox
