#include "core/pki_requests/sign_certificate.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/context/vriq.h"
#include "core/wire/wire.h"
#include "osa/osa_memory.h"
#include "vriq/vriq_codes.h"

namespace vriq::pki {

int32_t buildSignCertificateRequest(const SignCertificateFields& f, pki::PkiRequest& out) {
  out.u32(f.version);
  if (f.isKeyPairBlock) {
    out.view(f.request, f.requestLength);
    out.pad4();
  } else {
    out.u32(f.requestLength);
    out.view(f.request, f.requestLength);
    out.pad4();
    // These two zero words give a bare request the same layout as a key pair block, so what
    // follows is written alike in both cases.
    out.u32(0);  // an empty second data field
    out.u32(0);  // no further entries
  }
  out.u32(f.signatureAlgorithm);
  out.u32(f.flags);
  out.u32(f.validFrom);
  out.u32(f.validTo);
  int32_t rc = out.countedString(f.subject);
  if (rc == 0) {
    out.pad4();
    rc = pki::putExtensions(out, *f.records);
  }
  if (rc == 0 && f.version == 2) out.extensionList(f.extensions);
  if (rc == 0) rc = out.countedString(f.keyGenerationServerDN);
  return rc;
}

int32_t readSignCertificateReply(const uint8_t* reply, uint32_t received, uint32_t version,
                                 const uint8_t** certificate, uint32_t* length) {
  uint8_t* c = const_cast<uint8_t*>(reply);
  const uint8_t* end = reply + received;
  uint32_t got = 0, size = 0;
  int32_t rc = WGetInt32(&c, end, &got);
  if (rc == 0) rc = WGetInt32(&c, end, &size);
  if (rc == 0 && got != version) rc = VRIQ_ERR_VERSION_MISMATCH;
  // One comparison catches both a short reply and trailing bytes: of 100 bytes received, 8 are the
  // two words, so size must be 92.
  if (rc == 0 && static_cast<uint32_t>(end - c) != size) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc == 0) {
    *certificate = c;
    *length = size;
  }
  return rc;
}

int32_t sendSignCertificate(VRIQ& v, const pki::PkiRequest& request, uint32_t version) {
  constexpr uint32_t kReplySize = 65536;
  std::vector<uint8_t> reply(kReplySize);
  uint32_t received = 0;
  int32_t rc = pki::sendPkiRequest(static_cast<uint32_t>(v.mCaConn), kVerbSignCertificate, request, reply, &received);
  const uint8_t* der = nullptr;
  uint32_t length = 0;
  if (rc == 0) rc = readSignCertificateReply(reply.data(), received, version, &der, &length);
  if (rc == 0) rc = replaceContextBytes(v.mCert, v.mCertSize, der, length);
  return rc;
}

int32_t replaceContextBytes(uint8_t*& buffer, uint32_t& size, const uint8_t* data, uint32_t length) {
  uint8_t* copy = OSA_CopyBytes(data, length);
  if (copy == nullptr) return KVR_ERR_NO_MEMORY;
  std::free(buffer);
  buffer = copy;
  size = length;
  return 0;
}

}  // namespace vriq::pki
