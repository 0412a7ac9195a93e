// Building and reading the key-transfer messages; sizes are counted first, so each request
// is written once into a buffer of its exact size.

#include "user/key_transfer/key_transfer_wire.h"

#include <new>
#include <string>

#include "core/wire/wire.h"
#include "osa/no_memory.h"
#include "vriq/vriq_codes.h"

namespace vriq::user {
namespace {

// The largest unit count a u16 field can carry. The strings with a u32 byte length keep to it too,
// which holds 2 * (units + 1) well within 32 bits.
constexpr size_t kMaxCountedUnits = 0xFFFF;

// A null string counts as empty, so optional names need no special case in the size sums.
size_t unitsOf(const char16_t* text) { return text == nullptr ? 0 : std::char_traits<char16_t>::length(text); }
size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }

// Sizes of the fields, each with the padding that follows it in the request.
size_t countedSize(size_t units) { return pad4(4 + 2 * units); }
// Widened to size_t before the addition, so a length near the 32-bit limit does not wrap to a
// small size. 10 bytes of data take 4 + 10 = 14, padded to 16.
size_t blockSize(uint32_t length) { return pad4(4 + size_t{length}); }

// Writes fields one after another into the buffer of a KeyRequest and remembers the first error,
// so the builders can chain calls and check once in finish(). It keeps pointers into out.bytes,
// which must therefore have its final size before a Writer is made and must not be replaced while
// one is in use.
class Writer {
 public:
  Writer(KeyRequest& out) : out_(out), cursor_(out.bytes.data()), end_(cursor_ + out.bytes.size()) {}
  void u32(uint32_t v) { keep(WPutInt32(&cursor_, end_, v)); }
  // The byte length includes the zero unit, and null is sent as an empty string. No padding is
  // added here; a caller with more fields to write calls align() itself.
  void sized(const char16_t* text, size_t units) {
    keep(WPutUniData(&cursor_, end_, static_cast<uint32_t>(2 * (units + 1)), text ? text : u""));
  }
  // The count leaves out the zero unit written after the text. Two units take 2 + 4 + 2 = 8 bytes,
  // matching countedSize(2).
  void counted(const char16_t* text, size_t units) {
    keep(WPutArray16(&cursor_, end_, static_cast<uint16_t>(units), text));
    keep(WPutInt16(&cursor_, end_, 0));
    align();
  }
  void block(const uint8_t* data, uint32_t length) {
    keep(WPutData(&cursor_, end_, length, data));
    align();
  }
  // For the chain, whose entries bring their own lengths, so none is written in front. The bytes
  // are stored directly, hence the check for room here.
  void raw(const uint8_t* data, uint32_t length) {
    if (static_cast<size_t>(end_ - cursor_) < length) return keep(VRIQ_ERR_BUFFER_TOO_SMALL);
    for (uint32_t i = 0; i < length; ++i) *cursor_++ = data[i];
    align();
  }
  void align() { keep(WPutAlign32(&cursor_, end_, out_.bytes.data())); }
  int32_t finish() {
    // length is set only on success; after an error it keeps the 0 that sized() gave it.
    if (rc_ == 0) out_.length = static_cast<size_t>(cursor_ - out_.bytes.data());
    return rc_;
  }

 private:
  void keep(int32_t rc) {
    if (rc_ == 0) rc_ = rc;
  }
  KeyRequest& out_;
  uint8_t* cursor_;
  const uint8_t* end_;
  int32_t rc_ = 0;
};

int32_t sized(KeyRequest& out, size_t size) {
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&]() -> int32_t {
    out.bytes = crypto::SecretBuffer(size);
    out.length = 0;
    return 0;
  });
}

}  // namespace

int32_t buildReadUserKeyRequest(const char16_t* nickname, KeyRequest& out) {
  const size_t units = unitsOf(nickname);
  if (units > kMaxCountedUnits) return VRIQ_ERR_BAD_PARAMETER;
  // Code, byte length, then the units with their zero: a nickname of 4 units takes 4 + 4 + 10 = 18
  // bytes, with no padding because nothing follows.
  if (const int32_t rc = sized(out, 4 + 4 + 2 * (units + 1)); rc != 0) return rc;
  Writer w(out);
  w.u32(0x100);
  w.sized(nickname, units);
  return w.finish();
}

int32_t buildReadKeyRequest(const char16_t* name, uint32_t keyType, KeyRequest& out) {
  const size_t units = unitsOf(name);
  if (units > kMaxCountedUnits) return VRIQ_ERR_BAD_PARAMETER;
  // Here two u32 fields follow the name, so it is padded first: 4 units give 18, padded to 20,
  // plus 8 makes 28.
  if (const int32_t rc = sized(out, pad4(4 + 4 + 2 * (units + 1)) + 8); rc != 0) return rc;
  Writer w(out);
  w.u32(0x102);
  w.sized(name, units);
  w.align();
  w.u32(kWrapModeSessionKey);
  w.u32(keyType);
  return w.finish();
}

