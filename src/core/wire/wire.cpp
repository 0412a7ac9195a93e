/*
 * Reads and writes little-endian fields through a cursor that moves past each field it handles.
 * The checked functions compare the space up to end first and return an error code when it is too
 * short; the WN functions take no end and rely on the caller having made sure of the space.
 * Alignment is measured from a base pointer, not from the memory address. The last two functions
 * convert the length fields of a certificate chain in place between host and wire order.
 */
#include "core/wire/wire.h"

#include <cstring>

#include "vriq/vriq_codes.h"

namespace {

// A cursor at or past end gives 0 rather than a huge unsigned difference, so the comparisons in
// the callers hold.
size_t room(const uint8_t* cursor, const uint8_t* end) {
  return cursor < end ? static_cast<size_t>(end - cursor) : 0;
}

// Going byte by byte gives the same wire form on any host and needs no alignment of p.
void store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes missing to the next multiple of to, counted from base, which must not lie after cursor: 6
// bytes in, a multiple of 4 needs 2 more.
size_t pad(const uint8_t* cursor, const uint8_t* base, size_t to) {
  const size_t rem = static_cast<size_t>(cursor - base) % to;
  return rem == 0 ? 0 : to - rem;
}

}  // namespace

int32_t WPutInt8(uint8_t** cursor, const uint8_t* end, uint8_t value) {
  if (room(*cursor, end) < 1) return VRIQ_ERR_BUFFER_TOO_SMALL;
  *(*cursor)++ = value;
  return 0;
}

int32_t WPutInt16(uint8_t** cursor, const uint8_t* end, uint16_t value) {
  if (room(*cursor, end) < 2) return VRIQ_ERR_BUFFER_TOO_SMALL;
  store16(*cursor, value);
  *cursor += 2;
  return 0;
}

int32_t WPutInt32(uint8_t** cursor, const uint8_t* end, uint32_t value) {
  if (room(*cursor, end) < 4) return VRIQ_ERR_BUFFER_TOO_SMALL;
  store32(*cursor, value);
  *cursor += 4;
  return 0;
}

int32_t WGetInt8(uint8_t** cursor, const uint8_t* end, uint8_t* out) {
  if (room(*cursor, end) < 1) return VRIQ_ERR_BAD_PARAMETER;
  *out = *(*cursor)++;
  return 0;
}

int32_t WGetInt16(uint8_t** cursor, const uint8_t* end, uint16_t* out) {
  if (room(*cursor, end) < 2) return VRIQ_ERR_BAD_PARAMETER;
  *out = load16(*cursor);
  *cursor += 2;
  return 0;
}

int32_t WGetInt32(uint8_t** cursor, const uint8_t* end, uint32_t* out) {
  if (room(*cursor, end) < 4) return VRIQ_ERR_BAD_PARAMETER;
  *out = load32(*cursor);
  *cursor += 4;
  return 0;
}

// Any nonzero value goes out as 1, and WGetBoolean likewise turns any nonzero byte into 1.
int32_t WPutBoolean(uint8_t** cursor, const uint8_t* end, uint32_t value) {
  return WPutInt8(cursor, end, value != 0 ? 1 : 0);
}

int32_t WGetBoolean(uint8_t** cursor, const uint8_t* end, uint32_t* out) {
  uint8_t b = 0;
  const int32_t rc = WGetInt8(cursor, end, &b);
  // On a short buffer the caller's value is left as it was.
  if (rc == 0) *out = b != 0 ? 1 : 0;
  return rc;
}

namespace {

// Hands back where the field starts so that the caller can fill it in later, for example a length
// known only after the data. The skipped bytes keep their old content until then.
int32_t skip(uint8_t** cursor, const uint8_t* end, uint8_t** position, size_t n) {
  if (room(*cursor, end) < n) return VRIQ_ERR_BUFFER_TOO_SMALL;
  *position = *cursor;
  *cursor += n;
  return 0;
}

int32_t putAlign(uint8_t** cursor, const uint8_t* end, const uint8_t* base, size_t to) {
  const size_t n = pad(*cursor, base, to);
  if (room(*cursor, end) < n) return VRIQ_ERR_BUFFER_TOO_SMALL;
  // Padding is written as zeros, so no old buffer content goes out with the message.
  std::memset(*cursor, 0, n);
  *cursor += n;
  return 0;
}

// Steps over the padding without looking at its bytes; nonzero padding is accepted.
int32_t getAlign(uint8_t** cursor, const uint8_t* end, const uint8_t* base, size_t to) {
  const size_t n = pad(*cursor, base, to);
  if (room(*cursor, end) < n) return VRIQ_ERR_BAD_PARAMETER;
  *cursor += n;
  return 0;
}

}  // namespace

