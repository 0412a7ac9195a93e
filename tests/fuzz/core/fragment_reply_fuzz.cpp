// Feeds server replies to the fragmented PKI request: each reply packet is taken from the
// input as a one-byte size and that many raw bytes, scattered over the reply descriptors.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/binding/zqc_binding.h"
#include "core/transport/vqp93.h"

namespace {

const uint8_t* input;
size_t inputLeft;

int32_t fuzzRequestEx(uint32_t, uint32_t, uint32_t, const KVR_Fragment*, uint32_t replyCount,
                      const KVR_Fragment* replies, uint32_t* replyLength) {
  if (inputLeft == 0) return -1;  // the client gives up
  size_t n = input[0];
  ++input;
  --inputLeft;
  if (n > inputLeft) n = inputLeft;
  size_t at = 0;
  for (uint32_t i = 0; i < replyCount && at < n; ++i) {
    const size_t k = n - at < replies[i].length ? n - at : replies[i].length;
    std::memcpy(replies[i].data, input + at, k);
    at += k;
  }
  input += n;
  inputLeft -= n;
  *replyLength = static_cast<uint32_t>(at);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZQCFunctionTable[23] = reinterpret_cast<void*>(&fuzzRequestEx);
  ZQCFunctionsLoaded = 1;
  input = data;
  inputLeft = size;
  std::vector<uint8_t> request(700, 0x41);
  std::vector<uint8_t> a(300), b(900);
  KVR_Fragment req{request.data(), static_cast<uint32_t>(request.size())};
  KVR_Fragment rep[2] = {{a.data(), 300}, {b.data(), 900}};
  uint32_t received = 0;
  (void)VXCPKIFragmentRequest(1, 5, 1, &req, 2, rep, &received);
  return 0;
}
