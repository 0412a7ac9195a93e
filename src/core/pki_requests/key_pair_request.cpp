#include "core/pki_requests/key_pair_request.h"

#include "core/pki_requests/directory_steps.h"
#include "core/trace/trace.h"
#include "core/wire/wire.h"
#include "vriq/vriq_codes.h"

namespace vriq::pki {

int32_t buildKeyPairRequest(const KeyPairFields& f, pki::PkiRequest& out, size_t* lastField) {
  for (uint32_t word : {f.version, f.keyType, f.keySize, f.keyPairType, f.privateKeyFlags, f.publicKeyFlags,
                        f.signatureAlgorithm, f.flags, f.validFrom, f.validTo})
    out.u32(word);
  int32_t rc = putDottedSubject(out, f.subject);
  if (rc == 0) {
    out.pad4();
    rc = pki::putExtensions(out, *f.records);
  }
  // The payload must agree with the version word already written: with any other version nothing
  // is put here, not even an empty list.
  if (rc == 0 && f.version == 4) out.extensionList(f.extensions);
  if (rc == 0) rc = out.countedString(f.userDN);
  if (rc == 0) out.pad4();
  if (rc == 0) rc = out.countedString(f.certificateName);
  // Without this pad the rights server DN follows the name directly, so *lastField need not be a
  // multiple of 4.
  if (rc == 0 && (f.version == 4 || f.padNameAlways)) out.pad4();
  if (rc == 0) {
    *lastField = out.size();
    rc = out.countedString(f.rightsServerDN);
  }
  return rc;
}

namespace {

// u32 length, the bytes, pad: a view of the bytes.
int32_t readElement(uint8_t** c, const uint8_t* end, const uint8_t* base, uint32_t* length,
                    const uint8_t** data) {
  uint8_t* bytes = nullptr;
  int32_t rc = WGetData(c, end, length, &bytes);
  // The pad depends on the offset from the reply start, not on the element length alone: 5 bytes
  // at offset 8 end at 13, and the cursor moves on to 16.
  if (rc == 0) rc = WGetAlign32(c, end, base);
  if (rc == 0) *data = bytes;
  return rc;
}

}  // namespace

int32_t readKeyPairReply(const uint8_t* reply, uint32_t received, uint32_t version, KeyPairReply& out,
                         ReplyName name) {
  KeyPairReply r;
  uint8_t* c = const_cast<uint8_t*>(reply);
  const uint8_t* end = reply + received;
  uint32_t got = 0;
  int32_t rc = WGetInt32(&c, end, &got);
  if (rc == 0 && got != version) rc = VRIQ_ERR_VERSION_MISMATCH;
  if (rc != 0) return rc;
  r.block = c;
  rc = readElement(&c, end, reply, &r.lengthA, &r.elementA);
  const uint8_t* b = nullptr;
  if (rc == 0) rc = readElement(&c, end, reply, &r.lengthB, &b);
  if (rc == 0) rc = WGetInt32(&c, end, &r.listCount);
  // Each entry takes at least its length word, so the count is bounded by what arrived.
  for (uint32_t i = 0; i < r.listCount && rc == 0; ++i) {
    uint32_t length = 0;
    const uint8_t* entry = nullptr;
    rc = readElement(&c, end, reply, &length, &entry);
  }
  if (rc != 0) return rc;
  r.blockLength = static_cast<uint32_t>(c - r.block);
  if (name == ReplyName::kNotRead) {
    out = r;
    return 0;
  }
  uint16_t units = 0;
  rc = WGetInt16(&c, end, &units);
  for (uint32_t i = 0; i <= units && rc == 0; ++i) {
    uint16_t unit = 0;
    rc = WGetInt16(&c, end, &unit);
    if (rc == 0 && i < 255) r.name[i] = static_cast<char16_t>(unit);
  }
  if (rc == 0 && c != end) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc == 0) {
    r.name[units < 255 ? units : 255] = 0;
    out = r;
  }
  return rc;
}

void traceKeyPairFields(const KeyPairFields& f) {
  TraceConvert(VRIQ_TRACE_CATEGORY, "requestVerion:%d  keyType:%d  keySize:%d \n", static_cast<int>(f.version),
               static_cast<int>(f.keyType), static_cast<int>(f.keySize));
  TraceConvert(VRIQ_TRACE_CATEGORY, "keyPairType:%d  privateKeyFlags:%d  publicKeyFlags:%d\n",
               static_cast<int>(f.keyPairType), static_cast<int>(f.privateKeyFlags),
               static_cast<int>(f.publicKeyFlags));
  TraceConvert(VRIQ_TRACE_CATEGORY, "signatureAlgorithm:%d  flags:%d\n", static_cast<int>(f.signatureAlgorithm),
               static_cast<int>(f.flags));
  traceTime("validFrom", f.validFrom);
  traceTime("validTo", f.validTo);
  if (f.subject != nullptr) UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "subjectDN: %s \n", f.subject);
}

}  // namespace vriq::pki
