/*
 * Checks the request's version, then writes the addresses of the call's server record with their
 * DNS names. Counts and lengths travel as 16-bit fields, so each is held against 0xFFFF before it
 * is narrowed. The reply is built aside and swapped in last, so a refusal halfway leaves the
 * caller's vector as it was.
 */
#include "vqp/verb_server_addresses.h"

#include "vqp/wire_le.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {
constexpr uint32_t kVersion = 0;
constexpr size_t kMaxCount = 0xFFFF;
}  // namespace

int32_t answerServerAddressInfo(const PkiCall& call, std::vector<uint8_t>& reply) {
  WireReader in(call.payload, call.payloadSize);
  uint32_t version;
  if (!in.u32(version)) return VRIQ_ERR_BAD_PARAMETER;
  if (version != kVersion) return VRIQ_ERR_UNSUPPORTED;

  const auto& addresses = call.server.addresses;
  if (addresses.size() > kMaxCount) return VRIQ_ERR_SIZE_RANGE;
  std::vector<uint8_t> out;
  WireWriter w(out);
  w.u32(kVersion);
  w.u16(uint16_t(addresses.size()));
  for (const NetworkAddress& a : addresses) {
    if (a.bytes.size() > kMaxCount || a.dnsNames.size() > kMaxCount) return VRIQ_ERR_SIZE_RANGE;
    w.u16(uint16_t(a.bytes.size()));
    w.bytes(a.bytes.data(), a.bytes.size());
    w.u16(uint16_t(a.dnsNames.size()));
    // The name count stays 0 although an empty name follows: a 4-byte address without names takes
    // 2 + 4 + 2 + 4 = 12 bytes.
    if (a.dnsNames.empty()) {
      w.u16(0);
      w.u16(0);
    }
    for (const std::u16string& name : a.dnsNames) {
      if (name.size() > kMaxCount) return VRIQ_ERR_SIZE_RANGE;
      w.u16(uint16_t(name.size()));
      for (char16_t unit : name) w.u16(uint16_t(unit));
      w.u16(0);
    }
  }
  reply.swap(out);
  return 0;
}

}  // namespace kvr::vqp
