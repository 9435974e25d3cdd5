/*
 * Counts open connections in all and per client address under one mutex; every Admit that does not
 * return TooMany must be matched by exactly one Release.
 */
#include "server/connection_counts.hpp"

namespace tallibox::server {

ConnectionCounts::Admission ConnectionCounts::Admit(const std::string& client,
                                                    std::size_t perClient, std::size_t most) {
  std::lock_guard lock(mutex_);
  if (total_ >= most) return Admission::TooMany;
  ++total_;
  // A client seen for the first time enters at zero; Release erases an entry once it is back at
  // zero.
  std::size_t& count = perClient_[client];
  if (count >= perClient) return Admission::TooManyFromClient;
  ++count;
  return Admission::Admitted;
}

void ConnectionCounts::Release(const std::string& client, bool counted) {
  std::lock_guard lock(mutex_);
  --total_;
  const auto it = perClient_.find(client);
  if (it == perClient_.end()) return;
  if (counted) --it->second;
  if (it->second == 0) perClient_.erase(it);
}

}  // namespace tallibox::server
