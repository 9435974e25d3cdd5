// What the web server does with a request's head: refuse it, answer it with an error page or the
// redirect to the program, send a site file, or call the program, and with what.
#include "server/routing.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "auth/sessions.hpp"

namespace tallibox::server {
namespace {

using Kind = RouteDecision::Kind;

// The settings every case here shares. Their prefix is built from "cgi-win", so the cases expect
// "/cgi-win/Tallibox.exe" in any letter case to reach the program and "/cgi-bin/Tallibox.exe" to
// be a 404. The program call reports serverName and serverPort as set here, not as the Host header
// names them.
RouteSettings Site() {
  RouteSettings settings;
  settings.programPrefix = ProgramPrefix("cgi-win");
  settings.serverName = "127.0.0.1";
  settings.serverPort = 8080;
  settings.serverAdmin = "help@example.com";
  // The limit is inclusive: a declared length of 1000 reaches the program, while 1001 is refused
  // with 413 before the path or method is looked at.
  settings.maxBodyBytes = 1000;
  return settings;
}

// A request's head as the parser gives it; the strings outlive the views of the head.
struct Ask {
  // Method names are compared case-sensitively by the router, so "get" and "post" here make 404
  // and 405 cases.
  std::string method = "GET";
  std::string target;
  HeaderList headers;
  bool hasBody = false;
  std::uint64_t contentLength = 0;
  // The version is major times ten plus minor: 11 is HTTP/1.1 and 10 is HTTP/1.0, which the
  // program call reports as "HTTP/1.0".
  unsigned version = 11;

