// UTCTime and GeneralizedTime: decoding with checks, encoding, comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/asn1/qasn1.h"

namespace {

// The length goes into a single octet, so the text must be shorter than 128 characters.
std::vector<uint8_t> timeElement(uint8_t id, const std::string& text) {
  std::vector<uint8_t> e(2 + text.size());
  e[0] = id;
  e[1] = static_cast<uint8_t>(text.size());
  std::memcpy(e.data() + 2, text.data(), text.size());
  return e;
}

// The month counts from 0 as in struct tm, while the year is written in full and reduced by 1900
// in the test.
struct TimeCase {
  uint8_t id;
  const char* text;
  int year, mon, mday, hour, min, sec;  // year as written in full; year 0 = refused
};

// Two-digit years from 50 up belong to the 1900s and those below to the 2000s, so 49 is 2049 and
// 50 is 1950. Only the digits are decoded, 12 for a UTCTime and 14 for a GeneralizedTime; with
// +0100 the hour therefore stays 0. The refused rows break one rule each, including characters
// that a lenient number parser would accept, such as a space or a minus sign.
const TimeCase kTimes[] = {
    {23, "490101000000Z", 2049, 0, 1, 0, 0, 0},
    {23, "500101000000Z", 1950, 0, 1, 0, 0, 0},
    {24, "20500101000000Z", 2050, 0, 1, 0, 0, 0},
    {23, "991231235959Z", 1999, 11, 31, 23, 59, 59},
    {23, "000229120000Z", 2000, 1, 29, 12, 0, 0},  // 2000 is a leap year
    {24, "21000229000000Z", 0, 0, 0, 0, 0, 0},     // 2100 is not
    {24, "19960229000000Z", 1996, 1, 29, 0, 0, 0},
    {23, "010229000000Z", 0, 0, 0, 0, 0, 0},
    {23, "000001000000Z", 0, 0, 0, 0, 0, 0},  // month 00
    {23, "001301000000Z", 0, 0, 0, 0, 0, 0},  // month 13
    {23, "000100000000Z", 0, 0, 0, 0, 0, 0},  // day 00
    {23, "000431000000Z", 0, 0, 0, 0, 0, 0},  // April 31
    {23, "000101240000Z", 0, 0, 0, 0, 0, 0},
    {23, "000101006000Z", 0, 0, 0, 0, 0, 0},
    {23, "000101000060Z", 0, 0, 0, 0, 0, 0},  // no leap seconds
    {23, "0001010000 0Z", 0, 0, 0, 0, 0, 0},
    {23, "00010100000AZ", 0, 0, 0, 0, 0, 0},
    {23, "-00101000000Z", 0, 0, 0, 0, 0, 0},
    {23, "0001010000Z", 0, 0, 0, 0, 0, 0},      // no seconds: too few digits
    {23, "000101000000", 2000, 0, 1, 0, 0, 0},  // the zone is not read
    {23, "000101000000+0100", 2000, 0, 1, 0, 0, 0},
    {24, "20000101000000.5Z", 2000, 0, 1, 0, 0, 0},
    {24, "000001010000Z", 0, 0, 0, 0, 0, 0},    // too few digits for a GeneralizedTime
    {24, "00000101000000Z", 0, 0, 0, 0, 0, 0},  // year 0 decodes; checked separately below
};

TEST(BerTime, DecodeTable) {
  for (const TimeCase& c : kTimes) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> e = timeElement(c.id, c.text);
    struct tm t;
    // The filling makes any field that the decoder does not set stand out, both in the cleared
    // struct of a refusal and in tm_wday, tm_yday and tm_isdst of a success.
    std::memset(&t, 0x55, sizeof t);
    int32_t rc = QASN1_DecodeTimeLen(&t, e.data(), static_cast<uint32_t>(e.size()));
    // This row has year 0 without being refused, so it is handled before the test that takes year
    // 0 as refusal. The result is 0 - 1900.
    if (std::string(c.text) == "00000101000000Z") {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(t.tm_year, -1900);
      continue;
    }
    if (c.year == 0) {
      EXPECT_EQ(rc, -1);
      struct tm zero {};
      EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0) << "a refused time leaves a cleared tm";
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(t.tm_year, c.year - 1900);
    EXPECT_EQ(t.tm_mon, c.mon);
    EXPECT_EQ(t.tm_mday, c.mday);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.min);
    EXPECT_EQ(t.tm_sec, c.sec);
    EXPECT_EQ(t.tm_wday, 0);
    EXPECT_EQ(t.tm_yday, 0);
    EXPECT_EQ(t.tm_isdst, 0);
  }
}

