// The BER reader on arbitrary input: element sizes, template decodes in both forms, a walk
// into every constructed element, comparisons, times, and the re-encoding of what decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "toolkit/asn1/qasn1.h"

namespace {

// The row with -1 closes a template and holds the outer tag, here 0x30 for SEQUENCE. It has no
// slot, so the N given to decodeAndReencode is the number of rows less one.
const QASN1_templateEntry kSigned[] = {{0, 0, 0}, {1, 0, 0}, {2, 0x03, 0}, {0, 0x30, -1}};
const QASN1_templateEntry kTbs[] = {{0, 0xA0, 1}, {1, 0x02, 0}, {2, 0, 0},    {3, 0, 0},
                                    {4, 0, 0},    {5, 0, 0},    {6, 0, 0},    {7, 0x81, 1},
                                    {8, 0x82, 1}, {9, 0xA3, 1}, {0, 0x30, -1}};
const QASN1_templateEntry kAnyOptional[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 0x31, -1}};

// Steps through sibling elements and calls itself for nested ones. The depth limit keeps deeply
// nested input from using up the stack.
void walk(const uint8_t* p, uint32_t n, int depth) {
  if (depth > 64) return;
  uint32_t used = 0;
  while (used < n) {
    // Zero ends the walk. Any other size promises a readable element, so the decode below must
    // succeed, and adding it to used guarantees progress.
    uint32_t total = QASN1_lengthBER(p + used, n - used);
    if (total == 0) return;
    QASN1_entryBlock c{};
    if (QASN1_decodeBERPtrLen(p + used, n - used, &c) != 0) __builtin_trap();
    // The content must lie within this element, not merely within the buffer.
    if (c.data < p + used || c.data + c.length > p + used + total) __builtin_trap();
    struct tm t;
    QASN1_DecodeTimeLen(&t, p + used, n - used);
    // Bit 0x20 of the tag marks a constructed element. For 30 03 02 01 05 the total is 5 and the
    // walk goes into the three content bytes 02 01 05.
    if (p[used] & 0x20) walk(c.data, c.length, depth + 1);
    used += total;
  }
}

template <size_t N>
void decodeAndReencode(const uint8_t* data, uint32_t size, const QASN1_templateEntry* fields) {
  QASN1_entryBlock slots[N] = {};
  if (QASN1_decodePtrLen(data, size, slots, fields) != 0) return;
  for (const QASN1_entryBlock& s : slots)
    if (s.length != 0 && (s.data < data || s.data + s.length > data + size)) __builtin_trap();
  uint32_t need = 0;
  // With no output buffer this call only measures; the second call must then arrive at exactly the
  // same length.
  if (QASN1_encode(slots, nullptr, &need, fields) != 0) return;  // a mandatory empty slot
  std::vector<uint8_t> out(need);
  uint32_t length = need;
  QASN1_encode(slots, out.data(), &length, fields);
  if (length != need) __builtin_trap();
  // Copying form with buffers of the sizes the pointer form reported.
  QASN1_entryBlock copies[N] = {};
  std::vector<std::vector<uint8_t>> buffers(N);
  for (size_t i = 0; i < N; ++i) {
    // The spare byte keeps data() non-null for an empty slot, while the length handed over stays
    // exact.
    buffers[i].resize(slots[i].length + 1);
    copies[i] = {buffers[i].data(), slots[i].length};
  }
  // The pointer form has accepted this input, so the copying form, given sufficient room, must
  // accept it too.
  if (QASN1_decodeLen(data, size, copies, fields) != 0) __builtin_trap();
  for (size_t i = 0; i < N; ++i)
    if (copies[i].length != slots[i].length ||
        (slots[i].length && std::memcmp(buffers[i].data(), slots[i].data, slots[i].length) != 0))
      __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  // An exact-size copy, so that any read past the end is seen.
  std::vector<uint8_t> buf(data, data + size);
  const uint8_t* p = buf.empty() ? nullptr : buf.data();
  const uint32_t n = static_cast<uint32_t>(size);
  walk(p, n, 0);
  decodeAndReencode<3>(p, n, kSigned);
  decodeAndReencode<10>(p, n, kTbs);
  decodeAndReencode<3>(p, n, kAnyOptional);
  uint32_t total = QASN1_lengthBER(p, n);
  if (total > n) __builtin_trap();
  // Compares the first element with whatever follows it, which may be malformed; the results are
  // ignored, as only the reads matter.
  if (total != 0 && total < n) {
    QASN1_compareBERLen(p, total, p + total, n - total);
    QASN1_CompareTimeLen(p, total, p + total, n - total);
  }
  return 0;
}
