/*
 * Chooses between the two ways the program runs. With the resident option and a socket number, it
 * hands the socket to ServeResident. Otherwise it joins the arguments into the profile path and
 * serves a single request through RunRequest.
 */
#include "app/program_main.hpp"

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

#include "app/request.hpp"
#include "app/resident_program.hpp"
#include "cgi/response.hpp"
#include "platform/resident_protocol.hpp"

namespace tallibox {

int ProgramMain(int argc, char** argv, const Routes& routes) {
  if (argc >= 2 && argv[1] == kResidentOption) {
    int socket = -1;
    // Requires exactly three arguments and a number that is whole, non-negative and parses
    // completely, so "5x" or a missing number exits with status 2.
    const std::string_view fd = argc == 3 ? std::string_view(argv[2]) : std::string_view();
    if (std::from_chars(fd.data(), fd.data() + fd.size(), socket).ptr != fd.data() + fd.size() ||
        fd.empty() || socket < 0) {
      std::cerr << "usage: tallibox " << kResidentOption << " FD\n";
      return 2;
    }
    return ServeResident(socket, routes);
  }
  // The command line of a WinCGI program: the profile's path.
  std::string commandLine;
  // Arguments are rejoined with single spaces, so a profile path split at its spaces is
  // reassembled.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  Request request;
  return RunRequest(request, commandLine, [&] { RunApplication(request, routes); });
}

}  // namespace tallibox
