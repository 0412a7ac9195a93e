// The certificate info record against bytes written by hand: the record, its compressed
// and packed form for even and odd lengths, records of another format, and malformed ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "user/records/info_record.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::user::InfoRecord;

// Because 7 is odd, the 128 values all differ modulo 256, so shifted or swapped bytes would show
// in a comparison.
std::vector<uint8_t> signature128() {
  std::vector<uint8_t> s(128);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i * 7 + 1);
  return s;
}

TEST(InfoRecord, OneLetterNicknameVendor3And128ByteSignatureIs146Bytes) {
  const auto sig = signature128();
  std::vector<uint8_t> record;
  ASSERT_EQ(vriq::user::buildInfoRecord(3, u"a", sig.data(), 128, record), 0);
  // Numbers are stored low byte first: four bytes of format, four of vendor, two of nickname size,
  // the nickname, then two of data length. The nickname size is in bytes and includes the
  // terminator, so one letter gives 4.
  std::vector<uint8_t> expected = {0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0x61, 0, 0, 0, 0x80, 0};
  expected.insert(expected.end(), sig.begin(), sig.end());
  // Two zero bytes follow the data: 4 + 4 + 2 + 4 + 2 + 128 + 2 = 146.
  expected.insert(expected.end(), {0, 0});
  ASSERT_EQ(expected.size(), 146u);
  EXPECT_EQ(record, expected);

  InfoRecord r;
  ASSERT_EQ(vriq::user::parseInfoRecord(record.data(), record.size(), r), 0);
  EXPECT_EQ(r.format, 0u);
  EXPECT_EQ(r.vendorID, 3u);
  EXPECT_EQ(r.nickname, u"a");
  EXPECT_EQ(r.nicknameSize, 4);
  ASSERT_EQ(r.dataLength, 128);
  EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + 128), sig);
  // Nicknames match without regard to case, but over their whole length.
  EXPECT_TRUE(vriq::user::recordIsNickname(r, u"A"));
  EXPECT_FALSE(vriq::user::recordIsNickname(r, u"ab"));
}

// Compressed by hand: E0..EE stand for 1..15 zero bytes.
TEST(InfoRecord, PackedUnitsForEvenAndOddCompressedLengths) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::u16string units;
  };
  // The first byte of each pair goes into the low half of a unit, so E3 03 becomes 0x03E3.
  // Compressed data holds no zero byte, so a zero high half in the last unit can only be filling
  // for an odd length.
  const Case cases[] = {
      // 00x4 03 00x3 04 00 61 00x3 02 00 01 02 00x2: twelve bytes, six units.
      {"even", {1, 2}, {0x03E3, 0x04E2, 0x61E0, 0x02E2, 0x01E0, 0xE102}},
      // eleven bytes: the last unit holds E1 alone.
      {"odd", {1}, {0x03E3, 0x04E2, 0x61E0, 0x01E2, 0x01E0, 0x00E1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> record;
    ASSERT_EQ(vriq::user::buildInfoRecord(3, u"a", c.data.data(), static_cast<uint32_t>(c.data.size()), record),
              0);
    std::u16string path;
    ASSERT_EQ(vriq::user::packInfoRecord(record, path), 0);
    EXPECT_EQ(path, c.units);
    std::vector<uint8_t> back;
    // The records are 20 and 19 bytes long, so a starting size of 16 has to grow in both cases.
    ASSERT_EQ(vriq::user::unpackInfoRecord(path.c_str(), path.size(), 16, back), 0);
    InfoRecord r;
    ASSERT_EQ(vriq::user::parseInfoRecord(back.data(), back.size(), r), 0);
    EXPECT_EQ(r.vendorID, 3u);
    EXPECT_EQ(r.nickname, u"a");
    EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.dataLength), c.data);
  }
}

