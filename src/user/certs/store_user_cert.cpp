// Writing user certificates: the certificate as a "userCertificate" value and the info
// record of its nickname beside it. The nine-argument store adds under a new nickname; the
// seven-argument store (also the end of user certificate creation) puts a new record in
// place of the nickname's old one.

#include <memory>
#include <new>

#include "core/context/directory_context.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/cx509.h"
#include "user/certs/user_entry.h"
#include "user/certs/user_store.h"

namespace vriq::user {

// The value is assembled in locals and moved to out at the end, so a returned error leaves out
// untouched. The parsed record member is not filled in; pathOf needs only status, serverDN and
// path.
int32_t buildInfoValue(const char16_t* nickname, const char16_t* serverDN, const uint8_t* certificate,
                       uint32_t certificateLength, uint32_t vendorID, uint32_t status, InfoValue& out) {
  // Owned: the record's allocations below may throw.
  std::unique_ptr<CX509> x509(new (std::nothrow) CX509);
  if (x509 == nullptr) return KVR_ERR_NO_MEMORY;
  std::vector<uint8_t> record;
  int32_t rc = x509->Decode(certificate, certificateLength);
  // The signature is taken from the decoder object, so the record has to be built before x509 is
  // released.
  if (rc == 0) rc = buildInfoRecord(vendorID, nickname, x509->GetSignature(), x509->GetSignatureLen(), record);
  x509.reset();
  std::u16string path;
  // Packing turns the binary record into the text units that are stored as the path of the
  // directory value.
  if (rc == 0) rc = packInfoRecord(record, path);
  if (rc != 0) return rc;
  out.status = status;
  out.serverDN = serverDN;
  out.path.swap(path);
  out.expanded.swap(record);
  return 0;
}

int32_t addValue(KVR_CONTEXT c, uint32_t syntax, uint32_t size, const char16_t* attribute, const void* value) {
  KVR_Value record{KVR_MOD_ADD_ATTRIBUTE, syntax, 0, size, attribute, 0, 0, value};
  int32_t rc = ZQCModifyEntry(c, 1, &record);
  // A user's first value creates the attribute. For a later one the first modify answers that the
  // attribute is present, and the same record is sent again with only the operation changed. Any
  // other code goes back to the caller after one attempt.
  if (rc == KVR_ERR_ATTRIBUTE_PRESENT) {
    record.operation = KVR_MOD_ADD_VALUE;
    rc = ZQCModifyEntry(c, 1, &record);
  }
  return rc;
}

// The value is passed whole, so a caller has to keep it exactly as it was read; InfoValue holds
// the stored units for this.
int32_t removeValue(KVR_CONTEXT c, uint32_t syntax, uint32_t size, const char16_t* attribute, const void* value) {
  const KVR_Value record{KVR_MOD_REMOVE_VALUE, syntax, 0, size, attribute, 0, 0, value};
  return ZQCModifyEntry(c, 1, &record);
}

int32_t addCertificate(KVR_CONTEXT c, const uint8_t* certificate, uint32_t length) {
  return addValue(c, KVR_SYNTAX_OCTETS, length, UA_USER_CERTIFICATE, certificate);
}

}  // namespace vriq::user

namespace {

using vriq::user::InfoValue;

// 515 units pass and 516 are refused. That is also the length at which setNickname cuts, so an
// accepted nickname fits a list entry uncut.
bool nicknameTooLong(const char16_t* nickname) {
  return SEC_unilen(nickname) > vriq::user::kMaxNicknameUnits;
}

// Two separate modifies on the resolved entry: the certificate first, then its info record, the
// second only when the first succeeded. Everything that can be checked without changing the entry
// comes before them.
int32_t storeNew(VRIQ& v, const char16_t* userDN, const char16_t* nickname, const char16_t* serverDN,
                 uint32_t flags, const uint8_t* certificate, uint32_t length, uint32_t vendorID) {
  constexpr uint32_t kSkipNicknameCheck = 0x4000;
  constexpr uint32_t kStatusNew = vriq::user::kStatusReserved | vriq::user::kStatusStored;
  int32_t rc = 0;
  // With this flag set no search is made, and the context's certificate list is not touched by the
  // store.
  if ((flags & kSkipNicknameCheck) == 0) {
    // All other criteria are null or 0, so the nickname alone selects. The hits land in the
    // context's certificate list, which is why the count is read from there.
    rc = v.FindUserCertificates(userDN, nickname, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0);
    if (rc != 0) return rc;
    if (v.NumberOfUserCerts() == 1) return VRIQ_ERR_NICKNAME_IN_USE;
  }
  InfoValue info;
  // Built before the entry is resolved, so a certificate that does not decode ends the store with
  // the directory unchanged.
  rc = vriq::user::buildInfoValue(nickname, serverDN, certificate, length, vendorID, kStatusNew, info);
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  if (rc == 0) rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, userDN);
  if (rc == 0) rc = vriq::user::addCertificate(c, certificate, length);
  if (rc != 0) return rc;
  const KVR_Path path = vriq::user::pathOf(info);
  // In bytes: each path unit counts two, so a path of 100 units adds 200 to the server name's size
  // and the fixed 12.
  const auto size = static_cast<uint32_t>(2 * info.path.size() + SEC_unisize(serverDN) + 12);
  return vriq::user::addValue(c, KVR_SYNTAX_PATH, size, UA_KVRPKI_USER_CERTIFICATE_INFO, &path);
}

