#ifndef VRIQ_CORE_PKI_REQUESTS_CERTIFICATE_REQUEST_ARGUMENTS_H
#define VRIQ_CORE_PKI_REQUESTS_CERTIFICATE_REQUEST_ARGUMENTS_H

// What every request for a key pair and certificate carries, as the caller gave it: key,
// subject, signature, validity, key flags and the extensions. Each operation's own argument
// struct derives from it and adds its servers and names.

#include <cstdint>

#include "core/transport/pki_request.h"

namespace vriq::pki {

// A request that carries no key (issuing from a certificate request) leaves the key fields 0.
struct CertificateRequestArguments {
  uint32_t keyType = 0, keySize = 0;
  const char16_t* subjectDN = nullptr;
  uint32_t signatureAlgorithm = 0, flags = 0, validFrom = 0, validTo = 0, publicKeyFlags = 0, privateKeyFlags = 0;
  const VRIQ_Extension* keyUsage = nullptr;
  const VRIQ_Extension* basicConstraints = nullptr;
  const VRIQ_ExtAltNames* altNames = nullptr;
  const VRIQ_Extension* securityAttribute = nullptr;
  const VRIQ_ASN1_Extensions* extensions = nullptr;
};

// A server DN counts as given when it is not NULL and not empty.
[[nodiscard]] inline bool serverGiven(const char16_t* dn) { return dn != nullptr && dn[0] != 0; }

// Traces the extension records left to their defaults, then prepares the records from the
// caller's extensions and the operation's defaults.
[[nodiscard]] int32_t prepareRequestExtensions(const CertificateRequestArguments& a, const ExtensionDefaults& defaults,
                                               ExtensionRecords& records);

// Sign Certificate for a key pair block as the key generation server made it, with the
// caller's signature, validity, subject and extensions; *version gets the request's (2 with
// an extension list, else 1) for reading the reply.
[[nodiscard]] int32_t buildKeyPairBlockSignRequest(const CertificateRequestArguments& a, const ExtensionRecords& records,
                                                   const uint8_t* block, uint32_t blockLength,
                                                   const char16_t* keyGenServerDN, PkiRequest& out,
                                                   uint32_t* version);

// Sign Certificate for a PKCS#10 request as the caller gave it, with no key generation
// server; *version as above.
[[nodiscard]] int32_t buildRequestSignRequest(const CertificateRequestArguments& a, const ExtensionRecords& records,
                                              const uint8_t* request, uint32_t requestLength, PkiRequest& out,
                                              uint32_t* version);

}  // namespace vriq::pki

#endif
