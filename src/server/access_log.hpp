// The access log on standard output: one line a request (time, address, method, path, status,
// body bytes, milliseconds), written in batches; never a query string, a cookie or a form value.
// The server's own messages and the programs' standard error pass through it too, so that
// lines are never interleaved.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace tallibox::server {

class AccessLog {
 public:
  // Adds a request's line; the batch is written when it grows large or at Flush.
  void Request(std::string_view client, std::string_view method, std::string_view path,
               int status, std::uint64_t bytes, std::chrono::steady_clock::duration took);
  void Flush();
  // A line of the server's own on standard output, after the pending requests.
  void Say(const std::string& text);
  // What a program wrote to its standard error, passed on to ours as it stands.
  void Errors(const std::string& text);

 private:
  void FlushLocked();
  std::mutex mutex_;
  std::string pending_;
};

}  // namespace tallibox::server
