/*
 * Converts certificate info records between fields, bytes and the 16-bit units of a path string.
 * Storing goes through buildInfoRecord and then packInfoRecord; reading goes through
 * unpackInfoRecord and then parseInfoRecord, after which recordIsNickname can test whose record it
 * is. The functions share no state and fill their output only on success. The bytes given to
 * parseInfoRecord must outlive the parsed record, whose data pointer leads into them.
 */
#include "user/records/info_record.h"

#include <algorithm>

#include "core/wire/wire.h"
#include "toolkit/text/null_compress.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace vriq::user {

namespace {

constexpr uint32_t kFormatWithVendor = 0;
constexpr uint32_t kVendorWithoutField = 1;
constexpr size_t kLargestRun = 15;

// Shifts give the low byte first on any host, so 0x1234 is stored as 34 12.
void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  putU16(out, static_cast<uint16_t>(v));
  putU16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

int32_t buildInfoRecord(uint32_t vendorID, const char16_t* nickname, const uint8_t* data, uint32_t dataLength,
                        std::vector<uint8_t>& out) {
  if (nickname == nullptr || (data == nullptr && dataLength != 0)) return VRIQ_ERR_BAD_PARAMETER;
  const size_t units = SEC_unilen(nickname);
  if (units > kMaxNicknameUnits) return VRIQ_ERR_BAD_PARAMETER;
  const auto length = static_cast<uint16_t>(dataLength);
  std::vector<uint8_t> r;
  // The 14 bytes are the fixed fields: 4 + 4 + 2 + 2 + 2. The nickname "ab" with 3 data bytes
  // makes 14 + 6 + 3 = 23.
  r.reserve(14 + 2 * (units + 1) + length);
  putU32(r, kFormatWithVendor);
  putU32(r, vendorID);
  putU16(r, static_cast<uint16_t>(2 * (units + 1)));
  for (size_t i = 0; i <= units; ++i) putU16(r, static_cast<uint16_t>(nickname[i]));
  putU16(r, length);
  r.insert(r.end(), data, data + length);
  putU16(r, 0);
  // The record is built apart from out, so data may even point into out's old contents.
  out.swap(r);
  return 0;
}

int32_t parseInfoRecord(const uint8_t* bytes, size_t length, InfoRecord& out) {
  InfoRecord r;
  uint8_t* c = const_cast<uint8_t*>(bytes);
  const uint8_t* end = bytes + length;
  int32_t rc = WGetInt32(&c, end, &r.format);
  if (rc == 0 && r.format == kFormatWithVendor) rc = WGetInt32(&c, end, &r.vendorID);
  if (rc == 0 && r.format != kFormatWithVendor) r.vendorID = kVendorWithoutField;
  if (rc == 0) rc = WGetInt16(&c, end, &r.nicknameSize);
  if (rc != 0) return VRIQ_ERR_DECODE;
  const size_t units = r.nicknameSize / 2u;
  // The size counts the terminator, so zero units cannot be valid and the limit is one above
  // kMaxNicknameUnits. The last test must come before the loop, which reads the units without
  // further checks.
  if ((r.nicknameSize & 1u) != 0 || units == 0 || units > kMaxNicknameUnits + 1 ||
      static_cast<size_t>(end - c) < r.nicknameSize)
    return VRIQ_ERR_DECODE;
  for (size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<char16_t>(c[2 * i] | (c[2 * i + 1] << 8));
    // A unit must be zero exactly when it is the last one. With three units, a b 0 passes, while a
    // 0 b fails at the second.
    if ((unit == 0) != (i + 1 == units)) return VRIQ_ERR_DECODE;
    if (unit != 0) r.nickname.push_back(unit);
  }
  c += r.nicknameSize;
  if (WGetInt16(&c, end, &r.dataLength) != 0 || static_cast<size_t>(end - c) < r.dataLength)
    return VRIQ_ERR_DECODE;
  r.data = c;
  out = std::move(r);
  return 0;
}

int32_t packInfoRecord(const std::vector<uint8_t>& record, std::u16string& path) {
  // Every byte takes at most two; the compressor keeps room for its closing bytes.
  std::vector<uint8_t> packed(2 * record.size() + 8);
  auto room = static_cast<uint32_t>(packed.size());
  int32_t rc = nullCompress(record.data(), static_cast<uint32_t>(record.size()), packed.data(), &room);
  if (rc != 0) return rc;
  std::u16string units;
  units.reserve(room / 2 + 1);
  // Bytes 41 42 43 become the units 0x4241 and 0x0043, the missing high byte counting as zero.
  for (uint32_t i = 0; i < room; i += 2) {
    const uint8_t high = i + 1 < room ? packed[i + 1] : 0;
    units.push_back(static_cast<char16_t>(packed[i] | (high << 8)));
  }
  path.swap(units);
  return 0;
}

int32_t unpackInfoRecord(const char16_t* path, size_t units, size_t initialRoom, std::vector<uint8_t>& record) {
  std::vector<uint8_t> packed;
  packed.reserve(2 * units);
  for (size_t i = 0; i < units; ++i) {
    packed.push_back(static_cast<uint8_t>(path[i]));
    packed.push_back(static_cast<uint8_t>(path[i] >> 8));
  }
  // The upper bound that ends the retries. Ten units are 20 packed bytes, so largest is 301, and
  // an initialRoom of 100 leads to attempts with 100, 200 and 301 bytes.
  const size_t largest = kLargestRun * packed.size() + 1;
  size_t size = std::min(std::max<size_t>(initialRoom, 1), largest);
  for (;;) {
    std::vector<uint8_t> out(size);
    auto room = static_cast<uint32_t>(size);
    const int32_t rc = nullExpand(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), &room);
    if (rc == 0) {
      out.resize(room);
      record.swap(out);
      return 0;
    }
    // Only a lack of room is worth another attempt. Other errors, or a lack of room at the largest
    // size, are returned.
    if (rc != VRIQ_ERR_BUFFER_TOO_SMALL || size >= largest) return rc;
    size = std::min(2 * size, largest);
  }
}

bool recordIsNickname(const InfoRecord& r, const char16_t* nickname) {
  return r.nicknameSize == SEC_unisize(nickname) && SEC_uniicmp(r.nickname.c_str(), nickname) == 0;
}

}  // namespace vriq::user