  RequestHead Head() const {
    RequestHead head;
    head.method = method;
    head.target = target;
    head.version = version;
    head.headers = headers;
    head.hasBody = hasBody;
    head.contentLength = contentLength;
    head.peer = "192.0.2.7";
    return head;
  }
  // Gives a label for failure messages, so each failing case names its method and target.
  std::string Shown() const { return method + " " + target; }
};

// A head as it comes, without a Host header unless `headers` hold one.
Ask Bare(std::string method, std::string target, HeaderList headers = {},
         std::uint64_t contentLength = 0) {
  // hasBody follows only from a positive length. A chunked body with no Content-Length must
  // therefore set hasBody by hand, as the chunked case below does.
  return {std::move(method), std::move(target), std::move(headers), contentLength > 0,
          contentLength, 11};
}
// A head as a browser sends it: the Host header last, unless `headers` hold one.
Ask With(std::string method, std::string target, HeaderList headers = {},
         std::uint64_t contentLength = 0) {
  // Only the exact spelling "Host" counts here. The cases that want no added Host, or a
  // differently cased one, either pass an exact "Host" or use Bare.
  const bool named = std::any_of(headers.begin(), headers.end(),
                                 [](const auto& header) { return header.first == "Host"; });
  // The added Host goes after the given headers. This is why the program call's headers show it
  // last, e.g. A, B, Host.
  if (!named) headers.emplace_back("Host", "127.0.0.1:8080");
  return Bare(std::move(method), std::move(target), std::move(headers), contentLength);
}
Ask Get(std::string target) { return With("GET", std::move(target)); }

// Each case names the kind, the status for Refuse and Error, and the path the access log would
// show. That path is decoded and has no query; it stays empty when the target itself cannot be
// understood.
TEST(Routing, EveryHeadGetsOneDecision) {
  struct Case {
    Ask ask;
    Kind kind;
    int status;        // Refuse and Error
    std::string path;  // what the access log shows
  };
  // This POST declares no Content-Length, so With leaves hasBody false. The next line sets it so
  // the head says a chunked body follows; the router then passes it to the program, since there is
  // no declared size to check against the limit.
  Ask chunked = With("POST", "/cgi-win/Tallibox.exe/x", {{"Transfer-Encoding", "chunked"}});
  chunked.hasBody = true;
  // With no Host header at all, this is the one Bare case expected to reach the program, because
  // HTTP/1.0 does not require a Host.
  Ask http10 = Bare("GET", "/cgi-win/Tallibox.exe/");  // HTTP/1.0 may name no host
  http10.version = 10;
  const std::vector<Case> cases = {
      // What follows a head that cannot be read with certainty is not read: refused, and the
      // path is not logged when the target itself is not understood.
      {With("POST", "/cgi-win/Tallibox.exe",
            {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, 5),
       Kind::Refuse, 400, ""},
      {With("GET", "/zel/a", {{"Content-Length", "0"}, {"Content-Length", "0"}}), Kind::Refuse,
       400, ""},
      {Get("*"), Kind::Refuse, 400, ""},
      {Get("zel/title.jpg"), Kind::Refuse, 400, ""},
      // A declared body over the limit is refused before anything else is looked at.
      {With("POST", "/cgi-win/Tallibox.exe/x", {{"Content-Length", "1001"}}, 1001), Kind::Refuse,
       413, "/cgi-win/Tallibox.exe/x"},
      {With("GET", "/zel/a", {{"Content-Length", "1001"}}, 1001), Kind::Refuse, 413, "/zel/a"},
      {With("POST", "/cgi-win/Tallibox.exe/x", {{"Content-Length", "1000"}}, 1000), Kind::Program,
       0, "/cgi-win/Tallibox.exe/x"},
      {chunked, Kind::Program, 0, "/cgi-win/Tallibox.exe/x"},
      // A control character in the decoded path, wherever it points.
      {Get("/cgi-win/Tallibox.exe/a%0Ab"), Kind::Error, 400, "/cgi-win/Tallibox.exe/a\nb"},
      {Get("/zel/a%7F"), Kind::Error, 400, "/zel/a\x7F"},
      {Get("/a%00"), Kind::Error, 400, std::string("/a\0", 3)},
      // Site files: GET and HEAD only (methods are case-sensitive), and without a body.
      {Get("/zel/title.jpg"), Kind::SiteFile, 0, "/zel/title.jpg"},
      {With("HEAD", "/zel/title.jpg"), Kind::SiteFile, 0, "/zel/title.jpg"},
      {Get("/zel/a%20b.htm?x=1"), Kind::SiteFile, 0, "/zel/a b.htm"},
      {Get("http://example.com/zel/title.jpg"), Kind::SiteFile, 0, "/zel/title.jpg"},
      {With("POST", "/zel/title.jpg"), Kind::Error, 404, "/zel/title.jpg"},
      {With("get", "/zel/title.jpg"), Kind::Error, 404, "/zel/title.jpg"},
      {With("GET", "/zel/title.jpg", {{"Content-Length", "3"}}, 3), Kind::Error, 400,
       "/zel/title.jpg"},
      {Get("/ZEL/title.jpg"), Kind::Error, 404, "/ZEL/title.jpg"},
      {Get("/zel"), Kind::Error, 404, "/zel"},
      // The program: its path in any case, or a path below it, by the methods it takes; a body
      // only as it is.
      {Get("/cgi-win/Tallibox.exe"), Kind::Program, 0, "/cgi-win/Tallibox.exe"},
      {Get("/CGI-WIN/tallibox.EXE/login"), Kind::Program, 0, "/CGI-WIN/tallibox.EXE/login"},
      {Get("/cgi-win/Tallibox.exe%2Flogin"), Kind::Program, 0, "/cgi-win/Tallibox.exe/login"},
      {Get("/cgi-win/Tallibox.exefoo"), Kind::Error, 404, "/cgi-win/Tallibox.exefoo"},
      {Get("/cgi-bin/Tallibox.exe"), Kind::Error, 404, "/cgi-bin/Tallibox.exe"},
      {With("OPTIONS", "/cgi-win/Tallibox.exe"), Kind::Program, 0, "/cgi-win/Tallibox.exe"},
      {With("PATCH", "/cgi-win/Tallibox.exe"), Kind::Program, 0, "/cgi-win/Tallibox.exe"},
      {With("TRACE", "/cgi-win/Tallibox.exe"), Kind::Error, 405, "/cgi-win/Tallibox.exe"},
      {With("CONNECT", "/cgi-win/Tallibox.exe"), Kind::Error, 405, "/cgi-win/Tallibox.exe"},
      {With("post", "/cgi-win/Tallibox.exe"), Kind::Error, 405, "/cgi-win/Tallibox.exe"},
      {With("POST", "/cgi-win/Tallibox.exe", {{"Content-Encoding", "gzip"}}, 4), Kind::Error, 415,
       "/cgi-win/Tallibox.exe"},
      {With("POST", "/cgi-win/Tallibox.exe", {{"Content-Encoding", "IDENTITY"}}, 4),
       Kind::Program, 0, "/cgi-win/Tallibox.exe"},
      {With("POST", "/cgi-win/Tallibox.exe", {{"Content-Encoding", "gzip"}}), Kind::Program, 0,
       "/cgi-win/Tallibox.exe"},
      // Exactly one Host on HTTP/1.1, wherever the request goes; a body does not hide that.
      {Bare("GET", "/cgi-win/Tallibox.exe/"), Kind::Error, 400, "/cgi-win/Tallibox.exe/"},
      {Bare("GET", "/zel/title.jpg"), Kind::Error, 400, "/zel/title.jpg"},
      {Bare("POST", "/cgi-win/Tallibox.exe/x", {{"Content-Length", "3"}}, 3), Kind::Error, 400,
       "/cgi-win/Tallibox.exe/x"},
      {Bare("GET", "/cgi-win/Tallibox.exe/", {{"Host", "a"}, {"Host", "a"}}), Kind::Error, 400,
       "/cgi-win/Tallibox.exe/"},
      {Bare("GET", "/", {{"Host", "a"}, {"host", "b"}}), Kind::Error, 400, "/"},
      {Bare("GET", "/cgi-win/Tallibox.exe/", {{"Host", "a/b"}}), Kind::Error, 400,
       "/cgi-win/Tallibox.exe/"},
      {http10, Kind::Program, 0, "/cgi-win/Tallibox.exe/"},
      // The site's root leads to the program, whatever the method; anything else is not there.
      {Get("/"), Kind::Redirect, 0, "/"},
      {Get("/?x=1"), Kind::Redirect, 0, "/"},
      {Get("http://example.com"), Kind::Redirect, 0, "/"},
      {With("DELETE", "/"), Kind::Redirect, 0, "/"},
      {Get("/index.html"), Kind::Error, 404, "/index.html"},
      {Get("//zel/title.jpg"), Kind::Error, 404, "//zel/title.jpg"},
  };
  // Site() is rebuilt for every case, so no case can change the settings another case sees.
  for (const Case& c : cases) {
    const RouteDecision decision = RouteRequest(c.ask.Head(), Site());
    EXPECT_EQ(decision.kind, c.kind) << c.ask.Shown();
    EXPECT_EQ(decision.path, c.path) << c.ask.Shown();
    // Status and message are only compared for refusals and errors. For the other kinds the Case's
    // status is 0 and is checked only through the Allow rule below.
    if (c.kind == Kind::Refuse || c.kind == Kind::Error) {
      EXPECT_EQ(decision.status, c.status) << c.ask.Shown();
      EXPECT_FALSE(decision.message.empty()) << c.ask.Shown();
    }
    // Because non-error cases carry status 0, this requires an empty Allow everywhere except the
    // 405 cases: TRACE, CONNECT and lowercase "post" to the program.
    EXPECT_EQ(decision.allow.empty(), c.status != 405) << c.ask.Shown();
    if (c.kind == Kind::Redirect) {
      EXPECT_EQ(decision.location, "/cgi-win/Tallibox.exe/") << c.ask.Shown();
    }
  }
}

// The texts are compared exactly, since they are what a refused client is shown.
TEST(Routing, RefusalsSayWhy) {
  const auto message = [](const Ask& ask) { return RouteRequest(ask.Head(), Site()).message; };
  EXPECT_EQ(message(With("POST", "/cgi-win/Tallibox.exe",
                         {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, 5)),
            "The request's body is framed ambiguously: both Content-Length and "
            "Transfer-Encoding.");
  EXPECT_EQ(message(Get("*")), "The request's address is malformed.");
  // A PUT to a site-file path would also be "no such page", but the size check comes first, so the
  // too-large message wins.
  EXPECT_EQ(message(With("PUT", "/zel/a", {{"Content-Length", "2000"}}, 2000)),
            "The request's body is too large.");
  EXPECT_EQ(message(Get("/a%01")), "The request's path holds a control character.");
  // A POST to a site file gets the same message as a path that does not exist.
  EXPECT_EQ(message(With("POST", "/zel/a")), "There is no such page.");
  EXPECT_EQ(message(With("GET", "/zel/a", {{"Content-Length", "1"}}, 1)),
            "A request for a file has no body.");
  EXPECT_EQ(message(With("TRACE", "/cgi-win/Tallibox.exe")),
            "The program does not take this method.");
  // The Allow value lists the seven methods the program takes, in this order. TRACE and CONNECT
  // are not among them.
  EXPECT_EQ(RouteRequest(With("TRACE", "/cgi-win/Tallibox.exe").Head(), Site()).allow,
            "GET, HEAD, POST, PUT, DELETE, OPTIONS, PATCH");
  EXPECT_EQ(message(With("PUT", "/cgi-win/Tallibox.exe", {{"Content-Encoding", "br"}}, 1)),
            "The program takes bodies only as they are, not encoded.");
  EXPECT_EQ(message(Get("/favicon.ico")), "There is no such page.");
  EXPECT_EQ(message(Bare("GET", "/zel/a")), "The request has no Host header.");
  EXPECT_EQ(message(Bare("GET", "/zel/a", {{"Host", "a"}, {"Host", "b"}})),
            "The request has more than one Host header.");
  EXPECT_EQ(message(Bare("GET", "/zel/a", {{"Host", "a b"}})),
            "The request's Host header is malformed.");
}

TEST(Routing, TheProgramCallCarriesTheRequest) {
  // The target uses "/CGI-WIN/" and a percent-encoded path and query. The headers interleave two
  // Cookie headers of different case and two Connection headers, to show what is merged and what
  // passes through.
  Ask ask = With("POST", "/CGI-WIN/Tallibox.exe/Timesheet%20Form/7?week=2024-01-01&x=%41",
                 {{"Host", "example.com:8080"},
                  {"cookie", "a=1"},
                  {"Connection", "Keep-Alive"},
                  {"Content-Type", "application/x-www-form-urlencoded"},
                  {"Cookie", "b=2; TallimoSession=t"},
                  {"Connection", "close"},
                  {"Content-Length", "9"}},
                 9);
  const RouteDecision decision = RouteRequest(ask.Head(), Site());
  ASSERT_EQ(decision.kind, Kind::Program);
  const CgiCall& call = decision.call;
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.protocol, "HTTP/1.1");
  // The program's path is given in the site's own spelling, not the "/CGI-WIN/" the client sent.
  EXPECT_EQ(call.executablePath, "/cgi-win/Tallibox.exe");  // as the site names it
  EXPECT_EQ(call.logicalPath, "/Timesheet Form/7");          // decoded, as sent
  EXPECT_EQ(call.queryString, "week=2024-01-01&x=%41");      // raw
  // The two Cookie headers become one, named and placed as the first one was. The session cookie
  // comes first, then the others in the order they came. Other headers keep their order,
  // duplicates included, so both Connection headers remain.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Host", "example.com:8080"},
      {"cookie", "TallimoSession=t; a=1; b=2"},  // one header, where the first one stood
      {"Connection", "Keep-Alive"},
      {"Content-Type", "application/x-www-form-urlencoded"},
      {"Connection", "close"},
      {"Content-Length", "9"}};
  EXPECT_EQ(call.headers, headers);
  EXPECT_EQ(call.remoteAddress, "192.0.2.7");
  EXPECT_EQ(call.serverName, "127.0.0.1");
  EXPECT_EQ(call.serverPort, 8080);
  EXPECT_EQ(call.serverSoftware, "tallibox-server/1.0");
  EXPECT_EQ(call.serverAdmin, "help@example.com");
  // The first Connection header is "Keep-Alive"; the later "close" does not override it.
  EXPECT_TRUE(call.keepAlive);  // the first Connection header counts
  // Routing looks only at the head: the body and parsed fields stay empty, and the form kind tells
  // the caller how to read the body.
  EXPECT_TRUE(call.body.empty());
  EXPECT_TRUE(call.fields.empty());
  EXPECT_EQ(decision.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(decision.form, FormKind::UrlEncoded);

  // Only the version changes, and the protocol string follows it.
  ask.version = 10;
  EXPECT_EQ(RouteRequest(ask.Head(), Site()).call.protocol, "HTTP/1.0");
  // Without any Cookie header the headers pass as they came.
  const RouteDecision plain =
      RouteRequest(With("GET", "/cgi-win/Tallibox.exe/", {{"A", "1"}, {"B", "2"}}).Head(), Site());
  // With no Cookie header to merge, the headers keep their given order, with With's Host appended
  // last.
  EXPECT_EQ(plain.call.headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"A", "1"}, {"B", "2"}, {"Host", "127.0.0.1:8080"}}));
  // The logical path is what follows the program's path: "/" when the target ends in the slash,
  // and empty when it stops at "Tallibox.exe".
  EXPECT_EQ(plain.call.logicalPath, "/");
  EXPECT_FALSE(plain.call.keepAlive);
  EXPECT_EQ(RouteRequest(Get("/cgi-win/Tallibox.exe").Head(), Site()).call.logicalPath, "");
}

