// Feeds a sequence of function-93 request packets on one connection to the server side.
// Input: records {u8 flags, u16 length, packet bytes}. Flag 1 puts the handle of the last
// reply into the packet's bytes 1-4 (so continuations can follow an exchange); flag 2
// closes and reopens the connection first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fake_engine.h"
#include "vqp/pki_verbs.h"
#include "vqp/vqp_impl.h"

namespace {

constexpr uint32_t kConnection = 5;

int32_t echo(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  reply.assign(call.payload, call.payload + call.payloadSize);
  return 0;
}

int32_t sized(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  if (call.payloadSize < 4) return -1;
  uint32_t n = uint32_t(call.payload[0]) | uint32_t(call.payload[1]) << 8;
  reply.assign(n * 4, 0xA5);
  return int32_t(n);
}

kvr::ServerRecord makeServer() {
  kvr::ServerRecord s;
  s.entryId = 100;
  s.dn = u"CN=SRV1.O=ACME.T=TREE";
  kvr::NetworkAddress a;
  a.type = 9;
  a.bytes = {10, 1, 2, 3};
  a.dnsNames = {u"srv1.acme.example"};
  kvr::NetworkAddress b;
  b.type = 17;
  b.bytes.assign(16, 0x20);
  s.addresses = {a, b};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    kvr::vqp::setPkiVerbHandler(200, &echo);
    kvr::vqp::setPkiVerbHandler(201, &sized);
    return true;
  }();
  (void)once;
  static const kvr::ServerRecord server = makeServer();
  fake_engine::reset();
  fake_engine::bindConnection(kConnection, server);

  uint8_t lastHandle[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  size_t at = 0;
  while (at + 3 <= size) {
    uint8_t flags = data[at];
    size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    if (length > size - at) length = size - at;
    // Exactly the packet's bytes, so a read beyond them is caught.
    std::vector<uint8_t> packet(data + at, data + at + length);
    at += length;
    if (flags & 2) {
      fake_engine::closeConnection(kConnection);
      fake_engine::bindConnection(kConnection, server);
    }
    if ((flags & 1) && packet.size() >= 5) std::memcpy(packet.data() + 1, lastHandle, 4);

    uint8_t head[12], body[510];
    KVR_Fragment out{packet.data(), uint32_t(packet.size())};
    KVR_Fragment in[2] = {{head, sizeof head}, {body, sizeof body}};
    uint32_t got = 0;
    int32_t rc = kvr::impl::ZQCVQPRequestEx(kConnection, 93, packet.empty() ? 0 : 1, &out, 2, in, &got);
    if (rc == 0 && got >= 8 && packet.size() && packet[0] == 2) std::memcpy(lastHandle, head + 4, 4);
  }
  fake_engine::closeConnection(kConnection);
  return 0;
}
