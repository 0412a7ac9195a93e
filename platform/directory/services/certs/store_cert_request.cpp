/*
 * Parses a Store Certificates payload straight into the caller's struct, which can be partly
 * filled when an error comes back; its certificates are views into the payload.
 */
#include "services/certs/store_cert_request.h"

#include "services/common/payload_cursor.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

bool certificate(Cursor& c, ByteView& out) {
  uint32_t length = 0;
  return c.u32(length) && c.bytes(length, out);
}

bool further(Cursor& c, uint32_t count, std::vector<ByteView>& out) {
  // The count includes the leading certificate, so 0 is refused before count - 1 could wrap to
  // 4294967295. A count of 4 with 11 bytes left fails, since 3 is more than 2.
  if (count == 0 || count - 1 > c.left() / 4) return false;  // a claim: each takes 4 bytes at least
  out.assign(count - 1, ByteView{});
  for (ByteView& v : out)
    if (!c.pad() || !certificate(c, v)) return false;
  return true;
}

// Version 0 may end unaligned after a chain block; version 1 carries the name aligned.
bool tail(Cursor& c, uint32_t version, std::u16string& extraName) {
  if (version == 0) return c.atEnd() || (c.pad() && c.atEnd());
  return c.pad() && c.counted(extraName) && c.atEnd();
}

}  // namespace

int32_t parseStoreCertificatesRequest(const uint8_t* payload, size_t size, StoreCertificatesRequest& r) {
  Cursor c(payload, size);
  uint32_t count = 0;
  if (!c.u32(r.version)) return VRIQ_ERR_BAD_PARAMETER;
  // Checked before the other fields because the version decides how the payload ends.
  if (r.version > 1) return VRIQ_ERR_UNSUPPORTED;
  bool ok = c.u32(r.flags) && c.counted(r.objectDn) && !r.objectDn.empty() && c.pad() && c.u32(count) &&
            c.u32(r.rootIndex) && certificate(c, r.leading) && further(c, count, r.further) &&
            tail(c, r.version, r.extraName);
  return ok ? 0 : VRIQ_ERR_BAD_PARAMETER;
}

}  // namespace kvr::services