// The form kind comes from the media type without regard to case, with parameters allowed after
// it. Only POST gets one; a leading space, another type, or any other method yields None. The
// content type is passed on exactly as sent.
TEST(Routing, OnlyAPostsBodyIsAForm) {
  struct Case {
    std::string method;
    std::string contentType;
    FormKind form;
  };
  const std::vector<Case> cases = {
      {"POST", "application/x-www-form-urlencoded", FormKind::UrlEncoded},
      {"POST", "Application/X-WWW-Form-Urlencoded; charset=UTF-8", FormKind::UrlEncoded},
      {"POST", "multipart/form-data; boundary=xyz", FormKind::Multipart},
      {"POST", "MULTIPART/FORM-DATA;boundary=xyz", FormKind::Multipart},
      {"POST", "text/plain", FormKind::None},
      {"POST", "", FormKind::None},
      {"POST", " application/x-www-form-urlencoded", FormKind::None},
      {"PUT", "application/x-www-form-urlencoded", FormKind::None},
      {"PATCH", "multipart/form-data; boundary=xyz", FormKind::None},
      {"GET", "application/x-www-form-urlencoded", FormKind::None},
  };
  for (const Case& c : cases) {
    // Each case declares a three-byte body so it is routed like a real form post. With then adds
    // the Host after these headers.
    HeaderList headers = {{"Content-Length", "3"}};
    // An empty content type means no Content-Type header is sent, and the decision's contentType
    // is then expected to be empty too.
    if (!c.contentType.empty()) headers.emplace_back("Content-Type", c.contentType);
    const RouteDecision decision =
        RouteRequest(With(c.method, "/cgi-win/Tallibox.exe/x", headers, 3).Head(), Site());
    ASSERT_EQ(decision.kind, Kind::Program) << c.method << " " << c.contentType;
    EXPECT_EQ(decision.form, c.form) << c.method << " " << c.contentType;
    EXPECT_EQ(decision.contentType, c.contentType) << c.method << " " << c.contentType;
  }
}

