// tallibox-server: serves a site. Static site files under /zel/, the program for every request
// under /<CGI directory>/Tallibox.exe, a 404 for anything else.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tallibox::server {

struct ServerOptions {
  std::string site;                 // the folder that holds Vendrake.ini
  std::string host = "127.0.0.1";
  int port = 8080;                  // 0: any free port
  std::string program;              // the CGI program; default: tallibox beside this server
  std::chrono::seconds programTimeLimit{30};
  std::size_t programsAtOnce = 8;   // more wait for a turn ...
  std::size_t programQueue = 64;    // ... up to this many; then 503
  std::chrono::seconds queueWait{15};
  std::size_t maxBodyBytes = 16u << 20;
  std::size_t maxHeaderCount = 100;
  std::size_t maxHeaderBytes = 64u << 10;
  int threads = 64;
};

// Serves until SIGINT or SIGTERM; returns the process's exit status.
int RunServer(const ServerOptions& options);

}  // namespace tallibox::server