TEST(BerTime, BoundsAndIdentifiers) {
  struct tm t;
  std::vector<uint8_t> e = timeElement(23, "490101000000Z");
  // Two header octets and twelve digits make 14; the closing Z is not needed, as the next call
  // shows.
  EXPECT_EQ(QASN1_DecodeTimeLen(&t, e.data(), 13), -1);  // the digits need 14 octets
  EXPECT_EQ(QASN1_DecodeTimeLen(&t, e.data(), 14), 0);
  // All 15 octets are available, but the element claims only 11 of contents, one fewer than its
  // digits. Both bounds have to hold.
  e[1] = 11;  // the element's own length does not cover the digits
  EXPECT_EQ(QASN1_DecodeTimeLen(&t, e.data(), 15), -1);
  std::vector<uint8_t> octets = timeElement(4, "490101000000Z");
  EXPECT_EQ(QASN1_DecodeTimeLen(&t, octets.data(), 15), -1);
  EXPECT_EQ(QASN1_DecodeTimeLen(&t, nullptr, 15), -1);
  EXPECT_EQ(QASN1_DecodeTimeLen(nullptr, octets.data(), 15), -1);
  std::vector<uint8_t> g = timeElement(24, "20500101000000Z");
  // Here the header and 14 digits need 16 octets, so 15 is one short.
  EXPECT_EQ(QASN1_DecodeTimeLen(&t, g.data(), 15), -1);
  EXPECT_EQ(QASN1_DecodeTime(&t, g.data()), 0);  // the fixed form reads 16 octets
  // With a long-form length the digits start at offset 3, not 2, so the decoder has to find them
  // through the header.
  std::vector<uint8_t> longForm = {23, 0x81, 13};
  longForm.insert(longForm.end(),
                  {'4', '9', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'});
  EXPECT_EQ(QASN1_DecodeTimeLen(&t, longForm.data(), static_cast<uint32_t>(longForm.size())), 0);
  EXPECT_EQ(t.tm_year, 149);
}

TEST(BerTime, GeneralizedTimeDigits) {
  struct tm t;
  // Takes the bare 14 digits, with no header and no length, so the caller must guarantee that they
  // are all there. The calendar check still applies: February 29 passes for 2024 and fails for
  // 2023.
  ASSERT_EQ(QASN1_GeneralizedTime(&t, reinterpret_cast<const uint8_t*>("20240229235958")), 0);
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 29);
  EXPECT_EQ(t.tm_sec, 58);
  EXPECT_EQ(QASN1_GeneralizedTime(&t, reinterpret_cast<const uint8_t*>("20230229235958")), -1);
}

TEST(BerTime, EncodeBothFormsAndRefuseWhatTheyCannotHold) {
  struct tm t {};
  t.tm_year = 2049 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 5;
  t.tm_sec = 9;
  // Has to hold the longer form: 2 header octets, 14 digits and the Z, 17 in all.
  uint8_t out[QASN1_GENERALIZEDTIME_SIZE];
  // Success returns the caller's own buffer and refusal returns null, so the result must be
  // checked before the octets are used.
  ASSERT_EQ(QASN1_EncodeTime(23, &t, out), out);
  // The first two octets are identifier and length. The month is written as 12 because tm_mon 11
  // counts from 0.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 2), 13), "491231230509Z");
  EXPECT_EQ(out[0], 23);
  EXPECT_EQ(out[1], 13);
  ASSERT_EQ(QASN1_EncodeTime(24, &t, out), out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 2), 15), "20491231230509Z");
  EXPECT_EQ(out[1], 15);
  struct tm back;
  ASSERT_EQ(QASN1_DecodeTimeLen(&back, out, sizeof out), 0);
  EXPECT_EQ(back.tm_year, t.tm_year);
  EXPECT_EQ(QASN1_EncodeTime(4, &t, out), nullptr);
  t.tm_year = 2050 - 1900;  // would read back as 1950
  EXPECT_EQ(QASN1_EncodeTime(23, &t, out), nullptr);
  // The same year fits the four-digit form, so the refusal above belongs to UTCTime alone.
  EXPECT_EQ(QASN1_EncodeTime(24, &t, out), out);
  t.tm_mon = 12;
  EXPECT_EQ(QASN1_EncodeTime(24, &t, out), nullptr);
  // The month is made valid again so that the year is the only reason left for refusal: 10000 does
  // not fit in four digits.
  t.tm_mon = 0;
  t.tm_year = 10000 - 1900;
  EXPECT_EQ(QASN1_EncodeTime(24, &t, out), nullptr);
}