// The new record goes in before the old one goes, so that a failed add leaves the nickname
// with its old record rather than with none.
int32_t storeReplacing(VRIQ& v, const char16_t* userDN, const char16_t* nickname, const char16_t* serverDN,
                       const uint8_t* certificate, uint32_t length, uint32_t vendorID) {
  // No authentication here, because resolveAuthenticated below takes care of it. A failed connect
  // is not reported, and the work goes on with the context as it stands.
  vriq::user::connectPreferred(v, false);
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, userDN);
  InfoValue old;
  bool found = false;
  if (rc == 0) rc = vriq::user::findInfoValue(c, nickname, 2, old, found);
  // Only a missing attribute ends the store here. When the attribute exists but no record carries
  // the nickname, the result is 0 with found false, and the store goes on as a plain add.
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND) return VRIQ_ERR_NO_CERT_INFO;
  InfoValue info;
  if (rc == 0)
    rc = vriq::user::buildInfoValue(nickname, serverDN, certificate, length, vendorID, vriq::user::kStatusStored,
                                    info);
  // Reached only with the old record looked up and the new one built. This store takes out the old
  // info record, but it removes no certificate value.
  if (rc == 0) rc = vriq::user::addCertificate(c, certificate, length);
  if (rc != 0) return rc;
  const KVR_Path path = vriq::user::pathOf(info);
  rc = vriq::user::addValue(c, KVR_SYNTAX_PATH, 0, UA_KVRPKI_USER_CERTIFICATE_INFO, &path);
  if (rc == 0 && found) {
    // Made from the units as they were read, since the removal has to name the stored value. Its
    // result is dropped: the new record is already in, so the store counts as done even if the old
    // one stays beside it.
    const KVR_Path oldPath = vriq::user::pathOf(old);
    (void)vriq::user::removeValue(c, KVR_SYNTAX_PATH, 0, UA_KVRPKI_USER_CERTIFICATE_INFO, &oldPath);
  }
  return rc;
}

}  // namespace

// The two reserved arguments must be null and 0; anything else is refused before the directory is
// reached.
int32_t VRIQ::StoreUserCertificate(const char16_t* userDN, const char16_t* nickname, const char16_t* serverDN,
                                   uint32_t flags, const uint8_t* certificate, uint32_t certificateLength,
                                   uint32_t vendorID, const uint8_t* reserved, uint32_t reservedLength) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr || nickname == nullptr || serverDN == nullptr || certificate == nullptr ||
      reserved != nullptr || reservedLength != 0 || nicknameTooLong(nickname))
    return VRIQ_ERR_BAD_PARAMETER;
  return vriq::user::entryOperation([&] {
    // The nickname check empties the certificate list, which the arguments may point into.
    const vriq::HeldText user(userDN), name(nickname), server(serverDN);
    const vriq::HeldBytes held(certificate, certificateLength);
    return storeNew(*this, user.get(), name.get(), server.get(), flags, held.get(), certificateLength, vendorID);
  });
}

int32_t VRIQ::StoreUserCertificate(const char16_t* userDN, const char16_t* nickname, const char16_t* serverDN,
                                   uint32_t flags, const uint8_t* certificate, uint32_t certificateLength,
                                   uint32_t vendorID) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr || nickname == nullptr || serverDN == nullptr || nicknameTooLong(nickname))
    return VRIQ_ERR_BAD_PARAMETER;
  // A null certificate stands for the first entry of the context's certificate list, and the
  // caller's length is then replaced by that entry's. With an empty list there is nothing to
  // store.
  if (certificate == nullptr) {
    if (mUserCerts == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    certificate = mUserCerts->certificate;
    certificateLength = mUserCerts->certificateLength;
  }
  return vriq::user::entryOperation([&] {
    const vriq::HeldText user(userDN), name(nickname), server(serverDN);
    // The bytes may belong to the list entry chosen above, so they are held for the length of the
    // store.
    const vriq::HeldBytes held(certificate, certificateLength);
    return storeReplacing(*this, user.get(), name.get(), server.get(), held.get(), certificateLength, vendorID);
  });
}
