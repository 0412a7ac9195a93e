#ifndef KVR_SERVICES_KEY_TRANSFER_REQUESTS_H
#define KVR_SERVICES_KEY_TRANSFER_REQUESTS_H

// Read Key (verb 9) and Write Key (verb 10) as the PKI service reads them. Little-endian;
// pad = zero bytes to the next multiple of 4 from the payload start; sized string = u32 byte
// length with the zero unit, then the units with it; counted string = u16 count, the units,
// u16 0 (four zero bytes when absent); data block = u32 length, the bytes.
//   Read Key:  u32 0x100, nickname (sized)                                -- the caller's key
//              u32 0x102, name (sized), pad, u32 wrap mode 1, u32 key type (8 CA, 1 server)
//   Write Key: u32 code (0x101 CA key, 0x100 server or user key), u32 import flags, u32 key
//              type (8, 1, 2), u32 wrap mode 1, owner (counted), pad, name (counted), pad,
//              wrapped key (block), pad, u32 certificate count, u32 chain count, then with a
//              count of 1 or more the certificate (block), pad, and the count - 1 entries of
//              the chain block (each at a multiple of 4: u32 length, DER), pad; a CA key then
//              has the extra data (block), pad, and the host server DN (counted), pad; the
//              others an extra name (counted), pad. Nothing may follow.
// The chain count field is the sender's claim and is not used: the entries follow from the
// certificate count and their own lengths.
// Replies begin with a u32 service status: Read Key then the wrapped key (block); Write
// Key for a server key with status 0, u16 count and the units of the key material object's
// name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/ca/pki_requests.h"

namespace kvr::services {

constexpr uint32_t kVerbReadKey = 9;
constexpr uint32_t kVerbWriteKey = 10;
constexpr uint32_t kTransferCodeOwnKey = 0x100;  // Read Key: the caller's key; Write Key: server or user key
constexpr uint32_t kTransferCodeNamedKey = 0x102;
constexpr uint32_t kTransferCodeCaKey = 0x101;
constexpr uint32_t kTransferKeyServer = 1;
constexpr uint32_t kTransferKeyUser = 2;
constexpr uint32_t kTransferKeyCa = 8;
constexpr uint32_t kWrapModeSession = 1;
constexpr uint32_t kReadKeyReplyRoom = 16432;
constexpr size_t kMaxTransferUnits = 32768;  // longest name the directory takes

struct ReadKeyRequest {
  uint32_t keyType = 0;  // kTransferKeyUser for the caller's own key
  std::u16string name;   // nickname, CA DN or escaped certificate name
};

struct WriteKeyRequest {
  uint32_t flags = 0;
  uint32_t keyType = 0;
  std::u16string owner;  // CA DN or user DN (may be empty)
  std::u16string name;   // escaped certificate name or nickname
  ByteView wrapped;
  uint32_t certificateCount = 0;
  ByteView certificate;          // size 0 when the count is 0
  std::vector<ByteView> chain;   // certificateCount - 1 entries
  ByteView extra;                // CA key
  std::u16string lastName;       // CA key: host server DN; others: the extra name
};

// 0, or VRIQ_ERR_BAD_PARAMETER for a request of another shape (another code, wrap mode or
// key type, a field that runs past the payload, a string without its zero unit or with one
// inside, bytes left over; padding is skipped unread); VRIQ_ERR_SIZE_RANGE for a
// certificate count the payload cannot hold.
[[nodiscard]] int32_t parseReadKeyRequest(const uint8_t* payload, size_t size, ReadKeyRequest& out);
[[nodiscard]] int32_t parseWriteKeyRequest(const uint8_t* payload, size_t size, WriteKeyRequest& out);

}  // namespace kvr::services

#endif
