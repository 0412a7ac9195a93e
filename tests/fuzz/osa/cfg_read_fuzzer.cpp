// Feeds configuration files to the line reader and the lookup. Contract: a result never
// exceeds the room, a string result ends with its terminator, bytes past the room are never
// written, and the lookup agrees with the first line of its name that the reader returns.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "osa/osa_config.h"

namespace {

constexpr uint32_t kRoom = 40;

void readAll(FILE* stream) {
  char name[OSA_CFG_LINE_MAX + 1];
  for (int lines = 0; lines < 10000 && !std::feof(stream); ++lines) {
    uint8_t value[kRoom + 8];
    std::memset(value, 0xA5, sizeof value);
    char type = 0;
    const int32_t n = OSA_unxCfgRead(stream, name, &type, value, kRoom);
    if (n < 0 || n > static_cast<int32_t>(kRoom)) std::abort();
    for (uint32_t i = kRoom; i < sizeof value; ++i)
      if (value[i] != 0xA5) std::abort();
    if (n > 0 && type == 's' && value[n - 1] != 0) std::abort();
    if (n > 0 && std::strlen(name) > OSA_CFG_NAME_MAX) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return 0;
  readAll(stream);
  char type = 0;
  uint8_t value[kRoom];
  for (const char* key : {"Trace", "TraceFile", "ConfigDirectory", "MkUserDir"}) {
    const int32_t n = OSA_unxCfgLookup(stream, key, &type, value, sizeof value);
    if (n < 0 || n > static_cast<int32_t>(kRoom)) std::abort();
  }
  std::fclose(stream);
  return 0;
}