int32_t WSkipInt8(uint8_t** cursor, const uint8_t* end, uint8_t** position) {
  return skip(cursor, end, position, 1);
}
int32_t WSkipInt16(uint8_t** cursor, const uint8_t* end, uint8_t** position) {
  return skip(cursor, end, position, 2);
}
int32_t WSkipInt32(uint8_t** cursor, const uint8_t* end, uint8_t** position) {
  return skip(cursor, end, position, 4);
}

int32_t WPutAlign16(uint8_t** cursor, const uint8_t* end, const uint8_t* base) {
  return putAlign(cursor, end, base, 2);
}
int32_t WPutAlign32(uint8_t** cursor, const uint8_t* end, const uint8_t* base) {
  return putAlign(cursor, end, base, 4);
}
int32_t WGetAlign16(uint8_t** cursor, const uint8_t* end, const uint8_t* base) {
  return getAlign(cursor, end, base, 2);
}
int32_t WGetAlign32(uint8_t** cursor, const uint8_t* end, const uint8_t* base) {
  return getAlign(cursor, end, base, 4);
}

int32_t WPutArray16(uint8_t** cursor, const uint8_t* end, uint16_t count, const char16_t* units) {
  // The whole array is checked for space at once, which is why the unchecked writers can follow.
  // They move a copy of the cursor, so a failure writes nothing and leaves the caller's cursor in
  // place.
  if (room(*cursor, end) < 2 + size_t{count} * 2) return VRIQ_ERR_BUFFER_TOO_SMALL;
  uint8_t* p = *cursor;
  WNPutInt16(&p, count);
  for (uint16_t i = 0; i < count; ++i) WNPutInt16(&p, units[i]);
  *cursor = p;
  return 0;
}

int32_t WPutArray16Length32(uint8_t** cursor, const uint8_t* end, uint32_t count,
                            const char16_t* units) {
  const size_t r = room(*cursor, end);
  // Dividing the space left instead of multiplying count keeps a large count from overflowing:
  // with 10 bytes of room, (10 - 4) / 2 = 3 units fit.
  if (r < 4 || (r - 4) / 2 < count) return VRIQ_ERR_BUFFER_TOO_SMALL;
  uint8_t* p = *cursor;
  WNPutInt32(&p, count);
  for (uint32_t i = 0; i < count; ++i) WNPutInt16(&p, units[i]);
  *cursor = p;
  return 0;
}

int32_t WPutArray32(uint8_t** cursor, const uint8_t* end, uint32_t count, const uint32_t* values) {
  const size_t r = room(*cursor, end);
  if (r < 4 || (r - 4) / 4 < count) return VRIQ_ERR_BUFFER_TOO_SMALL;
  uint8_t* p = *cursor;
  WNPutInt32(&p, count);
  for (uint32_t i = 0; i < count; ++i) WNPutInt32(&p, values[i]);
  *cursor = p;
  return 0;
}

int32_t WGetArray16(uint8_t** cursor, const uint8_t* end, uint16_t maximum, uint16_t* count,
                    char16_t* units) {
  // Reading goes through a copy, so a failure leaves the cursor before the count, and neither
  // count nor units is written.
  uint8_t* p = *cursor;
  uint16_t n = 0;
  // maximum is the capacity of units in elements; a larger count is refused, not cut.
  if (WGetInt16(&p, end, &n) != 0 || n > maximum) return VRIQ_ERR_BAD_PARAMETER;
  if (room(p, end) / 2 < n) return VRIQ_ERR_BAD_PARAMETER;
  for (uint16_t i = 0; i < n; ++i) units[i] = load16(p + 2 * size_t{i});
  *count = n;
  *cursor = p + 2 * size_t{n};
  return 0;
}

