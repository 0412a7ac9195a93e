// Base64 decoding of arbitrary text within its output size, the encode/decode round trip,
// and UTF-8 decoding of the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/text/base64.h"
#include "toolkit/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const uint32_t outSize = data[0];
  // The text may hold zero bytes; dec64 gets no length for it, only a C string.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<uint8_t> out(outSize);
  uint32_t written = 0;
  dec64(out.empty() ? nullptr : out.data(), outSize, &written, text.c_str());
  if (written > outSize) __builtin_trap();

  const uint32_t n = static_cast<uint32_t>(size - 1);
  // One byte sets all three layout choices: 83 gives lines of 3, an indent of 2 and cr 1.
  const uint32_t line = data[0] % 80, indent = data[0] % 3, cr = data[0] & 1;
  // Plain Base64 needs four characters for three bytes; eight per byte leaves room for line breaks
  // and indents, even with very short lines.
  std::vector<char> enc(8 * n + 64);
  uint32_t encoded = 0;
  enc64(enc.data(), static_cast<uint32_t>(enc.size()), &encoded, data + 1, n, line, indent, cr);
  if (n > 0 && encoded == 0) __builtin_trap();
  std::string armoured(enc.data(), encoded);
  std::vector<uint8_t> back(n + 4);
  uint32_t decoded = 0;
  dec64(back.data(), static_cast<uint32_t>(back.size()), &decoded, armoured.c_str());
  if (decoded != n) __builtin_trap();
  for (uint32_t i = 0; i < n; ++i)
    if (back[i] != data[1 + i]) __builtin_trap();

  std::vector<char16_t> units(n + 1);
  int32_t count = utf8s_to_unicodeStrLen(units.data(), text.data(), n, static_cast<int32_t>(n + 1));
  // Each UTF-16 unit comes from at least one UTF-8 byte, so there can't be more units than input
  // bytes.
  if (count > static_cast<int32_t>(n)) __builtin_trap();
  if (count > 0) {
    // A unit takes at most three UTF-8 bytes, and a surrogate pair four for its two units; the
    // extra byte is for the terminator.
    std::vector<char> utf8(3 * static_cast<size_t>(count) + 1);
    int32_t bytes =
        unicodeStr_to_utf8s(utf8.data(), units.data(), static_cast<int32_t>(utf8.size()));
    if (bytes != static_cast<int32_t>(n) || std::string(utf8.data(), n) != text) __builtin_trap();
  }
  return 0;
}
