#ifndef KVR_SERVICES_CRL_SIGN_H
#define KVR_SERVICES_CRL_SIGN_H

// A version 2 CRL of the CA: issuer the CA's subject, this and next update, one entry per
// revocation (with its reason code, except for unspecified, which RFC 5280 5.3.1 leaves
// out), the CRL number and the authority key identifier of the CA; signed with SHA-256
// (RSA or ECDSA keys).

#include <cstdint>
#include <vector>

#include "services/revocation/revocation_store.h"
#include "zenc_protocol/ossl_ptr.h"

namespace kvr::services {

struct CrlContents {
  uint32_t number = 0;
  int64_t thisUpdate = 0;
  int64_t nextUpdate = 0;
  const std::vector<RevokedEntry>* entries = nullptr;
};

// 0 and the DER; VRIQ_ERR_UNSUPPORTED_ALGORITHM for a key neither RSA nor EC,
// VRIQ_ERR_DECODE for a stored serial that is not one DER INTEGER, VRIQ_ERR_FAILURE.
[[nodiscard]] int32_t signCrl(X509* caCert, EVP_PKEY* caKey, const CrlContents& contents, std::vector<uint8_t>& der);

}  // namespace kvr::services

#endif
