// CRL and OCSP over HTTP against real peers on loopback: Python's http.server for files
// and its 404 page, and a scripted peer for exact replies and peers that never close.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crl_list_holder.h"
#include "test_support/loopback_peer.h"
#include "test_support/scripted_http_peer.h"
#include "toolkit/fetch/crl_fetch.h"
#include "toolkit/fetch/net_connection.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr const char* kPkitsCrls = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/crls";

// Receives the outputs of an OCSP call. Both fields start with values that no failed call should
// leave behind, so a later check for null and 0 proves that the call wrote them. The buffer
// belongs to the caller and is released with free, except while the pointer still has its starting
// value.
struct ResponseHolder {
  uint8_t* data = reinterpret_cast<uint8_t*>(1);  // not null before the call
  uint32_t length = 99;
  ~ResponseHolder() {
    if (data != reinterpret_cast<uint8_t*>(1)) std::free(data);
  }
};

// Short waits for the tests of peers that never finish.
class ShortLimits {
 public:
  // Limits a silent peer to 300 ms per wait and a whole exchange to 1500 ms. The total is needed
  // as well, since a peer that keeps sending bytes can satisfy every single wait.
  explicit ShortLimits(uint32_t maxReply = 1u << 20) {
    FetchLimits l;
    l.connectMs = 1000;
    l.waitMs = 300;
    l.totalMs = 1500;
    l.maxReply = maxReply;
    setFetchLimits(l);
  }
  // The limits are shared by all fetches in the process, so later tests need the former ones back.
  ~ShortLimits() { setFetchLimits(saved_); }

 private:
  // Initialised before the constructor body runs, so it holds the limits from before the change.
  FetchLimits saved_ = fetchLimits();
};

std::string reply(const std::string& head, const std::string& body) { return head + body; }

}  // namespace

// Checks that files served by an independent HTTP server arrive byte for byte, each as a list with
// exactly one value.
TEST(HttpFetchTest, CrlFilesFromPythonsHttpServer) {
  TempFolder folder("vriq-http");
  const std::vector<std::string> names = {"GoodCACRL.crl", "TrustAnchorRootCRL.crl", "TwoCRLsCAGoodCRL.crl"};
  for (const std::string& name : names) folder.write(name, readWholeFile(std::string(kPkitsCrls) + "/" + name));
  // The pattern starts 0, 221, 187 and contains zero bytes, so a length taken from a string
  // function, or chunks joined wrongly, would fail the comparison with the file.
  std::string big(200000, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  folder.write("big.crl", big);  // several receive chunks

  const uint16_t port = freeLoopbackPort();
  BackgroundProgram server;
  ASSERT_TRUE(server.start({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
                            folder.path()},
                           folder.file("server.log")));
  // A started process may not be listening yet, so wait for the port for up to 15 seconds and show
  // the server's log if it never opens.
  ASSERT_TRUE(waitForLoopbackPort(port, 15000)) << readWholeFile(folder.file("server.log"));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  std::vector<std::string> all = names;
  all.push_back("big.crl");
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    ListHolder out;
    ASSERT_EQ(readCRLWithHTTP((base + "/" + name).c_str(), &out.list), 0);
    const std::vector<std::string> values = out.values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], readWholeFile(folder.file(name)));
  }

  // The server's 404 page is not a CRL.
  ListHolder missing;
  // Failure gives both -1 and a null list, so the page's text never reaches the caller as a value.
  EXPECT_EQ(readCRLWithHTTP((base + "/absent.crl").c_str(), &missing.list), -1);
  EXPECT_EQ(missing.list, nullptr);
  server.stop();
}

