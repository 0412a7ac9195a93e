/*
 * Decodes one level of a BER element by walking a template's rows in step with the element's
 * fields, and adds size, comparison and row-cursor helpers. The template decoders meet in
 * decodeFields, where the Store type decides whether a slot is pointed at the field or receives a
 * copy. Forms without a length first measure the element from its own header, then call the
 * bounded form with that size. In the pointer forms the slots refer to the caller's octets, so
 * they hold only as long as that memory does.
 */
#include <cstring>

#include "toolkit/asn1/ber_element.h"
#include "toolkit/asn1/qasn1.h"

namespace {

// What a slot receives in the pointer and in the copying form.
struct PointTo {
  static void absent(QASN1_entryBlock& slot) {
    slot.data = nullptr;
    slot.length = 0;
  }
  static void take(QASN1_entryBlock& slot, const uint8_t* src, uint32_t n) {
    slot.data = src;
    slot.length = n;
  }
};

// An absent field changes only the length here; data stays as it is because it is the caller's
// buffer.
struct CopyInto {
  static void absent(QASN1_entryBlock& slot) { slot.length = 0; }
  // On input slot.length is the capacity, so it must be tested before it is overwritten with the
  // field's size. A buffer that is too small stays untouched while the length still tells the
  // caller how much is needed.
  static void take(QASN1_entryBlock& slot, const uint8_t* src, uint32_t n) {
    // The slot's buffer is the caller's writable buffer by contract of the copying forms.
    if (slot.data != nullptr && slot.length >= n && n > 0)
      std::memmove(const_cast<uint8_t*>(slot.data), src, n);
    slot.length = n;
  }
};

bool isOptional(const QASN1_templateEntry& row) { return row.optional != QASN1_MANDATORY; }

// Checks the enclosing header, then gives each row either the field at the cursor or "absent".
// Slots are written as the walk goes, so after a non-zero result the earlier ones may already be
// filled.
template <typename Store>
int32_t decodeFields(const uint8_t* element, uint32_t available, QASN1_entryBlock* slots,
                     const QASN1_templateEntry* fields) {
  if (slots == nullptr || fields == nullptr) return -1;
  QASN1_element outer;
  if (!QASN1_I_decode(element, available, &outer)) return -1;
  // The closing 00 00 of an indefinite element is not a field.
  const uint32_t walk = outer.indefinite ? outer.contentsLength - 2 : outer.contentsLength;

  // With no contents there is no field to match. The loop still visits each row after finding a
  // mandatory one, so that all named slots are marked absent before -1 is returned.
  if (walk == 0) {
    bool missing = false;
    for (const QASN1_templateEntry* row = fields; row->optional != QASN1_END; ++row) {
      Store::absent(slots[row->slot]);
      if (!isOptional(*row)) missing = true;
    }
    return missing ? -1 : 0;
  }

  // The enclosing identifier is stored in the end row, so that row has to be found before the walk
  // can start.
  const QASN1_templateEntry* end = fields;
  while (end->optional != QASN1_END) ++end;
  if (element[0] != static_cast<uint8_t>(end->identifier)) return -1;

  const uint8_t* cursor = outer.contents;
  uint32_t used = 0;
  for (const QASN1_templateEntry* row = fields; row != end; ++row) {
    QASN1_entryBlock& slot = slots[row->slot];
    // Once the contents are used up the cursor must not be decoded; the remaining rows can only be
    // absent, which is an error for a mandatory one.
    if (used == walk) {
      Store::absent(slot);
      if (!isOptional(*row)) return -1;
      continue;
    }
    QASN1_element field;
    // The bound is what is left of the parent's contents, so a field cannot reach beyond its
    // parent. For 30 06 02 01 05 04 01 AA walk is 6, and the two fields of 3 octets bring used to
    // 3 and then 6.
    if (!QASN1_I_decode(cursor, walk - used, &field)) return -1;
    const uint32_t total = QASN1_I_getLength(field);
    const uint8_t want = static_cast<uint8_t>(row->identifier);
    // The cursor stays put, so the next row is tried on the same field. With rows "optional 02,
    // mandatory 04" and contents 04 01 AA, the first slot becomes absent and the second receives
    // AA.
    if (isOptional(*row) && want != 0 && want != cursor[0]) {
      Store::absent(slot);
      continue;
    }
    if (want != 0 && want != cursor[0]) return 1;
    // A whole-element row takes the header too, hence the cursor and total instead of the
    // contents, and its slot can itself be decoded as an element.
    if (want != 0)
      Store::take(slot, field.contents, field.contentsLength);
    else
      Store::take(slot, cursor, total);
    cursor += total;
    used += total;
  }
  return 0;
}

}  // namespace

