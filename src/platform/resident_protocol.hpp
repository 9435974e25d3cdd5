// The messages between tallibox-server and a resident program (`tallibox --worker FD`), one
// request at a time on a socket pair of type SOCK_SEQPACKET, so that each message arrives whole:
// the server sends the paths of the request's profile and of the file for the request's standard
// error, each followed by a NUL; the program answers, once the output file is complete, with the
// exit status that a program run for the request alone would have had, in decimal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallibox {

// The option that starts the program resident, followed by the socket's descriptor.
inline constexpr std::string_view kResidentOption = "--worker";
// The descriptor the server gives the socket in the programs it starts.
inline constexpr int kResidentSocket = 3;
// No message is longer: two paths.
inline constexpr std::size_t kResidentMessageBytes = 8192;

struct ResidentCall {
  std::string profile;
  std::string errorsFile;
};

std::string ResidentCallMessage(const ResidentCall& call);
// The call a message holds; none when it is not one.
std::optional<ResidentCall> ParseResidentCall(std::string_view message);

std::string ResidentAnswerMessage(int exitStatus);
// The exit status an answer holds; none when it is not one.
std::optional<int> ParseResidentAnswer(std::string_view message);

}  // namespace tallibox
