#ifndef VRIQ_USER_KEY_IDS_KEY_ID_REQUESTS_H
#define VRIQ_USER_KEY_IDS_KEY_ID_REQUESTS_H

// The key-identifier requests to a user's key-generation server (little-endian; a sized
// string is u32 byte length with the zero unit, then the units, an absent one u32 0):
//   Remove Key (verb 11):        u32 0x100, key identifier, user DN.
//     Reply: u32 service status.
//   Enumerate Key IDs (verb 12): u32 0x100, filter, user DN.
//     Reply: u32 service status (0, or -1213 when the service cut its list), u32 not read,
//     u32 number of identifiers, [u32 list bytes with the zero unit, the list units]
//     ("id1*id2*...").

#include <cstdint>
#include <vector>

#include "vriq/vriq_records.h"

namespace vriq::user {

inline constexpr uint32_t kVerbRemoveKey = 11;
inline constexpr uint32_t kVerbEnumerateKeyIds = 12;
inline constexpr uint32_t kKeyRequestCode = 0x100;
inline constexpr uint32_t kMaxKeyIdBytes = 8192;
inline constexpr uint32_t kMaxKeyListBytes = 63488;
inline constexpr uint32_t kMinKeyBufferBytes = 16384;
inline constexpr uint32_t kEnumerateReplyBytes = 60432;

struct KeyIdList {
  uint32_t status = 0;
  uint32_t count = 0;
  uint32_t length = 0;            // bytes with the zero unit
  const uint8_t* list = nullptr;  // into the reply; little-endian units
};

// Reads the reply within received: a status other than 0 and -1213 is returned as it is;
// VRIQ_ERR_FAILURE for a list over kMaxKeyListBytes, VRIQ_ERR_BAD_PARAMETER for fields or
// a list that run past what arrived.
[[nodiscard]] int32_t readKeyIdList(const uint8_t* reply, uint32_t received, KeyIdList& out);

}  // namespace vriq::user

#endif
