/*
 * Shortens byte strings by packing runs of zero bytes into single codes, and restores them. Bytes
 * that look like a code travel behind an escape byte, so the expander can tell them apart by value
 * alone. Both directions add closing zero bytes that the returned length leaves out, and the room
 * argument is the capacity going in and the length coming out, changed only on success.
 */
#include "toolkit/text/null_compress.h"

#include <cstring>

#include "vriq/vriq_codes.h"

namespace {

constexpr uint8_t kRunFirst = 0xE0;  // one zero byte
constexpr uint8_t kRunLast = 0xEE;   // fifteen
constexpr uint8_t kEscape = 0xEF;
constexpr uint32_t kMaxRun = 15;
constexpr uint32_t kCompressTail = 3;  // closing zero bytes of a compressed output
constexpr uint32_t kExpandTail = 1;

bool needsEscape(uint8_t b) { return b >= kRunFirst && b <= kEscape; }

}  // namespace

int32_t nullCompress(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* room) {
  if (room == nullptr || output == nullptr || (input == nullptr && length != 0))
    return VRIQ_ERR_BAD_PARAMETER;
  // `left` is the room as the format counts it (a run code counts two); it never falls
  // below the space really left, so the closing bytes always fit.
  uint32_t left = *room;
  uint32_t written = 0;
  for (uint32_t i = 0; i < length;) {
    const uint8_t b = input[i];
    if (b == 0) {
      uint32_t run = 1;
      while (run < kMaxRun && i + run < length && input[i + run] == 0) ++run;
      // The two units charged here plus the three closing bytes would need five, but four suffice
      // because the code itself takes one.
      if (left < 4) return VRIQ_ERR_BUFFER_TOO_SMALL;
      // Three zeros become E2; twenty become EE E4, as a run stops at fifteen.
      output[written++] = static_cast<uint8_t>(0xDF + run);
      left -= 2;
      i += run;
    } else if (needsEscape(b)) {
      if (left < 5) return VRIQ_ERR_BUFFER_TOO_SMALL;
      output[written++] = kEscape;
      output[written++] = b;
      left -= 2;
      ++i;
    } else {
      if (left < 4) return VRIQ_ERR_BUFFER_TOO_SMALL;
      output[written++] = b;
      left -= 1;
      ++i;
    }
  }
  // Decides only for empty input, since each step above leaves at least three bytes free.
  if (*room - written < kCompressTail) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::memset(output + written, 0, kCompressTail);
  *room = written;
  return 0;
}

int32_t nullExpand(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* room) {
  if (room == nullptr || output == nullptr || (input == nullptr && length != 0))
    return VRIQ_ERR_BAD_PARAMETER;
  uint32_t left = *room;
  uint32_t written = 0;
  for (uint32_t i = 0; i < length;) {
    const uint8_t code = input[i];
    if (code >= kRunFirst && code <= kRunLast) {
      const uint32_t run = code - 0xDFu;
      if (left < run + kExpandTail) return VRIQ_ERR_BUFFER_TOO_SMALL;
      std::memset(output + written, 0, run);
      written += run;
      left -= run;
      ++i;
    } else if (code == kEscape) {
      // An escape as the last byte has nothing to stand for.
      if (i + 1 >= length) return VRIQ_ERR_DECODE;
      if (left < 1 + kExpandTail) return VRIQ_ERR_BUFFER_TOO_SMALL;
      // Taken as it is, whatever its value: EF E5 gives E5.
      output[written++] = input[i + 1];
      left -= 1;
      i += 2;
    } else {
      if (left < 1 + kExpandTail) return VRIQ_ERR_BUFFER_TOO_SMALL;
      output[written++] = code;
      left -= 1;
      ++i;
    }
  }
  if (left < kExpandTail) return VRIQ_ERR_BUFFER_TOO_SMALL;
  output[written] = 0;
  *room = written;
  return 0;
}