int32_t WGetArray32(uint8_t** cursor, const uint8_t* end, uint32_t maximum, uint32_t* count,
                    uint32_t* values) {
  uint8_t* p = *cursor;
  uint32_t n = 0;
  if (WGetInt32(&p, end, &n) != 0 || n > maximum) return VRIQ_ERR_BAD_PARAMETER;
  if (room(p, end) / 4 < n) return VRIQ_ERR_BAD_PARAMETER;
  for (uint32_t i = 0; i < n; ++i) values[i] = load32(p + 4 * size_t{i});
  *count = n;
  *cursor = p + 4 * size_t{n};
  return 0;
}

// If the data does not fit, the length is already written and the cursor stands behind it, unlike
// in the array writers.
int32_t WPutData(uint8_t** cursor, const uint8_t* end, uint32_t length, const void* data) {
  const int32_t rc = WPutInt32(cursor, end, length);
  if (rc != 0) return rc;
  if (room(*cursor, end) < length) return VRIQ_ERR_BUFFER_TOO_SMALL;
  if (length != 0) std::memcpy(*cursor, data, length);
  *cursor += length;
  return 0;
}

// Returns a pointer into the buffer instead of a copy, so the data lives only as long as the
// buffer. When the data is cut short, the cursor has already passed the length.
int32_t WGetData(uint8_t** cursor, const uint8_t* end, uint32_t* length, uint8_t** data) {
  uint32_t n = 0;
  const int32_t rc = WGetInt32(cursor, end, &n);
  if (rc != 0) return rc;
  if (room(*cursor, end) < n) return VRIQ_ERR_BAD_PARAMETER;
  *length = n;
  *data = *cursor;
  *cursor += n;
  return 0;
}

int32_t WPutUniData(uint8_t** cursor, const uint8_t* end, uint32_t byteLength,
                    const char16_t* text) {
  // The length goes out in bytes as given while whole units are written, so byteLength must be
  // even. WGetUniData expects the terminator to be among them: "ab" has byteLength 6 and takes 10
  // bytes.
  const uint32_t units = byteLength / 2;
  const size_t r = room(*cursor, end);
  if (r < 4 || (r - 4) / 2 < units) return VRIQ_ERR_BUFFER_TOO_SMALL;
  uint8_t* p = *cursor;
  WNPutInt32(&p, byteLength);
  for (uint32_t i = 0; i < units; ++i) WNPutInt16(&p, text[i]);
  *cursor = p;
  return 0;
}

// Converts the text to host order inside the buffer and returns a pointer to it, so the buffer
// must be writable, must outlive the text and cannot be parsed again from this field.
int32_t WGetUniData(uint8_t** cursor, const uint8_t* end, uint32_t* byteLength, char16_t** text) {
  uint32_t n = 0;
  const int32_t rc = WGetInt32(cursor, end, &n);
  if (rc != 0) return rc;
  if (room(*cursor, end) < n) return VRIQ_ERR_BAD_PARAMETER;
  if (n == 0) {
    // Shared by all callers that read an empty text, so they must not write to it.
    static char16_t empty[1] = {0};
    *byteLength = 0;
    *text = empty;
    return 0;
  }
  uint8_t* src = *cursor;
  // A text that is not whole units or lacks its terminator would be read past its field.
  if (n % 2 != 0 || load16(src + n - 2) != 0) return VRIQ_ERR_BAD_PARAMETER;
  uint8_t* dst = src;
  // A char16_t pointer must be aligned, so a text at an odd address moves down one byte, onto the
  // last byte of the length, which has been read by now. A text at 0x1005 ends up at 0x1004.
  if (reinterpret_cast<uintptr_t>(src) % alignof(char16_t) != 0) dst = src - 1;
  auto* out = reinterpret_cast<char16_t*>(dst);
  // Going forward is needed for the shifted case: each unit is loaded before its bytes are
  // overwritten, and the write never reaches the units still to come.
  for (uint32_t i = 0; i < n / 2; ++i) out[i] = load16(src + 2 * size_t{i});
  *byteLength = n;
  *text = out;
  *cursor = src + n;
  return 0;
}

// The four bytes keep their order, with no conversion to a number. A short buffer gives
// VRIQ_ERR_BUFFER_TOO_SMALL, where the integer readers give VRIQ_ERR_BAD_PARAMETER.
int32_t WGet4Bytes(uint8_t** cursor, const uint8_t* end, uint8_t out[4]) {
  if (room(*cursor, end) < 4) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::memcpy(out, *cursor, 4);
  *cursor += 4;
  return 0;
}