TEST(Routing, ContinueOnlyWhenAnHttp11ClientWaitsForIt) {
  struct Case {
    unsigned version;
    HeaderList headers;
    bool expectsContinue;
  };
  // The value must be "100-continue" on its own, in any case, and only on HTTP/1.1. A list such as
  // "100-continue, x" does not count, and when there are two Expect headers only the first is
  // looked at.
  const std::vector<Case> cases = {
      {11, {{"Expect", "100-continue"}}, true},
      {11, {{"expect", "100-Continue"}}, true},
      {10, {{"Expect", "100-continue"}}, false},
      {11, {}, false},
      {11, {{"Expect", "100-continue, x"}}, false},
      {11, {{"Expect", "something"}, {"Expect", "100-continue"}}, false},  // the first one counts
  };
  for (const Case& c : cases) {
    // Passing 5 sets contentLength and hasBody but adds no header. The Content-Length header is
    // appended on the next line, after the Host that With already added.
    Ask ask = With("POST", "/cgi-win/Tallibox.exe/x", c.headers, 5);
    ask.headers.emplace_back("Content-Length", "5");
    ask.version = c.version;
    const RouteDecision decision = RouteRequest(ask.Head(), Site());
    ASSERT_EQ(decision.kind, Kind::Program);
    EXPECT_EQ(decision.expectsContinue, c.expectsContinue)
        << c.version << " " << (c.headers.empty() ? "" : c.headers[0].second);
  }
}

