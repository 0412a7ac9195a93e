#ifndef VRIQ_USER_KEY_TRANSFER_KEY_TRANSFER_WIRE_H
#define VRIQ_USER_KEY_TRANSFER_KEY_TRANSFER_WIRE_H

// The Read Key (verb 9) and Write Key (verb 10) requests and replies (little-endian; pad
// means zero bytes to the next multiple of 4 from the request start):
//   sized string:   u32 byte length with the zero unit, the units with it;
//   counted string: u16 unit count, the units, u16 0 (an absent one: four zero bytes);
//   data block:     u32 length, the bytes.
// Read Key:  u32 0x100, nickname (sized)                       -- the user's own key
//            u32 0x102, name (sized), pad, u32 wrap mode 1, u32 key type  -- CA or server
//   Reply:   u32 service status, data block of the wrapped key.
// Write Key: u32 code (0x101 CA, 0x100 server or user), u32 flags, u32 key type, u32 wrap
//            mode 1, owner (counted), pad, name (counted), pad, wrapped key (data block),
//            pad, u32 certificate count, u32 chain count, [certificate (data block), pad],
//            [chain block as it stands, pad], then for a CA key the extra data (data
//            block), pad, and the host server DN (counted), pad; for the others an extra
//            name (counted), pad.
//   Reply:   u32 service status; for a server key with status 0, u16 count and the units
//            of a name returned by the service.

#include <cstddef>
#include <cstdint>

#include "crypto/secret_buffer.h"

namespace vriq::user {

inline constexpr uint32_t kVerbReadKey = 9;
inline constexpr uint32_t kVerbWriteKey = 10;
inline constexpr uint32_t kReadKeyReplyBytes = 16432;
inline constexpr uint32_t kWriteKeyReplyBytes = 522;
inline constexpr uint32_t kWrappedKeyBytes = 16384;
inline constexpr uint32_t kKeyTypeServer = 1;
inline constexpr uint32_t kKeyTypeUser = 2;
inline constexpr uint32_t kKeyTypeCa = 8;
inline constexpr uint32_t kWrapModeSessionKey = 1;
// The returned name's room in 16-bit units, its terminator included.
inline constexpr uint32_t kReturnedNameUnits = 256;

// A built request: the bytes live in a buffer that is wiped when it goes.
struct KeyRequest {
  crypto::SecretBuffer bytes;
  size_t length = 0;
};

// Read Key of the user's own key under the nickname.
[[nodiscard]] int32_t buildReadUserKeyRequest(const char16_t* nickname, KeyRequest& out);
// Read Key of a CA key (kKeyTypeCa, name the CA DN) or a server key (kKeyTypeServer, name
// the certificate name with its dots escaped).
[[nodiscard]] int32_t buildReadKeyRequest(const char16_t* name, uint32_t keyType, KeyRequest& out);

struct WriteKeyFields {
  uint32_t code = 0x100;
  uint32_t flags = 0;
  uint32_t keyType = kKeyTypeUser;
  const char16_t* owner = nullptr;
  const char16_t* name = nullptr;
  const uint8_t* wrapped = nullptr;
  uint32_t wrappedLength = 0;
  uint32_t certificateCount = 0;
  uint32_t chainCount = 0;
  const uint8_t* certificate = nullptr;
  uint32_t certificateLength = 0;
  const uint8_t* chain = nullptr;  // already in wire order
  uint32_t chainLength = 0;
  const uint8_t* extra = nullptr;  // CA key only
  uint32_t extraLength = 0;
  const char16_t* lastName = nullptr;  // CA key: host server DN; others: the extra name
};

// VRIQ_ERR_BAD_PARAMETER for a text over 65,535 units or a NULL block with a length.
[[nodiscard]] int32_t buildWriteKeyRequest(const WriteKeyFields& fields, KeyRequest& out);

// The service status when it is not 0; else the wrapped key's bytes (into the reply),
// VRIQ_ERR_BAD_PARAMETER when the data block is not all there.
[[nodiscard]] int32_t readReadKeyReply(const uint8_t* reply, uint32_t received, const uint8_t** wrapped,
                                       uint32_t* wrappedLength);

// The service status when it is not 0. With name (a server key), the returned name cut
// at kReturnedNameUnits - 1 units and terminated; VRIQ_ERR_BAD_PARAMETER when its units
// run past what arrived.
[[nodiscard]] int32_t readWriteKeyReply(const uint8_t* reply, uint32_t received, char16_t* name);

}  // namespace vriq::user

#endif
