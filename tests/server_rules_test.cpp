// The rules the web server applies to a request's head: framing, hosts, targets, ranges, cookies.
#include "server/request_rules.hpp"

#include <gtest/gtest.h>

#include "auth/sessions.hpp"

namespace tallibox::server {
namespace {

// Each case lists a request's headers and whether FramingFault should find nothing wrong with
// them. The cases accept header names in any case, a length with blanks around it, and "chunked"
// in any case. They reject a sign, hex, an empty length, a repeated header, a list, any other
// coding, and a length beside chunked.
TEST(Framing, OnlyUnambiguousBodiesPass) {
  struct Case {
    HeaderList headers;
    bool sound;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{{"Host", "a"}, {"Content-Length", "5"}}, true},
      {{{"content-length", " 0 "}}, true},
      {{{"Transfer-Encoding", "chunked"}}, true},
      {{{"transfer-encoding", "Chunked"}}, true},
      // A second length, even an equal one, or a list: which one ends the body is unclear.
      {{{"Content-Length", "0"}, {"Content-Length", "40"}}, false},
      {{{"Content-Length", "5"}, {"Content-Length", "5"}}, false},
      {{{"Content-Length", "5, 5"}}, false},
      {{{"Content-Length", "+5"}}, false},
      {{{"Content-Length", "-1"}}, false},
      {{{"Content-Length", ""}}, false},
      {{{"Content-Length", "0x10"}}, false},
      // Chunked must be all there is, and alone.
      {{{"Transfer-Encoding", "identity, chunked"}}, false},
      {{{"Transfer-Encoding", "chunked, identity"}}, false},
      {{{"Transfer-Encoding", "gzip"}}, false},
      {{{"Transfer-Encoding", "identity"}}, false},
      {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, false},
      {{{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, false},
      {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "0"}}, false},
  };
  for (const Case& c : cases) {
    // shown renders the case's headers as "name: value | " text, so a failed expectation names the
    // case that failed.
    std::string shown;
    for (const auto& [name, value] : c.headers)
      shown += std::string(name) + ": " + std::string(value) + " | ";
    // Negating has_value turns "no fault found" into the case's sound flag.
    EXPECT_EQ(!FramingFault(c.headers).has_value(), c.sound) << shown;
  }
}

// One Host header that an address could carry, as HTTP/1.1 requires; HTTP/1.0 may send none.
TEST(Hosts, ExactlyOneSoundHostOnHttp11) {
  // version is the HTTP version times ten: 10 for 1.0 and 11 for 1.1.
  struct Case {
    HeaderList headers;
    unsigned version;
    bool sound;
  };
  // Cases accept names and values in any case, blanks around the value, ports, bracketed IPv6
  // literals, underscores, percent escapes and an empty value. Two Host headers fail even on
  // HTTP/1.0, where none at all passes.
  const std::vector<Case> cases = {
      {{{"Host", "tallimo.example"}}, 11, true},
      {{{"host", " Tallimo.Example:8080 "}}, 11, true},
      {{{"Host", "127.0.0.1:80"}}, 11, true},
      {{{"Host", "[2001:db8::1]:443"}}, 11, true},
      {{{"Host", "[::1]"}}, 11, true},
      {{{"Host", "my_host.internal"}}, 11, true},
      {{{"Host", "xn--caf-dma.example"}}, 11, true},
      {{{"Host", "caf%C3%A9.example"}}, 11, true},
      {{{"Host", ""}}, 11, true},  // an address without a host, as RFC 9110 allows
      {{}, 10, true},
      {{{"Host", "a"}}, 10, true},
      // None, or two, even two alike: which site the request is for is unclear.
      {{}, 11, false},
      {{{"Host", "a"}, {"Host", "a"}}, 11, false},
      {{{"Host", "a"}, {"HOST", "evil.example"}}, 11, false},
      {{{"Host", "a"}, {"Host", "b"}}, 10, false},
      // Not an address's host and port.
      {{{"Host", "a, b"}}, 11, false},
      {{{"Host", "evil.example/path"}}, 11, false},
      {{{"Host", "a@evil.example"}}, 11, false},
      {{{"Host", "a b"}}, 11, false},
      {{{"Host", "a:8o"}}, 11, false},
      {{{"Host", "a:80:81"}}, 11, false},
      {{{"Host", "[::1"}}, 11, false},
      {{{"Host", "[x]"}}, 11, false},
      {{{"Host", "[]"}}, 11, false},
      {{{"Host", "[::1]80"}}, 11, false},
      {{{"Host", "a%4"}}, 11, false},
      {{{"Host", "a\\b"}}, 11, false},
  };
  for (const Case& c : cases) {
    // Any version other than 10 is printed as HTTP/1.1.
    std::string shown = "HTTP/" + std::string(c.version == 10 ? "1.0" : "1.1") + " | ";
    for (const auto& [name, value] : c.headers)
      shown += std::string(name) + ": " + std::string(value) + " | ";
    EXPECT_EQ(!HostFault(c.headers, c.version).has_value(), c.sound) << shown;
  }
  // Beyond pass or fail, each kind of fault has its own message: missing, repeated and malformed.
  // A repeated Host counts as repeated even when both values match.
  EXPECT_EQ(HostFault({}, 11), "The request has no Host header.");
  EXPECT_EQ(HostFault({{"Host", "a"}, {"Host", "a"}}, 11),
            "The request has more than one Host header.");
  EXPECT_EQ(HostFault({{"Host", "a/b"}}, 11), "The request's Host header is malformed.");
}

TEST(Targets, PathsDecodedQueriesKeptRaw) {
  struct Case {
    std::string target;
    bool valid;
    std::string path;
    std::string query;
  };
  // Bad escapes such as "%zz" and a trailing "%4" stay as written, and "+" stays a plus. "%2e%2e"
  // becomes ".." without being resolved, and "%00" yields a NUL byte inside the path, so any later
  // check must handle both. An absolute target without a path gets "/", and its scheme matches in
  // any case.
  const std::vector<Case> cases = {
      {"/", true, "/", ""},
      {"/zel/title.jpg?v=1&w=%41", true, "/zel/title.jpg", "v=1&w=%41"},
      {"/a%20b/%2e%2e/c", true, "/a b/../c", ""},
      {"/a+b", true, "/a+b", ""},
      {"/%zz%4", true, "/%zz%4", ""},
      {"/a%00b", true, std::string("/a\0b", 4), ""},
      {"http://example.com:8080/cgi-bin/Tallibox.exe/?x", true, "/cgi-bin/Tallibox.exe/", "x"},
      {"HTTP://example.com", true, "/", ""},
      {"http://example.com?q", true, "/", "q"},
      {"*", false, "", ""},
      {"", false, "", ""},
      {"zel/title.jpg", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto split = SplitTarget(c.target);
    // ASSERT rather than EXPECT stops at a wrong verdict, because the lines below dereference the
    // optional.
    ASSERT_EQ(split.has_value(), c.valid) << c.target;
    if (!split) continue;
    EXPECT_EQ(split->path, c.path) << c.target;
    EXPECT_EQ(split->query, c.query) << c.target;
  }
}

// ParseRange gives Part with an inclusive first and last clamped to the file. It gives
// Unsatisfiable when no byte lies inside the file, and Whole for several ranges or anything
// unreadable. For a 100-byte file, "bytes=-10" asks for the last ten bytes, 100-10 = 90 through
// 99, and "-1000" clamps to 0 through 99. A start of 100, a suffix of zero, or any range on an
// empty file is unsatisfiable, while a reversed range or a number too large for 64 bits gives
// Whole.
TEST(Ranges, OneRangeOrTheWholeFile) {
  using Kind = ByteRange::Kind;
  struct Case {
    std::string header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first;
    std::uint64_t last;
  };
  const std::vector<Case> cases = {
      {"bytes=0-9", 100, Kind::Part, 0, 9},
      {"bytes=90-", 100, Kind::Part, 90, 99},
      {"bytes=-10", 100, Kind::Part, 90, 99},
      {"bytes=-1000", 100, Kind::Part, 0, 99},
      {"bytes=50-1000", 100, Kind::Part, 50, 99},
      {" Bytes = 1 - 2 ", 100, Kind::Part, 1, 2},
      {"bytes=99-99", 100, Kind::Part, 99, 99},
      {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=100-200", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
      {"bytes=-5", 0, Kind::Unsatisfiable, 0, 0},
      // Several ranges, or anything not understood: the whole file.
      {"bytes=0-1,2-3", 100, Kind::Whole, 0, 0},
      {"bytes=0-0,-1", 100, Kind::Whole, 0, 0},
      {"bytes=5-2", 100, Kind::Whole, 0, 0},
      {"bytes=abc", 100, Kind::Whole, 0, 0},
      {"bytes=", 100, Kind::Whole, 0, 0},
      {"bytes=-", 100, Kind::Whole, 0, 0},
      {"items=0-1", 100, Kind::Whole, 0, 0},
      {"bytes=99999999999999999999-", 100, Kind::Whole, 0, 0},
  };
  for (const Case& c : cases) {
    const ByteRange range = ParseRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    // Only a Part carries positions, so first and last are compared only for that kind.
    if (c.kind == Kind::Part) {
      EXPECT_EQ(range.first, c.first) << c.header;
      EXPECT_EQ(range.last, c.last) << c.header;
    }
  }
  // A Range of thousands of parts asks for the whole file once, not thousands of copies.
  std::string many = "bytes=0-";
  // 1 + 2599 = 2600 ranges, each "0-" meaning all 7800 bytes, and the expected result is a single
  // Whole.
  for (int i = 1; i < 2600; ++i) many += ",0-";
  EXPECT_EQ(ParseRange(many, 7800).kind, Kind::Whole);
}

// JoinCookieHeaders merges every Cookie header into one "; "-separated line and drops empty pieces
// and the blanks around them. It moves each pair named exactly like the session cookie to the
// front, keeping the order of those pairs and of the rest. Names that merely contain the session
// name stay in place.
TEST(Cookies, OneHeaderWithTheSessionFirst) {
  struct Case {
    std::vector<std::string_view> headers;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"a=1"}, "a=1"},
      {{"a=1; TallimoSession=t"}, "TallimoSession=t; a=1"},
      {{"a=1", "b=2; TallimoSession=t", "c=3"}, "TallimoSession=t; a=1; b=2; c=3"},
      {{"TallimoSessionX=1; TallimoSession=s; xTallimoSession=2"},
       "TallimoSession=s; TallimoSessionX=1; xTallimoSession=2"},
      {{" ;; a=1 ;", "  "}, "a=1"},
      {{"TallimoSession=first", "TallimoSession=second"},
       "TallimoSession=first; TallimoSession=second"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCookieHeaders(c.headers, kSessionCookie), c.joined) << c.joined;
  }

  // However long the other cookies, the program's 4095-character cut keeps the session, and
  // reads the same session as the server.
  const std::string token(64, 'f');
  const std::string junk = "junk=" + std::string(5000, 'j');
  // The junk cookie alone is 5005 characters, past the 4095 cut. Because the join moves the
  // session pair to the very front, the truncated line and the full line both yield the
  // 64-character token.
  const std::string joined =
      JoinCookieHeaders({junk, "a=1; " + std::string(kSessionCookie) + "=" + token}, kSessionCookie);
  EXPECT_EQ(CookieFromHeader(joined.substr(0, 4095), kSessionCookie), token);
  EXPECT_EQ(CookieFromHeader(joined, kSessionCookie), token);
}

}  // namespace
}  // namespace tallibox::server
