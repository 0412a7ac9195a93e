// The PKI service's reader of Get Certificates requests. Contract: 0 or
// VRIQ_ERR_BAD_PARAMETER only, a name exactly when the code is 0, no zero unit inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/certs/cert_requests.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> payload(data, data + size);  // exactly its size
  kvr::services::GetCertificatesRequest r;
  const int32_t rc = kvr::services::parseGetCertificatesRequest(payload.data(), payload.size(), r);
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER) std::abort();
  if (rc == 0 && (r.dn.empty() || r.dn.find(u'\0') != std::u16string::npos)) std::abort();
  if (rc == 0 && size != 8 + 2 + r.dn.size() * 2 + 2) std::abort();
  return 0;
}
