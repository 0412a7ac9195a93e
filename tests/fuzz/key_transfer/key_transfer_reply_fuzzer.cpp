// Read Key and Write Key replies as a service might send them.
// Contract: a code only; a wrapped key lies inside the reply; a returned name is terminated
// within its room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "user/key_transfer/key_transfer_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > vriq::user::kReadKeyReplyBytes) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  const uint8_t* wrapped = nullptr;
  uint32_t length = 0;
  if (vriq::user::readReadKeyReply(data, n, &wrapped, &length) == 0 &&
      (wrapped < data || wrapped + length > data + size))
    std::abort();
  char16_t name[vriq::user::kReturnedNameUnits + 1];
  name[vriq::user::kReturnedNameUnits] = u'!';
  name[0] = u'?';
  const int32_t rc = vriq::user::readWriteKeyReply(data, n, name);
  if (name[vriq::user::kReturnedNameUnits] != u'!') std::abort();
  if (rc == 0 || rc == -1214) {
    bool terminated = false;
    for (uint32_t i = 0; i < vriq::user::kReturnedNameUnits && !terminated; ++i) terminated = name[i] == 0;
    if (!terminated && name[0] != u'?') std::abort();
  }
  return 0;
}
