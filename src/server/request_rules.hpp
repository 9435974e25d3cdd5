// The rules the web server applies to a request's head before it serves it: how the body is
// framed, which host it names, which path the target names, which part of a file a Range asks for, and how the
// Cookie headers are handed on. Plain functions, free of the HTTP engine, so that each rule can
// be tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallibox::server {

using HeaderList = std::vector<std::pair<std::string_view, std::string_view>>;

// Why the body's framing is ambiguous, or nothing when it is sound: at most one Content-Length,
// digits only; at most one Transfer-Encoding, exactly "chunked", and never beside a
// Content-Length. Anything else could let a second request hide in the body.
std::optional<std::string> FramingFault(const HeaderList& headers);

// The error page's sentence when the request's Host header is unusable, or nothing when it is
// sound: exactly one on an HTTP/1.1 request (`version` 11), at most one on HTTP/1.0, and a host
// with an optional port as an address writes them ("name", "name:8080", "[2001:db8::1]:443").
// Two Host headers could make the server and a proxy in front of it see two different sites.
std::optional<std::string> HostFault(const HeaderList& headers, unsigned version);

// The URL path with %XX escapes decoded ("+" stays a plus; a stray "%" stays as it is).
std::string DecodeUrlPath(std::string_view path);

struct RequestTarget {
  std::string path;   // decoded
  std::string query;  // raw, after "?"
};
// Splits an origin-form ("/a/b?q") or absolute-form ("http://host/a/b?q") target; nothing for
// any other form.
std::optional<RequestTarget> SplitTarget(std::string_view target);

// The answer to a Range header for a file of `size` bytes. Only one range is served: a header
// asking for several, or one we do not understand, gets the whole file.
struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
ByteRange ParseRange(std::string_view header, std::uint64_t size);

// All Cookie headers of a request as one header value: every cookie named `sessionCookie`
// first, then the others in the order they came, joined by "; ". The program reads header
// values only up to 4095 characters, so the session cookie must come first to survive a long
// header.
std::string JoinCookieHeaders(const std::vector<std::string_view>& values,
                              std::string_view sessionCookie);

}  // namespace tallibox::server