TEST(HttpFetchTest, ExactRepliesOfAScriptedPeer) {
  const std::string binary("\x30\x82\n\r\n\0\x01\xff", 9);
  struct Case {
    const char* name;
    std::string reply;
    int32_t result;
    std::string body;
  };
  const Case cases[] = {
      {"200 with a body", reply("HTTP/1.0 200 OK\r\nContent-Type: application/pkix-crl\r\n\r\n", "CRLBYTES"), 0,
       "CRLBYTES"},
      {"binary body with a blank line inside", reply("HTTP/1.1 200 OK\r\n\r\n", binary), 0, binary},
      {"empty body", "HTTP/1.0 204 No Content\r\n\r\n", 0, ""},
      {"no blank line after the headers", "HTTP/1.0 200 OK\r\nContent-Type: x\r\n", -1, ""},
      {"LF-only lines", "HTTP/1.0 200 OK\nContent-Type: x\n\nBODY", -1, ""},
      {"404 with a body", reply("HTTP/1.0 404 Not Found\r\n\r\n", "<html>not here</html>"), -1, ""},
      {"500", "HTTP/1.0 500 Internal Server Error\r\n\r\nX", -1, ""},
      {"301, a redirect is not followed", "HTTP/1.0 301 Moved Permanently\r\nLocation: http://a/\r\n\r\nX", -1, ""},
      {"100 alone", "HTTP/1.1 100 Continue\r\n\r\nX", -1, ""},
      {"not HTTP at all", "garbage\r\n\r\nX", -1, ""},
      {"nothing", "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpPeer peer;
    ASSERT_TRUE(peer.start([&](const std::string&) { return c.reply; }));
    ListHolder out;
    ASSERT_EQ(readCRLWithHTTP(peer.url("/ca/crl.der").c_str(), &out.list), c.result);
    // The OCSP POST reads the reply the same way.
    uint8_t request[] = {0x30, 0x00};
    ResponseHolder response;
    EXPECT_EQ(sendOCSPRequest(peer.url("/").c_str(), sizeof request, request, &response.data, &response.length),
              c.result);
    if (c.result != 0) {
      EXPECT_EQ(out.list, nullptr);
      EXPECT_EQ(response.data, nullptr);
      continue;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.data), response.length), c.body);
    ASSERT_EQ(out.values(), std::vector<std::string>{c.body});
    const std::string host = "127.0.0.1:" + std::to_string(peer.port());
    EXPECT_EQ(peer.requests().at(0), "GET /ca/crl.der HTTP/1.0\r\nPragma: no-cache\r\nHost: " + host + "\r\n\r\n");
  }
}

// Runs each peer against both the CRL and the OCSP call, which must end with the same code and
// without any data.
TEST(HttpFetchTest, PeersThatNeverFinishAreCutOff) {
  struct Case {
    const char* name;
    ScriptedHttpPeer::After after;
    uint32_t maxReply;
    int32_t result;
  };
  const Case cases[] = {
      {"a peer that never closes", ScriptedHttpPeer::After::HoldOpen, 1u << 20, ETIMEDOUT},
      {"a peer that trickles bytes forever", ScriptedHttpPeer::After::Trickle, 1u << 20, ETIMEDOUT},
      {"a reply larger than the limit", ScriptedHttpPeer::After::Close, 1000, VRIQ_ERR_SIZE_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShortLimits limits(c.maxReply);
    ScriptedHttpPeer peer;
    // The reply has 19 header bytes and 5000 body bytes. That is over the limit of 1000 in the
    // last case and far below the 1048576 of the other two, so those can fail only on time.
    ASSERT_TRUE(peer.start([](const std::string&) { return "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'); },
                           c.after));
    const auto started = std::chrono::steady_clock::now();
    ListHolder out;
    EXPECT_EQ(readCRLWithHTTP(peer.url("/crl").c_str(), &out.list), c.result);
    EXPECT_EQ(out.list, nullptr);
    // Covers the CRL fetch alone. Five seconds leave a slow machine ample room above the 1500 ms
    // total, yet still catch a fetch that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    uint8_t request[] = {0x30, 0x00};
    ResponseHolder response;
    EXPECT_EQ(sendOCSPRequest(peer.url("/").c_str(), sizeof request, request, &response.data, &response.length),
              c.result);
    // The holder started with a non-null pointer and 99, so the failed call itself has cleared
    // both outputs.
    EXPECT_EQ(response.data, nullptr);
    EXPECT_EQ(response.length, 0u);
  }
}

// Separates the error codes: a refused connection has its own code, while a malformed URL or a
// null argument to the CRL calls gives -1. One list holder serves all these calls and must still
// be null at the end.
TEST(HttpFetchTest, ConnectionFailuresAndRefusedUrls) {
  const uint16_t closed = freeLoopbackPort();  // nothing listens there
  ListHolder out;
  EXPECT_EQ(readCRLWithHTTP(("http://127.0.0.1:" + std::to_string(closed) + "/x").c_str(), &out.list),
            kConnectRefused);
  EXPECT_EQ(readCRLWithHTTP("http://127.0.0.1/../x", &out.list), -1);
  EXPECT_EQ(readCRLWithHTTP(nullptr, &out.list), -1);
  EXPECT_EQ(readCRLWithHTTP("http://127.0.0.1/x", nullptr), -1);
  // ReadURL takes the host part and the path already split, so the bad port is found here and not
  // by the URL parser.
  EXPECT_EQ(ReadURL("http://127.0.0.1:x", "/", &out.list), -1);
  EXPECT_EQ(ReadURL("https://127.0.0.1", "/crl", &out.list), VRIQ_ERR_SSL_UNSUPPORTED);  // no plain text to 443
  EXPECT_EQ(out.list, nullptr);
  // Starts at 0, which is a valid descriptor, so the -1 below shows that the call marks the socket
  // as not open.
  int s = 0;
  EXPECT_EQ(makeConnection(&s, "", 80), kConnectHostNotFound);
  EXPECT_EQ(s, -1);

  ResponseHolder response;
  uint8_t request[] = {0x30, 0x00};
  // The three kinds of bad input differ: a null URL gives the general failure, a null request
  // gives the bad parameter code, and a URL that steps above its root gives -1.
  EXPECT_EQ(sendOCSPRequest(nullptr, 2, request, &response.data, &response.length), VRIQ_ERR_FAILURE);
  EXPECT_EQ(response.data, nullptr);
  EXPECT_EQ(sendOCSPRequest("http://127.0.0.1/", 2, nullptr, &response.data, &response.length),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(sendOCSPRequest("http://h/../x", 2, request, &response.data, &response.length), -1);
  EXPECT_EQ(sendOCSPRequest(("http://127.0.0.1:" + std::to_string(closed) + "/").c_str(), 2, request, &response.data,
                            &response.length),
            kConnectRefused);
}

// Both the request and the answer contain a zero byte, so they pass unharmed only if their lengths
// are carried along instead of being measured as text.
TEST(HttpFetchTest, OcspPostCarriesTheRequestAndHandsBackTheBody) {
  ScriptedHttpPeer peer;
  const std::string answer("\x30\x03\x0a\x01\x00", 5);
  ASSERT_TRUE(peer.start([&](const std::string&) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/ocsp-response\r\n\r\n" + answer;
  }));
  const std::string body("\x30\x05\x30\x03\x30\x01\x00", 7);
  ResponseHolder response;
  ASSERT_EQ(sendOCSPRequest(peer.url("/ocsp/").c_str(), static_cast<uint32_t>(body.size()),
                            reinterpret_cast<const uint8_t*>(body.data()), &response.data, &response.length),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.data), response.length), answer);
  // The 7 in Content-Length is the size of body, and the trailing slash of the path is kept.
  // Unlike the GET request, this one has no Host line.
  EXPECT_EQ(peer.requests().at(0),
            "POST /ocsp/ HTTP/1.0\r\nContent-Type: application/ocsp-request\r\nContent-Transfer-Encoding: "
            "Binary\r\nContent-Length: 7\r\nCache-Control: no-cache\r\n\r\n" +
                body);

  // Null outputs are skipped; the exchange still happens.
  EXPECT_EQ(sendOCSPRequest(peer.url("/").c_str(), static_cast<uint32_t>(body.size()),
                            reinterpret_cast<const uint8_t*>(body.data()), nullptr, nullptr),
            0);
}

