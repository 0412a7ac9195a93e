#ifndef VRIQ_CORE_PKI_REQUESTS_SIGN_CERTIFICATE_H
#define VRIQ_CORE_PKI_REQUESTS_SIGN_CERTIFICATE_H

// Sign Certificate, PKI verb 4, sent to the server that runs the organizational CA.
//
// Request (little-endian, pad = zeros to a multiple of 4 from the payload start):
//   u32 version           2 with an extension list, else 1
//   key pair block        from a request: u32 length, the PKCS#10 DER, pad, u32 0, u32 0;
//                         after Create KeyPair: that reply's block exactly as received
//   u32 signatureAlgorithm, u32 flags, u32 validFrom, u32 validTo
//   subject               counted string as the caller gave it, pad
//   key usage, basic constraints, alternative names, security attribute: extension records
//   extension list        version 2 only
//   key generation server counted string, no pad (empty from a request)
// Reply: u32 version (the request's), u32 length, the certificate's DER.

#include <cstdint>

#include "core/transport/pki_request.h"

class VRIQ;

namespace vriq::pki {

inline constexpr uint32_t kVerbSignCertificate = 4;

struct SignCertificateFields {
  uint32_t version;
  // Either a certificate request (wrapped as a one-entry block) or a whole key pair block.
  const uint8_t* request;
  uint32_t requestLength;
  bool isKeyPairBlock;
  uint32_t signatureAlgorithm;
  uint32_t flags;
  uint32_t validFrom;
  uint32_t validTo;
  const char16_t* subject;  // NULL: the empty string
  const pki::ExtensionRecords* records;
  const VRIQ_ASN1_Extensions* extensions;  // sent with version 2
  const char16_t* keyGenerationServerDN;   // NULL: the empty string
};

[[nodiscard]] int32_t buildSignCertificateRequest(const SignCertificateFields& f, pki::PkiRequest& out);

// Reads the reply as far as it arrived: *certificate points into reply. -1214 for a short
// reply or trailing bytes, -1229 for another version.
[[nodiscard]] int32_t readSignCertificateReply(const uint8_t* reply, uint32_t received, uint32_t version,
                                               const uint8_t** certificate, uint32_t* length);

// Sends the request over the context's CA connection (one 65,536-byte reply area), reads
// the reply of `version` and keeps the certificate in mCert/mCertSize (KVR_ERR_NO_MEMORY
// when it cannot be copied). The transport's, the service's or the reader's code.
[[nodiscard]] int32_t sendSignCertificate(VRIQ& v, const pki::PkiRequest& request, uint32_t version);

// A context buffer (mCert, mCSR) takes a copy of the bytes, the old one freed;
// KVR_ERR_NO_MEMORY, buffer and size unchanged, when no copy can be had.
[[nodiscard]] int32_t replaceContextBytes(uint8_t*& buffer, uint32_t& size, const uint8_t* data, uint32_t length);

}  // namespace vriq::pki

#endif
