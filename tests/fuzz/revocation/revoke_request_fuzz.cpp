// The PKI service's reader of Revoke Certificate requests (verb 15): documented codes
// only, the certificate view inside the payload, nothing filled on a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/revocation/revocation_requests.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> payload(data, data + size);  // exactly the bytes given
  kvr::services::RevokeRequest r;
  const int32_t rc = kvr::services::parseRevokeRequest(payload.data(), payload.size(), r);
  if (rc != 0 && rc != VRIQ_ERR_UNSUPPORTED && rc != VRIQ_ERR_BAD_PARAMETER) std::abort();
  if (rc != 0 && (r.certificate.data != nullptr || !r.comment.empty())) std::abort();
  if (rc == 0) {
    const uint8_t* begin = payload.data();
    if (r.certificate.size == 0 || r.certificate.data < begin ||
        r.certificate.data + r.certificate.size > begin + payload.size())
      std::abort();
    if (r.reason > 10 || r.reason == 7 || r.reason == 8) std::abort();
  }
  return 0;
}
