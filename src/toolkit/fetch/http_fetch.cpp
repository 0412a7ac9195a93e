// CRL by HTTP GET and OCSP by HTTP POST, HTTP/1.0 over plain TCP: one request, and the
// reply read until the peer closes.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/trace/trace.h"
#include "osa/no_memory.h"
#include "toolkit/fetch/crl_fetch.h"
#include "toolkit/fetch/crl_list_nodes.h"
#include "toolkit/fetch/http_reply.h"
#include "toolkit/fetch/http_url.h"
#include "toolkit/fetch/net_connection.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

struct FreeText {
  void operator()(char* p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeText>;

// Owns one socket and closes it on every way out of a scope, exceptions included. Copying is
// disabled because two owners would close the same descriptor twice; -1 means not connected.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

// Formats twice: the first pass only measures, the second writes into a buffer of exactly that
// size plus the terminator. Null means a format error or no memory, and the caller frees the text.
__attribute__((format(printf, 1, 2))) char* formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (size < 0) return nullptr;
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
  if (text == nullptr) return nullptr;
  // The measuring pass used up the argument list, so it has to be started again.
  va_start(args, format);
  std::vsnprintf(text, static_cast<size_t>(size) + 1, format, args);
  va_end(args);
  return text;
}

const char* afterScheme(const char* hostPart) {
  const char* scheme = std::strstr(hostPart, "://");
  return scheme != nullptr ? scheme + 3 : hostPart;
}

// The port given in hostPart wins over defaultPort. The descriptor goes straight into the
// Connection, which then closes it.
int32_t connectTo(const char* hostPart, uint16_t defaultPort, Connection& connection) {
  char host[kUrlFieldRoom];
  uint16_t port = 0;
  if (splitHostPort(hostPart, defaultPort, host, sizeof host, &port) != 0) return -1;
  return makeConnection(&connection.fd, host, port);
}

int32_t sendText(const Connection& connection, const char* text) {
  return sendAll(connection.fd, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

// The body of the reply the peer sends until it closes.
int32_t receiveBody(const Connection& connection, Bytes& body) {
  Bytes reply;
  int32_t rc = receiveAll(connection.fd, reply);
  if (rc != 0) return rc;
  uint32_t offset = 0;
  // On success offset is where the body begins, so the status line and headers are left out of the
  // copy below. An unusable reply gives -1, while a failed receive keeps its own code.
  if (httpReplyBody(reply.data(), static_cast<uint32_t>(reply.size()), &offset) != 0) return -1;
  body.assign(reply.begin() + offset, reply.end());
  return 0;
}

// Performs the whole GET: form the request, connect, send, receive, wrap the body in a one-node
// list. Each step runs only while rc is 0, and *list is written only at the end, so a failure
// leaves it as the caller set it.
int32_t readInto(const char* hostPart, const char* path, crl_List** list) {
  // The text is made before connecting, so a failure here opens no socket. The Host header keeps
  // an explicit port, as only the scheme is cut off.
  Text request(FormTheRequest(afterScheme(hostPart), path));
  if (!request) return -1;
  Connection connection;
  int32_t rc = connectTo(hostPart, kHttpPort, connection);
  Bytes body;
  if (rc == 0) rc = sendText(connection, request.get());
  if (rc == 0) rc = receiveBody(connection, body);
  crl_List* built = nullptr;
  // An empty body still yields a node, with length 0.
  if (rc == 0) rc = crlListAppendCopy(&built, body.data(), static_cast<uint32_t>(body.size()));
  if (rc != 0) {
    // Covers an append that made the header but failed on the node.
    VRIQT_FreeCRLList(built);
    return rc;
  }
  *list = built;
  return 0;
}

// Copies the body into malloc'ed memory that the caller frees with free(). An empty body still
// gets a one-byte buffer, so a null *response after success cannot occur. The length is set last,
// and stays untouched when the allocation fails.
int32_t handOut(const Bytes& body, uint8_t** response, uint32_t* responseLength) {
  if (response != nullptr) {
    *response = static_cast<uint8_t*>(std::malloc(body.empty() ? 1 : body.size()));
    if (*response == nullptr) return VRIQ_ERR_NO_MEMORY;
    if (!body.empty()) std::memcpy(*response, body.data(), body.size());
  }
  if (responseLength != nullptr) *responseLength = static_cast<uint32_t>(body.size());
  return 0;
}

// Sends the header and the request bytes as two sends over one connection, then reads until the
// peer closes. The header must already carry length as its Content-Length, since nothing here
// compares the two.
int32_t exchangeOCSP(const Connection& connection, const char* header, uint32_t length, const uint8_t* request,
                     Bytes& body) {
  int32_t rc = sendText(connection, header);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "sendOCSPRequest: Initial send failed %d.\n", static_cast<int>(rc));
    return rc;
  }
  if ((rc = sendAll(connection.fd, request, length)) != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "sendOCSPRequest: send failed %d.\n", static_cast<int>(rc));
    return rc;
  }
  if ((rc = receiveBody(connection, body)) != 0)
    TraceConvert(VRIQ_TRACE_CATEGORY, "sendOCSPRequest: recv failed %d.\n", static_cast<int>(rc));
  return rc;
}