TEST(InfoRecord, NonzeroFormatHasNoVendorFieldAndReportsVendor1) {
  // The nickname size comes directly after the format here. The record also ends with its data, so
  // parsing does not need the two zero bytes that buildInfoRecord adds.
  const std::vector<uint8_t> bytes = {7, 0, 0, 0, 4, 0, 0x62, 0, 0, 0, 1, 0, 0xAB};
  InfoRecord r;
  ASSERT_EQ(vriq::user::parseInfoRecord(bytes.data(), bytes.size(), r), 0);
  EXPECT_EQ(r.format, 7u);
  EXPECT_EQ(r.vendorID, 1u);
  EXPECT_EQ(r.nickname, u"b");
  ASSERT_EQ(r.dataLength, 1);
  EXPECT_EQ(r.data[0], 0xAB);
}

TEST(InfoRecord, MalformedRecordsAreRefusedWithinTheirLength) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each row breaks one rule. A size may not reach past the end, as with 6 declared and four bytes
  // left. A nickname size must be even and not zero, and the only zero unit in the nickname must
  // be its last.
  const Case cases[] = {
      {"empty", {}},
      {"short format", {0, 0, 0}},
      {"no vendor", {0, 0, 0, 0, 3, 0}},
      {"no nickname size", {0, 0, 0, 0, 3, 0, 0, 0, 4}},
      {"nickname past end", {0, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0x61, 0, 0, 0}},
      {"odd nickname size", {0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0x61, 0, 0, 0, 0}},
      {"zero nickname size", {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
      {"nickname without terminator", {0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0x61, 0, 0x62, 0, 0, 0}},
      {"zero unit inside nickname", {0, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 0x61, 0, 0, 0, 0, 0}},
      {"no data length", {0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0x61, 0, 0, 0, 1}},
      {"data past end", {0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0x61, 0, 0, 0, 3, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exact(c.bytes);  // exactly its size for the sanitizers
    InfoRecord r;
    EXPECT_EQ(vriq::user::parseInfoRecord(exact.data(), exact.size(), r), VRIQ_ERR_DECODE);
  }
}

TEST(InfoRecord, NicknameLimitIs515Units) {
  std::vector<uint8_t> record;
  // The limit counts units without the terminator, so the largest nickname size field is (515 + 1)
  // * 2 = 1032 bytes.
  const std::u16string fits(515, u'n');
  ASSERT_EQ(vriq::user::buildInfoRecord(3, fits.c_str(), nullptr, 0, record), 0);
  InfoRecord r;
  ASSERT_EQ(vriq::user::parseInfoRecord(record.data(), record.size(), r), 0);
  EXPECT_EQ(r.nickname, fits);
  const std::u16string over(516, u'n');
  EXPECT_EQ(vriq::user::buildInfoRecord(3, over.c_str(), nullptr, 0, record), VRIQ_ERR_BAD_PARAMETER);
}

// A record of mostly zeros expands fifteen-fold; the buffer grows from one byte to fit.
TEST(InfoRecord, ExpansionGrowsFromASmallBufferAndStopsAtTheLargestExpansion) {
  // The data and the two closing zeros form a run of 6002, which packs into 400 codes of fifteen
  // and one of two. The 6018-byte record thus shrinks to 408 bytes, or 204 units.
  const std::vector<uint8_t> zeros(6000, 0);
  std::vector<uint8_t> record;
  ASSERT_EQ(vriq::user::buildInfoRecord(0, u"z", zeros.data(), 6000, record), 0);
  std::u16string path;
  ASSERT_EQ(vriq::user::packInfoRecord(record, path), 0);
  std::vector<uint8_t> back;
  ASSERT_EQ(vriq::user::unpackInfoRecord(path.c_str(), path.size(), 1, back), 0);
  // Equality also covers the size, so the grown buffer must be trimmed to the bytes actually
  // expanded.
  EXPECT_EQ(back, record);
  // A dangling escape never fits and is not retried forever.
  const char16_t escape[] = {0xEF61};  // bytes 61 EF: the escape ends the input
  EXPECT_EQ(vriq::user::unpackInfoRecord(escape, 1, 1, back), VRIQ_ERR_DECODE);
}

}  // namespace
