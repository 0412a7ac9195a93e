// The info record reader on any path string: unpacking and parsing answer a documented code,
// and a parsed record's fields lie inside the expanded bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "user/records/info_record.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  std::vector<uint8_t> record;
  int32_t rc = vriq::user::unpackInfoRecord(units.data(), units.size(), 64, record);
  if (rc != 0 && rc != VRIQ_ERR_DECODE && rc != VRIQ_ERR_BUFFER_TOO_SMALL) std::abort();
  // Also parse the raw bytes as a record, as the unpacked ones.
  for (const std::vector<uint8_t>* bytes : {&record}) {
    vriq::user::InfoRecord r;
    rc = vriq::user::parseInfoRecord(bytes->data(), bytes->size(), r);
    if (rc != 0 && rc != VRIQ_ERR_DECODE) std::abort();
    if (rc == 0) {
      const uint8_t* end = bytes->data() + bytes->size();
      if (r.data < bytes->data() || r.data + r.dataLength > end) std::abort();
      if (r.nickname.size() > vriq::user::kMaxNicknameUnits) std::abort();
    }
  }
  std::vector<uint8_t> raw(data, data + size);
  vriq::user::InfoRecord r;
  rc = vriq::user::parseInfoRecord(raw.data(), raw.size(), r);
  if (rc != 0 && rc != VRIQ_ERR_DECODE) std::abort();
  if (rc == 0 && r.data + r.dataLength > raw.data() + raw.size()) std::abort();
  return 0;
}
