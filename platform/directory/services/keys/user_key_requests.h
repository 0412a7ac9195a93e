#ifndef KVR_SERVICES_USER_KEY_REQUESTS_H
#define KVR_SERVICES_USER_KEY_REQUESTS_H

// The key-identifier requests as the PKI service reads them (little-endian; a sized string
// is u32 byte length including the zero unit, then that many bytes of units; absent: u32 0):
//   verb 11 Remove Key:        u32 0x100, key identifier, user DN
//   verb 12 Enumerate Key IDs: u32 0x100, filter (absent or empty: every identifier), user DN
// Replies begin with a service status: verb 11 u32 status; verb 12 u32 status (0, or
// -1213 with the list cut to the service's room), u32 0, u32 count, u32 list bytes with
// the zero unit, the list "id1*id2*..." (the last two absent when the count is 0).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr::services {

constexpr uint32_t kVerbRemoveKey = 11;
constexpr uint32_t kVerbEnumerateKeyIds = 12;
constexpr uint32_t kKeyRequestCode = 0x100;
constexpr size_t kMaxKeyIdUnits = 4096;       // 8,192 bytes with the zero unit
constexpr size_t kKeyListRoom = 60432 - 16;  // the client's reply room less the words

struct KeyIdRequest {
  std::u16string keyId;   // verb 11: the identifier; verb 12: the filter
  std::u16string userDN;  // empty: absent
};

// 0, or VRIQ_ERR_BAD_PARAMETER for another code, a string that runs past the payload, is
// odd-sized, lacks its zero unit or holds one inside, or bytes left over. A Remove Key
// request needs an identifier.
[[nodiscard]] int32_t parseRemoveKeyRequest(const uint8_t* payload, size_t size, KeyIdRequest& out);
[[nodiscard]] int32_t parseEnumerateRequest(const uint8_t* payload, size_t size, KeyIdRequest& out);

// The reply of verb 12 for the identifiers, cut before the first that does not fit room.
void buildKeyIdListReply(const std::vector<std::u16string>& ids, size_t room, std::vector<uint8_t>& reply);

}  // namespace kvr::services

#endif
