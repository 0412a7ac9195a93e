// URLs on arbitrary input (they come from certificates): 0 or -1 only, and a parsed URL has
// terminated, bounded fields, a lower-case host part and a clean path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/fetch/http_url.h"

namespace {

void checkField(const char* field) {
  if (memchr(field, 0, kUrlFieldRoom) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);  // stops at a NUL like a C caller
  urlStruct out;
  std::memset(&out, 0x5A, sizeof out);
  const int32_t rc = http_url_parse(url.c_str(), &out);
  if (rc == -1) return 0;
  if (rc != 0) __builtin_trap();
  checkField(out.hostPart);
  checkField(out.path);
  const std::string host = out.hostPart, path = out.path;
  if (host.find("://") == std::string::npos || path.empty() || path[0] != '/') __builtin_trap();
  for (char c : host)
    if (c >= 'A' && c <= 'Z') __builtin_trap();
  for (const char* dirty : {"//", "/./", "/../", "/ ", "\\", "#"})
    if (path.find(dirty) != std::string::npos) __builtin_trap();
  for (unsigned char c : host + path)
    if (c < 0x20 || c == 0x7F) __builtin_trap();
  return 0;
}
