#ifndef KVR_SERVICES_CERT_REQUESTS_H
#define KVR_SERVICES_CERT_REQUESTS_H
// The request of Get Certificates (verb 5): u32 version, u32 flags, counted string DN.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvr::services {

struct GetCertificatesRequest {
  uint32_t version = 0;
  uint32_t flags = 0;
  std::u16string dn;
};

// VRIQ_ERR_BAD_PARAMETER for a payload that is short, has bytes after the name, or no name.
[[nodiscard]] int32_t parseGetCertificatesRequest(const uint8_t* payload, size_t size, GetCertificatesRequest& r);

}  // namespace kvr::services

#endif
