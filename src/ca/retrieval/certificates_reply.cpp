/*
 * Parses a certificates reply in place, checking each length against the bytes left before moving
 * past it. The result points into the reply buffer, which must outlive it.
 */
#include "ca/retrieval/certificates_reply.h"

#include "vriq/vriq_codes.h"

namespace vriq::ca {

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int32_t readCertificatesReply(const uint8_t* reply, uint32_t size, CertificatesReply& out) {
  out = CertificatesReply{};
  if (size < 4) return VRIQ_ERR_BAD_PARAMETER;
  if (le32(reply) != 0) return VRIQ_ERR_VERSION_MISMATCH;
  if (size < 16) return VRIQ_ERR_BAD_PARAMETER;
  out.count = le32(reply + 4);
  out.rootIndex = le32(reply + 8);
  const uint32_t leading = le32(reply + 12);
  uint32_t at = 16;
  // Subtracting cannot wrap, since size is at least 16 here; adding leading to at could.
  if (leading > size - at) return VRIQ_ERR_BAD_PARAMETER;
  if (leading != 0) {
    out.leading = reply + at;
    out.leadingLength = leading;
  }
  at += leading;
  // A 5-byte leading DER ends at 21 and moves on to 24. This may step past size, which the loop's
  // p > size test catches.
  at += (4 - at % 4) % 4;
  if (out.count <= 1) return 0;
  // Measured without copying: from the first entry's length to the end of the last DER.
  const uint32_t start = at;
  uint32_t p = at;
  for (uint32_t i = 0; i + 1 < out.count; ++i) {
    if (i != 0) p += (4 - (p - start) % 4) % 4;
    if (p > size || size - p < 4) return VRIQ_ERR_BAD_PARAMETER;
    const uint32_t length = le32(reply + p);
    p += 4;
    if (length > size - p) return VRIQ_ERR_BAD_PARAMETER;
    p += length;
  }
  out.chain = reply + start;
  out.chainLength = p - start;
  return 0;
}

}  // namespace vriq::ca