// Runs the POST in a fixed order: parse the URL, build the header, connect, exchange, hand out.
// The outputs are touched only by the last step, so an earlier error leaves them cleared by
// sendOCSPRequest.
int32_t postInto(const char* url, uint32_t length, const uint8_t* request, uint8_t** response,
                 uint32_t* responseLength) {
  urlStruct parsed;
  int32_t rc = http_url_parse(url, &parsed);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "sendOCSPRequest: http_url_parse error %d.\n", static_cast<int>(rc));
    return rc;
  }
  const bool https = isHttpsHostPart(parsed.hostPart);
  if (https) TraceConvert(VRIQ_TRACE_CATEGORY, "sendOCSPRequest: Using SSL.\n");
  Text header(FormOCSPRequestHeader(parsed.path, length));
  if (!header) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "sendOCSPRequest: FormOCSPRequestHeader %d.\n", VRIQ_ERR_FAILURE);
    return VRIQ_ERR_FAILURE;
  }
  Connection connection;
  if ((rc = connectTo(parsed.hostPart, https ? kHttpsPort : kHttpPort, connection)) != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "sendOCSPRequest: makeConnection failed %d.\n", static_cast<int>(rc));
    return rc;
  }
  // An https URL is turned away only after connecting, so an unreachable host reports its
  // connection error instead. No request bytes have been sent at this point, and the socket closes
  // on return.
  if (https) return VRIQ_ERR_SSL_UNSUPPORTED;
  Bytes body;
  rc = exchangeOCSP(connection, header.get(), length, request, body);
  if (rc == 0) rc = handOut(body, response, responseLength);
  return rc;
}

}  // namespace

// For path "/a.crl" and host "h:8080" the request line is "GET /a.crl HTTP/1.0" and the header
// "Host: h:8080". The empty line at the end closes the header block.
char* FormTheRequest(const char* host, const char* path) {
  if (host == nullptr || path == nullptr) return nullptr;
  return formatText("GET %s HTTP/1.0\r\nPragma: no-cache\r\nHost: %s\r\n\r\n", path, host);
}

char* FormOCSPRequestHeader(const char* path, uint32_t contentLength) {
  if (path == nullptr) return nullptr;
  // The text ends with the empty line, so the request bytes must follow directly as the body.
  return formatText(
      "POST %s HTTP/1.0\r\nContent-Type: application/ocsp-request\r\nContent-Transfer-Encoding: Binary\r\n"
      "Content-Length: %u\r\nCache-Control: no-cache\r\n\r\n",
      path, static_cast<unsigned>(contentLength));
}

int32_t ReadURL(const char* hostPart, const char* path, crl_List** list) {
  if (list == nullptr) return -1;
  *list = nullptr;
  if (hostPart == nullptr || path == nullptr) return -1;
  if (isHttpsHostPart(hostPart)) return VRIQ_ERR_SSL_UNSUPPORTED;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return readInto(hostPart, path, list); });
}

int32_t readCRLWithHTTP(const char* url, crl_List** list) {
  if (url == nullptr || list == nullptr) return -1;
  *list = nullptr;
  urlStruct parsed;
  // Whatever the parser's own error was, the caller sees -1.
  if (http_url_parse(url, &parsed) != 0) return -1;
  return ReadURL(parsed.hostPart, parsed.path, list);
}

int32_t sendOCSPRequest(const char* url, uint32_t length, const uint8_t* request, uint8_t** response,
                        uint32_t* responseLength) {
  if (response != nullptr) *response = nullptr;
  if (responseLength != nullptr) *responseLength = 0;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Entering sendOCSPRequest \n");
  if (url == nullptr) return VRIQ_ERR_FAILURE;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Responder URI -- %s.\n", url);
  if (request == nullptr && length != 0) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return postInto(url, length, request, response, responseLength); });
}
