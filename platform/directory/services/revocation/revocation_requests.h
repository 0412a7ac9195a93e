#ifndef KVR_SERVICES_REVOCATION_REQUESTS_H
#define KVR_SERVICES_REVOCATION_REQUESTS_H

// Revoke Certificate (verb 15) and Issue CRL (verb 16) as the PKI service reads them. All
// integers little-endian, pads counted from the start of the payload, counted strings as in
// pki_requests.h.
//
//   verb 15: u32 version 0, u32 reason (RFC 5280 CRLReason), u32 revocation time (seconds
//            since 1970, 0 = now), u32 reserved 0, comment + pad, u32 certificate length,
//            the certificate DER, pad, an empty counted string; nothing after it.
//            Reply: u32 version 0, u32 result (0 newly revoked, 1 already revoked).
//   verb 16: u32 version 1, u32 number (0), the DN of a CRL configuration (or of an object
//            that lists configurations) + pad; or version 0 and the number alone, for the
//            first configuration of the CA the server hosts. Reply: u32 version.

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/ca/pki_requests.h"

namespace kvr::services {

inline constexpr uint32_t kVerbRevokeCertificate = 15;
inline constexpr uint32_t kVerbIssueCrl = 16;

struct RevokeRequest {
  uint32_t reason = 0;
  uint32_t time = 0;
  std::u16string comment;
  ByteView certificate;  // into the payload
};

struct IssueCrlRequest {
  uint32_t version = 0;
  std::u16string dn;  // empty in version 0
};

// Each: 0, VRIQ_ERR_UNSUPPORTED (-1222) for a version the service does not read, or
// VRIQ_ERR_BAD_PARAMETER (-1214) for a request of another shape or a value it does not take
// (a reason outside RFC 5280's codes for a full CRL, a reserved field or number not 0, an
// empty certificate, a trailing string that is not empty, bytes left over).
[[nodiscard]] int32_t parseRevokeRequest(const uint8_t* payload, size_t size, RevokeRequest& out);
[[nodiscard]] int32_t parseIssueCrlRequest(const uint8_t* payload, size_t size, IssueCrlRequest& out);

}  // namespace kvr::services

#endif
