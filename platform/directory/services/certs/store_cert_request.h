#ifndef KVR_SERVICES_STORE_CERT_REQUEST_H
#define KVR_SERVICES_STORE_CERT_REQUEST_H

// The request of Store Certificates (verb 7), padding counted from the payload start:
//   u32 version (0; 1 when an extra name ends it), u32 flags, counted string object DN,
//   pad to 4, u32 certificate count (the leading one included), u32 root index,
//   the leading certificate {u32 length (0: none), DER}, then count - 1 further
//   certificates {pad to 4, u32 length, DER}; version 1: pad to 4 and the extra name as a
//   counted string, the last field; version 0: at most the padding after the last DER.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/ca/pki_requests.h"

namespace kvr::services {

struct StoreCertificatesRequest {
  uint32_t version = 0;
  uint32_t flags = 0;
  std::u16string objectDn;
  uint32_t rootIndex = 0;
  ByteView leading;                 // empty: none; into the payload
  std::vector<ByteView> further;    // count - 1 views into the payload
  std::u16string extraName;         // version 1 only
};

// VRIQ_ERR_BAD_PARAMETER for a payload that is short, has bytes after its last field, an
// empty object DN or a count of 0; VRIQ_ERR_UNSUPPORTED for a version above 1.
[[nodiscard]] int32_t parseStoreCertificatesRequest(const uint8_t* payload, size_t size,
                                                    StoreCertificatesRequest& r);

}  // namespace kvr::services

#endif
