// The PKI service's reader of Issue CRL requests (verb 16): documented codes only, a DN
// exactly in version 1, nothing filled on a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/revocation/revocation_requests.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> payload(data, data + size);
  kvr::services::IssueCrlRequest r;
  r.version = 0xFFFFFFFFu;
  const int32_t rc = kvr::services::parseIssueCrlRequest(payload.data(), payload.size(), r);
  if (rc != 0 && rc != VRIQ_ERR_UNSUPPORTED && rc != VRIQ_ERR_BAD_PARAMETER) std::abort();
  if (rc != 0 && r.version != 0xFFFFFFFFu) std::abort();
  if (rc == 0 && (r.version > 1 || (r.version == 1) == r.dn.empty())) std::abort();
  if (rc == 0 && r.version == 0 && size != 8) std::abort();
  return 0;
}
