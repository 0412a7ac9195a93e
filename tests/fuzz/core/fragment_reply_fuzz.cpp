// Feeds server replies to the fragmented PKI request. Input: reply packets, each a u16
// size (little-endian) and that many raw bytes, scattered over the reply descriptors; once
// the input runs out the last packet is sent again and again, as by a server that never
// ends its reply. Contract: the client stops within a bounded number of exchanges, and
// every reply byte it reports received was written by the server.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/binding/zqc_binding.h"
#include "core/transport/vqp93.h"

namespace {

constexpr size_t kAreaA = 300, kAreaB = 900;
constexpr size_t kMostExchanges = 64;  // far above what 700 bytes out and 1,200 back need

const uint8_t* input;
size_t inputLeft;
std::vector<uint8_t> lastPacket;
bool anyPacket;
size_t exchanges;
uint8_t areaA[kAreaA], areaB[kAreaB];
bool written[kAreaA + kAreaB];

// Where a reply descriptor's byte lands in the reply payload; SIZE_MAX for the header area.
size_t payloadOffset(const uint8_t* p) {
  if (p >= areaA && p < areaA + kAreaA) return size_t(p - areaA);
  if (p >= areaB && p < areaB + kAreaB) return kAreaA + size_t(p - areaB);
  return SIZE_MAX;
}

void nextPacket() {
  if (inputLeft < 2) return;  // the last one again
  size_t n = size_t(input[0]) | size_t(input[1]) << 8;
  input += 2;
  inputLeft -= 2;
  if (n > inputLeft) n = inputLeft;
  lastPacket.assign(input, input + n);
  anyPacket = true;
  input += n;
  inputLeft -= n;
}

int32_t fuzzRequestEx(uint32_t, uint32_t, uint32_t, const KVR_Fragment*, uint32_t replyCount,
                      const KVR_Fragment* replies, uint32_t* replyLength) {
  if (++exchanges > kMostExchanges) std::abort();  // the client never gave up
  nextPacket();
  if (!anyPacket) return -1;
  size_t at = 0;
  for (uint32_t i = 0; i < replyCount && at < lastPacket.size(); ++i) {
    const size_t k = lastPacket.size() - at < replies[i].length ? lastPacket.size() - at : replies[i].length;
    uint8_t* to = static_cast<uint8_t*>(replies[i].data);
    std::memcpy(to, lastPacket.data() + at, k);
    for (size_t j = 0; j < k; ++j) {
      const size_t o = payloadOffset(to + j);
      if (o != SIZE_MAX) written[o] = true;
    }
    at += k;
  }
  *replyLength = static_cast<uint32_t>(at);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZQCFunctionTable[23] = reinterpret_cast<void*>(&fuzzRequestEx);
  ZQCFunctionsLoaded = 1;
  input = data;
  inputLeft = size;
  lastPacket.clear();
  anyPacket = false;
  exchanges = 0;
  std::memset(written, 0, sizeof written);
  std::vector<uint8_t> request(700, 0x41);
  KVR_Fragment req{request.data(), static_cast<uint32_t>(request.size())};
  KVR_Fragment rep[2] = {{areaA, kAreaA}, {areaB, kAreaB}};
  uint32_t received = 0;
  (void)VXCPKIFragmentRequest(1, 5, 1, &req, 2, rep, &received);
  if (received > kAreaA + kAreaB) std::abort();
  for (uint32_t i = 0; i < received; ++i)
    if (!written[i]) std::abort();  // reported received, never written
  return 0;
}
