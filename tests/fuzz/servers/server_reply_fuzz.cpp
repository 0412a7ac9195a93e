// Feeds server replies to the server information and server address parsers. The first
// input byte picks the request (0-2: server information of type 1-3, 3: addresses); the
// rest is the reply payload, handed over whole by a client that connects to anything.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "core/context/vriq.h"
#include "kvr/zqc.h"

namespace {

using namespace vriq::binding;

// The reply for the current run, kept in globals because the stubs' signatures have no room for
// it. It points into the fuzzer's input, so it is set again on each run.
const uint8_t* payload;
size_t payloadSize;

int32_t create(uint32_t, KVR_CONTEXT* c) {
  *c = 5;
  return 0;
}
int32_t duplicate(KVR_CONTEXT, KVR_CONTEXT* c) {
  *c = 6;
  return 0;
}
int32_t ok1(KVR_CONTEXT) { return 0; }
int32_t ok3(KVR_CONTEXT, uint32_t, uint32_t) { return 0; }
int32_t connect(KVR_CONTEXT, const KVR_UNIT*) { return 0; }
void freeContext(KVR_CONTEXT) {}

int32_t ping(uint32_t, uint32_t, uint32_t, const void*, uint32_t capacity, uint32_t* length, void* reply) {
  // A reply longer than the caller's buffer is cut to fit: 20 payload bytes with a capacity of 8
  // give 8 bytes and a length of 8.
  const size_t n = payloadSize < capacity ? payloadSize : capacity;
  std::memcpy(reply, payload, n);
  *length = static_cast<uint32_t>(n);
  return 0;
}

// One last packet: fragment length, handle FF FF FF FF, completion 0, then what fits.
int32_t fragment(uint32_t, uint32_t, uint32_t, const KVR_Fragment*, uint32_t replyCount, const KVR_Fragment* replies,
                 uint32_t* length) {
  // The caller's reply fragments must add up to at least 12 bytes, since room - 12 is unsigned and
  // would wrap below that.
  size_t room = 0;
  for (uint32_t i = 0; i < replyCount; ++i) room += replies[i].length;
  const size_t n = payloadSize < room - 12 ? payloadSize : room - 12;
  uint8_t header[12] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // The length counts the handle and completion words plus the payload, but not its own 4 bytes.
  // With 5 payload bytes it is 13, and 17 bytes are written in all.
  const auto fragmentLength = static_cast<uint32_t>(8 + n);
  for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(fragmentLength >> (8 * i));
  size_t at = 0;
  // Spreads header and payload over the fragments as one stream, with at as the position in it.
  // For fragments of 8 and 100 bytes and 5 payload bytes, the first takes header bytes 0-7, the
  // second the last 4 header bytes and then the payload, and at ends at 17.
  for (uint32_t i = 0; i < replyCount && at < 12 + n; ++i) {
    size_t k = 12 + n - at < replies[i].length ? 12 + n - at : replies[i].length;
    auto* out = static_cast<uint8_t*>(replies[i].data);
    for (size_t j = 0; j < k; ++j, ++at) out[j] = at < 12 ? header[at] : payload[at - 12];
  }
  *length = static_cast<uint32_t>(at);
  return 0;
}

void install() {
  // The slots hold untyped pointers, so the compiler cannot check a stub against its slot: a
  // changed signature must be matched here by hand.
  ZQCFunctionTable[slotOf(kList_ZQCCreateContext)] = reinterpret_cast<void*>(&create);
  ZQCFunctionTable[slotOf(kList_ZQCDuplicateContext)] = reinterpret_cast<void*>(&duplicate);
  ZQCFunctionTable[slotOf(kList_ZQCSetContextFlags)] = reinterpret_cast<void*>(&ok3);
  ZQCFunctionTable[slotOf(kList_ZQCAuthenticateConnection)] = reinterpret_cast<void*>(&ok1);
  ZQCFunctionTable[slotOf(kList_ZQCConnectToServerByName)] = reinterpret_cast<void*>(&connect);
  ZQCFunctionTable[slotOf(kList_ZQCFreeContext)] = reinterpret_cast<void*>(&freeContext);
  ZQCFunctionTable[slotOf(kList_ZQCVQPRequest)] = reinterpret_cast<void*>(&ping);
  ZQCFunctionTable[slotOf(kList_ZQCVQPRequestEx)] = reinterpret_cast<void*>(&fragment);
  ZQCFunctionsLoaded = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  install();
  payload = data + 1;
  payloadSize = size - 1;
  VRIQ v;
  if (v.GetCcode() != 0) return 0;
  const uint8_t pick = data[0] % 4;
  if (pick < 3) {
    uint32_t version = 0, kek = 0;
    if (v.GetServerInfo(u"CN=s", pick + 1u, &version) == 0) {
      // Asks about each of the 32 single-bit values, whether or not the reply had anything to say
      // about it.
      for (uint32_t bit = 0; bit < 32; ++bit) (void)v.GetMaxKeyEncryptKeySize(1u << bit, &kek);
    }
    return 0;
  }
  uint32_t count = 0;
  if (v.GetServerIPAndDNSInfo(u"CN=s", &count) != 0) return 0;
  // Runs one index past the count on purpose, so the out-of-range answer is exercised too; a
  // refused index is skipped.
  for (uint32_t i = 0; i <= count; ++i) {
    uint16_t names = 0;
    const char16_t* text = nullptr;
    if (v.GetServerIPAddress(i, nullptr, nullptr, &text, &names) != 0) continue;
    const char16_t* name = nullptr;
    // Also goes one past the end, so an address with no names still gets a request for name 0.
    for (uint32_t j = 0; j <= names; ++j) (void)v.GetServerDNSName(j, &name);
  }
  return 0;
}
