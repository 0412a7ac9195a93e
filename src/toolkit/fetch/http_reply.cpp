/*
 * Finds where the body of an HTTP reply begins, but only when the header block has ended within
 * the received bytes and the status line reports a 2xx code.
 */
#include "toolkit/fetch/http_reply.h"

#include <cstring>

namespace {

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "HTTP/" digit "." digit SP "2" digit digit, then SP, CR or LF.
bool isSuccessStatusLine(const uint8_t* reply, uint32_t received) {
  static const char kPrefix[] = "HTTP/";
  constexpr uint32_t kPrefixLength = sizeof kPrefix - 1;
  // 5 + 3 + 1 + 3 + 1 = 13 bytes, as in "HTTP/1.0 200 ", so the fixed indexes below stay inside
  // the reply.
  constexpr uint32_t kLineLength = kPrefixLength + 3 + 1 + 3 + 1;
  if (received < kLineLength || std::memcmp(reply, kPrefix, kPrefixLength) != 0) return false;
  const uint8_t* v = reply + kPrefixLength;
  if (!isDigit(v[0]) || v[1] != '.' || !isDigit(v[2]) || v[3] != ' ') return false;
  const uint8_t* code = v + 4;
  if (code[0] != '2' || !isDigit(code[1]) || !isDigit(code[2])) return false;
  return code[3] == ' ' || code[3] == '\r' || code[3] == '\n';
}

}  // namespace

int32_t httpReplyBody(const uint8_t* reply, uint32_t received, uint32_t* bodyOffset) {
  if (reply == nullptr || bodyOffset == nullptr) return -1;
  static const uint8_t kEnd[] = {'\n', '\r', '\n'};
  // For "HTTP/1.0 200 OK\r\n\r\n" the match is at 16, so the offset is 19, equal to received: an
  // empty body.
  const void* found = memmem(reply, received, kEnd, sizeof kEnd);  // only what arrived
  if (found == nullptr || !isSuccessStatusLine(reply, received)) return -1;
  *bodyOffset = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - reply) + sizeof kEnd;
  return 0;
}
