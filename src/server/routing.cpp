/*
 * Turns a parsed request head into a RouteDecision: refuse it, answer with an error page, redirect
 * it, serve a file from the site folder, or call the program with a CGI-style call. RouteRequest
 * and RouteToHttps first work out the client and scheme with OriginOf. Decide or DecideHttps then
 * apply their checks in a fixed order, framing and target first. Last, the client and scheme are
 * copied onto the decision. Cookies are joined the same way for the file request's session token
 * and for the program's headers, so both read the same session.
 */
#include "server/routing.hpp"

#include <optional>
#include <vector>

#include "auth/sessions.hpp"
#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace {

constexpr const char* kServerSoftware = "tallibox-server/1.0";
constexpr std::string_view kSiteFolder = "/zel/";

// The first header of that name; "" when there is none.
std::string_view FirstHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (EqualsIgnoringCase(n, name)) return v;
  }
  return {};
}

// Every Cookie header's value, in the order they came, for JoinCookieHeaders.
std::vector<std::string_view> CookieHeaders(const HeaderList& headers) {
  std::vector<std::string_view> cookies;
  for (const auto& [name, value] : headers) {
    if (EqualsIgnoringCase(name, "Cookie")) cookies.push_back(value);
  }
  return cookies;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The program's own path, or a path below it; "/cgi-win/Tallibox.exefoo" is neither.
bool IsProgramPath(std::string_view path, std::string_view prefix) {
  // Matches the prefix without regard to case, then needs the path to end there or go on with '/';
  // with prefix "/cgi-win/Tallibox.exe", "/CGI-WIN/tallibox.exe/x" matches.
  return StartsWithIgnoringCase(path, prefix) &&
         (path.size() == prefix.size() || path[prefix.size()] == '/');
}

bool HasControlCharacter(std::string_view path) {
  for (const char c : path) {
    // Catches bytes below 0x20 and DEL. The check runs on the decoded path, so a "%0A" in the
    // target is caught too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Lists the same methods as ProgramTakes; it is set as decision.allow on the 405 answer.
constexpr std::string_view kProgramMethods = "GET, HEAD, POST, PUT, DELETE, OPTIONS, PATCH";

bool ProgramTakes(std::string_view method) {
  // Method names are compared with case, so "get" gets a 405.
  for (const std::string_view taken : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    if (method == taken) return true;
  }
  return false;
}

RouteDecision Answer(RouteDecision::Kind kind, int status, std::string message) {
  RouteDecision decision;
  decision.kind = kind;
  decision.status = status;
  decision.message = std::move(message);
  return decision;
}

FormKind FormOf(std::string_view method, std::string_view contentType) {
  // Only POST bodies are treated as forms. A prefix match lets parameters such as "; boundary=..."
  // follow, and the type name ignores case.
  if (method != "POST") return FormKind::None;
  if (StartsWithIgnoringCase(contentType, "multipart/form-data")) return FormKind::Multipart;
  if (StartsWithIgnoringCase(contentType, "application/x-www-form-urlencoded")) {
    return FormKind::UrlEncoded;
  }
  return FormKind::None;
}

SiteFileRequest SiteFileRequestFor(const RequestHead& head, std::string_view path) {
  SiteFileRequest request;
  // Keeps what follows "/zel/", so "/zel/css/a.css" gives "css/a.css"; only the first of each
  // conditional header is used.
  request.relative = std::string(path.substr(kSiteFolder.size()));
  request.range = std::string(FirstHeader(head.headers, "Range"));
  request.ifRange = std::string(FirstHeader(head.headers, "If-Range"));
  request.ifNoneMatch = std::string(FirstHeader(head.headers, "If-None-Match"));
  request.ifModifiedSince = std::string(FirstHeader(head.headers, "If-Modified-Since"));
  // The token is read from the same joined Cookie value that the program gets, so a session cookie
  // in any Cookie header is found first.
  request.sessionToken =
      CookieFromHeader(JoinCookieHeaders(CookieHeaders(head.headers), kSessionCookie), kSessionCookie);
  return request;
}

// The call's headers: every header as it came, but the Cookie headers as one, at the place of
// the first, with the session first, so that what the program reads is what the server reads.
std::vector<std::pair<std::string, std::string>> ProgramHeaders(const HeaderList& headers) {
  std::vector<std::pair<std::string, std::string>> passed;
  std::vector<std::string_view> cookies;
  // With session cookie S, the headers Cookie: a=1, Accept: x, Cookie: S=2 are passed as Cookie:
  // "S=2; a=1" followed by Accept: x. cookieAt marks the slot kept at the first Cookie header.
  std::size_t cookieAt = 0;
  for (const auto& [name, value] : headers) {
    if (EqualsIgnoringCase(name, "Cookie")) {
      if (cookies.empty()) {
        cookieAt = passed.size();
        passed.emplace_back(std::string(name), std::string());
      }
      cookies.push_back(value);
      continue;
    }
    passed.emplace_back(std::string(name), std::string(value));
  }
  if (!cookies.empty()) passed[cookieAt].second = JoinCookieHeaders(cookies, kSessionCookie);
  return passed;
}

CgiCall ProgramCall(const RequestHead& head, const RequestTarget& target,
                    const RouteSettings& settings, const RequestOrigin& origin) {
  CgiCall call;
  call.method = std::string(head.method);
  // Any version other than 10 is passed on as HTTP/1.1.
  call.protocol = head.version == 10 ? "HTTP/1.0" : "HTTP/1.1";
  call.executablePath = settings.programPrefix;
  // IsProgramPath has checked the prefix, so this keeps what follows it:
  // "/cgi-win/Tallibox.exe/a/b" gives "/a/b", and the bare prefix gives "". The cut is by length,
  // so a prefix written in another case is cut the same way.
  call.logicalPath = target.path.substr(settings.programPrefix.size());
  call.queryString = target.query;
  call.headers = ProgramHeaders(head.headers);
  call.remoteAddress = origin.client;
  call.https = origin.https;
  call.serverName = settings.serverName;
  call.serverPort = settings.serverPort;
  call.serverSoftware = kServerSoftware;
  call.serverAdmin = settings.serverAdmin;
  // Only a first Connection header of exactly keep-alive (in any case) counts; a list such as
  // "keep-alive, Upgrade" does not.
  call.keepAlive = EqualsIgnoringCase(FirstHeader(head.headers, "Connection"), "keep-alive");
  return call;
}

// The host of a Host header ("name", "name:port", "[v6]:port") when it is one a Location can
// carry as it is; nothing otherwise.
std::optional<std::string_view> HostOf(std::string_view header) {
  std::string_view host = header;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // A bracketed host keeps its brackets and drops any port: "[::1]:8080" gives "[::1]", and "[]"
    // is refused below.
    host = host.substr(0, close + 1);
    for (const char c : host.substr(1, host.size() - 2)) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                      c == ':' || c == '.';
      if (!ok) return std::nullopt;
    }
    if (host.size() == 2) return std::nullopt;
  } else {
    // A name may hold only letters, digits, '.' and '-', fewer characters than the Host check
    // allows, so it goes into a Location unescaped. "Example.com:80" gives "Example.com", and an
    // empty Host gives nothing.
    host = host.substr(0, host.find(':'));
    for (const char c : host) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-';
      if (!ok) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
  }
  return host;
}

// The path and query of a target, as sent: origin-form as it is, absolute-form after its
// authority.
std::string_view PathAndQuery(std::string_view target) {
  if (!target.empty() && target.front() == '/') return target;
  const std::size_t scheme = target.find("://");
  const std::size_t path = scheme == std::string_view::npos ? std::string_view::npos
                                                            : target.find_first_of("/?", scheme + 3);
  if (path == std::string_view::npos) return "/";
  return target.substr(path);
}

RouteDecision DecideHttps(const RequestHead& head, const RouteSettings& settings) {
  using Kind = RouteDecision::Kind;
  // The same first two checks as in Decide; these return at once with no path set, while later
  // faults still record it.
  if (const auto fault = FramingFault(head.headers)) {
    return Answer(Kind::Refuse, 400, "The request's body is framed ambiguously: " + *fault + ".");
  }
  const auto target = SplitTarget(head.target);
  if (!target) return Answer(Kind::Refuse, 400, "The request's address is malformed.");
  RouteDecision decision;
  // HostOf reads only the first Host header. HostFault takes precedence, and an HTTP/1.0 request
  // without Host passes it but then fails on HostOf for lack of a host.
  const auto host = HostOf(FirstHeader(head.headers, "Host"));
  if (const auto fault = HostFault(head.headers, head.version)) {
    decision = Answer(Kind::Error, 400, *fault);
  } else if (!host) {
    decision = Answer(Kind::Error, 400, "The request names no host to send it on to.");
  } else {
    decision.kind = Kind::Redirect;
    // 301 for GET and HEAD; 308 for other methods, since it tells the client to repeat the method
    // and body at the new address.
    decision.status = head.method == "GET" || head.method == "HEAD" ? 301 : 308;
    std::string pathAndQuery(PathAndQuery(head.target));
    if (pathAndQuery.front() == '?') pathAndQuery.insert(0, "/");
    decision.location = "https://" + std::string(*host) +
                        (settings.serverPort == 443 ? "" : ":" + std::to_string(settings.serverPort)) +
                        pathAndQuery;
  }
  decision.path = target->path;
  return decision;
}

RouteDecision Decide(const RequestHead& head, const RouteSettings& settings,
                     const RequestOrigin& origin) {
  using Kind = RouteDecision::Kind;
  if (const auto fault = FramingFault(head.headers)) {
    return Answer(Kind::Refuse, 400, "The request's body is framed ambiguously: " + *fault + ".");
  }
  const auto target = SplitTarget(head.target);
  if (!target) return Answer(Kind::Refuse, 400, "The request's address is malformed.");

  RouteDecision decision;
  // The size limit is checked before Host and path, so an oversized body gets 413 even on a page
  // that does not exist.
  if (head.hasBody && head.contentLength > settings.maxBodyBytes) {
    decision = Answer(Kind::Refuse, 413, "The request's body is too large.");
  } else if (const auto fault = HostFault(head.headers, head.version)) {
    decision = Answer(Kind::Error, 400, *fault);
  } else if (HasControlCharacter(target->path)) {
    decision = Answer(Kind::Error, 400, "The request's path holds a control character.");
  } else if (target->path.rfind(kSiteFolder, 0) == 0) {
    if (head.method != "GET" && head.method != "HEAD") {
      decision = Answer(Kind::Error, 404, "There is no such page.");
    } else if (head.hasBody) {
      decision = Answer(Kind::Error, 400, "A request for a file has no body.");
    } else {
      decision.kind = Kind::SiteFile;
      decision.siteFile = SiteFileRequestFor(head, target->path);
    }
  } else if (IsProgramPath(target->path, settings.programPrefix)) {
    const std::string_view encoding = FirstHeader(head.headers, "Content-Encoding");
    // An unknown method gets 405 with the Allow list. A body with any Content-Encoding other than
    // identity gets 415, and a missing header counts as identity.
    if (!ProgramTakes(head.method)) {
      decision = Answer(Kind::Error, 405, "The program does not take this method.");
      decision.allow = std::string(kProgramMethods);
    } else if (head.hasBody && !encoding.empty() && !EqualsIgnoringCase(encoding, "identity")) {
      decision = Answer(Kind::Error, 415, "The program takes bodies only as they are, not encoded.");
    } else {
      decision.kind = Kind::Program;
      decision.call = ProgramCall(head, *target, settings, origin);
      decision.contentType = std::string(FirstHeader(head.headers, "Content-Type"));
      decision.form = FormOf(head.method, decision.contentType);
      // 100-continue is honoured only on versions other than HTTP/1.0, which has no interim
      // responses.
      decision.expectsContinue =
          head.version != 10 && EqualsIgnoringCase(FirstHeader(head.headers, "Expect"), "100-continue");
    }
  } else if (target->path == "/") {
    decision.kind = Kind::Redirect;
    decision.status = 302;
    // The bare root redirects with 302 to the program's own directory, such as
    // "/cgi-win/Tallibox.exe/".
    decision.location = settings.programPrefix + "/";
  } else {
    decision = Answer(Kind::Error, 404, "There is no such page.");
  }
  // Every decision that gets past the framing and target checks carries the decoded path.
  decision.path = target->path;
  return decision;
}

}  // namespace

std::string ProgramPrefix(std::string_view cgiDirectory) {
  // With cgiDirectory "cgi-win" this gives "/cgi-win/Tallibox.exe"; only the directory varies.
  return "/" + std::string(cgiDirectory) + "/Tallibox.exe";
}

RouteDecision RouteRequest(const RequestHead& head, const RouteSettings& settings) {
  // OriginOf gets the peer, whether the connection is secure, and the trusted proxies. Its client
  // and https are copied on after deciding, so every kind of decision carries them.
  const RequestOrigin origin = OriginOf(head.peer, head.secure, head.headers, settings.trustedProxies);
  RouteDecision decision = Decide(head, settings, origin);
  decision.client = origin.client;
  decision.https = origin.https;
  return decision;
}

// Same origin handling as RouteRequest, so redirects and errors also carry the client and scheme.
RouteDecision RouteToHttps(const RequestHead& head, const RouteSettings& settings) {
  const RequestOrigin origin = OriginOf(head.peer, head.secure, head.headers, settings.trustedProxies);
  RouteDecision decision = DecideHttps(head, settings);
  decision.client = origin.client;
  decision.https = origin.https;
  return decision;
}

}  // namespace tallibox::server