TEST(HttpFetchTest, HttpsResponderConnectsAndIsRefused) {
  ScriptedHttpPeer peer;
  ASSERT_TRUE(peer.start([](const std::string&) { return std::string("HTTP/1.0 200 OK\r\n\r\nX"); }));
  uint8_t request[] = {0x30, 0x00};
  ResponseHolder response;
  // The scheme is in upper case, so it has to be recognised without regard to case.
  const std::string url = "HTTPS://127.0.0.1:" + std::to_string(peer.port()) + "/ocsp";
  EXPECT_EQ(sendOCSPRequest(url.c_str(), sizeof request, request, &response.data, &response.length),
            VRIQ_ERR_SSL_UNSUPPORTED);
  EXPECT_EQ(response.data, nullptr);
  // The call can return before the peer has noted the connection, so wait for the record before
  // reading it.
  ASSERT_TRUE(peer.waitForRequests(1, 5000));  // it connected
  peer.stop();
  EXPECT_EQ(peer.requests()[0], "");      // and sent nothing in the clear
}

// Both functions return a buffer that the caller frees, or null when the host or path is null.
TEST(HttpFetchTest, RequestTexts) {
  char* get = FormTheRequest("example.com:8080", "/a/b.crl");
  ASSERT_NE(get, nullptr);
  EXPECT_STREQ(get, "GET /a/b.crl HTTP/1.0\r\nPragma: no-cache\r\nHost: example.com:8080\r\n\r\n");
  std::free(get);
  // The largest 32-bit length; formatted as a signed number it would appear as -1. The line breaks
  // in the search below make sure that the whole number matches.
  char* post = FormOCSPRequestHeader("/", 4294967295u);
  ASSERT_NE(post, nullptr);
  EXPECT_NE(std::strstr(post, "\r\nContent-Length: 4294967295\r\n"), nullptr);
  std::free(post);
  EXPECT_EQ(FormTheRequest(nullptr, "/"), nullptr);
  EXPECT_EQ(FormOCSPRequestHeader(nullptr, 1), nullptr);
}