// The result is 1 when the first time is later, -1 when it is earlier and 0 when they are equal.
// An undecodable first time also gives -1 and an undecodable second one 1, so the result alone
// does not tell an error from an order.
TEST(BerTime, CompareAcrossForms) {
  auto u = [](const char* s) { return timeElement(23, s); };
  auto g = [](const char* s) { return timeElement(24, s); };
  struct Case {
    std::vector<uint8_t> a, b;
    int32_t result;
  } cases[] = {
      {u("990101000000Z"), g("19981231235959Z"), 1}, {u("010101000000Z"), g("19991231235959Z"), 1},
      {u("490101000000Z"), u("500101000000Z"), 1},   {g("20000101000000Z"), u("000101000000Z"), 0},
      {u("000101000001Z"), u("000101000000Z"), 1},   {u("000101000000Z"), u("000101000001Z"), -1},
      {u("001301000000Z"), u("000101000000Z"), -1},  // bad first
      {u("000101000000Z"), u("001301000000Z"), 1},   // bad second
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QASN1_CompareTimeLen(c.a.data(), static_cast<uint32_t>(c.a.size()), c.b.data(),
                                   static_cast<uint32_t>(c.b.size())),
              c.result)
        << std::string(c.a.begin() + 2, c.a.end()) << " vs "
        << std::string(c.b.begin() + 2, c.b.end());
  }
  // The real lengths bound the read: a UTCTime given with 13 octets does not decode.
  std::vector<uint8_t> a = u("000101000000Z"), b = u("000101000000Z");
  // 13 octets are one fewer than header and digits need, so the times count as undecodable
  // although their texts are equal.
  EXPECT_EQ(QASN1_CompareTimeLen(a.data(), 13, b.data(), 15), -1);
  EXPECT_EQ(QASN1_CompareTimeLen(a.data(), 15, b.data(), 13), 1);
}

TEST(BerTime, IsExpired) {
  // The two limits use different forms, so the check must compare decoded times and not octets.
  std::vector<uint8_t> nb = timeElement(23, "200101000000Z"),
                       na = timeElement(24, "20300101000000Z");
  // Both limits belong to the validity period: a time equal to either is not expired, and one
  // second outside gives 1. A time before the start gives 1 as well, so the result does not say on
  // which side it lies.
  struct {
    const char* now;
    int32_t expired;
  } cases[] = {{"250101000000Z", 0},
               {"191231235959Z", 1},
               {"300101000001Z", 1},
               {"200101000000Z", 0},
               {"300101000000Z", 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> now = timeElement(23, c.now);
    EXPECT_EQ(QASN1_IsExpiredLen(nb.data(), 15, na.data(), 17, now.data(), 15), c.expired) << c.now;
  }
}

}  // namespace
