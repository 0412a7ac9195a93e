// HTTP replies on arbitrary input: 0 or -1 only, and a body found only after the first
// "\n\r\n" of a 2xx status line, inside what arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/fetch/http_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);  // exact bounds for ASan
  uint32_t offset = 0xFFFFFFFFu;
  const int32_t rc = httpReplyBody(input.data(), static_cast<uint32_t>(input.size()), &offset);
  if (rc == -1) return 0;
  if (rc != 0 || offset < 3 || offset > input.size()) __builtin_trap();
  if (std::memcmp(input.data() + offset - 3, "\n\r\n", 3) != 0) __builtin_trap();
  if (memmem(input.data(), offset - 1, "\n\r\n", 3) != nullptr) __builtin_trap();  // the first one
  if (input.size() < 13 || std::memcmp(input.data(), "HTTP/", 5) != 0 || input[9] != '2') __builtin_trap();
  return 0;
}
