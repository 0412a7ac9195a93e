/*
 * Serializes the fields of a CA creation request in wire order and checks the version word that
 * comes back. Each step runs only while rc is 0, so after a failure out holds a partial payload
 * and must not be sent.
 */
#include "ca/org_ca/org_ca_request.h"

#include <vector>

#include "core/wire/wire.h"
#include "vriq/vriq_codes.h"

namespace vriq::ca {

int32_t buildOrgCARequest(const OrgCAFields& f, pki::PkiRequest& out, size_t* lastField) {
  for (uint32_t word : {f.version, f.keyType, f.keySize, f.privateKeyFlags, f.publicKeyFlags,
                        f.signatureAlgorithm, f.flags, f.validFrom, f.validTo})
    out.u32(word);
  int32_t rc = pki::putDottedSubject(out, f.subject);
  if (rc == 0) {
    out.pad4();
    rc = pki::putExtensions(out, *f.records);
  }
  if (rc == 0 && f.version == 3) out.extensionList(f.extensions);
  if (rc == 0) rc = out.countedString(f.caName);
  if (rc == 0) {
    *lastField = out.size();
    rc = out.countedString(f.directoryServerName);
  }
  return rc;
}

int32_t readVersionReply(const uint8_t* reply, uint32_t received, uint32_t version) {
  uint8_t* c = const_cast<uint8_t*>(reply);
  const uint8_t* end = reply + received;
  uint32_t got = 0;
  int32_t rc = WGetInt32(&c, end, &got);
  if (rc == 0 && got != version) rc = VRIQ_ERR_VERSION_MISMATCH;
  // The version is compared first, so an 8-byte reply with the wrong version reports the mismatch,
  // not the extra 4 bytes.
  if (rc == 0 && c != end) rc = VRIQ_ERR_BAD_PARAMETER;
  return rc;
}

}  // namespace vriq::ca
