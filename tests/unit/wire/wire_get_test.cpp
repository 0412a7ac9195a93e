/*
 * Checks the WGet and WNGet readers, which take little-endian values from a byte cursor. A table
 * row gives input bytes, a start offset and a callback; one test runs the rows and compares return
 * code, cursor movement and the numbers the callback reported. Small adapters bring the differing
 * reader signatures into that one callback shape. A second test writes fields with the WPut
 * functions and reads them back, so both sides must agree on layout and padding.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/wire/wire.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<uint64_t>;
// Reads from the cursor, reporting what it read as numbers (units of a text one by one).
using GetFn = std::function<int32_t(uint8_t** cursor, const uint8_t* end, const uint8_t* base,
                                    Values& out)>;

// One row of the table. start is the cursor's distance from the base, which decides how much
// padding the align readers skip; advance counts from the cursor, not from the base. In failing
// rows advance fixes how much may be consumed before the error.
struct GetCase {
  const char* name;
  size_t start;
  Bytes input;  // from the cursor to the end
  GetFn get;
  int32_t rc;
  size_t advance;
  Values out;
};

// Adapts a reader with a single output to GetFn. F is a template argument, so an instance is an
// ordinary function the table can store. The value is reported on success alone, hence the empty
// out lists of the failing rows.
template <typename T, int32_t (*F)(uint8_t**, const uint8_t*, T*)>
int32_t one(uint8_t** c, const uint8_t* e, const uint8_t*, Values& out) {
  T v{};
  int32_t rc = F(c, e, &v);
  if (rc == 0) out.push_back(v);
  return rc;
}

// Reports the count and both slots even after a failure. The preset values then show whether the
// reader wrote anything: a refused array must come back as {0xFFFF, 0x7777, 0x7777}. The 2 passed
// in is the largest count the caller accepts.
int32_t array16(uint8_t** c, const uint8_t* e, const uint8_t*, Values& out) {
  char16_t units[2] = {0x7777, 0x7777};
  uint16_t n = 0xFFFF;
  int32_t rc = WGetArray16(c, e, 2, &n, units);
  out.push_back(n);
  out.push_back(units[0]);
  out.push_back(units[1]);
  return rc;
}

// Works like array16 with a 32-bit count. When one value is read the second slot must keep its 7,
// so {1, 0x01020304, 7} also shows that nothing is written past the count.
int32_t array32(uint8_t** c, const uint8_t* e, const uint8_t*, Values& out) {
  uint32_t values[2] = {7, 7};
  uint32_t n = 99;
  int32_t rc = WGetArray32(c, e, 2, &n, values);
  out.push_back(n);
  out.push_back(values[0]);
  out.push_back(values[1]);
  return rc;
}

// Reports the length and the offset of the bytes from the base, since an address cannot stand in a
// table. Three bytes read from offset 0 give {3, 4}: the data starts right after the four length
// bytes.
int32_t data(uint8_t** c, const uint8_t* e, const uint8_t* base, Values& out) {
  uint32_t len = 0;
  uint8_t* d = nullptr;
  int32_t rc = WGetData(c, e, &len, &d);
  if (rc != 0) return rc;
  out.push_back(len);
  out.push_back(static_cast<uint64_t>(d - base));  // points into the buffer
  return rc;
}

// The reported length is in bytes and includes the terminator, so "AB" gives 6. The loop stops at
// a zero unit and has no other bound, so WGetUniData must succeed only for terminated text; for
// length 0 it must still return a pointer to a zero unit.
int32_t text(uint8_t** c, const uint8_t* e, const uint8_t*, Values& out) {
  uint32_t len = 0;
  char16_t* t = nullptr;
  int32_t rc = WGetUniData(c, e, &len, &t);
  if (rc != 0) return rc;
  out.push_back(len);
  // In the odd offset row the units begin at offset 5, where a char16_t may not be read directly.
  // The reader has to return an aligned address even then.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % alignof(char16_t), 0u);
  for (const char16_t* p = t; *p != 0; ++p) out.push_back(*p);
  return rc;
}

// A fixed-size read without a length field. When it runs short the expected code is
// VRIQ_ERR_BUFFER_TOO_SMALL, unlike the VRIQ_ERR_BAD_PARAMETER of the other checked readers.
int32_t four(uint8_t** c, const uint8_t* e, const uint8_t*, Values& out) {
  uint8_t b[4] = {};
  int32_t rc = WGet4Bytes(c, e, b);
  if (rc == 0)
    for (uint8_t x : b) out.push_back(x);
  return rc;
}

// A failed integer, align or array read leaves the cursor where it was. Data and sized strings
// differ: once the length has been read the cursor stays 4 bytes on, even if the body is then
// refused.
const GetCase kGetCases[] = {
    {"int8", 0, {0x81}, one<uint8_t, WGetInt8>, 0, 1, {0x81}},
    {"int16 34 12", 0, {0x34, 0x12}, one<uint16_t, WGetInt16>, 0, 2, {0x1234}},
    {"int32", 0, {0x78, 0x56, 0x34, 0x12, 9}, one<uint32_t, WGetInt32>, 0, 4, {0x12345678}},
    {"int32 from three bytes", 0, {1, 2, 3}, one<uint32_t, WGetInt32>, VRIQ_ERR_BAD_PARAMETER, 0,
     {}},
    {"int16 from one byte", 0, {1}, one<uint16_t, WGetInt16>, VRIQ_ERR_BAD_PARAMETER, 0, {}},
    {"int8 from none", 0, {}, one<uint8_t, WGetInt8>, VRIQ_ERR_BAD_PARAMETER, 0, {}},
    {"boolean", 0, {5}, one<uint32_t, WGetBoolean>, 0, 1, {1}},
    {"boolean false", 0, {0}, one<uint32_t, WGetBoolean>, 0, 1, {0}},
    {"align32 from 1",
     1,
     {0, 0, 0, 7},
     [](auto c, auto e, auto b, Values&) { return WGetAlign32(c, e, b); },
     0,
     3,
     {}},
    {"align32 from 1 short",
     1,
     {0, 0},
     [](auto c, auto e, auto b, Values&) { return WGetAlign32(c, e, b); },
     VRIQ_ERR_BAD_PARAMETER,
     0,
     {}},
    {"align32 aligned at the end",
     4,
     {},
     [](auto c, auto e, auto b, Values&) { return WGetAlign32(c, e, b); },
     0,
     0,
     {}},
    {"align16 from 1",
     1,
     {0},
     [](auto c, auto e, auto b, Values&) { return WGetAlign16(c, e, b); },
     0,
     1,
     {}},
    {"array16", 0, {2, 0, 0x41, 0, 0x42, 0}, array16, 0, 6, {2, 0x41, 0x42}},
    {"array16 above the maximum reads no unit",
     0,
     {3, 0, 0x41, 0, 0x42, 0, 0x43, 0},
     array16,
     VRIQ_ERR_BAD_PARAMETER,
     0,
     {0xFFFF, 0x7777, 0x7777}},
    {"array16 units missing", 0, {2, 0, 0x41, 0, 0x42}, array16, VRIQ_ERR_BAD_PARAMETER, 0,
     {0xFFFF, 0x7777, 0x7777}},
    {"array32", 0, {1, 0, 0, 0, 4, 3, 2, 1}, array32, 0, 8, {1, 0x01020304, 7}},
    {"array32 above the maximum", 0, {3, 0, 0, 0}, array32, VRIQ_ERR_BAD_PARAMETER, 0, {99, 7, 7}},
    {"array32 huge count", 0, {0xFF, 0xFF, 0xFF, 0xFF}, array32, VRIQ_ERR_BAD_PARAMETER, 0,
     {99, 7, 7}},
    {"data", 0, {3, 0, 0, 0, 0xAA, 0xBB, 0xCC, 9}, data, 0, 7, {3, 4}},
    {"empty data", 0, {0, 0, 0, 0}, data, 0, 4, {0, 4}},
    {"data short: cursor past the length", 0, {5, 0, 0, 0, 0xAA}, data, VRIQ_ERR_BAD_PARAMETER,
     4, {}},
    {"data huge length", 0, {0xFF, 0xFF, 0xFF, 0xFF, 1}, data, VRIQ_ERR_BAD_PARAMETER, 4, {}},
    {"data length short", 0, {5, 0, 0}, data, VRIQ_ERR_BAD_PARAMETER, 0, {}},
    {"sized string", 0, {6, 0, 0, 0, 0x41, 0, 0x42, 0, 0, 0}, text, 0, 10, {6, 0x41, 0x42}},
    {"sized string non-Latin", 0, {4, 0, 0, 0, 0x34, 0x12, 0, 0}, text, 0, 8, {4, 0x1234}},
    {"sized string at an odd offset", 1, {4, 0, 0, 0, 0x41, 0, 0, 0}, text, 0, 8, {4, 0x41}},
    {"absent string", 0, {0, 0, 0, 0}, text, 0, 4, {0}},
    {"sized string short", 0, {6, 0, 0, 0, 0x41, 0}, text, VRIQ_ERR_BAD_PARAMETER, 4, {}},
    {"sized string without terminator", 0, {4, 0, 0, 0, 0x41, 0, 0x42, 0}, text,
     VRIQ_ERR_BAD_PARAMETER, 4, {}},
    {"sized string of odd length", 0, {3, 0, 0, 0, 0x41, 0, 0}, text, VRIQ_ERR_BAD_PARAMETER, 4,
     {}},
    {"four bytes", 0, {1, 2, 3, 4}, four, 0, 4, {1, 2, 3, 4}},
    {"four bytes from three", 0, {1, 2, 3}, four, VRIQ_ERR_BUFFER_TOO_SMALL, 0, {}},
    {"unchecked gets",
     1,
     {2, 1, 0, 4, 3, 2, 1},
     [](auto c, auto, auto b, Values& out) {
       // These calls take no end, so the caller must know there is room. From offset 1, two bytes
       // give 0x0102, one padding byte leads from 3 to 4, and four bytes give 0x01020304: 7 bytes
       // in all.
       uint16_t s = 0;
       uint32_t w = 0;
       WNGetInt16(c, &s);
       WNGetAlign32(c, b);
       WNGetInt32(c, &w);
       out = {s, w};
       return 0;
     },
     0,
     7,
     {0x0102, 0x01020304}},
};

TEST(WireGet, Cases) {
  for (const auto& c : kGetCases) {
    SCOPED_TRACE(c.name);
    // The input sits at the end of its buffer, so a read past it is caught by ASan too.
    std::vector<uint8_t> buf(c.start + c.input.size());
    // The start bytes in front of the input stay zero; they are there to place the cursor off the
    // base.
    std::copy(c.input.begin(), c.input.end(), buf.begin() + c.start);
    uint8_t* base = buf.data();
    uint8_t* cursor = base + c.start;
    Values out;
    EXPECT_EQ(c.get(&cursor, base + buf.size(), base, out), c.rc);
    EXPECT_EQ(static_cast<size_t>(cursor - (base + c.start)), c.advance);
    EXPECT_EQ(out, c.out);
  }
}

// The text takes 34 bytes with its terminator, so verb, length and text end at offset 42.
// Alignment adds two bytes, and the data then takes 4 + 5, ending at 53 of the 64.
TEST(WireRoundTrip, RequestFieldsReadBack) {
  uint8_t buf[64];
  uint8_t* c = buf;
  const uint8_t* end = buf + sizeof buf;
  const char16_t dn[] = u".CN=admin.O=acme";
  const uint8_t der[] = {0x30, 0x03, 0x02, 0x01, 0x05};
  ASSERT_EQ(WPutInt32(&c, end, 3), 0);
  ASSERT_EQ(WPutUniData(&c, end, sizeof dn, dn), 0);
  ASSERT_EQ(WPutAlign32(&c, end, buf), 0);
  ASSERT_EQ(WPutData(&c, end, sizeof der, der), 0);
  const uint8_t* written = c;

  // Reading is limited to what was written, not to the whole buffer, so a reader that wants more
  // than the writer produced fails. The later check that r equals written shows that nothing was
  // left over.
  uint8_t* r = buf;
  uint32_t verb = 0, len = 0;
  char16_t* text = nullptr;
  uint8_t* data = nullptr;
  ASSERT_EQ(WGetInt32(&r, written, &verb), 0);
  ASSERT_EQ(WGetUniData(&r, written, &len, &text), 0);
  EXPECT_EQ(len, sizeof dn);
  EXPECT_EQ(std::u16string(text), dn);
  // Must mirror the writer's alignment. Without it the next length would be read from offset 42 as
  // 00 00 05 00, which is 327680 and not 5.
  ASSERT_EQ(WGetAlign32(&r, written, buf), 0);
  ASSERT_EQ(WGetData(&r, written, &len, &data), 0);
  EXPECT_EQ(Bytes(data, data + len), Bytes(der, der + sizeof der));
  EXPECT_EQ(r, written);
  EXPECT_EQ(verb, 3u);
}

}  // namespace
