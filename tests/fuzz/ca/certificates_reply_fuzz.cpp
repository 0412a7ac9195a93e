// The library's reader of Get Certificates replies. Contract: only the documented codes,
// the leading certificate and the chain inside the reply, a chain only for a count above 1.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ca/retrieval/certificates_reply.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> reply(data, data + size);
  const uint8_t* begin = reply.data();
  const uint8_t* end = begin + reply.size();
  vriq::ca::CertificatesReply r;
  const int32_t rc = vriq::ca::readCertificatesReply(begin, uint32_t(size), r);
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER && rc != VRIQ_ERR_VERSION_MISMATCH) std::abort();
  if (rc != 0) return 0;
  if (r.leading != nullptr && (r.leading < begin || r.leadingLength > size_t(end - r.leading))) std::abort();
  if (r.chainLength != 0 && (r.count <= 1 || r.chain < begin || r.chainLength > size_t(end - r.chain))) std::abort();
  return 0;
}