int32_t QASN1_decodePtrLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slots,
                           const QASN1_templateEntry* fields) {
  return decodeFields<PointTo>(element, available, slots, fields);
}

int32_t QASN1_decodePtr(const uint8_t* element, QASN1_entryBlock* slots,
                        const QASN1_templateEntry* fields) {
  uint32_t total = QASN1_computeLengthBER(element);
  if (total == 0) return -1;
  return QASN1_decodePtrLen(element, total, slots, fields);
}

int32_t QASN1_decodeLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slots,
                        const QASN1_templateEntry* fields) {
  return decodeFields<CopyInto>(element, available, slots, fields);
}

int32_t QASN1_decode(const uint8_t* element, QASN1_entryBlock* slots,
                     const QASN1_templateEntry* fields) {
  uint32_t total = QASN1_computeLengthBER(element);
  if (total == 0) return -1;
  return QASN1_decodeLen(element, total, slots, fields);
}

// For a BIT STRING the descriptor's contents start after the unused-bits octet, so 03 02 00 AB
// yields the single octet AB.
int32_t QASN1_decodeBERLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slot) {
  QASN1_element e;
  if (slot == nullptr || !QASN1_I_decode(element, available, &e)) return -1;
  CopyInto::take(*slot, e.contents, e.contentsLength);
  return 0;
}

int32_t QASN1_decodeBER(const uint8_t* element, QASN1_entryBlock* slot) {
  uint32_t total = QASN1_computeLengthBER(element);
  if (total == 0) return -1;
  return QASN1_decodeBERLen(element, total, slot);
}

int32_t QASN1_decodeBERPtrLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slot) {
  QASN1_element e;
  if (slot == nullptr || !QASN1_I_decode(element, available, &e)) return -1;
  slot->data = e.contents;
  slot->length = e.contentsLength;
  return 0;
}

// 0 can stand for malformed because even the smallest element has two octets, identifier and
// length.
uint32_t QASN1_lengthBER(const uint8_t* element, uint32_t available) {
  QASN1_element e;
  if (!QASN1_I_decode(element, available, &e)) return 0;
  return QASN1_I_getLength(e);
}

// The bound is the largest 32-bit value, so nothing but the element's own header limits the
// reading; the caller must hold the complete element.
uint32_t QASN1_computeLengthBER(const uint8_t* element) {
  return QASN1_lengthBER(element, 0xFFFFFFFFu);
}

// Identifier octets are compared first, then the contents, so 04 01 AA equals 04 81 01 AA although
// the second has a long-form length.
int32_t QASN1_compareBERLen(const uint8_t* a, uint32_t aAvailable, const uint8_t* b,
                            uint32_t bAvailable) {
  QASN1_element x, y;
  if (!QASN1_I_decode(a, aAvailable, &x) || !QASN1_I_decode(b, bAvailable, &y)) return -1;
  if (x.identifierOctets != y.identifierOctets ||
      std::memcmp(x.identifier, y.identifier, x.identifierOctets) != 0)
    return 1;
  // Raw contents, so that BIT STRINGs with different unused-bits counts differ.
  const uint32_t n = QASN1_I_rawContentsLength(x);
  if (n != QASN1_I_rawContentsLength(y)) return 1;
  return n == 0 || std::memcmp(QASN1_I_rawContents(x), QASN1_I_rawContents(y), n) == 0 ? 0 : 1;
}

int32_t QASN1_compareBER(const uint8_t* a, const uint8_t* b) {
  return QASN1_compareBERLen(a, 0xFFFFFFFFu, b, 0xFFFFFFFFu);
}

// Begin with the resetting call, which sets the cursor to row 0, then call until null is returned.
// Once finished, further calls return null and leave the outputs alone until the next reset.
QASN1_entryBlock* QASN1_getNextField(QASN1_entryBlock* slots, int32_t* optional,
                                     uint8_t* identifier, uint32_t* cursor,
                                     const QASN1_templateEntry* fields) {
  if (cursor == nullptr) return nullptr;
  if (slots == nullptr && optional == nullptr && identifier == nullptr) {
    *cursor = 0;
    return nullptr;
  }
  if (slots == nullptr || fields == nullptr || *cursor == QASN1_CURSOR_FINISHED) return nullptr;
  const QASN1_templateEntry& row = fields[*cursor];
  if (identifier != nullptr) *identifier = static_cast<uint8_t>(row.identifier);
  // The identifier was stored just above, so at the end row the caller has received the enclosing
  // element's identifier along with the null result.
  if (row.optional == QASN1_END) {
    if (optional != nullptr) *optional = 0;
    *cursor = QASN1_CURSOR_FINISHED;
    return nullptr;
  }
  if (optional != nullptr) *optional = row.optional;
  ++*cursor;
  return &slots[row.slot];
}
