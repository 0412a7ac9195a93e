// URL parsing of the fetch routines; the expected parts are worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/fetch/http_url.h"

// The parser splits a URL into a host part, which keeps the scheme and any non-default port, and a
// path. In the first case /a/../ cancels out, the doubled slash becomes one and the fragment goes,
// which leaves /b/c.
TEST(HttpUrlTest, SplitsAndCleansUrls) {
  struct Case {
    const char* name;
    std::string url;
    const char* hostPart;
    const char* path;
  };
  const Case cases[] = {
      {"upper case, port 80, parent step, doubled slash, fragment", "HTTP://Example.COM:80/a/../b//c#frag",
       "http://example.com", "/b/c"},
      {"no scheme", "example.com/x.crl", "http://example.com", "/x.crl"},
      {"no path", "http://example.com", "http://example.com", "/"},
      {"trailing dot of the host", "http://example.com./crl", "http://example.com", "/crl"},
      {"another port stays", "http://example.com:8080/x", "http://example.com:8080", "/x"},
      {"https default port goes", "https://Example.com:443/x", "https://example.com", "/x"},
      {"443 is not http's default", "http://example.com:443/x", "http://example.com:443", "/x"},
      {"80 is not https's default", "https://example.com:80/x", "https://example.com:80", "/x"},
      {"a port that only ends in 80", "http://example.com:8080", "http://example.com:8080", "/"},
      {"current-folder steps", "http://h/a/./b/./c", "http://h", "/a/b/c"},
      {"blank after a slash", "http://h/a/ b", "http://h", "/a/b"},
      {"backslashes", "http://h\\dir\\file.crl", "http://h", "/dir/file.crl"},
      {"two parent steps", "http://h/a/b/../../c", "http://h", "/c"},
      {"slashes before the fragment", "http://h/crl//#x", "http://h", "/crl"},
      {"query kept", "http://h/ocsp?x=1", "http://h", "/ocsp?x=1"},
      {"longest URL taken", "http://h/" + std::string(kMaxUrlLength - 9, 'a'), "http://h",
       nullptr /* checked below */},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    urlStruct out{};
    ASSERT_EQ(http_url_parse(c.url.c_str(), &out), 0);
    EXPECT_STREQ(out.hostPart, c.hostPart);
    const std::string path = c.path != nullptr ? c.path : "/" + std::string(kMaxUrlLength - 9, 'a');
    EXPECT_EQ(std::string(out.path), path);
  }
}

// Each refusal is a plain -1. In "/a/../../x" the first step back removes a, and the second has
// nothing left to remove.
TEST(HttpUrlTest, RefusesWhatItCannotTake) {
  struct Case {
    const char* name;
    std::string url;
  };
  // The first URL has 9 + kMaxUrlLength - 8 characters, one over the limit. The last one is within
  // the limit and has no slash, so all of it counts as host.
  const Case cases[] = {
      {"one character too long", "http://h/" + std::string(kMaxUrlLength - 8, 'a')},
      {"parent step above the root", "http://h/../x"},
      {"parent steps past the root", "http://h/a/../../x"},
      {"mailto", "http://h/x/mailto:someone"},
      {"MAILTO", "http://h/MAILTO:someone"},
      {"javascript", "http://h/javascript:alert"},
      {"line break into the request", "http://h/x\r\nHost: elsewhere"},
      {"a host part that does not fit its field", std::string(kMaxUrlLength, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    urlStruct out{};
    EXPECT_EQ(http_url_parse(c.url.c_str(), &out), -1);
  }
  urlStruct out{};
  EXPECT_EQ(http_url_parse(nullptr, &out), -1);
  EXPECT_EQ(http_url_parse("http://h/", nullptr), -1);
}

// Ports from 1 to 65535 are taken. 65536 must be refused before it is narrowed, because it would
// become 0 in 16 bits.
TEST(HttpUrlTest, HostAndPortOfAHostPart) {
  struct Case {
    const char* name;
    const char* hostPart;
    int32_t result;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"default port", "http://example.com", 0, "example.com", 80},
      {"named port", "http://127.0.0.1:8080", 0, "127.0.0.1", 8080},
      {"highest port", "http://h:65535", 0, "h", 65535},
      {"port 0", "http://h:0", -1, nullptr, 0},
      {"port too high", "http://h:65536", -1, nullptr, 0},
      {"not a number", "http://h:8o", -1, nullptr, 0},
      {"empty port", "http://h:", -1, nullptr, 0},
      {"no host", "http://:80", -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char host[kUrlFieldRoom] = {};
    uint16_t port = 0;
    // The 80 is the port to use when the host part names none, as in the first case.
    ASSERT_EQ(splitHostPort(c.hostPart, 80, host, sizeof host, &port), c.result);
    // After a refusal, the host and port outputs are not checked.
    if (c.result != 0) continue;
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
  EXPECT_TRUE(isHttpsHostPart("https://h"));
  EXPECT_TRUE(isHttpsHostPart("HTTPS://h"));
  // The host itself begins with "https", so only the scheme in front of the colon may decide.
  EXPECT_FALSE(isHttpsHostPart("http://httpsite"));
}
