// Enumerate Key IDs and Remove Key over the CA connection to the user's key-generation
// server, which both leave closed.

#include <cstring>
#include <new>
#include <vector>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/transport/pki_request.h"
#include "core/wire/wire.h"
#include "kvr/zqc.h"
#include "toolkit/unicode/sec_uni.h"
#include "user/certs/user_entry.h"
#include "user/key_ids/key_id_requests.h"
#include "vriq/vriq_codes.h"

namespace vriq::user {

int32_t readKeyIdList(const uint8_t* reply, uint32_t received, KeyIdList& out) {
  // Fields are gathered in a local and copied to out only when the whole reply has been accepted.
  // The list is not copied: it points into reply, which must outlive out.
  KeyIdList r;
  uint8_t* c = const_cast<uint8_t*>(reply);
  const uint8_t* end = reply + received;
  uint32_t unused = 0;
  int32_t rc = WGetInt32(&c, end, &r.status);
  // A list the service cut short is still worth reading, so that one status goes on to the fields
  // and is left in out.status; another nonzero status ends the reading here.
  if (rc == 0 && r.status != 0 && static_cast<int32_t>(r.status) != VRIQ_ERR_BUFFER_TOO_SMALL)
    return static_cast<int32_t>(r.status);
  if (rc == 0) rc = WGetInt32(&c, end, &unused);
  if (rc == 0) rc = WGetInt32(&c, end, &r.count);
  // A reply with no identifiers carries no length field; length then stays 0 and the checks below
  // pass.
  if (rc == 0 && r.count != 0) rc = WGetInt32(&c, end, &r.length);
  if (rc == 0 && r.length > kMaxKeyListBytes) rc = VRIQ_ERR_FAILURE;
  // The list is only as long as what arrived.
  if (rc == 0 && r.length > static_cast<uint32_t>(end - c)) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc == 0) {
    r.list = c;
    out = r;
  }
  return rc;
}

}  // namespace vriq::user

namespace {

using vriq::user::kKeyRequestCode;

// The user DN given, or the identity the context is logged in as.
int32_t userOrIdentity(VRIQ& v, const char16_t* userDN, std::vector<char16_t>& own, const char16_t*& dn) {
  dn = userDN;
  if (userDN != nullptr) return 0;
  own.assign(1024, 0);  // room beyond any name the client writes
  const int32_t rc = ZQCGetContextIdentityName(vriq::dirContext(v.mContext), own.data());
  dn = own.data();
  return rc;
}

void sizedString(vriq::pki::PkiRequest& out, const char16_t* units, uint32_t bytes) {
  // bytes must be even: an odd value would announce one byte more than the units that follow. 6
  // bytes give the length 6 and 3 units.
  out.u32(bytes);
  for (uint32_t i = 0; i < bytes / 2; ++i) out.u16(static_cast<uint16_t>(units[i]));
}

void sizedString(vriq::pki::PkiRequest& out, const char16_t* text) {
  // An absent string is a bare 0 length, which differs from an empty one, whose length still
  // counts its zero unit.
  if (text == nullptr) {
    out.u32(0);
    return;
  }
  sizedString(out, text, static_cast<uint32_t>(SEC_unisize(text)));
}

int32_t enumerate(VRIQ& v, const char16_t* userDN, const char16_t* filter, uint32_t* count,
                  VRIQ_KEY_BUFFER* keyBuffer) {
  vriq::pki::PkiRequest request;
  request.u32(kKeyRequestCode);
  sizedString(request, filter);
  sizedString(request, userDN);
  std::vector<uint8_t> reply(vriq::user::kEnumerateReplyBytes);
  uint32_t received = 0;
  int32_t rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mCaConn), vriq::user::kVerbEnumerateKeyIds,
                                         request, reply, &received);
  vriq::user::KeyIdList list;
  if (rc == 0) rc = vriq::user::readKeyIdList(reply.data(), received, list);
  if (rc != 0) return rc;
  *count = list.count;
  // count is already set here, and size becomes the bytes needed. That value is above the size
  // just tried and at most kMaxKeyListBytes, so a second call with it passes the range check in
  // EnumerateKeyIDs.
  if (list.length > keyBuffer->size) {
    keyBuffer->size = list.length;
    return VRIQ_ERR_BUFFER_TOO_SMALL;
  }
  // Builds each unit from its two bytes, low byte first, so neither the host's byte order nor the
  // alignment of the reply matters: 0x41 0x00 becomes 0x0041. An empty list writes nothing and
  // leaves size 0.
  for (uint32_t i = 0; i + 1 < list.length; i += 2)
    keyBuffer->buffer[i / 2] = static_cast<uint16_t>(list.list[i] | (list.list[i + 1] << 8));
  keyBuffer->size = list.length;
  return 0;
}

int32_t removeKey(VRIQ& v, const char16_t* userDN, const VRIQ_KEY_ID* keyID) {
  vriq::pki::PkiRequest request;
  request.u32(kKeyRequestCode);
  // The extra unit keeps the vector from being empty when the identifier has 0 bytes; it is not
  // sent, since sizedString goes by keyID->size.
  std::vector<char16_t> units(keyID->size / 2 + 1, 0);
  std::memcpy(units.data(), keyID->identifier, keyID->size / 2 * 2);
  sizedString(request, units.data(), keyID->size);
  sizedString(request, userDN);
  std::vector<uint8_t> reply(4);
  uint32_t received = 0;
  int32_t rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mCaConn), vriq::user::kVerbRemoveKey, request,
                                         reply, &received);
  uint32_t status = 0;
  uint8_t* c = reply.data();
  if (rc == 0) rc = WGetInt32(&c, reply.data() + received, &status);
  // A transport or decoding error takes precedence; the service's status counts only when it was
  // really read.
  return rc != 0 ? rc : static_cast<int32_t>(status);
}

}  // namespace

int32_t VRIQ::EnumerateKeyIDs(const char16_t* userDN, const char16_t* filter, uint32_t* count,
                              VRIQ_KEY_BUFFER* keyBuffer) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  const int32_t rc = vriq::user::keyRequest([&] {
    if (count == nullptr || keyBuffer == nullptr || keyBuffer->buffer == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    std::vector<char16_t> own;
    const char16_t* dn = nullptr;
    int32_t r = userOrIdentity(*this, userDN, own, dn);
    if (r != 0) return r;
    if (keyBuffer->size < vriq::user::kMinKeyBufferBytes || keyBuffer->size > vriq::user::kMaxKeyListBytes) {
      keyBuffer->size = vriq::user::kMinKeyBufferBytes;
      return VRIQ_ERR_SIZE_RANGE;
    }
    r = FindCaConnForUser(dn, false);
    if (r == 0) r = enumerate(*this, dn, filter, count, keyBuffer);
    return r;
  });
  CloseCaConn();
  return rc;
}

int32_t VRIQ::RemoveKey(const char16_t* userDN, const VRIQ_KEY_ID* keyID) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  const int32_t rc = vriq::user::keyRequest([&] {
    if (keyID == nullptr || (keyID->size & 1u) != 0) return VRIQ_ERR_BAD_PARAMETER;
    std::vector<char16_t> own;
    const char16_t* dn = nullptr;
    int32_t r = userOrIdentity(*this, userDN, own, dn);
    if (r == 0) r = FindCaConnForUser(dn, false);
    if (r == 0 && keyID->size > vriq::user::kMaxKeyIdBytes) r = VRIQ_ERR_SIZE_RANGE;
    if (r == 0) r = removeKey(*this, dn, keyID);
    return r;
  });
  CloseCaConn();
  return rc;
}
