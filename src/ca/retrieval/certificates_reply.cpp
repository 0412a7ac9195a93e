#include "ca/retrieval/certificates_reply.h"

#include "core/wire/wire.h"
#include "vriq/vriq_codes.h"

namespace vriq::ca {

namespace {

// count - 1 entries {pad to 4 from the first entry (none before it), u32 length, DER}:
// measured without copying, from the first entry's length to the end of the last DER.
int32_t readChain(uint8_t** c, const uint8_t* end, uint32_t count, CertificatesReply& r) {
  const uint8_t* chain = *c;
  int32_t rc = 0;
  // Each entry takes at least its length word, so the count is bounded by what arrived.
  for (uint32_t i = 0; i + 1 < count && rc == 0; ++i) {
    if (i != 0) rc = WGetAlign32(c, end, chain);
    uint32_t length = 0;
    uint8_t* der = nullptr;
    if (rc == 0) rc = WGetData(c, end, &length, &der);
  }
  if (rc == 0) {
    r.chain = chain;
    r.chainLength = static_cast<uint32_t>(*c - chain);
  }
  return rc;
}

}  // namespace

int32_t readCertificatesReply(const uint8_t* reply, uint32_t size, CertificatesReply& out) {
  out = CertificatesReply{};
  CertificatesReply r;
  uint8_t* c = const_cast<uint8_t*>(reply);
  const uint8_t* end = reply + size;
  uint32_t version = 0;
  int32_t rc = WGetInt32(&c, end, &version);
  if (rc == 0 && version != 0) rc = VRIQ_ERR_VERSION_MISMATCH;
  if (rc == 0) rc = WGetInt32(&c, end, &r.count);
  if (rc == 0) rc = WGetInt32(&c, end, &r.rootIndex);
  uint8_t* leading = nullptr;
  if (rc == 0) rc = WGetData(&c, end, &r.leadingLength, &leading);
  if (rc == 0 && r.leadingLength != 0) r.leading = leading;
  // The pad after the leading certificate is read only when entries follow it.
  if (rc == 0 && r.count > 1) rc = WGetAlign32(&c, end, reply);
  if (rc == 0 && r.count > 1) rc = readChain(&c, end, r.count, r);
  if (rc == 0) out = r;
  return rc;
}

}  // namespace vriq::ca
