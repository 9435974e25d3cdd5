/*
 * Checks and takes apart the head of an HTTP request as plain string functions. The framing and
 * Host rules return a sentence naming the first fault they find, or nothing. SplitTarget and
 * DecodeUrlPath turn the target into a decoded path and a raw query, ParseRange picks the one byte
 * range to serve, and JoinCookieHeaders merges the Cookie headers with the session cookie first.
 * The helpers in the unnamed namespace (trimming, digit and hex checks) keep no state, so the
 * functions can be called in any order.
 */
#include "server/request_rules.hpp"

#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace {

// Strips only spaces and tabs, the optional whitespace around header values; any other whitespace
// stays and then fails the callers' character checks.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  // An empty text is not a number, so a "Content-Length:" with no value is reported as a fault.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A decimal number of at most 18 digits (no overflow).
std::optional<std::uint64_t> Number(std::string_view text) {
  // Eighteen digits reach at most 999,999,999,999,999,999, below the uint64 limit of about 1.8e19,
  // so the loop cannot wrap; a longer number yields nothing, and ParseRange then serves the whole
  // file.
  if (!AllDigits(text) || text.size() > 18) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A Host header's value: uri-host [":" port] as RFC 3986 writes them, an IPv6 address in
// brackets or a name of unreserved, percent-encoded and sub-delimiter characters.
bool IsHostValue(std::string_view value) {
  std::string_view host = value;
  std::string_view port;
  if (!value.empty() && value.front() == '[') {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (const char c : value.substr(1, close - 1)) {
      if (HexValue(c) < 0 && c != ':' && c != '.') return false;
    }
    // The bracketed part is already checked, so the name loop below gets an empty host; after ']'
    // only nothing or ":port" may follow, and "[::1]x" fails.
    host = {};
    port = value.substr(close + 1);
    if (!port.empty() && port.front() != ':') return false;
  } else {
    // Without brackets the first ':' ends the host, so "a:b:80" leaves the port ":b:80", which
    // fails the digit check at the end.
    const std::size_t colon = value.find(':');
    host = value.substr(0, colon);
    if (colon != std::string_view::npos) port = value.substr(colon);
  }
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
    // An escape needs two hex digits after the '%'; i then skips them so they are not checked
    // again as plain characters.
    const bool escape = c == '%' && i + 2 < host.size() && HexValue(host[i + 1]) >= 0 &&
                        HexValue(host[i + 2]) >= 0;
    if (!plain && !escape) return false;
    if (escape) i += 2;
  }
  // A port starts with ':'; the rest must be digits. An empty rest ("name:") passes, and so does
  // an empty value.
  return port.empty() || port.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> FramingFault(const HeaderList& headers) {
  int lengths = 0;
  int encodings = 0;
  for (const auto& [name, value] : headers) {
    if (EqualsIgnoringCase(name, "Content-Length")) {
      ++lengths;
      // Each value is checked as soon as it is met, so a bad value is reported before any
      // duplicate count; the counts are judged only after all headers are seen.
      if (!AllDigits(Trim(value))) return "a Content-Length that is not a number";
    } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
      ++encodings;
      if (!EqualsIgnoringCase(Trim(value), "chunked")) {
        return "a Transfer-Encoding other than chunked";
      }
    }
  }
  if (lengths > 1) return "more than one Content-Length";
  if (encodings > 1) return "more than one Transfer-Encoding";
  // Content-Length: 5 together with Transfer-Encoding: chunked passes both checks in the loop and
  // is refused here.
  if (lengths > 0 && encodings > 0) return "both Content-Length and Transfer-Encoding";
  return std::nullopt;
}

std::optional<std::string> HostFault(const HeaderList& headers, unsigned version) {
  int hosts = 0;
  for (const auto& [name, value] : headers) {
    if (!EqualsIgnoringCase(name, "Host")) continue;
    ++hosts;
    if (!IsHostValue(Trim(value))) return "The request's Host header is malformed.";
  }
  if (hosts > 1) return "The request has more than one Host header.";
  // Only HTTP/1.0 (version 10) may leave out Host; any other version number needs exactly one.
  if (hosts == 0 && version != 10) return "The request has no Host header.";
  return std::nullopt;
}