int32_t buildWriteKeyRequest(const WriteKeyFields& f, KeyRequest& out) {
  const size_t owner = unitsOf(f.owner), name = unitsOf(f.name), last = unitsOf(f.lastName);
  if (owner > kMaxCountedUnits || name > kMaxCountedUnits || last > kMaxCountedUnits) return VRIQ_ERR_BAD_PARAMETER;
  if ((f.wrapped == nullptr && f.wrappedLength != 0) || (f.certificate == nullptr && f.certificateLength != 0) ||
      (f.chain == nullptr && f.chainLength != 0) || (f.extra == nullptr && f.extraLength != 0))
    return VRIQ_ERR_BAD_PARAMETER;
  const bool ca = f.keyType == kKeyTypeCa;
  // This sum must mirror the writes below, field by field and with the same conditions, or the
  // buffer will not fit the request. The 16 is the four leading u32 fields, the 8 the two counts.
  // A server key with no owner, a name of 3 units, 10 wrapped bytes, no certificates and no last
  // name takes 16 + 4 + 12 + 16 + 8 + 4 = 60.
  size_t size = 16 + countedSize(owner) + countedSize(name) + blockSize(f.wrappedLength) + 8;
  if (f.certificateLength != 0) size += blockSize(f.certificateLength);
  if (f.chainLength != 0) size += pad4(f.chainLength);
  if (ca) size += blockSize(f.extraLength);
  size += countedSize(last);
  if (const int32_t rc = sized(out, size); rc != 0) return rc;
  Writer w(out);
  w.u32(f.code);
  w.u32(f.flags);
  w.u32(f.keyType);
  w.u32(kWrapModeSessionKey);
  w.counted(f.owner, owner);
  w.counted(f.name, name);
  w.block(f.wrapped, f.wrappedLength);
  w.u32(f.certificateCount);
  w.u32(f.chainCount);
  // An empty certificate or chain is left out altogether, without a zero length; the extra block
  // of a CA key is written even when empty, as a length of 0.
  if (f.certificateLength != 0) w.block(f.certificate, f.certificateLength);
  if (f.chainLength != 0) w.raw(f.chain, f.chainLength);
  if (ca) w.block(f.extra, f.extraLength);
  w.counted(f.lastName, last);
  return w.finish();
}

int32_t readReadKeyReply(const uint8_t* reply, uint32_t received, const uint8_t** wrapped, uint32_t* wrappedLength) {
  uint8_t* c = const_cast<uint8_t*>(reply);
  const uint8_t* end = reply + received;
  uint32_t status = 0;
  if (WGetInt32(&c, end, &status) != 0) return VRIQ_ERR_BAD_PARAMETER;
  // Passed on unchanged, since readKey compares it with VRIQ_ERR_SESSION_KEY_STALE to decide
  // whether to send again. On success wrapped points into reply, which must stay alive until the
  // key is unwrapped.
  if (status != 0) return static_cast<int32_t>(status);
  uint32_t length = 0;
  uint8_t* data = nullptr;
  if (WGetData(&c, end, &length, &data) != 0) return VRIQ_ERR_BAD_PARAMETER;
  *wrapped = data;
  *wrappedLength = length;
  return 0;
}

int32_t readWriteKeyReply(const uint8_t* reply, uint32_t received, char16_t* name) {
  uint8_t* c = const_cast<uint8_t*>(reply);
  const uint8_t* end = reply + received;
  uint32_t status = 0;
  if (WGetInt32(&c, end, &status) != 0) return VRIQ_ERR_BAD_PARAMETER;
  // Without a place for the name the rest of the reply is not looked at. With a nonzero status
  // name is left untouched.
  if (status != 0 || name == nullptr) return static_cast<int32_t>(status);
  name[0] = 0;
  uint16_t count = 0;
  if (WGetInt16(&c, end, &count) != 0) return VRIQ_ERR_BAD_PARAMETER;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t unit = 0;
    if (WGetInt16(&c, end, &unit) != 0) {
      // A reply that ends early still leaves a terminated string holding the units read so far.
      name[kept] = 0;
      return VRIQ_ERR_BAD_PARAMETER;
    }
    // Units beyond the room are read but dropped, so a long name is cut to kReturnedNameUnits - 1
    // units and the call still returns 0.
    if (kept < kReturnedNameUnits - 1) name[kept++] = static_cast<char16_t>(unit);
  }
  name[kept] = 0;
  return 0;
}

}  // namespace vriq::user
