/*
 * Sends PKI requests in fragments and puts the replies together, checking the framing on the way.
 * pkiRequest drives an exchange: it builds the first packet with requestHeader, passes each packet
 * to send, and answers with continuation packets until the server returns the handle 0xFFFFFFFF.
 * All words are little-endian, written by put32 and read by get32. Nothing is kept between calls,
 * so tests can also use the pieces alone to build broken packets.
 */
#ifndef KVR_TESTS_VQP_TEST_CLIENT_H
#define KVR_TESTS_VQP_TEST_CLIENT_H

// A small client of the fragmented PKI request, written from the framing rules and not from
// the server's code, so that the server's packets are checked by an independent reader.

#include <cstdint>
#include <cstring>
#include <vector>

#include "vqp/vqp_impl.h"

namespace vqp_test {

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// A request that carries only its version.
inline std::vector<uint8_t> version(uint32_t v) {
  std::vector<uint8_t> p;
  put32(p, v);
  return p;
}
inline void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// There is no bounds check: b must hold at least at + 4 bytes. Each byte is widened before its
// shift, so a high top byte can't overflow a signed int.
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// The 33-byte first packet header.
inline std::vector<uint8_t> requestHeader(uint32_t verb, uint32_t payloadSize, uint32_t replyRoom,
                                          uint32_t maxFragment = 514) {
  std::vector<uint8_t> h{2};
  put32(h, 0xFFFFFFFFu);
  put32(h, maxFragment);
  // The size counts the five words that follow it (20 bytes) plus the whole payload, not just the
  // part in this packet: 1000 bytes of payload give 1020.
  put32(h, 20 + payloadSize);
  put32(h, 0);
  put32(h, 0);
  put32(h, 0);
  put32(h, verb);
  put32(h, replyRoom);
  return h;
}

inline std::vector<uint8_t> continuation(uint32_t handle, const uint8_t* data = nullptr,
                                         size_t size = 0) {
  std::vector<uint8_t> c{2};
  put32(c, handle);
  c.insert(c.end(), data, data + size);
  return c;
}

// One packet through ZQCVQPRequestEx into a 522-byte area.
struct Packet {
  int32_t rc = 0;
  std::vector<uint8_t> reply;
};

inline Packet send(uint32_t connection, const std::vector<uint8_t>& packet) {
  Packet p;
  std::vector<uint8_t> area(522);
  KVR_Fragment out{const_cast<uint8_t*>(packet.data()), uint32_t(packet.size())};
  KVR_Fragment in{area.data(), uint32_t(area.size())};
  uint32_t length = 0;
  p.rc = kvr::impl::ZQCVQPRequestEx(connection, 93, 1, &out, 1, &in, &length);
  // After a failure the reply is empty, whatever length the call reported.
  area.resize(p.rc == 0 ? length : 0);
  p.reply = area;
  return p;
}

struct Exchange {
  int32_t transport = 0;  // a transport failure, or a framing fault the client saw (-1)
  int32_t code = 0;       // the completion code of the service
  std::vector<uint8_t> reply;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<std::vector<uint8_t>> received;
};

inline Exchange pkiRequest(uint32_t connection, uint32_t verb, const std::vector<uint8_t>& payload,
                           uint32_t replyRoom) {
  Exchange x;
  // 489 is what a 522-byte packet has left after the 33-byte header.
  size_t at = std::min<size_t>(payload.size(), 489);
  std::vector<uint8_t> packet = requestHeader(verb, uint32_t(payload.size()), replyRoom);
  packet.insert(packet.end(), payload.begin(), payload.begin() + at);
  bool haveCode = false;
  // The bound keeps a server that never ends the exchange from hanging the test; running out
  // counts as a framing fault.
  for (int guard = 0; guard < 100000; ++guard) {
    x.sent.push_back(packet);
    Packet p = send(connection, packet);
    if (p.rc != 0) {
      x.transport = p.rc;
      return x;
    }
    x.received.push_back(p.reply);
    // The first word counts everything after itself. A reply with the code and 30 data bytes has
    // length 4 + 4 + 30 = 38 and is 42 bytes long.
    if (p.reply.size() < 8 || get32(p.reply, 0) + 4 != p.reply.size()) {
      x.transport = -1;
      return x;
    }
    uint32_t length = get32(p.reply, 0);
    uint32_t handle = get32(p.reply, 4);
    size_t data = 8;
    // A length of 4 is a bare handle. The first longer reply starts with the completion code,
    // which is taken off once; later pieces hold data from offset 8.
    if (length > 4 && !haveCode) {
      if (length < 8) {
        x.transport = -1;
        return x;
      }
      x.code = int32_t(get32(p.reply, 8));
      haveCode = true;
      data = 12;
    }
    if (length > 4) x.reply.insert(x.reply.end(), p.reply.begin() + data, p.reply.end());
    if (handle == 0xFFFFFFFFu) return x;
    // A bare handle asks for more of the request, up to 517 bytes after the 5-byte continuation
    // head: 1000 bytes go as 489 and 511. Once reply data has come, an empty continuation fetches
    // the next piece.
    size_t piece = length == 4 ? std::min<size_t>(payload.size() - at, 517) : 0;
    packet = continuation(handle, payload.data() + at, piece);
    at += piece;
  }
  x.transport = -1;
  return x;
}

}  // namespace vqp_test

#endif
