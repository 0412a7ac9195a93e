// Feeds server replies to the client's side of the session-key exchange. The first input
// byte picks the request whose reply comes from the input (1, 2 or 3); the other requests
// get a real server's answers, so the input's reply is the one the client and the provider
// parse.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "crypto/prxdfm/prxdfm.h"
#include "crypto/qxr_client.h"
#include "fake_session_server.h"

namespace {

const uint8_t* input;
size_t inputSize;
uint8_t fuzzedVerb;
zenc_test::FakeSessionServer* server;

int32_t lookup(uint32_t, const char*, uint32_t* id, uint8_t*, void*) {
  *id = 1;
  return 0;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

int32_t request(uint32_t connection, uint32_t, uint32_t length, const void* in, uint32_t* replyLength, void* reply) {
  const uint8_t* r = static_cast<const uint8_t*>(in);
  std::vector<uint8_t> out;
  if (length >= 1 && r[0] == fuzzedVerb) {
    out.assign(input, input + inputSize);
  } else if (length >= 1 && r[0] == 1) {
    put32(out, 0);
    put32(out, uint32_t(server->publicKey.size()));
  } else if (length >= 1 && r[0] == 2) {
    put32(out, 0);
    out.insert(out.end(), server->publicKey.begin(), server->publicKey.end());
  } else if (length >= 6) {
    put32(out, 0);
    std::vector<uint8_t> answer = server->answer(r + 6, length - 6, connection);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  // A directory client copies what fits and reports what it copied.
  const uint32_t n = out.size() < *replyLength ? uint32_t(out.size()) : *replyLength;
  if (n) std::memcpy(reply, out.data(), n);  // an empty reply has no data pointer
  *replyLength = n;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint32_t word = 0;
  static bool started = [] {
    server = new zenc_test::FakeSessionServer;
    ZQCFunctionTable[vriq::binding::slotOf(vriq::binding::kList_ZQCVQPXGetInfoByName)] =
        reinterpret_cast<void*>(&lookup);
    ZQCFunctionTable[vriq::binding::slotOf(vriq::binding::kList_ZQCVQPXRequest)] =
        reinterpret_cast<void*>(&request);
    ZQCFunctionsLoaded = 1;
    return QXR_Init(&word) == 0;
  }();
  if (!started || size < 1) return 0;
  fuzzedVerb = uint8_t(1 + data[0] % 3);
  input = data + 1;
  inputSize = size - 1;
  (void)PRXDFM_InitSessionKey(9);
  (void)PRXDFM_FinishSessionKey(9);
  return 0;
}
