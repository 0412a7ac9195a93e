// The trusted-root walk's check of one candidate issuer: the certificate split into its
// signed part, signature algorithm and signature, the candidate's key loaded by the crypto
// provider. Input: u16 LE length of the candidate, the candidate's bytes, the certificate's.
// Contract: every input answers one of the three results, and the certificate checked
// against itself as its own issuer too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ca/roots/issuer_key.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void check(uint32_t* moduleId, const std::vector<uint8_t>& issuer, const std::vector<uint8_t>& certificate) {
  using vriq::ca::IssuerKey;
  const IssuerKey key = vriq::ca::issuerKeyOf(moduleId, issuer.data(), uint32_t(issuer.size()), certificate.data(),
                                              uint32_t(certificate.size()));
  require(key == IssuerKey::kSigned || key == IssuerKey::kNotSigned || key == IssuerKey::kUnknown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint32_t moduleId = 0;
  if (size < 2 || size > 65536) return 0;
  const size_t split = size_t(data[0] | data[1] << 8);
  if (split > size - 2) return 0;
  // Each part in a buffer of exactly its size, so that a read past it is seen.
  const std::vector<uint8_t> issuer(data + 2, data + 2 + split);
  const std::vector<uint8_t> certificate(data + 2 + split, data + size);
  check(&moduleId, issuer, certificate);
  check(&moduleId, certificate, certificate);
  return 0;
}
