/*
 * Parses a Get Certificates payload directly into the caller's struct, which can therefore be
 * partly filled when an error comes back.
 */
#include "services/certs/cert_requests.h"

#include "services/common/payload_cursor.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

int32_t parseGetCertificatesRequest(const uint8_t* payload, size_t size, GetCertificatesRequest& r) {
  Cursor c(payload, size);
  if (!c.u32(r.version) || !c.u32(r.flags) || !c.counted(r.dn) || !c.atEnd() || r.dn.empty())
    return VRIQ_ERR_BAD_PARAMETER;
  return 0;
}

}  // namespace kvr::services
