// The info record reader on any path string: unpacking and parsing answer documented codes
// only, and a parsed record's fields lie inside the bytes it was parsed from. The input is
// read both as path units and as a record's raw bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "user/records/info_record.h"
#include "vriq/vriq_codes.h"

namespace {

void parseChecked(const std::vector<uint8_t>& bytes) {
  vriq::user::InfoRecord r;
  const int32_t rc = vriq::user::parseInfoRecord(bytes.data(), bytes.size(), r);
  if (rc != 0 && rc != VRIQ_ERR_DECODE) std::abort();
  if (rc != 0) return;
  if (r.data < bytes.data() || r.data + r.dataLength > bytes.data() + bytes.size()) std::abort();
  if (r.nickname.size() > vriq::user::kMaxNicknameUnits || r.nicknameSize != 2 * (r.nickname.size() + 1))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  std::vector<uint8_t> record;
  const int32_t rc = vriq::user::unpackInfoRecord(units.data(), units.size(), 64, record);
  if (rc != 0 && rc != VRIQ_ERR_DECODE) std::abort();
  if (rc == 0) parseChecked(record);
  parseChecked(std::vector<uint8_t>(data, data + size));
  return 0;
}
