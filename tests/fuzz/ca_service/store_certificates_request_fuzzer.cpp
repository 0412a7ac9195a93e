// The PKI service's reader of Store Certificates requests. Contract: 0,
// VRIQ_ERR_BAD_PARAMETER or (for a version above 1 only) VRIQ_ERR_UNSUPPORTED; on 0 a
// non-empty object DN without zero units, every certificate view inside the payload, the
// extra name only in version 1 (where it may be empty).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/certs/store_cert_request.h"
#include "vriq/vriq_codes.h"

namespace {

bool inside(const kvr::services::ByteView& v, const std::vector<uint8_t>& payload) {
  if (v.size == 0) return true;
  const uint8_t* begin = payload.data();
  return v.data >= begin && v.size <= payload.size() && size_t(v.data - begin) <= payload.size() - v.size;
}

uint32_t firstWord(const std::vector<uint8_t>& p) {
  return p.size() < 4 ? 0 : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> payload(data, data + size);  // exactly its size
  kvr::services::StoreCertificatesRequest r;
  const int32_t rc = kvr::services::parseStoreCertificatesRequest(payload.data(), payload.size(), r);
  if (rc == VRIQ_ERR_UNSUPPORTED && firstWord(payload) <= 1) std::abort();
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER && rc != VRIQ_ERR_UNSUPPORTED) std::abort();
  if (rc != 0) return 0;
  if (r.version > 1 || r.objectDn.empty() || r.objectDn.find(u'\0') != std::u16string::npos) std::abort();
  if (r.version == 0 && !r.extraName.empty()) std::abort();  // version 1 may carry an empty one
  if (!inside(r.leading, payload)) std::abort();
  for (const kvr::services::ByteView& v : r.further)
    if (!inside(v, payload)) std::abort();
  return 0;
}
