#ifndef KVR_SERVICES_CERT_ISSUE_H
#define KVR_SERVICES_CERT_ISSUE_H

// Certificates as the PKI service issues them, from the fields of an issuing request.
//
// The numbers only the service reads:
//   signature algorithm: signature-type flags; 16 and 32 sign with SHA-384 and SHA-512,
//     1, 2, 4 and 8 with SHA-256 (nothing weaker is issued); other values -1217.
//   extension record flags 1 with no value: "none given, use the default".
//   key usage: the u16 of the wire, its high byte the first octet of the bit string;
//     default keyCertSign and cRLSign for a CA, digitalSignature and keyEncipherment else;
//     no value with other flags, or both octets 0: no key usage. Always critical.
//   basic constraints: the flags, with a 1 to 4 byte value added as a big-endian number;
//     0x100 makes a CA (critical cA TRUE), the default is a CA for Create Organizational CA
//     and an end entity (no extension) for the other requests.
//   alternative names: the block of the record, types 1, 2 and 6 as IA5 text, 4 as a
//     dotted name, 7 as 4 or 16 address bytes, 8 as an object identifier (DER or its
//     contents), 0, 3 and 5 as the DER of the whole GeneralName. Critical when the subject
//     is empty.
//   security attribute: read, not turned into an extension.
//   further extensions: each record one DER Extension, copied; one that repeats a type the
//     certificate already has is refused.
// Every certificate is X.509 v3 with subject and authority key identifiers (SHA-1 of the
// public key), serial numbers from the caller, validity [validFrom, validTo].

#include <cstdint>
#include <string>
#include <vector>

#include "services/ca/pki_requests.h"
#include "zenc_protocol/ossl_ptr.h"

namespace kvr::services {

enum class CertificateKind { kAuthority, kEndEntity };

struct IssueInput {
  const CertificateFields* fields = nullptr;
  CertificateKind kind = CertificateKind::kEndEntity;
  const X509_NAME* subject = nullptr;
  EVP_PKEY* subjectKey = nullptr;   // its public half goes into the certificate
  X509* issuer = nullptr;           // nullptr: self-signed
  EVP_PKEY* issuerKey = nullptr;    // signs
  std::vector<uint8_t> serial;      // big-endian, positive
  std::vector<std::string> crlDistributionPoints;  // URIs
};

// 0 and the signed certificate; VRIQ_ERR_UNSUPPORTED_ALGORITHM, VRIQ_ERR_BAD_PARAMETER
// (validTo <= validFrom, a record of another shape), VRIQ_ERR_UNSUPPORTED (an alternative
// name type above 8), the name encoder's codes, or VRIQ_ERR_FAILURE.
[[nodiscard]] int32_t issueCertificate(const IssueInput& in, zenc_protocol::X509Ptr& out);

// The digest a signature-type flag signs with.
[[nodiscard]] int32_t digestFor(uint32_t signatureAlgorithm, const EVP_MD*& md);

// DER of a certificate.
std::vector<uint8_t> certificateDer(X509* cert);

}  // namespace kvr::services

#endif
