// The library's reader of Revoke Certificate and Issue CRL replies: the first input byte
// picks the version the reply must carry and whether the result word is wanted, the rest is
// the reply as it arrived (at most the 8-byte reply area). Documented codes only; the
// result word is written only on success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ca/revocation/revocation_requests.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t version = data[0] & 1;
  const bool wantWord = (data[0] & 2) != 0;
  uint8_t reply[revocation::kReplySize] = {};
  const size_t n = size - 1 < sizeof reply ? size - 1 : sizeof reply;
  if (n != 0) std::memcpy(reply, data + 1, n);
  uint32_t word = 0xA5A5A5A5u;
  const int32_t rc = revocation::readReply(reply, static_cast<uint32_t>(n), version, wantWord ? &word : nullptr);
  if (rc != 0 && rc != VRIQ_ERR_VERSION_MISMATCH && rc != VRIQ_ERR_BAD_PARAMETER) std::abort();
  if (rc != 0 && word != 0xA5A5A5A5u) std::abort();
  if (rc == 0 && wantWord && n < 8) std::abort();
  return 0;
}
