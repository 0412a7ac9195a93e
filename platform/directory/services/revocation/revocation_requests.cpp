#include "services/revocation/revocation_requests.h"

#include "services/common/payload_cursor.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

// RFC 5280 5.3.1: 7 is not assigned, and removeFromCRL (8) belongs to delta CRLs only.
bool fullCrlReason(uint32_t reason) { return reason <= 10 && reason != 7 && reason != 8; }

}  // namespace

int32_t parseRevokeRequest(const uint8_t* payload, size_t size, RevokeRequest& out) {
  Cursor c(payload, size);
  uint32_t version = 0, reserved = 0, length = 0;
  if (!c.u32(version)) return VRIQ_ERR_BAD_PARAMETER;
  if (version != 0) return VRIQ_ERR_UNSUPPORTED;
  RevokeRequest r;
  std::u16string trailer;
  if (!c.u32(r.reason) || !c.u32(r.time) || !c.u32(reserved) || !c.counted(r.comment) || !c.pad() ||
      !c.u32(length) || !c.bytes(length, r.certificate) || !c.pad() || !c.counted(trailer) || !c.atEnd())
    return VRIQ_ERR_BAD_PARAMETER;
  if (reserved != 0 || !trailer.empty() || length == 0 || !fullCrlReason(r.reason)) return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

int32_t parseIssueCrlRequest(const uint8_t* payload, size_t size, IssueCrlRequest& out) {
  Cursor c(payload, size);
  IssueCrlRequest r;
  uint32_t number = 0;
  if (!c.u32(r.version)) return VRIQ_ERR_BAD_PARAMETER;
  if (r.version > 1) return VRIQ_ERR_UNSUPPORTED;
  if (!c.u32(number) || number != 0) return VRIQ_ERR_BAD_PARAMETER;
  if (r.version == 1 && (!c.counted(r.dn) || r.dn.empty() || !c.pad())) return VRIQ_ERR_BAD_PARAMETER;
  if (!c.atEnd()) return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

}  // namespace kvr::services
