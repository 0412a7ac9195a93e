// DER names on arbitrary input: a result is a terminated text within the room, nothing is
// written past it, and a decoded text that the encoder takes back decodes to itself
// (without regard to case).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "name_der_walk.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/unicode/sec_uni.h"

namespace {

uint32_t textLength(const std::vector<char16_t>& t, uint32_t room) {
  uint32_t n = 0;
  while (n < room && t[n] != 0) ++n;
  if (n == room) __builtin_trap();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> der(data, data + size);
  const uint8_t* p = der.empty() ? nullptr : der.data();
  for (uint32_t room : {8u, 64u, kCertNameRoom}) {
    std::vector<char16_t> text(room + 4, u'#');
    uint32_t flags = 0;
    const int32_t rc = PKI_DecodeCertNames(p, static_cast<uint32_t>(size), text.data(), room, &flags);
    for (uint32_t i = room; i < room + 4; ++i) {
      if (text[i] != u'#') __builtin_trap();
    }
    if (rc != 0 || room != kCertNameRoom) continue;
    const uint32_t n = textLength(text, room);
    bool escapes = false;
    for (uint32_t i = 0; i < n; ++i) escapes |= text[i] == u'\\';
    if (escapes) continue;
    std::vector<char16_t> input(n + 2, 0);
    input[0] = u'.';
    for (uint32_t i = 0; i < n; ++i) input[i + 1] = text[i];
    if (n == 0) input[0] = 0;
    uint32_t length = 0;
    if (PKI_EncodeDN(flags, -1, input.data(), nullptr, 0, &length) != -1213) continue;
    std::vector<uint8_t> again(length);
    if (PKI_EncodeDN(flags, -1, input.data(), again.data(), length, &length) != 0) __builtin_trap();
    std::vector<char16_t> text2(4096, 0);
    bool longValue = false;
    if (!wellFormed(again.data(), length, &longValue)) __builtin_trap();
    const int32_t rc2 = PKI_DecodeCertNames(again.data(), length, text2.data(), 4096, nullptr);
    if (rc2 == -1240 && longValue) continue;  // a value re-encoded wider than the decoder takes
    if (rc2 != 0) __builtin_trap();
    // Equal without regard to case: a value holding ".o=" comes back with the token "O=".
    for (uint32_t i = 0; i <= n; ++i) {
      if (MonoCase(text2[i]) != MonoCase(text[i])) __builtin_trap();
    }
  }
  return 0;
}
