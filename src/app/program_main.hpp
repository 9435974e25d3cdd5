// The program's command line, for tallibox and for the test programs built like it:
//   PROFILE            serves the one request the CGI profile describes
//   --worker FD        stays resident and serves one request after another from the socket FD
//                      (app/resident_program.hpp), as tallibox-server starts it
#pragma once

#include "app/dispatch.hpp"

namespace tallibox {

// Returns the process's exit status.
int ProgramMain(int argc, char** argv, const Routes& routes);

}  // namespace tallibox
