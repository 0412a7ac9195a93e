// A user's nicknames: the key identifiers the key-generation server holds for the user.

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/context/vriq.h"
#include "toolkit/unicode/sec_uni.h"
#include "user/certs/user_entry.h"

namespace {

// Bytes, not units: the first request has room for 16384 units.
constexpr uint32_t kFirstListBytes = 32768;

// Links nothing until both allocations have succeeded, so a failure leaves the list and its count
// unchanged. Names go in at the tail, which keeps NickName's index in the order of the server's
// list.
int32_t appendNickname(VRIQ& v, const char16_t* name) {
  const size_t size = SEC_unisize(name);
  auto* text = static_cast<char16_t*>(std::malloc(size));
  auto* node = text != nullptr ? new (std::nothrow) nickNameStruct{text, nullptr} : nullptr;
  if (node == nullptr) {
    std::free(text);
    return KVR_ERR_NO_MEMORY;
  }
  SEC_unicpy(text, name);
  nickNameStruct** link = &v.mNickNames;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
  ++v.mNumberOfNickNames;
  return 0;
}

int32_t readAllNickNames(VRIQ& v, const char16_t* userDN) {
  std::vector<uint16_t> room(kFirstListBytes / 2);
  VRIQ_KEY_BUFFER buffer{kFirstListBytes, room.data()};
  uint32_t count = 0;
  int32_t rc = v.EnumerateKeyIDs(userDN, nullptr, &count, &buffer);
  if (rc == VRIQ_ERR_BUFFER_TOO_SMALL) {
    // The retry is sized from buffer.size as the failed call left it. The extra unit covers an odd
    // byte count: 40001 bytes give 20000 + 1 units.
    room.assign(buffer.size / 2 + 1, 0);
    buffer = VRIQ_KEY_BUFFER{buffer.size, room.data()};
    rc = v.EnumerateKeyIDs(userDN, nullptr, &count, &buffer);
  }
  if (rc != 0) return rc;
  // Only the bytes the list says it used, terminated before it is split.
  std::u16string list(room.begin(), room.begin() + std::min<size_t>(buffer.size / 2, room.size()));
  list.push_back(0);
  uint32_t taken = 0;
  // Ends at the last piece or at the reported count, whichever comes first: "A*B*C" with a count
  // of 2 appends A and B.
  for (char16_t* piece = SEC_unitok(list.data(), u"*"); piece != nullptr && taken < count;
       piece = SEC_unitok(nullptr, u"*"), ++taken) {
    rc = appendNickname(v, piece);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

int32_t VRIQ::ReadAllNickNames(const char16_t* userDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // The old list goes before the request is made, so a failed read does not bring the earlier
  // names back.
  FreeNickNames();
  return vriq::user::entryOperation([&] { return readAllNickNames(*this, userDN); });
}

// Returns the list's own string, or null for an empty list or an index past its end.
const char16_t* VRIQ::NickName(uint32_t index) {
  const nickNameStruct* n = mNickNames;
  for (uint32_t i = 0; n != nullptr && i < index; ++i) n = n->next;
  return n != nullptr ? n->nickname : nullptr;
}
