/*
 * Parses IP addresses and the Trusted Proxies setting, and decides a request's real client address
 * and scheme. Every address is held as 16 bytes, with IPv4 stored as an IPv4-mapped IPv6 address,
 * so one prefix comparison serves both families. OriginOf reads X-Forwarded-For and
 * X-Forwarded-Proto only when the connection's peer lies in a configured range.
 */
#include "server/trusted_proxies.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace {

constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

bool IsMapped(const IpAddress& address) {
  return std::memcmp(address.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A prefix length: decimal digits without a leading zero (but "0"), at most `most`.
std::optional<int> ParsePrefix(std::string_view text, int most) {
  // At most three digits with no leading zero: "0" and "32" pass, "032" and "08" do not; the
  // comparison with `most` follows the digit loop.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// Compares whole bytes, then the top bits of the next byte: for 12 bits, one byte must match and
// the second must match under mask 0xF0. Zero bits matches every address.
bool SamePrefix(const IpAddress& a, const IpAddress& b, int bits) {
  const int bytes = bits / 8;
  if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(bytes)) != 0) return false;
  const int rest = bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[static_cast<std::size_t>(bytes)] & mask) == (b[static_cast<std::size_t>(bytes)] & mask);
}

// Every value of the headers of that name, in order, as one comma-separated list.
std::vector<std::string_view> ListOf(const HeaderList& headers, std::string_view name) {
  std::vector<std::string_view> items;
  for (const auto& [n, value] : headers) {
    if (!EqualsIgnoringCase(n, name)) continue;
    std::string_view rest = value;
    while (true) {
      const std::size_t comma = rest.find(',');
      // An empty header value yields one empty item, which ParseIpAddress later refuses.
      items.push_back(Trimmed(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return items;
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  const std::string copy(text);
  IpAddress address{};
  if (copy.find(':') == std::string::npos) {
    unsigned char v4[4];
    if (inet_pton(AF_INET, copy.c_str(), v4) != 1) return std::nullopt;
    std::memcpy(address.data(), kMappedPrefix, sizeof kMappedPrefix);
    std::memcpy(address.data() + 12, v4, 4);
    return address;
  }
  if (inet_pton(AF_INET6, copy.c_str(), address.data()) != 1) return std::nullopt;
  return address;
}

std::string IpAddressText(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (IsMapped(address)) {
    inet_ntop(AF_INET, address.data() + 12, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, address.data(), text, sizeof text);
  }
  return text;
}

TrustedProxies TrustedProxies::Parse(std::string_view setting) {
  TrustedProxies proxies;
  while (!setting.empty()) {
    // Entries are split at commas, spaces and tabs, so "a, b" leaves an empty entry, which is
    // skipped.
    const std::size_t end = std::min(setting.find_first_of(", \t"), setting.size());
    const std::string_view entry = setting.substr(0, end);
    setting.remove_prefix(std::min(end + 1, setting.size()));
    if (entry.empty()) continue;
    const std::size_t slash = entry.find('/');
    const auto address = ParseIpAddress(entry.substr(0, slash));
    const auto refuse = [&](const std::string& why) {
      throw std::invalid_argument("Trusted Proxies: \"" + std::string(entry) + "\" " + why);
    };
    if (!address) refuse("is not an IPv4 or IPv6 address or range");
    const bool v4 = entry.substr(0, slash).find(':') == std::string_view::npos;
    Range range{*address, 128};
    if (slash != std::string_view::npos) {
      const auto prefix = ParsePrefix(entry.substr(slash + 1), v4 ? 32 : 128);
      if (!prefix) refuse(v4 ? "has no prefix length of 0 to 32" : "has no prefix length of 0 to 128");
      range.prefix = (v4 ? 96 : 0) + *prefix;
      IpAddress masked{};
      for (int bit = 0; bit < range.prefix; ++bit) {
        const auto byte = static_cast<std::size_t>(bit / 8);
        masked[byte] |= static_cast<unsigned char>(range.network[byte] & (0x80 >> (bit % 8)));
      }
      if (masked != range.network) refuse("has address bits set beyond its prefix");
    }
    proxies.ranges_.push_back(range);
  }
  return proxies;
}

bool TrustedProxies::Trusts(const IpAddress& address) const {
  for (const Range& range : ranges_) {
    if (SamePrefix(range.network, address, range.prefix)) return true;
  }
  return false;
}

bool TrustedProxies::Trusts(std::string_view address) const {
  const auto parsed = ParseIpAddress(address);
  return parsed && Trusts(*parsed);
}

RequestOrigin OriginOf(std::string_view peer, bool secure, const HeaderList& headers,
                       const TrustedProxies& proxies) {
  RequestOrigin origin{std::string(peer), secure};
  const auto peerAddress = ParseIpAddress(peer);
  // A peer that is not an address stays as given and its headers are ignored; a parsed address is
  // rewritten in its normal text form.
  if (!peerAddress) return origin;
  origin.client = IpAddressText(*peerAddress);
  if (!proxies.Trusts(*peerAddress)) return origin;

  const std::vector<std::string_view> forwarded = ListOf(headers, "X-Forwarded-For");
  for (auto item = forwarded.rbegin(); item != forwarded.rend(); ++item) {
    const auto address = ParseIpAddress(*item);
    if (!address) break;  // the chain is not to be read past this: the nearest proxy stands
    origin.client = IpAddressText(*address);
    if (!proxies.Trusts(*address)) break;
  }
  const std::vector<std::string_view> schemes = ListOf(headers, "X-Forwarded-Proto");
  if (!schemes.empty()) {
    // Only the last value counts, and only "https" or "http"; anything else keeps the connection's
    // own TLS state.
    if (EqualsIgnoringCase(schemes.back(), "https")) origin.https = true;
    if (EqualsIgnoringCase(schemes.back(), "http")) origin.https = false;
  }
  return origin;
}

}  // namespace tallibox::server
