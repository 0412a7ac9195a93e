// The service's reader of one key-identifier verb on any payload: 0 or -1214 only, and a
// parsed request's strings hold no zero unit; the list reply of what was parsed is well
// formed for any room.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/keys/user_key_requests.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);
  kvr::services::KeyIdRequest r;
#if KVR_FUZZ_VERB == 11
  const int32_t rc = kvr::services::parseRemoveKeyRequest(exact.data(), exact.size(), r);
#else
  const int32_t rc = kvr::services::parseEnumerateRequest(exact.data(), exact.size(), r);
#endif
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER) std::abort();
  if (rc != 0) return 0;
  for (char16_t u : r.keyId + r.userDN)
    if (u == 0) std::abort();
  std::vector<uint8_t> reply;
  kvr::services::buildKeyIdListReply({r.keyId, r.userDN}, size, reply);
  if (reply.size() < 12 || (reply.size() > 12 && reply.size() - 16 > size)) std::abort();
  return 0;
}
