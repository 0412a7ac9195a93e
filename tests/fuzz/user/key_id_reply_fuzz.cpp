// The library's reader of the Enumerate Key IDs reply on any bytes: documented codes only,
// the status passed up as the service gave it, and the list inside what arrived.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "user/key_ids/key_id_requests.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);
  vriq::user::KeyIdList list;
  const int32_t rc = vriq::user::readKeyIdList(exact.data(), static_cast<uint32_t>(exact.size()), list);
  const int32_t status = size >= 4 ? int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                             uint32_t(data[3]) << 24)
                                   : 0;
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER && rc != VRIQ_ERR_FAILURE && rc != status) std::abort();
  if (rc == 0 && list.length != 0 &&
      (list.list < exact.data() || list.list + list.length > exact.data() + exact.size()))
    std::abort();
  return 0;
}
