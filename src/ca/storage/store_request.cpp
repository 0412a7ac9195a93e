#include "ca/storage/store_request.h"

#include <cstring>
#include <new>

#include "ca/kmo/kmo_names.h"
#include "core/context/vriq.h"
#include "core/transport/vqp93.h"
#include "core/wire/wire.h"
#include "osa/no_memory.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace vriq::ca::storage {

namespace {

constexpr uint32_t kReplySize = 8;

}  // namespace

// Grows the buffer by room, lets the put write there and keeps what it wrote.
template <typename Put>
int32_t EntryBuffer::put(size_t room, Put p) {
  const size_t at = b_.size();
  const int32_t grown = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    b_.resize(at + room);
    return 0;
  });
  if (grown != 0) return grown;
  uint8_t* cursor = b_.data() + at;
  const int32_t rc = p(&cursor, b_.data() + b_.size(), b_.data());
  b_.resize(rc == 0 ? size_t(cursor - b_.data()) : at);
  return rc;
}

int32_t StoreRequest::head(bool withName, uint32_t flags, const char16_t* objectName) {
  const size_t units = SEC_unilen(objectName);
  // The length travels in 16 bits and leaves out the zero unit written after the name.
  if (units > 0xFFFF) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = u32(withName ? 1 : 0);
  if (rc == 0) rc = u32(flags & kSentFlags);
  if (rc == 0)
    rc = put(2 + units * 2 + 2 + 3, [&](uint8_t** c, const uint8_t* end, const uint8_t* base) {
      int32_t r = WPutArray16(c, end, uint16_t(units), objectName);
      if (r == 0) r = WPutInt16(c, end, 0);
      if (r == 0) r = WPutAlign32(c, end, base);
      return r;
    });
  return rc;
}

int32_t EntryBuffer::u32(uint32_t value) {
  return put(4, [&](uint8_t** c, const uint8_t* end, const uint8_t*) { return WPutInt32(c, end, value); });
}

int32_t EntryBuffer::entry(const uint8_t* der, uint32_t length) {
  return put(size_t(4) + length + 3, [&](uint8_t** c, const uint8_t* end, const uint8_t* base) {
    int32_t r = WPutData(c, end, length, der);
    if (r == 0) r = WPutAlign32(c, end, base);
    return r;
  });
}

int32_t EntryBuffer::raw(const uint8_t* bytes, uint32_t length) {
  return put(length, [&](uint8_t** c, const uint8_t*, const uint8_t*) {
    if (length != 0) std::memcpy(*c, bytes, length);
    *c += length;
    return 0;
  });
}

int32_t StoreRequest::extraName(const char16_t* name) {
  const size_t units = SEC_unilen(name);
  if (units > 0xFFFF) return VRIQ_ERR_BAD_PARAMETER;
  const size_t at = b_.size();
  const int32_t rc = put(3 + 2 + units * 2 + 2, [&](uint8_t** c, const uint8_t* end, const uint8_t* base) {
    int32_t r = WPutAlign32(c, end, base);
    if (r == 0) r = WPutArray16(c, end, uint16_t(units), name);
    if (r == 0) r = WPutInt16(c, end, 0);
    return r;
  });
  // The offset lies before the padding, so a fallback removes that too; it is nonzero because the
  // head is already in the buffer.
  if (rc == 0) nameAt_ = at;
  return rc;
}

int32_t StoreRequest::send(int32_t connection) {
  uint8_t reply[kReplySize] = {};
  uint32_t received = 0;
  const KVR_Fragment replyPiece{reply, sizeof reply};
  int32_t rc = 0;
  for (;;) {
    const KVR_Fragment piece{b_.data(), uint32_t(b_.size())};
    rc = VXCPKIFragmentRequest(uint32_t(connection), kVerbStoreCertificates, 1, &piece, 1, &replyPiece, &received);
    // Clearing nameAt_ below limits the loop to two passes and makes the version check expect 0
    // after a fallback.
    if (rc != VRIQ_ERR_UNSUPPORTED || nameAt_ == 0) break;
    // Once more as version 0, without the name.
    b_.resize(nameAt_);
    nameAt_ = 0;
    uint8_t* c = b_.data();
    (void)WPutInt32(&c, b_.data() + b_.size(), 0);
  }
  uint8_t* c = reply;
  uint32_t version = 0;
  // Parsing stops at what arrived, capped at the reply buffer.
  if (rc == 0) rc = WGetInt32(&c, reply + (received < sizeof reply ? received : sizeof reply), &version);
  if (rc == 0 && version != (nameAt_ != 0 ? 1u : 0u)) rc = VRIQ_ERR_VERSION_MISMATCH;
  return rc;
}

int32_t objectNameFor(VRIQ& v, const char16_t* serverDN, const char16_t* certificateName, std::u16string& name,
                      bool* found) {
  kmoNameStruct* list = nullptr;
  const char16_t* kmoDN = nullptr;
  int32_t rc = findKMO(v, serverDN, certificateName, &list, &kmoDN, true);
  *found = rc == 0;
  char16_t abbreviated[kNameUnits] = {};
  if (rc == VRIQ_ERR_NAME_NOT_FOUND) {
    char16_t escaped[kEscapedNameUnits] = {};
    rc = escapedCertificateName(certificateName, escaped);
    if (rc == 0) rc = v.VRIQAbbreviateName(serverDN, escaped, abbreviated);
    kmoDN = abbreviated;
  }
  if (rc == 0) rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    name = kmoDN;
    return 0;
  });
  freeKMONameList(&list);
  return rc;
}

}  // namespace vriq::ca::storage
