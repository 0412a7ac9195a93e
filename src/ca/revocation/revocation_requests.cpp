/*
 * Builds the pieces of the revocation requests as byte vectors and reads the short replies. Each
 * builder works out its exact size, has sized() allocate it zeroed, then writes through a cursor
 * bounded by the vector's end. The first failing write stops the rest and its code is returned.
 */
#include "ca/revocation/revocation_requests.h"

#include <new>

#include "core/wire/wire.h"
#include "osa/no_memory.h"
#include "vriq/vriq_codes.h"

namespace revocation {

namespace {

// Rounds up to a multiple of 4: 10 becomes 12, 12 stays 12.
constexpr size_t padded4(size_t n) { return (n + 3) & ~size_t{3}; }

// Sizes `out` for n bytes and hands back its cursor and end.
int32_t sized(std::vector<uint8_t>& out, size_t n, uint8_t** cursor, const uint8_t** end) {
  const int32_t rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    out.assign(n, 0);
    return 0;
  });
  if (rc != 0) return rc;
  *cursor = out.data();
  *end = out.data() + out.size();
  return 0;
}

}  // namespace

int32_t putNumbers(const std::vector<uint32_t>& words, std::vector<uint8_t>& out) {
  uint8_t* c = nullptr;
  const uint8_t* end = nullptr;
  int32_t rc = sized(out, words.size() * 4, &c, &end);
  for (size_t i = 0; i < words.size() && rc == 0; ++i) rc = WPutInt32(&c, end, words[i]);
  return rc;
}

int32_t putCountedString(const char16_t* text, std::vector<uint8_t>& out) {
  size_t units = 0;
  if (text != nullptr)
    while (text[units] != 0 && units <= 0xFFFF) ++units;
  // The scan gives up at 65536 units, one more than the u16 count can hold.
  if (units > 0xFFFF) return VRIQ_ERR_BAD_PARAMETER;
  uint8_t* c = nullptr;
  const uint8_t* end = nullptr;
  // Count, units and terminator, then padding: "abc" takes 2 + 6 + 2 = 10 bytes, padded to 12.
  int32_t rc = sized(out, padded4(2 + units * 2 + 2), &c, &end);
  const uint8_t* base = c;
  if (rc == 0) rc = WPutArray16(&c, end, static_cast<uint16_t>(units), text != nullptr ? text : u"");
  if (rc == 0) rc = WPutInt16(&c, end, 0);
  if (rc == 0) rc = WPutAlign32(&c, end, base);
  return rc;
}

int32_t putCertificate(const uint8_t* der, uint32_t length, std::vector<uint8_t>& out) {
  // The upper limit keeps the padded piece within 32 bits: the longest length allowed, 0xFFFFFFF7,
  // gives 0xFFFFFFFC bytes.
  if (der == nullptr || length == 0 || length > 0xFFFFFFFFu - 8) return VRIQ_ERR_BAD_PARAMETER;
  uint8_t* c = nullptr;
  const uint8_t* end = nullptr;
  int32_t rc = sized(out, padded4(4 + size_t{length}), &c, &end);
  const uint8_t* base = c;
  if (rc == 0) rc = WPutData(&c, end, length, der);
  if (rc == 0) rc = WPutAlign32(&c, end, base);
  return rc;
}

// With word null a reply of 4 bytes is enough; otherwise 8 are needed. *word keeps its value on
// failure.
int32_t readReply(uint8_t* reply, uint32_t received, uint32_t version, uint32_t* word) {
  uint8_t* c = reply;
  const uint8_t* end = reply + (received < kReplySize ? received : kReplySize);
  uint32_t got = 0;
  int32_t rc = WGetInt32(&c, end, &got);
  if (rc == 0 && got != version) rc = VRIQ_ERR_VERSION_MISMATCH;
  uint32_t value = 0;
  if (rc == 0 && word != nullptr) rc = WGetInt32(&c, end, &value);
  if (rc == 0 && word != nullptr) *word = value;
  return rc;
}

}  // namespace revocation
