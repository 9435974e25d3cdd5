// Open connections, in all and from each client address: what the engine asks before it takes
// a new connection on.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tallibox::server {

class ConnectionCounts {
 public:
  enum class Admission { Admitted, TooManyFromClient, TooMany };

  // TooMany: not counted at all. TooManyFromClient: counted in all (the connection is open to
  // be refused) but not against its client.
  Admission Admit(const std::string& client, std::size_t perClient, std::size_t most);
  // `counted`: the connection was admitted (it counts against its client).
  void Release(const std::string& client, bool counted);

 private:
  std::mutex mutex_;
  std::size_t total_ = 0;
  std::unordered_map<std::string, std::size_t> perClient_;
};

}  // namespace tallibox::server
