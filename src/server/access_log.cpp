/*
 * Builds each request's log line without the lock, then appends it under the mutex to a pending
 * batch. The batch goes to standard output once it passes 16384 bytes, or at Flush. Say and Errors
 * write out the batch first, so their text comes after the request lines before it.
 */
#include "server/access_log.hpp"

#include <algorithm>
#include <ctime>
#include <iostream>

namespace tallibox::server {

void AccessLog::Request(std::string_view client, std::string_view method, std::string_view path,
                        int status, std::uint64_t bytes, std::chrono::steady_clock::duration took) {
  // Each thread keeps its own formatted second and remakes it only when the clock's second
  // changes, so no lock is needed for it.
  thread_local std::time_t made = 0;
  thread_local char when[32];
  const std::time_t now = std::time(nullptr);
  if (now != made) {
    made = now;
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  }
  std::string line;
  line.reserve(96 + std::min<std::size_t>(path.size(), 200));
  line += when;
  line += ' ';
  line += client.empty() ? "-" : client;
  line += ' ';
  line += method.empty() ? "-" : method;
  line += ' ';
  // The path is cut to 200 bytes. Control bytes, DEL and spaces become '?', so a path cannot break
  // the line or shift its fields; "/a b" is logged as "/a?b".
  std::string shown(path.substr(0, 200));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ') c = '?';
  }
  // Empty fields are written as "-" so that every line has the same fields.
  line += shown.empty() ? "-" : shown;
  line += ' ' + std::to_string(status) + ' ' + std::to_string(bytes) + ' ' +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
          "ms\n";
  std::lock_guard lock(mutex_);
  pending_ += line;
  if (pending_.size() > 16384) FlushLocked();
}

void AccessLog::Flush() {
  std::lock_guard lock(mutex_);
  FlushLocked();
}

void AccessLog::Say(const std::string& text) {
  std::lock_guard lock(mutex_);
  FlushLocked();
  // std::endl also flushes, so the message is not held in the stream's buffer.
  std::cout << text << std::endl;
}

void AccessLog::Errors(const std::string& text) {
  // Empty text returns at once, without taking the lock or writing out the batch.
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  FlushLocked();
  std::cerr << text;
  std::cerr.flush();
}

void AccessLog::FlushLocked() {
  if (pending_.empty()) return;
  std::cout.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  std::cout.flush();
  pending_.clear();
}

}  // namespace tallibox::server
