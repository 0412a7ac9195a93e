// The encoders: sizes, the two-call convention, INTEGER contents.
#include <gtest/gtest.h>

#include <vector>

#include "test_support/hex.h"
#include "toolkit/asn1/qasn1.h"

namespace {

// Identifier 0 marks a row whose slot holds a complete element, written as it stands; the other
// rows get a header from their identifier. The row with -1 ends the template and gives the
// enclosing 0x30.
const QASN1_templateEntry kSeq[] = {{0, 0x02, 0}, {1, 0x04, 1}, {2, 0, 0}, {0, 0x30, -1}};

TEST(BerEncode, SizeQueryThenExactRoomThenOneShort) {
  std::vector<uint8_t> whole = hex("05 00");
  const uint8_t serial[] = {0x07};
  QASN1_entryBlock slots[3] = {{serial, 1}, {nullptr, 0}, {whole.data(), 2}};
  uint32_t length = 0;
  ASSERT_EQ(QASN1_encode(slots, nullptr, &length, kSeq), 0);
  // 3 octets for 02 01 07, none for the empty optional slot, 2 for the ready-made 05 00, plus 2
  // for the outer header.
  EXPECT_EQ(length, 7u);
  std::vector<uint8_t> out(7, 0xEE);
  // Too little room is not an error: the call returns 0, reports the 7 octets needed and leaves
  // the buffer as it was. A caller must compare the length with its room, because the result does
  // not tell the two outcomes apart.
  length = 6;
  ASSERT_EQ(QASN1_encode(slots, out.data(), &length, kSeq), 0);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(toHex(out), "EE EE EE EE EE EE EE");
  length = 7;
  ASSERT_EQ(QASN1_encode(slots, out.data(), &length, kSeq), 0);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(toHex(out), "30 05 02 01 07 05 00");
}

TEST(BerEncode, OptionalSlotWithDataIsWritten) {
  const uint8_t serial[] = {0x07}, octets[] = {0x41, 0x42};
  // Slot 2 is empty although its row is not optional. With identifier 0 it adds nothing, so the
  // contents are 3 + 4 = 7 octets.
  QASN1_entryBlock slots[3] = {{serial, 1}, {octets, 2}, {nullptr, 0}};
  uint8_t out[16];
  uint32_t length = sizeof out;
  ASSERT_EQ(QASN1_encode(slots, out, &length, kSeq), 0);
  EXPECT_EQ(toHex(out, length), "30 07 02 01 07 04 02 41 42");
}

TEST(BerEncode, LongLengthsAreMinimal) {
  // The sizes sit on both sides of each point where the length field grows: 127 fits in 7F, 128
  // needs 81 80, 256 needs 82 01 00 and 65536 needs 83 01 00 00.
  for (uint32_t n : {127u, 128u, 255u, 256u, 65535u, 65536u}) {
    std::vector<uint8_t> body(n, 0x41);
    QASN1_entryBlock slot{body.data(), n};
    const uint8_t id = 0x04;
    uint32_t length = 0;
    ASSERT_EQ(QASN1_encodeBER(&slot, &id, nullptr, &length), 0);
    std::vector<uint8_t> out(length);
    ASSERT_EQ(QASN1_encodeBER(&slot, &id, out.data(), &length), 0);
    ASSERT_EQ(length, out.size());
    EXPECT_EQ(QASN1_lengthBER(out.data(), length), length) << n;
    // Counts the leading length octet too. For n = 256 that is 3, so the element takes 1 + 3 + 256
    // = 260 octets.
    const uint32_t lenOctets = n < 128 ? 1 : n < 256 ? 2 : n < 65536 ? 3 : 4;
    EXPECT_EQ(length, 1 + lenOctets + n);
    if (n >= 128) {
      // The low seven bits of the first length octet count the octets that follow it, hence 0x82
      // for n = 256.
      EXPECT_EQ(out[1], 0x80 | (lenOctets - 1));
    }
  }
}

TEST(BerEncode, EncodeBerWithoutIdentifierOrRoom) {
  const uint8_t body[] = {1, 2, 3};
  QASN1_entryBlock slot{body, 3};
  // A non-zero start value shows that the call without an identifier sets the length to 0 itself.
  uint32_t length = 100;
  ASSERT_EQ(QASN1_encodeBER(&slot, nullptr, nullptr, &length), 0);
  EXPECT_EQ(length, 0u);
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  const uint8_t id = 0x04;
  length = 4;
  ASSERT_EQ(QASN1_encodeBER(&slot, &id, out, &length), 0);
  // One identifier octet, one length octet and three of contents make 5, one more than the room of
  // 4, so nothing is written.
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(toHex(out, 4), "EE EE EE EE");
}

TEST(BerEncode, SlotWithLengthButNoDataIsRefused) {
  // Null data is accepted only together with length 0. The size query already refuses this slot,
  // before there is any output.
  QASN1_entryBlock slots[3] = {{nullptr, 3}, {nullptr, 0}, {nullptr, 0}};
  uint32_t length = 0;
  EXPECT_EQ(QASN1_encode(slots, nullptr, &length, kSeq), -1);
  EXPECT_EQ(QASN1_encode(slots, nullptr, nullptr, kSeq), -1);
}

TEST(BerEncode, DecodeOfEncodeGivesTheSlotsBack) {
  const uint8_t serial[] = {0x01, 0x00}, octets[] = {0xFF};
  // Slot 2 has to carry its own header because its row has identifier 0, and decoding returns that
  // header as well. The other two slots hold contents only, in both directions.
  std::vector<uint8_t> whole = hex("31 03 0C 01 41");
  QASN1_entryBlock slots[3] = {{serial, 2}, {octets, 1}, {whole.data(), 5}};
  uint8_t out[32];
  uint32_t length = sizeof out;
  ASSERT_EQ(QASN1_encode(slots, out, &length, kSeq), 0);
  QASN1_entryBlock back[3] = {};
  ASSERT_EQ(QASN1_decodePtrLen(out, length, back, kSeq), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(toHex(back[i].data, back[i].length), toHex(slots[i].data, slots[i].length));
}

// With minimal 1 the contents are as short as the value allows; with 0 they are at least four
// octets.
struct IntCase {
  uint32_t value;
  int32_t minimal;
  const char* contents;
};

// INTEGER contents are signed, so a value whose top bit would be set gets a leading 00: 0x80
// becomes 00 80. This holds for the fixed width too, where 0x80000000 takes five octets. For
// 0x00800000 the minimal form keeps the zero octet that serves as the sign.
const IntCase kIntegers[] = {
    {0, 1, "00"},
    {0x80, 1, "00 80"},
    {0x1234, 1, "12 34"},
    {0x1234, 0, "00 00 12 34"},
    {0, 0, "00 00 00 00"},
    {0x7F, 1, "7F"},
    {0xFFFFFFFF, 1, "00 FF FF FF FF"},
    {0x80000000, 0, "00 80 00 00 00"},
    {0x00800000, 1, "00 80 00 00"},
};

TEST(BerInteger, Integer2BerTable) {
  for (const IntCase& c : kIntegers) {
    SCOPED_TRACE(c.contents);
    std::vector<uint8_t> want = hex(c.contents);
    uint32_t length = 0;
    ASSERT_EQ(QASN1_Integer2BER(c.value, nullptr, &length, c.minimal), 0);
    EXPECT_EQ(length, want.size());  // the size query counts the leading 00 too
    uint8_t out[8] = {};
    length = 8;
    ASSERT_EQ(QASN1_Integer2BER(c.value, out, &length, c.minimal), 0);
    EXPECT_EQ(toHex(out, length), c.contents);
    // Starting from 1 makes the rows with value 0 prove that the reader stores its result.
    uint32_t back = 1;
    ASSERT_EQ(QASN1_BER2Integer(out, length, &back), 0);
    EXPECT_EQ(back, c.value);
  }
}

TEST(BerInteger, Integer2BerWritesNothingWithoutRoom) {
  // The value needs 5 octets, so 4 is one short. Room 0 with a real buffer behaves like any other
  // short room.
  for (uint32_t room : {0u, 1u, 4u}) {
    uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t length = room;
    ASSERT_EQ(QASN1_Integer2BER(0xFFFFFFFF, out, &length, 1), 0);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(toHex(out, 8), "EE EE EE EE EE EE EE EE") << room;
  }
}

TEST(BerInteger, Ber2IntegerKeepsLow32BitsAndRefusesEmpty) {
  std::vector<uint8_t> c = hex("01 02 03 04 05");
  uint32_t v = 0;
  // Each octet shifts the value left by eight bits, so the fifth pushes 01 out. Five octets have
  // to be accepted because 00 FF FF FF FF is how 0xFFFFFFFF is written.
  ASSERT_EQ(QASN1_BER2Integer(c.data(), 5, &v), 0);
  EXPECT_EQ(v, 0x02030405u);
  EXPECT_EQ(QASN1_BER2Integer(c.data(), 0, &v), -1);
  EXPECT_EQ(QASN1_BER2Integer(nullptr, 1, &v), -1);
}

}  // namespace