std::string DecodeUrlPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded, so "/a%2Fb" becomes "/a/b". A "%zz", or a
    // '%' in either of the last two places, is copied unchanged. The result can hold any byte,
    // including control characters and '/'.
    if (path[i] == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 &&
        HexValue(path[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::optional<RequestTarget> SplitTarget(std::string_view target) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() &&
        EqualsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
      target.remove_prefix(scheme.size());
      const std::size_t slash = target.find_first_of("/?");
      if (slash == std::string_view::npos) return RequestTarget{"/", ""};
      target.remove_prefix(slash);
      if (target.front() == '?') return RequestTarget{"/", std::string(target.substr(1))};
      break;
    }
  }
  // Anything that does not start with '/' by now, such as "*" or "host:443", is not a form this
  // function accepts.
  if (target.empty() || target.front() != '/') return std::nullopt;
  const std::size_t question = target.find('?');
  RequestTarget split;
  // Only the path is decoded. The query keeps its escapes, so a decoded '?' in the path cannot
  // split it a second time.
  split.path = DecodeUrlPath(target.substr(0, question));
  if (question != std::string_view::npos) split.query = std::string(target.substr(question + 1));
  return split;
}

ByteRange ParseRange(std::string_view header, std::uint64_t size) {
  // Any header this cannot read yields this default, the whole file: a unit other than bytes,
  // several ranges, or a number of more than 18 digits.
  const ByteRange whole;
  header = Trim(header);
  const std::size_t eq = header.find('=');
  if (eq == std::string_view::npos || !EqualsIgnoringCase(Trim(header.substr(0, eq)), "bytes")) {
    return whole;
  }
  const std::string_view spec = Trim(header.substr(eq + 1));
  if (spec.find(',') != std::string_view::npos) return whole;  // several ranges
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = Trim(spec.substr(0, dash));
  const std::string_view to = Trim(spec.substr(dash + 1));
  ByteRange range;
  range.kind = ByteRange::Kind::Part;
  // Suffix range: with size 1000, "bytes=-500" gives 500..999 and "bytes=-5000" is capped to
  // 0..999. "-0", or any suffix on an empty file, is unsatisfiable.
  if (from.empty()) {  // the last n bytes
    const auto n = Number(to);
    if (!n) return whole;
    if (*n == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable, 0, 0};
    range.first = size - std::min(*n, size);
    range.last = size - 1;
    return range;
  }
  const auto first = Number(from);
  if (!first) return whole;
  // An open end ("bytes=100-") runs to the last byte. An end past the file is clamped, so size
  // 1000 with "bytes=0-9999" gives 0..999. An end below the start makes the header unreadable
  // rather than unsatisfiable.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto end = Number(to);
    if (!end || *end < *first) return whole;
    last = std::min(*end, last);
  }
  // Checked after the end is clamped. A start at or past the end of the file cannot be served, for
  // example size 1000 with "bytes=1000-", and with size 0 no start can.
  if (*first >= size) return {ByteRange::Kind::Unsatisfiable, 0, 0};
  range.first = *first;
  range.last = last;
  return range;
}

std::string JoinCookieHeaders(const std::vector<std::string_view>& values,
                              std::string_view sessionCookie) {
  std::vector<std::string_view> session, others;
  for (std::string_view value : values) {
    while (!value.empty()) {
      // Splits each header at ';' and trims each pair; the empty pieces left by ";;" or a trailing
      // ';' are dropped.
      const std::size_t end = std::min(value.find(';'), value.size());
      const std::string_view pair = Trim(value.substr(0, end));
      value.remove_prefix(std::min(end + 1, value.size()));
      if (pair.empty()) continue;
      // A pair counts as the session cookie only when its name is exactly sessionCookie followed
      // by '='. With sessionCookie "s", "s=9" matches, but "sx=9" and a bare "s" do not; values
      // {"a=1; s=9", "b=2"} join to "s=9; a=1; b=2".
      const bool isSession = pair.size() > sessionCookie.size() &&
                             pair.substr(0, sessionCookie.size()) == sessionCookie &&
                             pair[sessionCookie.size()] == '=';
      (isSession ? session : others).push_back(pair);
    }
  }
  std::string joined;
  for (const auto* list : {&session, &others}) {
    for (const std::string_view pair : *list) {
      if (!joined.empty()) joined += "; ";
      joined += pair;
    }
  }
  return joined;
}

}  // namespace tallibox::server