TEST(Routing, SiteFileRequestsCarryTheirConditionsAndSession) {
  // A head's values are views: the texts they show stay here.
  const std::string sessionCookie = std::string(kSessionCookie) + "=token; b=2";
  // The session name comes after 5000 bytes of another cookie, to show the token is still found
  // behind a long value.
  const std::string longCookie = "junk=" + std::string(5000, 'j') + "; TallimoSession=s";
  // The relative path drops the "/zel/" part and the query and decodes "%20". Only the first Range
  // header counts, even though the second is spelled "range".
  const RouteDecision decision =
      RouteRequest(With("GET", "/zel/exports/Time%20Sheet.csv?x",
                        {{"Range", "bytes=0-9"},
                         {"range", "bytes=5-"},
                         {"If-Range", "\"e1\""},
                         {"If-None-Match", "\"e2\""},
                         {"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"},
                         {"Cookie", "a=1"},
                         {"Cookie", sessionCookie}})
                       .Head(),
                   Site());
  ASSERT_EQ(decision.kind, Kind::SiteFile);
  const SiteFileRequest& file = decision.siteFile;
  EXPECT_EQ(file.relative, "exports/Time Sheet.csv");
  EXPECT_EQ(file.range, "bytes=0-9");  // the first one counts
  EXPECT_EQ(file.ifRange, "\"e1\"");
  EXPECT_EQ(file.ifNoneMatch, "\"e2\"");
  EXPECT_EQ(file.ifModifiedSince, "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(file.sessionToken, "token");

  // The session is the cookie of exactly that name, in any Cookie header.
  struct Case {
    HeaderList headers;
    std::string token;
  };
  // The name must match exactly: "TallimoSessionX" and "xTallimoSession" give no token. A later
  // header spelled "COOKIE" is still searched.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"Cookie", "a=1"}}, ""},
      {{{"Cookie", "TallimoSessionX=1; xTallimoSession=2"}}, ""},
      {{{"Cookie", "TallimoSessionX=1"}, {"COOKIE", "TallimoSession=s"}}, "s"},
      {{{"Cookie", longCookie}}, "s"},
  };
  for (const Case& c : cases) {
    const RouteDecision found = RouteRequest(With("GET", "/zel/a.csv", c.headers).Head(), Site());
    ASSERT_EQ(found.kind, Kind::SiteFile);
    EXPECT_EQ(found.siteFile.sessionToken, c.token);
  }
}

