// Removing user certificates: one certificate value by its bytes, or everything of a
// nickname (the key on the key-generation server, the certificate its record names, the
// record).

#include <cstring>
#include <memory>
#include <vector>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/cx509.h"
#include "user/certs/user_entry.h"
#include "user/certs/user_store.h"

namespace {

using vriq::user::InfoValue;

constexpr uint32_t kKeyIdBytes = 8196;  // u32 size and up to 8,192 bytes of units

// The first certificate value equal to the bytes, copied.
int32_t findCertificate(KVR_CONTEXT c, const uint8_t* certificate, uint32_t length, std::vector<uint8_t>& found) {
  // The callback ends the walk by returning true. Sizes are compared before bytes, so memcmp does
  // not read past a shorter value. The match is copied because it is used after the walk.
  return vriq::user::walkAttribute(c, UA_USER_CERTIFICATE, [&](const KVR_Value& value) {
    if (value.valueSize != length || std::memcmp(value.value, certificate, length) != 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(value.value);
    found.assign(bytes, bytes + length);
    return true;
  });
}

int32_t deleteByCertificate(VRIQ& v, const char16_t* userDN, const uint8_t* certificate, uint32_t length) {
  vriq::user::connectPreferred(v, false);
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, userDN);
  std::vector<uint8_t> found;
  if (rc == 0) rc = findCertificate(c, certificate, length, found);
  if (rc != 0 || found.empty()) return rc;
  return vriq::user::removeValue(c, KVR_SYNTAX_OCTETS, length, UA_USER_CERTIFICATE, found.data());
}

// The key server's key of the nickname; left out when the identifier does not fit.
void removeKeyOf(VRIQ& v, const char16_t* userDN, const char16_t* nickname) {
  const size_t size = SEC_unisize(nickname);
  // Compared in bytes with the 4-byte size field added: a nickname of 8192 bytes fills the buffer
  // exactly, one of 8194 is left out.
  if (size + sizeof(uint32_t) > kKeyIdBytes) return;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kKeyIdBytes]);
  if (!buffer) return;
  // An array new of uint8_t is aligned for any ordinary type that fits in it, so the size field
  // can be written through the cast pointer. The nickname's bytes go into identifier, and size
  // counts only those.
  auto* id = reinterpret_cast<VRIQ_KEY_ID*>(buffer.get());
  id->size = static_cast<uint32_t>(size);
  std::memcpy(id->identifier, nickname, size);
  (void)v.RemoveKey(userDN, id);
}

// The certificate value the record names; a value that does not decode ends the search
// with nothing found.
int32_t certificateOfRecord(KVR_CONTEXT c, const InfoValue& info, std::vector<uint8_t>& found) {
  auto x509 = std::unique_ptr<CX509>(new (std::nothrow) CX509);
  return vriq::user::walkAttribute(c, UA_USER_CERTIFICATE, [&](const KVR_Value& value) {
    const auto* bytes = static_cast<const uint8_t*>(value.value);
    if (!x509 || x509->Decode(bytes, value.valueSize) != 0) return true;
    // The record is compared by signature, so each value has to be decoded first; a mismatch
    // returns false and the walk goes on.
    if (!vriq::user::signatureMatches(x509->GetSignature(), x509->GetSignatureLen(), info.record)) return false;
    found.assign(bytes, bytes + value.valueSize);
    return true;
  });
}

int32_t deleteByNickname(VRIQ& v, const char16_t* userDN, const char16_t* nickname) {
  vriq::user::connectPreferred(v, false);
  removeKeyOf(v, userDN, nickname);
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, userDN);
  InfoValue info;
  bool found = false;
  if (rc == 0) rc = vriq::user::findInfoValue(c, nickname, 0, info, found);
  if (rc == 0 && !found) rc = VRIQ_ERR_NAME_PART_MISSING;
  std::vector<uint8_t> certificate;
  if (rc == 0) rc = certificateOfRecord(c, info, certificate);
  if (rc == 0 && !certificate.empty())
    rc = vriq::user::removeValue(c, KVR_SYNTAX_OCTETS, static_cast<uint32_t>(certificate.size()),
                                 UA_USER_CERTIFICATE, certificate.data());
  if (rc != 0) return rc;
  const KVR_Path path = vriq::user::pathOf(info);
  return vriq::user::removeValue(c, KVR_SYNTAX_PATH, 0, UA_KVRPKI_USER_CERTIFICATE_INFO, &path);
}

}  // namespace

int32_t VRIQ::DeleteUserCertificate(const char16_t* userDN, uint32_t flags, const uint8_t* certificate,
                                    uint32_t certificateLength) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::user::entryOperation([&] { return deleteByCertificate(*this, userDN, certificate, certificateLength); });
}

int32_t VRIQ::DeleteUserCertificate(const char16_t* userDN, const char16_t* nickname, uint32_t flags) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr || nickname == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::user::entryOperation([&] { return deleteByNickname(*this, userDN, nickname); });
}