// From here on nothing is checked against an end; the caller must have made sure of the space, as
// the array writers above do.
void WNPutInt16(uint8_t** cursor, uint16_t value) {
  store16(*cursor, value);
  *cursor += 2;
}
void WNPutInt32(uint8_t** cursor, uint32_t value) {
  store32(*cursor, value);
  *cursor += 4;
}
void WNGetInt16(uint8_t** cursor, uint16_t* out) {
  *out = load16(*cursor);
  *cursor += 2;
}
void WNGetInt32(uint8_t** cursor, uint32_t* out) {
  *out = load32(*cursor);
  *cursor += 4;
}
void WNSkipInt16(uint8_t** cursor, uint8_t** position) {
  *position = *cursor;
  *cursor += 2;
}
void WNSkipInt32(uint8_t** cursor, uint8_t** position) {
  *position = *cursor;
  *cursor += 4;
}
void WNPutAlign16(uint8_t** cursor, const uint8_t* base) {
  const size_t n = pad(*cursor, base, 2);
  std::memset(*cursor, 0, n);
  *cursor += n;
}
void WNPutAlign32(uint8_t** cursor, const uint8_t* base) {
  const size_t n = pad(*cursor, base, 4);
  std::memset(*cursor, 0, n);
  *cursor += n;
}
void WNGetAlign16(uint8_t** cursor, const uint8_t* base) { *cursor += pad(*cursor, base, 2); }
void WNGetAlign32(uint8_t** cursor, const uint8_t* base) { *cursor += pad(*cursor, base, 4); }

int32_t WNPut4Bytes(uint8_t** cursor, const uint8_t source[4]) {
  std::memcpy(*cursor, source, 4);
  *cursor += 4;
  return 0;
}

namespace {

// Copied rather than read through a cast pointer, since block itself need not be aligned.
uint32_t hostLength(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Walks `count` entries, reading each length with `read`; the bytes walked, or 0 when an
// entry runs past `size` (or, with `zeroStops`, has length 0).
template <typename Read>
size_t walkChain(uint32_t count, const uint8_t* block, size_t size, Read read, bool zeroStops,
                 bool* ok) {
  size_t off = 0;
  *ok = false;
  for (uint32_t i = 0; i < count; ++i) {
    // Entries start at multiples of 4 from the start of the block, and no padding is counted after
    // the last one. Lengths 5 and 3 give 4 + 5 = 9, padded to 12, then 12 + 4 + 3 = 19.
    off += (4 - off % 4) % 4;
    // off is compared with size first, because the subtraction would wrap if the padding had
    // passed the end.
    if (off > size || size - off < 4) return 0;
    const uint32_t len = read(block + off);
    if (len == 0 && zeroStops) return 0;
    off += 4;
    if (size - off < len) return 0;
    off += len;
  }
  *ok = true;
  return off;
}

template <typename Read, typename Write>
uint32_t turnChain(uint32_t count, uint8_t* block, size_t size, Read read, Write write,
                   bool zeroStops) {
  bool ok = false;
  // The whole chain is walked before the first write, so a chain that does not fit is left
  // unchanged and gives 0. A count of 0 gives 0 as well.
  const size_t walked = walkChain(count, block, size, read, zeroStops, &ok);
  if (!ok) return 0;
  size_t off = 0;
  for (uint32_t i = 0; i < count; ++i) {
    off += (4 - off % 4) % 4;
    // The length must be read before it is rewritten, as it also leads to the next entry; the
    // entry's own bytes are not touched.
    const uint32_t len = read(block + off);
    write(block + off, len);
    off += 4 + size_t{len};
  }
  return static_cast<uint32_t>(walked);
}

}  // namespace

// Entries of length 0 are accepted here, while __PutCertChainInMachineOrder refuses a chain that
// has one and returns 0.
uint32_t __PutCertChainInWireOrder(uint32_t count, uint8_t* block, size_t size) {
  return turnChain(count, block, size, hostLength, store32, false);
}

uint32_t __PutCertChainInMachineOrder(uint32_t count, uint8_t* block, size_t size) {
  return turnChain(
      count, block, size, load32, [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }, true);
}
