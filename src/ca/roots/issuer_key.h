#ifndef VRIQ_CA_ROOTS_ISSUER_KEY_H
#define VRIQ_CA_ROOTS_ISSUER_KEY_H

// Whether a candidate issuer's public key verifies a certificate's signature, for the chain
// walk over trusted roots when several roots carry the issuer's name (a CA that renewed its
// key, separate certificate and CRL keys, self-issued certificates): the name alone cannot
// tell them apart.

#include <cstdint>

namespace vriq::ca {

enum class IssuerKey {
  kSigned,     // the issuer's key verifies the signature
  kNotSigned,  // it does not
  kUnknown,    // no answer: a certificate that does not split, an algorithm or key the
               // provider does not verify with, a provider that cannot start
};

// The provider's check of the TBSCertificate of `certificate` under its own signature
// algorithm with the public key of `issuer`.
[[nodiscard]] IssuerKey issuerKeyOf(uint32_t* moduleId, const uint8_t* issuer, uint32_t issuerLength,
                                    const uint8_t* certificate, uint32_t length);

}  // namespace vriq::ca

#endif
