// Null expansion of arbitrary input within its room, and the compression round trip.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/text/null_compress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || size == 0) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  std::vector<uint8_t> in(data + 1, data + size);
  // The first byte picks the room, so that short rooms are tried too.
  std::vector<uint8_t> out(data[0] % 2 ? 15 * n + 1 : data[0] / 2);
  uint32_t room = static_cast<uint32_t>(out.size());
  if (nullExpand(in.data(), n - 1, out.data(), &room) == 0 && room >= out.size()) __builtin_trap();

  std::vector<uint8_t> packed(2 * in.size() + 4);
  uint32_t packedRoom = static_cast<uint32_t>(packed.size());
  if (nullCompress(in.data(), n - 1, packed.data(), &packedRoom) != 0) __builtin_trap();
  for (uint32_t i = 0; i < packedRoom; ++i)
    if (packed[i] == 0) __builtin_trap();
  std::vector<uint8_t> back(in.size() + 1);
  uint32_t backRoom = static_cast<uint32_t>(back.size());
  if (nullExpand(packed.data(), packedRoom, back.data(), &backRoom) != 0) __builtin_trap();
  back.resize(backRoom);
  if (back != in) __builtin_trap();
  return 0;
}
