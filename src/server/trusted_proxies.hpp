// The reverse proxies the server trusts (the site's `Trusted Proxies` setting: addresses and
// CIDR ranges, IPv4 and IPv6), and what a request's client address and scheme are: the peer's
// own, or, from a trusted proxy only, those its X-Forwarded-For and X-Forwarded-Proto headers
// name. Plain functions, free of the HTTP engine.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/request_rules.hpp"

namespace tallibox::server {

// An IPv4 or IPv6 address as 16 bytes; IPv4 as IPv4-mapped IPv6 (::ffff:a.b.c.d), so that one
// comparison serves both.
using IpAddress = std::array<unsigned char, 16>;

// A plain address ("192.0.2.1", "2001:db8::1"), strictly: no brackets, zone, port or blanks.
std::optional<IpAddress> ParseIpAddress(std::string_view text);
// The address in its one canonical form: dotted IPv4 for an IPv4 or IPv4-mapped address, else
// the shortest IPv6 form, so that two spellings of one address count as one client.
std::string IpAddressText(const IpAddress& address);

class TrustedProxies {
 public:
  // The setting's entries, separated by commas or blanks: addresses, and ranges written
  // "address/prefix" (0-32 for IPv4, 0-128 for IPv6; no bit set beyond the prefix). Throws
  // std::invalid_argument naming the first entry that is neither.
  static TrustedProxies Parse(std::string_view setting);

  bool Empty() const { return ranges_.empty(); }
  bool Trusts(const IpAddress& address) const;
  bool Trusts(std::string_view address) const;

 private:
  struct Range {
    IpAddress network{};
    int prefix = 128;  // bits of the 16 bytes
  };
  std::vector<Range> ranges_;
};

// Who sent a request, and over which scheme.
struct RequestOrigin {
  std::string client;  // the client's address, canonical when it is one
  bool https = false;
};

// The origin of a request from `peer` (`secure`: over TLS). Only when the peer is a trusted
// proxy: the client is the rightmost address of X-Forwarded-For that is not itself trusted (the
// leftmost when all are; the nearest trusted one when an entry is not an address), and the
// scheme is the last one X-Forwarded-Proto names ("http" or "https"). Otherwise both headers
// are ignored.
RequestOrigin OriginOf(std::string_view peer, bool secure, const HeaderList& headers,
                       const TrustedProxies& proxies);

}  // namespace tallibox::server
