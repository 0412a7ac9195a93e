#ifndef VRIQ_USER_RECORDS_INFO_RECORD_H
#define VRIQ_USER_RECORDS_INFO_RECORD_H

// The certificate info record a user entry keeps per nickname, in a path value of
// "KVRPKI:userCertificateInfo" (name space = status word, volume = server DN, path = the
// packed record). Record, little-endian:
//   u32 format            0: a vendor ID follows; other values: none (reported as 1)
//   u32 vendorID
//   u16 nicknameSize      bytes of the nickname with its zero unit
//   nickname units        little-endian, terminator included
//   u16 dataLength        the certificate's signature (status bit 0x1 clear) or the DER
//   data                  certificate (bit 0x1 set)
//   u16 spare             zero, never read
// Packing: null compression, then the bytes two by two as units (low byte first, an odd
// last byte alone), closed by a zero unit. Readers parse within the expanded length only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vriq::user {

inline constexpr uint32_t kStatusEmbedded = 0x1;  // the record holds the certificate
inline constexpr uint32_t kStatusReserved = 0x2;  // nine-argument store
inline constexpr uint32_t kStatusStored = 0x4;
inline constexpr size_t kMaxNicknameUnits = 515;  // the list entry's field holds 516

// A parsed record; nickname and data point into the expanded bytes.
struct InfoRecord {
  uint32_t format = 0;
  uint32_t vendorID = 0;
  std::u16string nickname;  // without terminator
  uint16_t nicknameSize = 0;
  const uint8_t* data = nullptr;
  uint16_t dataLength = 0;
};

// Record of format 0. A nickname over kMaxNicknameUnits units is VRIQ_ERR_BAD_PARAMETER;
// the data length is cut to 16 bits as the format keeps it.
[[nodiscard]] int32_t buildInfoRecord(uint32_t vendorID, const char16_t* nickname, const uint8_t* data,
                                      uint32_t dataLength, std::vector<uint8_t>& out);

// Fields within length; VRIQ_ERR_DECODE for a record that runs past it, whose nickname is
// odd-sized, longer than kMaxNicknameUnits or holds a zero unit before its end.
[[nodiscard]] int32_t parseInfoRecord(const uint8_t* bytes, size_t length, InfoRecord& out);

// Compressed record as path units, with the closing zero unit.
[[nodiscard]] int32_t packInfoRecord(const std::vector<uint8_t>& record, std::u16string& path);

// Expanded bytes of a path string of `units` units (the zero unit not counted).
// initialRoom: the first size of the expansion buffer; it doubles while too small, up to
// the largest expansion (15 bytes per compressed byte, plus one).
[[nodiscard]] int32_t unpackInfoRecord(const char16_t* path, size_t units, size_t initialRoom,
                                       std::vector<uint8_t>& record);

// Whether the record is the nickname's: same size with terminator, equal ignoring case.
bool recordIsNickname(const InfoRecord& r, const char16_t* nickname);

}  // namespace vriq::user

#endif
