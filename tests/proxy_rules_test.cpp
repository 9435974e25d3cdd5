// Which reverse proxies the server trusts, and whom a request came from: the peer itself, or,
// from a trusted proxy only, the client its X-Forwarded-For names.
#include "server/trusted_proxies.hpp"

#include <gtest/gtest.h>

#include "server/routing.hpp"

namespace tallibox::server {
namespace {

// Only the plain forms are accepted: four decimal parts of 0 to 255 without leading zeros or hex,
// no spaces, ports, brackets or zone suffixes. IPv6 is shown in lower case with the longest zero
// run compressed, and an IPv4-mapped address is shown as its IPv4 form.
TEST(ProxyRules, AddressesAreReadStrictlyAndShownInOneForm) {
  struct Case {
    std::string text;
    std::string shown;  // empty: not an address
  };
  const std::vector<Case> cases = {
      {"192.0.2.1", "192.0.2.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"2001:db8::1", "2001:db8::1"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},  // an IPv4 client on an IPv6 socket is that client
      {"::1", "::1"},
      {"", ""},
      {"192.0.2", ""},
      {"192.0.2.256", ""},
      {"192.0.2.01", ""},
      {"0x7f.0.0.1", ""},
      {" 192.0.2.1", ""},
      {"192.0.2.1:80", ""},
      {"[2001:db8::1]", ""},
      {"fe80::1%eth0", ""},
      {"2001:db8::1::2", ""},
      {"unknown", ""},
      {"localhost", ""},
  };
  for (const Case& c : cases) {
    const auto address = ParseIpAddress(c.text);
    // Checking has_value against an expected shown form makes every refused text a case too.
    EXPECT_EQ(address.has_value(), !c.shown.empty()) << c.text;
    if (address) {
      // For example "2001:DB8:0:0:0:0:0:1" lowercases and collapses its five zero groups into
      // "::".
      EXPECT_EQ(IpAddressText(*address), c.shown) << c.text;
    }
  }
}

TEST(ProxyRules, TheSettingNamesAddressesAndRanges) {
  const TrustedProxies proxies =
      TrustedProxies::Parse("10.0.0.0/8, 192.0.2.7 2001:db8:1::/48,::1\t172.16.0.0/12,0.0.0.0/32");
  struct Case {
    std::string address;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"10.0.0.0", true},         {"10.255.255.255", true},   {"11.0.0.0", false},
      {"9.255.255.255", false},   {"192.0.2.7", true},        {"192.0.2.8", false},
      {"2001:db8:1:ffff::1", true}, {"2001:db8:2::1", false}, {"::1", true},
      {"::2", false},             {"172.31.255.255", true},   {"172.32.0.0", false},
      {"::ffff:10.1.2.3", true},  {"0.0.0.0", true},          {"0.0.0.1", false},
      {"not an address", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(proxies.Trusts(c.address), c.trusted) << c.address;

  EXPECT_TRUE(TrustedProxies::Parse("").Empty());
  // A setting of separators alone yields no entries.
  EXPECT_TRUE(TrustedProxies::Parse(" , ").Empty());
  EXPECT_FALSE(TrustedProxies::Parse("").Trusts("127.0.0.1"));
  // A range of everything is what it says.
  EXPECT_TRUE(TrustedProxies::Parse("0.0.0.0/0").Trusts("203.0.113.9"));
  // An IPv4 range covers no IPv6 address, even at /0.
  EXPECT_FALSE(TrustedProxies::Parse("0.0.0.0/0").Trusts("2001:db8::1"));
  EXPECT_TRUE(TrustedProxies::Parse("::/0").Trusts("2001:db8::1"));
  // Bits that are not whole bytes.
  const TrustedProxies odd = TrustedProxies::Parse("192.0.2.64/27, 2001:db8::/33");
  EXPECT_TRUE(odd.Trusts("192.0.2.95"));
  EXPECT_FALSE(odd.Trusts("192.0.2.96"));
  EXPECT_FALSE(odd.Trusts("192.0.2.63"));
  // In 2001:db8::/33 the 33rd bit is the top bit of the third group, so 0000 to 7fff lie inside
  // and 8000 does not.
  EXPECT_TRUE(odd.Trusts("2001:db8:7fff::1"));
  EXPECT_FALSE(odd.Trusts("2001:db8:8000::1"));
}

TEST(ProxyRules, AnEntryThatIsNeitherAddressNorRangeIsRefused) {
  for (const std::string entry :
       {"10.0.0.0/33", "10.0.0.0/", "10.0.0.0/08", "10.0.0.0/+8", "10.0.0.0/8/8", "10.0.0.1/8",
        "2001:db8::/129", "2001:db8::1/64", "10.0.0.0/-1", "proxy.example", "10.0.0.*",
        "10.0.0.0-10.0.0.9", "[::1]", "192.0.2.1:8080", "/8"}) {
    try {
      // A valid entry comes first, so the whole setting must be refused, not merely the bad entry
      // skipped.
      TrustedProxies::Parse("192.0.2.1, " + entry);
      ADD_FAILURE() << entry << " was taken";
    } catch (const std::invalid_argument& e) {
      // The message quotes the offending entry in double quotes, so the site's owner can find it.
      EXPECT_NE(std::string(e.what()).find("\"" + entry + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(ProxyRules, OnlyATrustedPeerNamesTheClientAndScheme) {
  const TrustedProxies proxies = TrustedProxies::Parse("127.0.0.1, 10.0.0.0/8, 2001:db8::/32");
  struct Case {
    std::string peer;
    bool secure;
    HeaderList headers;
    std::string client;
    bool https;
  };
  const std::vector<Case> cases = {
      // Straight from a client: whatever it says of itself changes nothing.
      {"198.51.100.9", false, {{"X-Forwarded-For", "192.0.2.1"}}, "198.51.100.9", false},
      {"198.51.100.9", false, {{"X-Forwarded-Proto", "https"}}, "198.51.100.9", false},
      {"198.51.100.9", true, {{"X-Forwarded-Proto", "http"}}, "198.51.100.9", true},
      {"::ffff:198.51.100.9", false, {}, "198.51.100.9", false},
      // From a proxy: the rightmost address it did not add itself.
      {"127.0.0.1", false, {}, "127.0.0.1", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "192.0.2.1"}}, "192.0.2.1", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "192.0.2.66, 192.0.2.1"}}, "192.0.2.1", false},
      {"127.0.0.1", false, {{"x-forwarded-for", "192.0.2.1,10.1.1.1 , 10.2.2.2"}}, "192.0.2.1", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "192.0.2.66"}, {"X-Forwarded-For", "192.0.2.1, 10.0.0.5"}},
       "192.0.2.1", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "10.0.0.2, 10.0.0.3"}}, "10.0.0.2", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "2001:DB8::7, 2001:db9::1"}}, "2001:db9::1", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "::ffff:192.0.2.1"}}, "192.0.2.1", false},
      // An entry that is no address ends the reading: the nearest trusted hop stands.
      {"127.0.0.1", false, {{"X-Forwarded-For", "192.0.2.1, unknown"}}, "127.0.0.1", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "192.0.2.1, garbage, 10.0.0.9"}}, "10.0.0.9", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", "192.0.2.1:5555"}}, "127.0.0.1", false},
      {"127.0.0.1", false, {{"X-Forwarded-For", ""}}, "127.0.0.1", false},
      // The scheme the proxy names, the last one it names; anything else leaves the peer's.
      {"127.0.0.1", false, {{"X-Forwarded-Proto", "https"}}, "127.0.0.1", true},
      {"127.0.0.1", false, {{"X-Forwarded-Proto", "HTTPS"}}, "127.0.0.1", true},
      {"127.0.0.1", false, {{"X-Forwarded-Proto", "http, https"}}, "127.0.0.1", true},
      {"127.0.0.1", true, {{"X-Forwarded-Proto", "http"}}, "127.0.0.1", false},
      {"127.0.0.1", false, {{"X-Forwarded-Proto", "ftp"}}, "127.0.0.1", false},
      {"127.0.0.1", true, {{"X-Forwarded-Proto", "wss"}}, "127.0.0.1", true},
      {"10.9.9.9", false, {{"X-Forwarded-For", "192.0.2.1"}, {"X-Forwarded-Proto", "https"}},
       "192.0.2.1", true},
  };
  for (const Case& c : cases) {
    const std::string shown =
        c.peer + (c.headers.empty() ? "" : " " + std::string(c.headers[0].second));
    const RequestOrigin origin = OriginOf(c.peer, c.secure, c.headers, proxies);
    EXPECT_EQ(origin.client, c.client) << shown;
    EXPECT_EQ(origin.https, c.https) << shown;
  }
  // Without trusted proxies nobody is one.
  const RequestOrigin none = OriginOf("127.0.0.1", false,
                                      {{"X-Forwarded-For", "192.0.2.1"}, {"X-Forwarded-Proto", "https"}},
                                      TrustedProxies());
  // A default TrustedProxies trusts nobody, so even loopback's forwarding headers are ignored.
  EXPECT_EQ(none.client, "127.0.0.1");
  EXPECT_FALSE(none.https);
}

