#ifndef VRIQ_CA_ORG_CA_ORG_CA_REQUEST_H
#define VRIQ_CA_ORG_CA_ORG_CA_REQUEST_H

// Create Organizational CA, PKI verb 2, sent to the server that will host the CA.
//
// Request (little-endian; every field up to the extension list ends on a multiple of 4):
//   u32 version            3 with an extension list, 2 without, 1 on the fallback
//   u32 keyType, keySize, privateKeyFlags, publicKeyFlags, signatureAlgorithm, flags,
//       validFrom, validTo
//   subject                counted string with a "." put in front when it lacks one, pad
//   key usage, basic constraints, alternative names, security attribute: extension records
//   extension list         version 3 only
//   CA name                counted string, no pad
//   directory server       counted string, no pad; absent in version 1
// Reply: u32 version (the request's).

#include <cstdint>

#include "core/transport/pki_request.h"

namespace vriq::ca {

inline constexpr uint32_t kVerbCreateOrganizationalCA = 2;

struct OrgCAFields {
  uint32_t version;
  uint32_t keyType;
  uint32_t keySize;
  uint32_t privateKeyFlags;
  uint32_t publicKeyFlags;
  uint32_t signatureAlgorithm;
  uint32_t flags;
  uint32_t validFrom;
  uint32_t validTo;
  const char16_t* subject;
  const pki::ExtensionRecords* records;
  const VRIQ_ASN1_Extensions* extensions;
  const char16_t* caName;
  const char16_t* directoryServerName;
};

// Builds the request; *lastField gets the payload size before the directory server name,
// where the fallback cuts it.
[[nodiscard]] int32_t buildOrgCARequest(const OrgCAFields& f, pki::PkiRequest& out, size_t* lastField);

// A reply that is only the version word: -1214 when short or longer, -1229 for another
// version.
[[nodiscard]] int32_t readVersionReply(const uint8_t* reply, uint32_t received, uint32_t version);

}  // namespace vriq::ca

#endif
