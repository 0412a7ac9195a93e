/*
 * Builds elements from slots and converts unsigned values to and from INTEGER contents. The
 * element encoders compute the size in 64 bits, report it through the length pointer, and write
 * only when an output with enough room was given. A caller can therefore ask for the size with a
 * null output, allocate, and call again with the same slots.
 */
#include <cstring>

#include "toolkit/asn1/ber_element.h"
#include "toolkit/asn1/qasn1.h"

namespace {

constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

// An empty slot leaves out an optional row only; an empty mandatory tagged row is still written,
// as its identifier and a length of 00.
bool skipped(const QASN1_templateEntry& row, const QASN1_entryBlock& slot) {
  return row.optional != QASN1_MANDATORY && slot.length == 0;
}

// Size of one field as written: a tagged row with identifier and length octets around the
// slot, a whole-element row as the slot's octets.
uint64_t fieldSize(const QASN1_templateEntry& row, const QASN1_entryBlock& slot) {
  if (static_cast<uint8_t>(row.identifier) == 0) return slot.length;
  return 1ull + QASN1_I_numberOfEncodedLengthOctets(slot.length) + slot.length;
}

// The test on n lets an empty slot carry a null pointer, which must not be handed to memmove.
uint8_t* put(uint8_t* out, const uint8_t* src, uint32_t n) {
  if (n > 0) std::memmove(out, src, n);
  return out + n;
}

}  // namespace

int32_t QASN1_encode(const QASN1_entryBlock* slots, uint8_t* output, uint32_t* length,
                     const QASN1_templateEntry* fields) {
  if (length == nullptr || fields == nullptr || slots == nullptr) return -1;
  const QASN1_templateEntry* row = fields;
  // 64 bits wide, so adding up several 32-bit lengths does not wrap before the limit is tested.
  uint64_t sum = 0;
  for (; row->optional != QASN1_END; ++row) {
    const QASN1_entryBlock& slot = slots[row->slot];
    if (skipped(*row, slot)) continue;
    if (slot.data == nullptr && slot.length != 0) return -1;
    sum += fieldSize(*row, slot);
  }
  // The loop stopped on the end row, which holds the identifier of the enclosing element.
  const uint8_t enclosing = static_cast<uint8_t>(row->identifier);
  const uint32_t room = *length;
  // The 6 octets are the identifier and the longest length field, five octets. Past this limit the
  // total might not fit 32 bits, so the largest value is reported as the size and nothing is
  // written.
  if (sum > kMaxSize - 6) {
    *length = static_cast<uint32_t>(kMaxSize);
    return 0;
  }
  const uint32_t contents = static_cast<uint32_t>(sum);
  const uint64_t total = 1ull + QASN1_I_numberOfEncodedLengthOctets(contents) + contents;
  *length = static_cast<uint32_t>(total);
  if (output == nullptr || total > room) return 0;

  uint8_t* out = output;
  *out++ = enclosing;
  out += QASN1_I_encodeLength(contents, out);
  // This pass must skip the same rows as the sizing pass, or the octets would not match the length
  // already written. One row 02 holding 05 and an empty optional row give a sum of 3, and under 30
  // the result is 30 03 02 01 05.
  for (row = fields; row->optional != QASN1_END; ++row) {
    const QASN1_entryBlock& slot = slots[row->slot];
    if (skipped(*row, slot)) continue;
    const uint8_t id = static_cast<uint8_t>(row->identifier);
    if (id != 0) {
      *out++ = id;
      out += QASN1_I_encodeLength(slot.length, out);
    }
    out = put(out, slot.data, slot.length);
  }
  return 0;
}

int32_t QASN1_encodeBER(const QASN1_entryBlock* slot, const uint8_t* identifier, uint8_t* output,
                        uint32_t* length) {
  if (length == nullptr || slot == nullptr) return -1;
  // Without an identifier there is nothing to encode: the size is 0 and the call succeeds.
  if (identifier == nullptr) {
    *length = 0;
    return 0;
  }
  if (slot->data == nullptr && slot->length != 0) return -1;
  const uint32_t room = *length;
  const uint64_t total = 1ull + QASN1_I_numberOfEncodedLengthOctets(slot->length) + slot->length;
  if (total > kMaxSize) {
    *length = static_cast<uint32_t>(kMaxSize);
    return 0;
  }
  *length = static_cast<uint32_t>(total);
  if (output == nullptr || total > room) return 0;
  output[0] = *identifier;
  uint32_t n = 1 + QASN1_I_encodeLength(slot->length, output + 1);
  put(output + n, slot->data, slot->length);
  return 0;
}

// Value 128 gives 00 80 with minimal set and 00 00 00 80 without it; 0x80000000 needs all five
// octets, 00 80 00 00 00.
int32_t QASN1_Integer2BER(uint32_t value, uint8_t* output, uint32_t* length, int32_t minimal) {
  if (length == nullptr) return -1;
  // The value octets start at index 1; index 0 is kept free for a sign octet in front.
  uint8_t octets[5];
  uint32_t n = 0;
  bool leading = minimal != 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t o = static_cast<uint8_t>(value >> shift);
    // Only zeros before the first non-zero octet are dropped; after that leading is false and
    // inner zeros stay.
    if (leading && o == 0) continue;
    leading = false;
    octets[1 + n++] = o;
  }
  const uint8_t* first = octets + 1;
  if (n == 0) {
    octets[1] = 0;  // the value 0 is the single octet 00
    n = 1;
  } else if (octets[1] & 0x80) {
    octets[0] = 0;  // keep the INTEGER positive
    first = octets;
    ++n;
  }
  const uint32_t room = *length;
  *length = n;
  if (output != nullptr && n <= room) std::memcpy(output, first, n);
  return 0;
}

// The top bit is not taken as a sign: FF reads as 255, and 00 80 as 128 because the leading zero
// adds nothing.
int32_t QASN1_BER2Integer(const uint8_t* contents, uint32_t length, uint32_t* value) {
  if (contents == nullptr || value == nullptr || length == 0) return -1;
  uint32_t v = 0;
  for (uint32_t i = 0; i < length; ++i) v = (v << 8) | contents[i];
  *value = v;
  return 0;
}
