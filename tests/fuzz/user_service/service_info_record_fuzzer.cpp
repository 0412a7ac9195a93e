// The service's reader of packed info records on any path (the input's bytes two by two as
// units, low byte first): a record that reads has a nickname without zero units and data no
// longer than the path expands to, and packing what was read reads back the same.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/keys/user_cert_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string path;
  for (size_t i = 0; i + 1 < size; i += 2) path.push_back(char16_t(data[i] | data[i + 1] << 8));
  std::u16string nickname;
  std::vector<uint8_t> bytes;
  if (!kvr::services::readPackedInfoRecord(path, nickname, bytes)) return 0;
  for (char16_t u : nickname)
    if (u == 0) std::abort();
  if (bytes.size() > 15 * 2 * path.size()) std::abort();
  if (bytes.size() > 0xFFFF) std::abort();  // a u16 length said it
  std::u16string again;
  std::vector<uint8_t> back;
  if (!kvr::services::readPackedInfoRecord(kvr::services::packedInfoRecord(3, nickname, bytes), again, back) ||
      again != nickname || back != bytes)
    std::abort();
  return 0;
}
