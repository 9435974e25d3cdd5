// tallibox-server: serves a site. Static site files under /zel/, the program for every request
// under /<CGI directory>/Tallibox.exe, a 404 for anything else.
//
// Connections are served by an event loop (one per core): a connection costs memory, never a
// thread, and every limit is enforced while the request is read. Programs run on a small pool
// of worker threads, at most `programsAtOnce` (or `workers`) at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "server/resident_programs.hpp"

namespace tallibox::server {

struct ServerOptions {
  std::string site;                 // the folder that holds Vendrake.ini
  std::string host = "127.0.0.1";
  int port = 8080;                  // 0: any free port
  std::string program;              // the CGI program; default: tallibox beside this server
  std::chrono::seconds programTimeLimit{30};
  std::size_t programsAtOnce = 8;   // more wait for a turn ...
  std::size_t programQueue = 64;    // ... up to this many; then 503
  // Resident programs that serve the requests, one at a time each (at most as many requests at
  // once); 0: a program run for each request, at most programsAtOnce at once. None: as many as
  // programsAtOnce, but 0 with a `program` given (it is run per request, as a wrapper may need).
  std::optional<std::size_t> workers;
  ResidentLimits workerLimits;
  std::chrono::seconds queueWait{15};

  std::size_t maxBodyBytes = 16u << 20;    // with Content-Length or chunked
  std::size_t maxHeaderCount = 100;
  std::size_t maxHeaderBytes = 64u << 10;  // the whole head, request line included
  std::size_t maxTargetBytes = 8192;
  std::chrono::seconds headTimeLimit{10};    // for a request's whole head
  std::chrono::seconds bodyTimeLimit{60};    // for a request's whole body
  std::chrono::seconds keepAliveTimeout{15};  // between requests on one connection
  std::chrono::seconds sendTimeLimit{60};    // for one whole response
  std::size_t connectionsPerClient = 64;   // open connections from one address
  std::size_t maxConnections = 10000;      // open connections in all
  int threads = 0;                         // event loops; 0: one per core

  // HTTPS: with both files the listener speaks TLS only (SIGHUP reads them again).
  std::string tlsCertificate;  // PEM: the server's certificate, then the intermediates
  std::string tlsKey;          // PEM: its private key, without a passphrase
  // A second, plain listener that answers every request with a redirect to HTTPS.
  std::string redirectHost;
  int redirectPort = -1;  // -1: none; 0: any free port
};

// Serves until SIGINT or SIGTERM; returns the process's exit status. With TLS, SIGHUP reloads
// the certificate and key: a pair that cannot be used is refused and the old one kept.
int RunServer(const ServerOptions& options);

}  // namespace tallibox::server