// The plain listener beside an HTTPS server sends every request to the same path on HTTPS.
TEST(Routing, ThePlainListenerSendsEveryRequestOnToHttps) {
  // GET and HEAD are answered with 301 and other methods with 308. The Location keeps the Host as
  // sent, replaces its port with the server's own, and keeps the target's path and raw query. An
  // absolute target's own host is dropped, and a missing path becomes "/".
  struct Case {
    Ask ask;
    int status;
    std::string location;  // empty: not a redirect
  };
  const std::vector<Case> cases = {
      {With("GET", "/cgi-win/Tallibox.exe/menu/7?a=1&b=%41", {{"Host", "tallimo.example"}}), 301,
       "https://tallimo.example:8080/cgi-win/Tallibox.exe/menu/7?a=1&b=%41"},
      {With("HEAD", "/", {{"Host", "Tallimo.Example:80"}}), 301, "https://Tallimo.Example:8080/"},
      {With("POST", "/cgi-win/Tallibox.exe/checkpassword", {{"Host", "tallimo.example"}}), 308,
       "https://tallimo.example:8080/cgi-win/Tallibox.exe/checkpassword"},
      {With("DELETE", "/zel/x", {{"Host", "[2001:db8::1]:80"}}), 308, "https://[2001:db8::1]:8080/zel/x"},
      {With("GET", "http://other.example/a?b", {{"Host", "tallimo.example"}}), 301,
       "https://tallimo.example:8080/a?b"},
      {With("GET", "http://other.example?b", {{"Host", "tallimo.example"}}), 301,
       "https://tallimo.example:8080/?b"},
      // A host a Location cannot carry as it is, none at all, or two.
      {With("GET", "/x", {{"Host", "tallimo.example"}, {"Host", "evil.example"}}), 400, ""},
      {With("GET", "/x", {{"Host", "tallimo.example"}, {"HOST", "tallimo.example"}}), 400, ""},
      {Bare("GET", "/x"), 400, ""},
      {With("GET", "/x", {{"Host", ""}}), 400, ""},
      {With("GET", "/x", {{"Host", "evil.example/path"}}), 400, ""},
      {With("GET", "/x", {{"Host", "a@evil.example"}}), 400, ""},
      {With("GET", "/x", {{"Host", "[::1"}}), 400, ""},
      {With("GET", "/x", {{"Host", "[x]"}}), 400, ""},
      {With("GET", "/x", {{"Host", ":443"}}), 400, ""},
      {With("GET", "*", {{"Host", "tallimo.example"}}), 400, ""},
  };
  for (const Case& c : cases) {
    const RouteDecision decision = RouteToHttps(c.ask.Head(), Site());
    EXPECT_EQ(decision.status, c.status) << c.ask.Shown();
    // A decision is a redirect exactly when a location is expected; every refused case is expected
    // to have an empty location.
    EXPECT_EQ(decision.kind == Kind::Redirect, !c.location.empty()) << c.ask.Shown();
    EXPECT_EQ(decision.location, c.location) << c.ask.Shown();
  }
  // On the standard port the address names none.
  RouteSettings standard = Site();
  standard.serverPort = 443;
  EXPECT_EQ(RouteToHttps(With("GET", "/a", {{"Host", "tallimo.example:80"}}).Head(), standard).location,
            "https://tallimo.example/a");
  // Framing that could hide a second request is refused here too.
  const RouteDecision smuggled = RouteToHttps(
      With("POST", "/a", {{"Host", "h"}, {"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, 5)
          .Head(),
      Site());
  // A head with both Content-Length and Transfer-Encoding is refused with 400 here, as it is by
  // RouteRequest, instead of being redirected.
  EXPECT_EQ(smuggled.kind, Kind::Refuse);
  EXPECT_EQ(smuggled.status, 400);
}

}  // namespace
}  // namespace tallibox::server
