/*
 * Starts the server: picks the CGI program (by default `tallibox` in the running executable's
 * folder), returns 1 when it cannot be executed, ignores SIGPIPE, fills in an unset worker count
 * and runs the Engine.
 */
#include "server/server.hpp"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "server/engine.hpp"

namespace tallibox::server {
namespace {

std::string ProgramBesideServer() {
  std::error_code ec;
  // When the link cannot be read the path is empty, and the result is the bare name "tallibox".
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "tallibox").string();
}

}  // namespace

int RunServer(const ServerOptions& options) {
  const std::string program = options.program.empty() ? ProgramBesideServer() : options.program;
  if (access(program.c_str(), X_OK) != 0) {
    std::cerr << "tallibox-server: cannot run the program " << program << '\n';
    return 1;
  }
  // Writing to a connection the client closed must not end the server.
  signal(SIGPIPE, SIG_IGN);
  ServerOptions resolved = options;
  if (!resolved.workers) resolved.workers = options.program.empty() ? options.programsAtOnce : 0;
  Engine engine(resolved, program);
  return engine.Run();
}

}  // namespace tallibox::server
