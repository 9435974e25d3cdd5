// What the server does with a request whose head has been read: refuse it, answer it with an
// error page or a redirect, send a site file, or run the program with a CGI call. One plain
// function of the head and the few settings that matter, free of the HTTP engine and of the
// connection, so that every decision can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/request_rules.hpp"
#include "server/trusted_proxies.hpp"
#include "server/wincgi_profile.hpp"

namespace tallibox::server {

// A request's head as the parser read it. The views stay valid while the parser lives.
struct RequestHead {
  std::string_view method;     // as sent ("GET")
  std::string_view target;     // as sent, not decoded
  unsigned version = 11;       // 10 for HTTP/1.0, 11 for HTTP/1.1
  HeaderList headers;          // in the order they came
  bool hasBody = false;        // chunked, or a Content-Length above 0
  std::uint64_t contentLength = 0;  // the declared length; 0 when none
  std::string_view peer;       // the address of the connection's other end
  bool secure = false;         // the connection is TLS
};

// The settings that routing depends on.
struct RouteSettings {
  std::string programPrefix;   // "/" + CgiDirectory + "/Tallibox.exe"
  std::string serverName;      // the address the server listens on
  int serverPort = 0;
  std::string serverAdmin;     // the site's support address
  std::size_t maxBodyBytes = 0;
  TrustedProxies trustedProxies;  // whose X-Forwarded-For and X-Forwarded-Proto count
};

// The program's URL path for a site whose CGI directory is `cgiDirectory`.
std::string ProgramPrefix(std::string_view cgiDirectory);

// A request for a site file, with what the answer depends on beside the file.
struct SiteFileRequest {
  std::string relative;  // the decoded path after "/zel/"
  std::string range;
  std::string ifRange;
  std::string ifNoneMatch;
  std::string ifModifiedSince;
  // The session of the Cookie headers: an export file goes only to a "SuperUser"'s session.
  std::string sessionToken;
};

// How a program request's body becomes the form's fields: only a POST's body is a form.
enum class FormKind { None, UrlEncoded, Multipart };

struct RouteDecision {
  enum class Kind {
    Refuse,    // an error page, and the connection closes: what follows the head is unclear
    Error,     // an error page; the connection goes on when there is no body to skip
    Redirect,  // `status` (301, 302 or 308) to `location`
    SiteFile,  // `siteFile`
    Program,   // run the program with `call`
  };
  Kind kind = Kind::Error;
  std::string path;  // the decoded path, for the access log; empty when the target is malformed
  std::string client;  // the client's address (behind a trusted proxy, the one it names)
  bool https = false;  // the client sent the request over HTTPS (to us, or to a trusted proxy)

  int status = 0;        // Refuse, Error, Redirect
  std::string message;   // Refuse, Error: the error page's sentence
  std::string allow;     // Error 405: the methods the program takes

  std::string location;  // Redirect

  SiteFileRequest siteFile;

  CgiCall call;               // Program: everything but the body and the form
  FormKind form = FormKind::None;  // Program: how the body is split into the form's fields
  std::string contentType;    // Program: the request's, naming a multipart form's boundary
  bool expectsContinue = false;  // Program: the client waits for "100 Continue" to send the body
};

RouteDecision RouteRequest(const RequestHead& head, const RouteSettings& settings);

// The plain-HTTP listener beside an HTTPS server: every request is sent to the same path and
// query on the HTTPS address (the host its Host header names, the server's port), 301 for GET
// and HEAD, 308 for other methods so that they are sent again as they were. A request without
// a usable Host header gets 400.
RouteDecision RouteToHttps(const RequestHead& head, const RouteSettings& settings);

}  // namespace tallibox::server
