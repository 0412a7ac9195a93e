// Dotted names on arbitrary input (16-bit units, little-endian; the first octet picks the
// flags): the size query and the encoding agree, the output is a Name that decodes, and
// nothing is written past the room.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "name_der_walk.h"
#include "toolkit/names/name_codec.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t flags = data[0] & 1 ? kNameFlagUTF8 : 0;
  std::vector<char16_t> text;
  for (size_t i = 1; i + 1 < size; i += 2) {
    const char16_t u = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (u == 0) break;
    text.push_back(u);
  }
  text.push_back(0);
  uint32_t length = 0;
  const int32_t sized = PKI_EncodeDN(flags, -1, text.data(), nullptr, 0, &length);
  if (sized != -1213) return 0;
  std::vector<uint8_t> out(length + 4, 0xA5);
  uint32_t written = 0;
  if (PKI_EncodeDN(flags, -1, text.data(), out.data(), length - 1, &written) != -1213) __builtin_trap();
  for (uint8_t b : out) {
    if (b != 0xA5) __builtin_trap();
  }
  if (PKI_EncodeDN(flags, -1, text.data(), out.data(), length, &written) != 0) __builtin_trap();
  if (written != length) __builtin_trap();
  for (uint32_t i = length; i < length + 4; ++i) {
    if (out[i] != 0xA5) __builtin_trap();
  }
  std::vector<char16_t> back(8192);
  const int32_t rc = PKI_DecodeCertNames(out.data(), length, back.data(), 8192, nullptr);
  bool longValue = false;
  if (!wellFormed(out.data(), length, &longValue)) __builtin_trap();
  if (rc != 0 && rc != -1213 && !(rc == -1240 && longValue)) __builtin_trap();
  return 0;
}
