// Reads a reply with a sequence of wire getters chosen by the input's first bytes; every
// read must stay inside the reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/wire/wire.h"
#include "toolkit/unicode/sec_uni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t ops = data[0] % 16;
  if (size < 1 + ops) return 0;
  const uint8_t* program = data + 1;
  // The reply in a buffer of its own size, so a read past it is caught.
  std::vector<uint8_t> reply(data + 1 + ops, data + size);
  uint8_t* base = reply.data();
  uint8_t* cursor = base;
  const uint8_t* end = base + reply.size();
  for (size_t i = 0; i < ops; ++i) {
    uint32_t len = 0, word = 0;
    uint16_t half = 0, count = 0;
    uint8_t byte = 0, four[4];
    uint8_t* block = nullptr;
    char16_t* text = nullptr;
    char16_t units[8];
    uint32_t values[8];
    switch (program[i] % 11) {
      case 0:
        WGetInt8(&cursor, end, &byte);
        break;
      case 1:
        WGetInt16(&cursor, end, &half);
        break;
      case 2:
        WGetInt32(&cursor, end, &word);
        break;
      case 3:
        WGetBoolean(&cursor, end, &word);
        break;
      case 4:
        WGetAlign16(&cursor, end, base);
        break;
      case 5:
        WGetAlign32(&cursor, end, base);
        break;
      case 6:
        WGetArray16(&cursor, end, 8, &count, units);
        break;
      case 7:
        WGetArray32(&cursor, end, 8, &word, values);
        break;
      case 8:
        if (WGetData(&cursor, end, &len, &block) == 0 && len > 0)
          (void)*(volatile uint8_t*)&block[len - 1];
        break;
      case 9:
        if (WGetUniData(&cursor, end, &len, &text) == 0) (void)SEC_unilen(text);
        break;
      case 10:
        WGet4Bytes(&cursor, end, four);
        break;
    }
    if (cursor < base || cursor > end) __builtin_trap();
  }
  (void)__PutCertChainInMachineOrder(data[0] >> 4, base, reply.size());
  return 0;
}
