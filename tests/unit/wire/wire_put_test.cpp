/*
 * Checks the WPut, WNPut and WSkip functions, which place little-endian values at a byte cursor
 * and move it on. A table row fixes the start offset, the room before the end and a callback
 * making the call; one test compares return code, cursor movement and buffer contents. The buffer
 * is prefilled with a marker byte and reaches beyond the end given to the writer, so a write past
 * the limit shows up as well as a wrong byte inside it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/wire/wire.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using PutFn = std::function<int32_t(uint8_t** cursor, const uint8_t* end, const uint8_t* base)>;

// Fills the buffer before a call. It differs from zero because padding, terminators and empty
// counts are written as zeros and would not stand out against a zeroed buffer.
constexpr uint8_t kUntouched = 0xEE;

struct PutCase {
  const char* name;
  size_t start;  // cursor offset from the base
  size_t room;   // bytes from the cursor to the end
  PutFn put;
  int32_t rc;
  size_t advance;
  Bytes written;  // bytes from the cursor on; the rest must stay untouched
};

// The literals carry a terminating zero unit. WPutUniData is given 6 bytes and so includes it,
// while the array calls pass a count of 2 units and leave it out.
const char16_t kAB[] = u"AB";
const char16_t kFive[] = u"abcde";
const uint32_t kPair[] = {1, 0x01020304};
const uint8_t kData[] = {0xAA, 0xBB, 0xCC};

// Builds a writer for a 16-bit count, the units and a closing zero unit, so "AB" takes 2 + 4 + 2 =
// 8 bytes. The lambda captures the pointer and not the text, so the text must outlive the table. A
// failed array write returns at once, without adding the terminator.
PutFn counted(const char16_t* text, uint16_t count) {
  return [=](uint8_t** c, const uint8_t* e, const uint8_t*) {
    int32_t rc = WPutArray16(c, e, count, text);
    return rc != 0 ? rc : WPutInt16(c, e, 0);
  };
}

// A refused write leaves cursor and buffer alone, with one exception: WPutData keeps the length it
// has written when the bytes do not fit, so the cursor ends 4 bytes on. WPutUniData, one byte
// short, writes nothing. The huge count row guards the size sum: 0xFFFFFFFF units of 2 bytes plus
// 4 would wrap to 2 in 32 bits and seem to fit into 16.
const PutCase kPutCases[] = {
    {"int8", 0, 1, [](auto c, auto e, auto) { return WPutInt8(c, e, 0x81); }, 0, 1, {0x81}},
    {"int16", 0, 2, [](auto c, auto e, auto) { return WPutInt16(c, e, 0x1234); }, 0, 2,
     {0x34, 0x12}},
    {"int32", 0, 8, [](auto c, auto e, auto) { return WPutInt32(c, e, 0x12345678); }, 0, 4,
     {0x78, 0x56, 0x34, 0x12}},
    {"int32 in three bytes", 0, 3, [](auto c, auto e, auto) { return WPutInt32(c, e, 1); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"int16 in one byte", 0, 1, [](auto c, auto e, auto) { return WPutInt16(c, e, 1); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"int8 in none", 0, 0, [](auto c, auto e, auto) { return WPutInt8(c, e, 1); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"boolean true", 0, 1, [](auto c, auto e, auto) { return WPutBoolean(c, e, 7); }, 0, 1, {1}},
    {"boolean false", 0, 1, [](auto c, auto e, auto) { return WPutBoolean(c, e, 0); }, 0, 1, {0}},
    {"align32 aligned, no room", 4, 0, [](auto c, auto e, auto b) { return WPutAlign32(c, e, b); },
     0, 0, {}},
    {"align32 from 1", 1, 3, [](auto c, auto e, auto b) { return WPutAlign32(c, e, b); }, 0, 3,
     {0, 0, 0}},
    {"align32 from 1 short", 1, 2, [](auto c, auto e, auto b) { return WPutAlign32(c, e, b); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"align32 from 6", 6, 4, [](auto c, auto e, auto b) { return WPutAlign32(c, e, b); }, 0, 2,
     {0, 0}},
    {"align16 from 3", 3, 4, [](auto c, auto e, auto b) { return WPutAlign16(c, e, b); }, 0, 1,
     {0}},
    {"align16 aligned", 2, 0, [](auto c, auto e, auto b) { return WPutAlign16(c, e, b); }, 0, 0,
     {}},
    {"counted string AB", 0, 8, counted(kAB, 2), 0, 8, {2, 0, 0x41, 0, 0x42, 0, 0, 0}},
    {"counted string empty", 0, 4, counted(kAB, 0), 0, 4, {0, 0, 0, 0}},
    {"array16 five units, room for four", 0, 10,
     [](auto c, auto e, auto) { return WPutArray16(c, e, 5, kFive); }, VRIQ_ERR_BUFFER_TOO_SMALL,
     0, {}},
    {"array16 count only room", 0, 1,
     [](auto c, auto e, auto) { return WPutArray16(c, e, 0, kFive); }, VRIQ_ERR_BUFFER_TOO_SMALL,
     0, {}},
    {"array16 length32", 0, 8,
     [](auto c, auto e, auto) { return WPutArray16Length32(c, e, 2, kAB); }, 0, 8,
     {2, 0, 0, 0, 0x41, 0, 0x42, 0}},
    {"array16 length32 short", 0, 7,
     [](auto c, auto e, auto) { return WPutArray16Length32(c, e, 2, kAB); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"array16 length32 huge count", 0, 16,
     [](auto c, auto e, auto) { return WPutArray16Length32(c, e, 0xFFFFFFFFu, kAB); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"array32", 0, 12, [](auto c, auto e, auto) { return WPutArray32(c, e, 2, kPair); }, 0, 12,
     {2, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1}},
    {"array32 short", 0, 11, [](auto c, auto e, auto) { return WPutArray32(c, e, 2, kPair); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"data", 0, 7, [](auto c, auto e, auto) { return WPutData(c, e, 3, kData); }, 0, 7,
     {3, 0, 0, 0, 0xAA, 0xBB, 0xCC}},
    {"data bytes do not fit: length stays written", 0, 6,
     [](auto c, auto e, auto) { return WPutData(c, e, 3, kData); }, VRIQ_ERR_BUFFER_TOO_SMALL, 4,
     {3, 0, 0, 0}},
    {"data length does not fit", 0, 3,
     [](auto c, auto e, auto) { return WPutData(c, e, 3, kData); }, VRIQ_ERR_BUFFER_TOO_SMALL, 0,
     {}},
    {"empty data", 0, 4, [](auto c, auto e, auto) { return WPutData(c, e, 0, nullptr); }, 0, 4,
     {0, 0, 0, 0}},
    {"sized string AB", 0, 10, [](auto c, auto e, auto) { return WPutUniData(c, e, 6, kAB); }, 0,
     10, {6, 0, 0, 0, 0x41, 0, 0x42, 0, 0, 0}},
    {"sized string short", 0, 9, [](auto c, auto e, auto) { return WPutUniData(c, e, 6, kAB); },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"skip32", 0, 4,
     [](auto c, auto e, auto b) {
       // The skipped place must be handed back through at; as the row starts at offset 0, that is
       // the base itself. A wrong address becomes -1, which fails the comparison with rc. The four
       // bytes must keep their marker, because skipping moves the cursor without writing.
       uint8_t* at = nullptr;
       int32_t rc = WSkipInt32(c, e, &at);
       return rc != 0 ? rc : (at == b ? 0 : -1);
     },
     0, 4, {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"skip16 short", 0, 1,
     [](auto c, auto e, auto) {
       uint8_t* at = nullptr;
       return WSkipInt16(c, e, &at);
     },
     VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"unchecked puts", 1, 12,
     [](auto c, auto, auto b) {
       // No end is passed, so these writers rely on the caller for room. From offset 1, two bytes
       // reach 3, one zero pads to 4, and two groups of four end at 12: an advance of 11.
       WNPutInt16(c, 0x0102);
       WNPutAlign32(c, b);
       WNPutInt32(c, 0x0A0B0C0D);
       const uint8_t four[4] = {9, 8, 7, 6};
       return WNPut4Bytes(c, four);
     },
     0, 11, {2, 1, 0, 0x0D, 0x0C, 0x0B, 0x0A, 9, 8, 7, 6}},
};

TEST(WirePut, Cases) {
  for (const auto& c : kPutCases) {
    SCOPED_TRACE(c.name);
    // Eight marker bytes lie behind the end, so a small overrun lands inside the vector and is
    // found by the comparison below.
    Bytes buf(c.start + c.room + 8, kUntouched);
    uint8_t* base = buf.data();
    uint8_t* cursor = base + c.start;
    const uint8_t* end = cursor + c.room;
    EXPECT_EQ(c.put(&cursor, end, base), c.rc);
    EXPECT_EQ(static_cast<size_t>(cursor - (base + c.start)), c.advance);
    // The expected picture is all markers with the written bytes laid over the front. It runs to
    // the end of the buffer, so the unused room and the eight extra bytes are compared too.
    Bytes expect(buf.size() - c.start, kUntouched);
    std::copy(c.written.begin(), c.written.end(), expect.begin());
    EXPECT_EQ(Bytes(buf.begin() + c.start, buf.end()), expect);
  }
}

}  // namespace
