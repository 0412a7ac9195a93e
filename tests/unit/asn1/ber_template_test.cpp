// Template decoding in both forms, and the template cursor.
#include <gtest/gtest.h>

#include <vector>

#include "test_support/hex.h"
#include "toolkit/asn1/qasn1.h"

namespace {

// Each row gives the slot index, the identifier and whether the field is optional; the row with -1
// ends the list and names the enclosing element.
const QASN1_templateEntry kTwoOptional[] = {{0, 0x02, 1}, {1, 0x04, 1}, {0, 0x30, -1}};
const QASN1_templateEntry kOneMandatory[] = {{0, 0x02, 0}, {0, 0x30, -1}};
// version [0] optional, serial INTEGER, whole element, optional any.
const QASN1_templateEntry kMixed[] = {
    {0, 0xA0, 1}, {1, 0x02, 0}, {2, 0, 0}, {3, 0, 1}, {0, 0x30, -1}};
// Rows with identifier 0 accept any element and keep its header; the 0x03 row yields contents
// only.
const QASN1_templateEntry kSigned[] = {{0, 0, 0}, {1, 0, 0}, {2, 0x03, 0}, {0, 0x30, -1}};

std::string slotHex(const QASN1_entryBlock& s) { return toHex(s.data, s.length); }

// The slots point into der, so a test that reads contents afterwards keeps the vector in a
// variable. Tests that pass a temporary look only at the result, the lengths or a null pointer.
int32_t decodePtr(const std::vector<uint8_t>& der, QASN1_entryBlock* slots,
                  const QASN1_templateEntry* t) {
  return QASN1_decodePtrLen(der.data(), static_cast<uint32_t>(der.size()), slots, t);
}

TEST(BerTemplate, EmptySequenceWithOptionalRows) {
  // The slots start with stale values to show that the decoder resets those of absent optional
  // fields, so callers need not clear them first.
  QASN1_entryBlock slots[2] = {{reinterpret_cast<const uint8_t*>("x"), 5}, {nullptr, 7}};
  EXPECT_EQ(decodePtr(hex("30 00"), slots, kTwoOptional), 0);
  EXPECT_EQ(slots[0].length, 0u);
  EXPECT_EQ(slots[1].length, 0u);
  EXPECT_EQ(slots[0].data, nullptr);
  // The enclosing identifier is not checked when every row is optional and nothing is inside.
  EXPECT_EQ(decodePtr(hex("31 00"), slots, kTwoOptional), 0);
}

TEST(BerTemplate, EmptyElementWithMandatoryRowFails) {
  // An empty element lacks its mandatory field whatever its own identifier is, so both calls give
  // -1.
  QASN1_entryBlock slot{};
  EXPECT_EQ(decodePtr(hex("30 00"), &slot, kOneMandatory), -1);
  EXPECT_EQ(decodePtr(hex("31 00"), &slot, kOneMandatory), -1);
}

TEST(BerTemplate, WrongEnclosingIdentifier) {
  QASN1_entryBlock slot{};
  EXPECT_EQ(decodePtr(hex("31 03 02 01 05"), &slot, kOneMandatory), -1);
}

TEST(BerTemplate, MandatoryTaggedRowWithOtherIdentifierGivesOne) {
  QASN1_entryBlock slot{};
  // The field is well formed but is an OCTET STRING where an INTEGER is required. That gives 1,
  // which lets a caller tell another structure from a malformed one, reported as -1.
  EXPECT_EQ(decodePtr(hex("30 03 04 01 05"), &slot, kOneMandatory), 1);
}

TEST(BerTemplate, MissingMandatoryAfterContentsEnd) {
  QASN1_entryBlock slots[4] = {};
  // The absent A0 row is skipped and the serial row takes 02 01 05. The third row is mandatory and
  // finds no octets left, which is -1 and not the 1 of a wrong identifier.
  EXPECT_EQ(decodePtr(hex("30 03 02 01 05"), slots, kMixed), -1);
}

TEST(BerTemplate, OptionalRowsSkipAndTake) {
  // No version; serial; whole element; the optional any-row takes the next element.
  std::vector<uint8_t> der = hex("30 0C 02 01 07 30 02 05 00 81 03 41 42 43");
  QASN1_entryBlock slots[4] = {};
  ASSERT_EQ(decodePtr(der, slots, kMixed), 0);
  EXPECT_EQ(slots[0].length, 0u);
  EXPECT_EQ(slotHex(slots[1]), "07");
  EXPECT_EQ(slotHex(slots[2]), "30 02 05 00");
  EXPECT_EQ(slotHex(slots[3]), "81 03 41 42 43");
  // Slots point into the element.
  EXPECT_EQ(slots[1].data, der.data() + 4);
}

TEST(BerTemplate, ExtraElementsAreIgnored) {
  QASN1_entryBlock slot{};
  std::vector<uint8_t> der = hex("30 06 02 01 05 02 01 06");
  // Success does not mean that all contents were used: the second INTEGER is passed over without a
  // sign. A caller that requires an exact structure has to check this itself.
  ASSERT_EQ(decodePtr(der, &slot, kOneMandatory), 0);
  EXPECT_EQ(slotHex(slot), "05");
}

TEST(BerTemplate, MalformedFieldInsideFails) {
  QASN1_entryBlock slot{};
  // The inner element claims more than the enclosing contents hold.
  EXPECT_EQ(decodePtr(hex("30 03 02 02 05 06"), &slot, kOneMandatory), -1);
}

TEST(BerTemplate, TaggedBitStringRowHoldsBitOctets) {
  // The signature row drops the unused-bits octet 07, while a row with identifier 0 would return
  // 03 02 07 80.
  std::vector<uint8_t> der = hex("30 0A 30 02 05 00 30 00 03 02 07 80");
  QASN1_entryBlock slots[3] = {};
  ASSERT_EQ(decodePtr(der, slots, kSigned), 0);
  EXPECT_EQ(slotHex(slots[2]), "80");
}

TEST(BerTemplate, NonMinimalLengthsDecodeLikeMinimal) {
  // In padded the inner element 02 82 00 01 05 takes 5 octets and the outer length says 5. In
  // short1 the outer length says 4, so the inner element runs one octet past it and is refused.
  std::vector<uint8_t> minimal = hex("30 03 02 01 05"), longForm = hex("30 81 03 02 01 05"),
                       padded = hex("30 84 00 00 00 05 02 82 00 01 05"),
                       short1 = hex("30 84 00 00 00 04 02 82 00 01 05");
  QASN1_entryBlock a{}, b{}, c{};
  ASSERT_EQ(decodePtr(minimal, &a, kOneMandatory), 0);
  ASSERT_EQ(decodePtr(longForm, &b, kOneMandatory), 0);
  ASSERT_EQ(decodePtr(padded, &c, kOneMandatory), 0);
  EXPECT_EQ(slotHex(a), "05");
  EXPECT_EQ(slotHex(b), "05");
  EXPECT_EQ(slotHex(c), "05");
  EXPECT_EQ(decodePtr(short1, &c, kOneMandatory), -1);
}

TEST(BerTemplate, IndefiniteEnclosingElement) {
  QASN1_entryBlock slots[2] = {};
  std::vector<uint8_t> der = hex("30 80 02 01 05 00 00");
  ASSERT_EQ(decodePtr(der, slots, kTwoOptional), 0);
  EXPECT_EQ(slotHex(slots[0]), "05");
  EXPECT_EQ(slots[1].length, 0u);
  // The closing 00 00 is not a field, so an optional any-row finds nothing.
  const QASN1_templateEntry anyAfter[] = {{0, 0x02, 0}, {1, 0, 1}, {0, 0x30, -1}};
  // The slot is made stale again, so that a length of 0 must come from this decode and not from
  // the previous one.
  slots[1] = {reinterpret_cast<const uint8_t*>("x"), 1};
  ASSERT_EQ(decodePtr(der, slots, anyAfter), 0);
  EXPECT_EQ(slots[1].length, 0u);
  QASN1_entryBlock slot{};
  // The end marker does not count as a field, so the mandatory row finds nothing.
  EXPECT_EQ(decodePtr(hex("30 80 00 00"), &slot, kOneMandatory), -1);
}

TEST(BerTemplate, ShortAvailableLengthBoundsTheDecode) {
  std::vector<uint8_t> der = hex("30 03 02 01 05");
  QASN1_entryBlock slot{};
  // The header promises 3 contents octets, but only 2 of them lie within the 4 available.
  EXPECT_EQ(QASN1_decodePtrLen(der.data(), 4, &slot, kOneMandatory), -1);
  // The form without a length trusts the element's own header, so its caller must know that the
  // whole element is in memory.
  EXPECT_EQ(QASN1_decodePtr(der.data(), &slot, kOneMandatory), 0);
}

TEST(BerTemplate, CopyingFormSizePassThenCopyPass) {
  std::vector<uint8_t> der = hex("30 0A 30 02 05 00 30 00 03 02 07 80");
  QASN1_entryBlock slots[3] = {};
  // With null data pointers this pass only measures. The lengths it leaves in the slots then serve
  // as capacities for the copying pass.
  ASSERT_EQ(QASN1_decodeLen(der.data(), static_cast<uint32_t>(der.size()), slots, kSigned), 0);
  EXPECT_EQ(slots[0].length, 4u);
  EXPECT_EQ(slots[1].length, 2u);
  EXPECT_EQ(slots[2].length, 1u);
  // One octet for each the size pass asked for, 4 + 2 + 1. The EE filling shows which places were
  // not written.
  std::vector<uint8_t> copy(7, 0xEE);
  slots[0].data = copy.data();
  slots[1] = {copy.data() + 4, 1};  // one short: not copied, size reported
  slots[2].data = copy.data() + 6;
  // The result is 0 although slot 1 was too small and its two places still hold EE. Only its
  // length, 2 against a capacity of 1, tells the caller that this field was not copied.
  ASSERT_EQ(QASN1_decode(der.data(), slots, kSigned), 0);
  EXPECT_EQ(toHex(copy), "30 02 05 00 EE EE 80");
  EXPECT_EQ(slots[1].length, 2u);
}

TEST(BerTemplate, CursorWalksRowsAndEndsWithEnclosingIdentifier) {
  QASN1_entryBlock slots[4] = {};
  uint32_t cursor = 77;
  // Calling without slots starts a walk: it sets the cursor to 0 whatever it held before.
  EXPECT_EQ(QASN1_getNextField(nullptr, nullptr, nullptr, &cursor, kMixed), nullptr);
  EXPECT_EQ(cursor, 0u);
  int32_t optional = -5;
  uint8_t id = 0;
  const uint32_t expectSlots[] = {0, 1, 2, 3};
  const uint8_t expectIds[] = {0xA0, 0x02, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(QASN1_getNextField(slots, &optional, &id, &cursor, kMixed), &slots[expectSlots[i]]);
    EXPECT_EQ(id, expectIds[i]);
    EXPECT_EQ(optional, kMixed[i].optional);
  }
  // The closing row has no slot, so the walk returns null here but still hands out the enclosing
  // identifier. An id read after a null result is therefore meaningful on this first call.
  EXPECT_EQ(QASN1_getNextField(slots, &optional, &id, &cursor, kMixed), nullptr);
  EXPECT_EQ(id, 0x30);
  EXPECT_EQ(optional, 0);
  EXPECT_EQ(cursor, QASN1_CURSOR_FINISHED);
  // A finished cursor stays finished, so further calls return null and do not read beyond the last
  // row.
  EXPECT_EQ(QASN1_getNextField(slots, &optional, &id, &cursor, kMixed), nullptr);
  EXPECT_EQ(QASN1_getNextField(nullptr, &optional, &id, &cursor, kMixed), nullptr);
}

}  // namespace