// The program sees the client and scheme that routing found, and so does the access log.
TEST(ProxyRules, TheProgramCallCarriesTheClientAndScheme) {
  RouteSettings settings;
  settings.programPrefix = ProgramPrefix("cgi-win");
  settings.maxBodyBytes = 1000;
  settings.trustedProxies = TrustedProxies::Parse("127.0.0.1");
  struct Case {
    std::string peer;
    bool secure;
    std::string client;
    bool https;
  };
  // The trusted peer gets the forwarded client and https over a plain connection; an untrusted
  // peer keeps its own address and its own secure flag.
  for (const Case& c : std::vector<Case>{{"127.0.0.1", false, "192.0.2.1", true},
                                         {"198.51.100.9", false, "198.51.100.9", false},
                                         {"198.51.100.9", true, "198.51.100.9", true}}) {
    RequestHead head;
    head.method = "GET";
    head.target = "/cgi-win/Tallibox.exe/";
    // Every case sends the same forwarding headers, so only the peer and the secure flag differ.
    head.headers = {{"Host", "a"}, {"X-Forwarded-For", "192.0.2.1"}, {"X-Forwarded-Proto", "https"}};
    head.peer = c.peer;
    head.secure = c.secure;
    const RouteDecision decision = RouteRequest(head, settings);
    // ASSERT stops the case here, since the call's fields are read only for a program decision.
    ASSERT_EQ(decision.kind, RouteDecision::Kind::Program);
    EXPECT_EQ(decision.call.remoteAddress, c.client) << c.peer;
    EXPECT_EQ(decision.call.https, c.https) << c.peer;
    // The decision's own client and https are those the access log uses, and must agree with the
    // call's.
    EXPECT_EQ(decision.client, c.client) << c.peer;
    EXPECT_EQ(decision.https, c.https) << c.peer;
  }
}

}  // namespace
}  // namespace tallibox::server
