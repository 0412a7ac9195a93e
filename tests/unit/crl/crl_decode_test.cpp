// CX509::DecodeCRL and its accessors on hand-built CRLs: versions, times, entry order and
// selection, extension lookups, the issuing distribution point, release rules, and hostile
// input.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../names/text16.h"
#include "crl_build.h"
#include "crl_corpus.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// Turns a CrlSpec or hand-written octets into DER, lets a CX509 read them and compares what its
// accessors hand back. A decode comes first; CRLEntryInfo then selects the current entry, and the
// reason code, invalidity date and entry extension lookups all work on that selection. Results are
// pointers into memory the CX509 holds, so they have to be read before the next decode or the end
// of the object. Input refused by the first checks leaves the object as it was, while input
// refused later leaves it empty.
int32_t decode(CX509& x, const Bytes& der) { return x.DecodeCRL(der.data(), static_cast<uint32_t>(der.size())); }

// The pointers are borrowed from the CX509 that filled them in and go stale once it decodes
// something else.
struct Info {
  const uint8_t* tbs = nullptr;
  uint32_t tbsLength = 0, flag = 0, signatureLength = 0, version = 0, entries = 0, extensions = 0;
  const char16_t* algorithm = nullptr;
  const uint8_t* signature = nullptr;
  const char16_t* issuer = nullptr;
  const struct tm* thisTm = nullptr;
  const struct tm* nextTm = nullptr;
  const int32_t* thisSeconds = nullptr;
  const int32_t* nextSeconds = nullptr;
};

// The return code is not checked; a field that was not filled in keeps the null or 0 it has in
// Info.
Info info(const CX509& x) {
  Info i;
  x.CRLGetInfo(&i.tbs, &i.tbsLength, &i.flag, &i.algorithm, &i.signature, &i.signatureLength, &i.version,
               &i.issuer, &i.thisTm, &i.thisSeconds, &i.nextTm, &i.nextSeconds, &i.entries, &i.extensions);
  return i;
}

// Reading a serial also makes that entry the current one, which changes what later reason code and
// extension lookups see. A failed selection gives empty Bytes, so comparing with a real serial
// fails.
Bytes serialOf(CX509& x, uint32_t index) {
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  if (x.CRLEntryInfo(index, &p, &n, nullptr, nullptr, nullptr) != 0) return {};
  return Bytes(p, p + n);
}

// issuer[0] is read without a null check: an object without a CRL must still give an empty string
// for the issuer, not a null pointer.
bool isEmpty(const CX509& x) {
  const Info i = info(x);
  return i.tbs == nullptr && i.entries == 0 && i.extensions == 0 && i.issuer[0] == 0 && i.version == 0;
}

// The encoded INTEGER is one less than the version: 0 means 1 and 1 means 2, and a missing field
// counts as 1. Other values such as 5 or FF are reported as 0, but the CRL still decodes.
TEST(CrlDecode, Versions) {
  struct Case {
    const char* version;
    uint32_t expect;
  } cases[] = {{"", 1}, {"02 01 00", 1}, {"02 01 01", 2}, {"02 01 05", 0}, {"02 01 FF", 0}};
  for (const Case& c : cases) {
    CrlSpec spec;
    spec.version = hex(c.version);
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0) << c.version;
    EXPECT_EQ(info(x).version, c.expect) << c.version;
  }
}

TEST(CrlDecode, HeaderFields) {
  CrlSpec spec;
  spec.nextUpdate = generalizedTime("20500101000000Z");
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  const Info i = info(x);
  EXPECT_EQ(Bytes(i.tbs, i.tbs + i.tbsLength), spec.tbs());
  // The octet of the BIT STRING that counts unused bits is not part of the reported signature.
  EXPECT_EQ(Bytes(i.signature, i.signature + i.signatureLength), hex("01 02 03"));
  EXPECT_EQ(utf8(i.issuer), "C=US.CN=crl issuer");
  EXPECT_EQ(utf8(i.algorithm), "{1 2 840 113549 1 1 5}");
  EXPECT_EQ(i.flag, 4u);
  // 1577836800 is midnight UTC on 1 January 2020. tm_year counts from 1900, hence 120 for 2020 and
  // 150 for 2050.
  EXPECT_EQ(*i.thisSeconds, 1577836800);
  EXPECT_EQ(i.thisTm->tm_year, 120);
  EXPECT_EQ(i.nextTm->tm_year, 150);  // a GeneralizedTime keeps 2050
  EXPECT_EQ(*i.nextSeconds, 0x7FFFFFFF);  // past 2038 saturates
  EXPECT_EQ(i.entries, 0u);
  EXPECT_EQ(i.extensions, 0u);
}

// Two-digit years below 50 belong to 20xx and the rest to 19xx, so 49 gives 149 and 50 gives 50.
// The seconds are clamped to 0 before 1970 and to 0x7FFFFFFF past 2038, while the broken-down year
// stays exact. 951868800 is 1 March 2000, which comes out right only if 29 February 2000 is
// counted.
TEST(CrlDecode, TimesTable) {
  struct Case {
    Bytes element;
    int32_t seconds;
    int year;
  } cases[] = {
      {utcTime("491231235959Z"), 0x7FFFFFFF, 149},   // 2049
      {utcTime("500101000000Z"), 0, 50},             // 1950, before 1970
      {utcTime("700101000000Z"), 0, 70},
      {utcTime("000301000000Z"), 951868800, 100},
      {utcTime("201301000000Z"), 0, 0},              // month 13: cleared, not an error
      {utcTime("200230000000Z"), 0, 0},              // 30 February
      {utcTime("2001010000Z"), 0, 0},                // too few digits
      {generalizedTime("19691231235959Z"), 0, 69},
      {tlv(0x04, octets("200101000000Z")), 0, 0},    // not a time
  };
  for (const Case& c : cases) {
    CrlSpec spec;
    // The same element is used as thisUpdate and as the revocation date, so each row checks both
    // places where a time is read.
    spec.thisUpdate = c.element;
    spec.entries = {entry(hex("01"), c.element)};
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0) << toHex(c.element.data(), c.element.size());
    EXPECT_EQ(*info(x).thisSeconds, c.seconds) << toHex(c.element.data(), c.element.size());
    EXPECT_EQ(info(x).thisTm->tm_year, c.year) << toHex(c.element.data(), c.element.size());
    const int32_t* seconds = nullptr;
    ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, &seconds, nullptr), 0);
    EXPECT_EQ(*seconds, c.seconds);
  }
}

// Without nextUpdate the element after thisUpdate is the entry list or the extensions:
// both are still found.
TEST(CrlDecode, NoNextUpdateKeepsEntriesAndExtensions) {
  // The element after thisUpdate is the entry SEQUENCE in the first pass and the [0] of the
  // extensions in the second. Either could be swallowed by mistake as the missing nextUpdate.
  for (bool withEntries : {true, false}) {
    CrlSpec spec;
    spec.nextUpdate.clear();
    if (withEntries) spec.entries = {entry(hex("05"), utcTime("200101000000Z"))};
    spec.extensions = {extension(kCrlNumberOid, hex("02 01 07"))};
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0);
    const Info i = info(x);
    EXPECT_EQ(*i.nextSeconds, 0);
    const struct tm& t = *i.nextTm;
    // The OR of the fields is 0 only if each one is 0, so a single comparison covers the whole
    // cleared time.
    EXPECT_EQ(t.tm_year | t.tm_mon | t.tm_mday | t.tm_hour | t.tm_min | t.tm_sec | t.tm_wday | t.tm_yday, 0);
    EXPECT_EQ(i.entries, withEntries ? 1u : 0u);
    EXPECT_EQ(i.extensions, 1u);
    uint32_t n = 0;
    const uint8_t* d = nullptr;
    ASSERT_EQ(x.CRLNumberInfo(&n, &d), 0);
    EXPECT_EQ(Bytes(d, d + n), hex("07"));
  }
}

// Index 0 is the entry that comes last in the CRL: serials 01, 02, 03 are numbered 2, 1, 0.
TEST(CrlDecode, EntriesRunLastFirstAndSelectByIndex) {
  CrlSpec spec;
  spec.entries = {entry(hex("01"), utcTime("200101000000Z")), entry(hex("02"), utcTime("200102000000Z")),
                  entry(hex("03"), utcTime("200103000000Z"), {extension(kReasonOid, hex("0A 01 01"))})};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  // The order 0, 2, 1 matters. It makes the selection move forward by more than one step and then
  // back, so a selection that could only continue from the current entry would fail on the last
  // call.
  EXPECT_EQ(serialOf(x, 0), hex("03"));
  EXPECT_EQ(serialOf(x, 2), hex("01"));
  EXPECT_EQ(serialOf(x, 1), hex("02"));  // after index 2, a smaller index walks from the head
  // Index 3 equals the number of entries and 4 lies beyond it; with entries present, both are bad
  // parameters.
  EXPECT_EQ(x.CRLEntryInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(x.CRLEntryInfo(4, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);

  const struct tm* when = nullptr;
  const int32_t* seconds = nullptr;
  // Starting from 9 shows that the 0 expected below was really written.
  uint32_t extCount = 9;
  ASSERT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, &when, &seconds, &extCount), 0);
  EXPECT_EQ(when->tm_mday, 2);
  // 86400 seconds are one day, which takes 1 January to the 2 January of serial 02.
  EXPECT_EQ(*seconds, 1577836800 + 86400);
  EXPECT_EQ(extCount, 0u);
  uint32_t reason = 0;
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), VRIQ_ERR_NO_DATA);  // the current entry has none
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, &extCount), 0);
  EXPECT_EQ(extCount, 1u);
  ASSERT_EQ(x.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, 1u);
  // A failed selection keeps the current entry.
  EXPECT_NE(x.CRLEntryInfo(7, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), 0);
}

// With an empty list, index 0 answers that there is no data, while index 1 is already a bad
// parameter. Callers can therefore tell an empty CRL from a wrong index.
TEST(CrlDecode, NoEntriesAndNoCurrentEntry) {
  CrlSpec spec;
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  EXPECT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  EXPECT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  uint32_t reason;
  const struct tm* t;
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), VRIQ_ERR_NO_DATA);
  EXPECT_EQ(x.CRLInvalidityDateInfo(&t, nullptr), VRIQ_ERR_NO_DATA);
  EXPECT_EQ(x.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  EXPECT_EQ(x.CRLExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  // Both outputs start with values of their own, so the test sees them cleared even though the
  // call fails.
  uint32_t n = 5;
  const Bytes sentinel = hex("01");
  const uint8_t* d = sentinel.data();
  EXPECT_EQ(x.CRLNumberInfo(&n, &d), VRIQ_ERR_NO_DATA);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(x.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_NO_DATA);
}

TEST(CrlDecode, EntryExtensionsRunLastFirst) {
  CrlSpec spec;
  spec.entries = {entry(hex("01"), utcTime("200101000000Z"),
                        {extension(kReasonOid, hex("0A 01 04")),
                         extension(kInvalidityOid, generalizedTime("20191231120000Z"), true)})};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  // Decoding selects no entry by itself; until CRLEntryInfo has succeeded, the entry lookups have
  // nothing to work on.
  EXPECT_EQ(x.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  CX509::ExtensionType type;
  const char16_t* text;
  uint8_t critical;
  uint32_t n;
  const uint8_t* d;
  // Index 0 is the invalidity date, the second of the two extensions as encoded.
  ASSERT_EQ(x.CRLEntryExtensionInfo(0, &type, &text, &critical, &n, &d), 0);
  EXPECT_EQ(type, CX509::X509EXT_INVALIDITY_DATE);
  EXPECT_EQ(utf8(text), "{2 5 29 24}");
  EXPECT_EQ(critical, 1);
  EXPECT_EQ(Bytes(d, d + n), generalizedTime("20191231120000Z"));  // the extnValue contents
  ASSERT_EQ(x.CRLEntryExtensionInfo(1, &type, &text, &critical, &n, &d), 0);
  EXPECT_EQ(type, CX509::X509EXT_REASON_CODE);
  EXPECT_EQ(critical, 0);
  // Here the index equal to the count, 2, means no data and only 3 is a bad parameter.
  // CRLEntryInfo and CRLExtensionInfo draw this line differently: with a list that is not empty
  // they already refuse the count itself.
  EXPECT_EQ(x.CRLEntryExtensionInfo(2, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  EXPECT_EQ(x.CRLEntryExtensionInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);

  const struct tm* when = nullptr;
  const int32_t* seconds = nullptr;
  ASSERT_EQ(x.CRLInvalidityDateInfo(&when, &seconds), 0);
  EXPECT_EQ(when->tm_year, 119);
  EXPECT_EQ(when->tm_hour, 12);
  // 1577793600 is 43200 seconds, half a day, before the start of 2020.
  EXPECT_EQ(*seconds, 1577793600);
  uint32_t reason;
  ASSERT_EQ(x.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, 4u);
}

// Only an ENUMERATED with a single content octet is accepted. 0A 02 00 01 has the value 1 as well
// but is two octets long, and 02 01 01 is an INTEGER. The CRL itself decodes in every row, because
// the value is judged only when the reason is asked for.
TEST(CrlDecode, ReasonCodeForms) {
  struct Case {
    const char* value;
    int32_t rc;
    uint32_t reason;
  } cases[] = {{"0A 01 01", 0, 1}, {"0A 01 0A", 0, 10}, {"0A 02 00 01", VRIQ_ERR_DECODE, 0},
               {"02 01 01", VRIQ_ERR_DECODE, 0}, {"0A 01", VRIQ_ERR_DECODE, 0}, {"", VRIQ_ERR_DECODE, 0}};
  for (const Case& c : cases) {
    CrlSpec spec;
    spec.entries = {entry(hex("01"), utcTime("200101000000Z"), {extension(kReasonOid, hex(c.value))})};
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0) << c.value;
    ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    uint32_t reason = 0;
    EXPECT_EQ(x.CRLReasonCodeInfo(&reason), c.rc) << c.value;
    EXPECT_EQ(reason, c.reason) << c.value;
  }
}

// 18 02 31 32 is a GeneralizedTime holding just the text "12". Unlike a bad reason code, it is no
// error: the call succeeds and gives a time of zeros.
TEST(CrlDecode, BadInvalidityDateGivesTheClearedTime) {
  CrlSpec spec;
  spec.entries = {entry(hex("01"), utcTime("200101000000Z"), {extension(kInvalidityOid, hex("18 02 31 32"))})};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const struct tm* when = nullptr;
  const int32_t* seconds = nullptr;
  ASSERT_EQ(x.CRLInvalidityDateInfo(&when, &seconds), 0);
  EXPECT_EQ(when->tm_year, 0);
  EXPECT_EQ(*seconds, 0);
}

// Two CRL numbers are present on purpose, to fix which one a lookup returns.
TEST(CrlDecode, CrlExtensionsAndIntegerLookups) {
  CrlSpec spec;
  spec.extensions = {extension(kCrlNumberOid, hex("02 02 00 FF")), extension("2A 03 04", hex("05 00"), true),
                     extension(kDeltaOid, hex("02 01 03"), true), extension(kCrlNumberOid, hex("02 01 09"))};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  EXPECT_EQ(info(x).extensions, 4u);
  CX509::ExtensionType type;
  const char16_t* text;
  uint8_t critical;
  uint32_t n;
  const uint8_t* d;
  // Counting from the end of four extensions, index 2 is the second one encoded, so it must match
  // spec.extensions[1].
  ASSERT_EQ(x.CRLExtensionInfo(2, &type, &text, &critical, &n, &d), 0);
  EXPECT_EQ(type, CX509::X509EXT_UNKNOWN);
  EXPECT_EQ(utf8(text), "{1 2 3 4}");
  EXPECT_EQ(critical, 1);
  EXPECT_EQ(Bytes(d, d + n), spec.extensions[1]);  // the whole Extension
  EXPECT_EQ(x.CRLExtensionInfo(4, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  // The first of the list, the last of the CRL.
  ASSERT_EQ(x.CRLNumberInfo(&n, &d), 0);
  EXPECT_EQ(Bytes(d, d + n), hex("09"));
  ASSERT_EQ(x.DeltaCRLIndicatorInfo(&n, &d), 0);
  EXPECT_EQ(Bytes(d, d + n), hex("03"));
}

// Once the CRL has some extension, a missing CRL number is a success with a null pointer and
// length 0. A CRL without extensions answers VRIQ_ERR_NO_DATA instead, so callers have to test the
// pointer as well as the code.
TEST(CrlDecode, IntegerLookupWithoutTheExtensionOrMalformed) {
  struct Case {
    const char* value;
    int32_t rc;
  } cases[] = {{nullptr, 0}, {"02 00", VRIQ_ERR_DECODE}, {"02 05 01", VRIQ_ERR_DECODE}, {"04 01 01", VRIQ_ERR_DECODE}};
  for (const Case& c : cases) {
    CrlSpec spec;
    // This unrelated extension keeps the list from being empty in the row without a CRL number.
    spec.extensions = {extension("55 1D 23", hex("30 00"))};
    if (c.value) spec.extensions.push_back(extension(kCrlNumberOid, hex(c.value)));
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0);
    uint32_t n = 5;
    // Any non-null pointer will do here; it must be cleared even when the lookup fails.
    const uint8_t* d = info(x).tbs;
    EXPECT_EQ(x.CRLNumberInfo(&n, &d), c.rc) << (c.value ? c.value : "none");
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(n, 0u);
  }
}

TEST(CrlDecode, IssuingDistributionPointFullName) {
  const Bytes uri = tlv(0x86, octets("http://crl.example.com/a.crl"));
  // The nested A0 tags are distributionPoint and, inside it, fullName with a URI and a DNS name.
  // 83 is the reasons BIT STRING, of which only the presence is reported, and 84 marks an indirect
  // CRL. The tags 81 and 82 are left out, so the user and CA flags must come back false.
  const Bytes idp = tlv(0x30, cat({tlv(0xA0, tlv(0xA0, cat({uri, tlv(0x82, octets("b.example"))}))),
                                  hex("83 02 05 60"), hex("84 01 FF")}));
  CrlSpec spec;
  spec.extensions = {extension(kIdpOid, idp, true)};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  const Info before = info(x);
  // A copy is needed because before.tbs points into the object and would change along with it.
  const Bytes tbs(before.tbs, before.tbs + before.tbsLength);
  uint8_t kind = 0xEE;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  const char16_t* text = nullptr;
  const char16_t* relative = u"x";
  // Each flag starts as the opposite of the expected answer, so an output that was never written
  // is noticed.
  bool user = true, ca = true, reasons = false, indirect = false;
  ASSERT_EQ(x.IssuingDistPtInfo(&kind, &value, &length, &text, &relative, &user, &ca, &reasons, &indirect), 0);
  // 6 is the tag number of the URI, taken from 86. The DNS name that follows it is not reported.
  EXPECT_EQ(kind, 6);
  EXPECT_EQ(Bytes(value, value + length), octets("http://crl.example.com/a.crl"));
  EXPECT_EQ(utf8(text), "http://crl.example.com/a.crl");
  EXPECT_EQ(relative, nullptr);
  EXPECT_FALSE(user);
  EXPECT_FALSE(ca);
  EXPECT_TRUE(reasons);
  EXPECT_TRUE(indirect);
  EXPECT_EQ(Bytes(before.tbs, before.tbs + before.tbsLength), tbs);  // the encoding is unchanged
  // A second call gives the same; the old results are released.
  ASSERT_EQ(x.IssuingDistPtInfo(&kind, nullptr, nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(utf8(text), "http://crl.example.com/a.crl");
}

TEST(CrlDecode, IssuingDistributionPointRelativeName) {
  // The A1 tag takes the place of the SET tag of a relative name, so the attributes stand directly
  // inside it.
  const Bytes rdnContents = cat({atv(kOU, 0x0C, octets("part 7")), atv(kCN, 0x13, octets("b"))});
  const Bytes idp = tlv(0x30, cat({tlv(0xA0, tlv(0xA1, rdnContents)), hex("81 01 FF"), hex("82 01 FF")}));
  CrlSpec spec;
  spec.extensions = {extension(kIdpOid, idp, true)};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  const char16_t* text = u"x";
  const char16_t* relative = nullptr;
  const Bytes sentinel = hex("00");
  const uint8_t* value = sentinel.data();
  bool user = false, ca = false;
  ASSERT_EQ(x.IssuingDistPtInfo(nullptr, &value, nullptr, &text, &relative, &user, &ca, nullptr, nullptr), 0);
  // The attributes of the relative name keep their encoded order and are joined by a dot. The
  // outputs for a full name must be cleared to null.
  EXPECT_EQ(utf8(relative), "OU=part 7.CN=b");
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(value, nullptr);
  EXPECT_TRUE(user);
  EXPECT_TRUE(ca);
}

// An absent extension and an empty SEQUENCE both succeed with cleared outputs. The malformed rows
// fail only at this lookup, as the CRL around them still decodes, and they must clear the outputs
// too.
TEST(CrlDecode, IssuingDistributionPointAbsentOrMalformed) {
  struct Case {
    Bytes idp;
    int32_t rc;
  } cases[] = {
      {Bytes{}, 0},                                                       // no such extension
      {hex("30 00"), 0},                                                  // nothing in it
      {tlv(0x30, tlv(0xA0, tlv(0xA2, hex("05 00")))), VRIQ_ERR_DECODE},   // unknown name kind
      {tlv(0x30, tlv(0xA0, tlv(0xA0, Bytes{}))), VRIQ_ERR_DECODE},        // fullName without names
      {tlv(0x30, tlv(0xA0, tlv(0xA1, Bytes{}))), VRIQ_ERR_DECODE},        // empty relative name
      {tlv(0x30, tlv(0xA0, Bytes{})), VRIQ_ERR_DECODE},                   // distributionPoint empty
      {tlv(0x30, tlv(0xA0, tlv(0xA0, hex("86 05 61")))), VRIQ_ERR_DECODE},  // name runs past its element
      {tlv(0x30, tlv(0xA0, tlv(0xA0, tlv(0x86, hex("68 74 74 70 00 78"))))), VRIQ_ERR_DECODE},  // zero octet in a URI
      {hex("04 00"), VRIQ_ERR_DECODE},
  };
  for (const Case& c : cases) {
    CrlSpec spec;
    // The CRL number is there so that the first row has an extension list at all; without one the
    // answer would be VRIQ_ERR_NO_DATA rather than 0.
    spec.extensions = {extension(kCrlNumberOid, hex("02 01 01"))};
    if (!c.idp.empty()) spec.extensions.push_back(extension(kIdpOid, c.idp));
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0);
    const char16_t* text = u"x";
    bool user = true;
    EXPECT_EQ(x.IssuingDistPtInfo(nullptr, nullptr, nullptr, &text, nullptr, &user, nullptr, nullptr, nullptr), c.rc)
        << toHex(c.idp.data(), c.idp.size());
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(user);
  }
}

TEST(CrlDecode, MalformedPartsAreRefusedAndLeaveTheObjectEmpty) {
  struct Case {
    const char* what;
    CrlSpec spec;
    int32_t rc;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh default CrlSpec and applies its own change, so a refusal can be
  // traced to that change. The callable is auto because each lambda has a type of its own.
  auto add = [&](const char* what, int32_t rc, auto change) {
    CrlSpec s;
    change(s);
    cases.push_back({what, s, rc});
  };
  add("empty version", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.version = hex("02 00"); });
  add("empty serial", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.entries = {entry({}, utcTime("200101000000Z"))}; });
  add("entry without date", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.entries = {tlv(0x30, hex("02 01 01"))}; });
  add("entry not a SEQUENCE", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.entries = {hex("31 03 02 01 01")}; });
  add("entry extensions not a SEQUENCE", VRIQ_ERR_DECODE, [](CrlSpec& s) {
    s.entries = {tlv(0x30, cat({hex("02 01 01"), utcTime("200101000000Z"), hex("31 00")}))};
  });
  add("entry extension without extnValue", VRIQ_ERR_DECODE, [](CrlSpec& s) {
    s.entries = {entry(hex("01"), utcTime("200101000000Z"), {hex("30 05 06 03 55 1D 15")})};
  });
  add("entry extension id not an OID", VRIQ_ERR_DECODE, [](CrlSpec& s) {
    s.entries = {entry(hex("01"), utcTime("200101000000Z"), {hex("30 08 02 01 01 04 03 0A 01 01")})};
  });
  add("critical without its octet", VRIQ_ERR_DECODE, [](CrlSpec& s) {
    s.extensions = {hex("30 0A 06 03 55 1D 14 01 00 04 03 02 01 01")};
  });
  add("extension id 06 00", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.extensions = {hex("30 06 06 00 04 02 05 00")}; });
  add("crlExtensions not a SEQUENCE", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.extensions = {}; s.signature = hex("03 01 00"); });
  add("issuer not a Name", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.issuer = hex("30 03 02 01 01"); });
  add("issuer too long", VRIQ_ERR_BUFFER_TOO_SMALL, [](CrlSpec& s) {
    // Three names of 200 letters make a text of 3 * 203 + 2 = 611 characters, counting each "CN="
    // and the two dots. The encoding is well formed, hence an error code other than
    // VRIQ_ERR_DECODE.
    const Bytes a = atv(kCN, 0x13, Bytes(200, 'a'));
    s.issuer = name({rdn({a}), rdn({a}), rdn({a})});
  });
  add("signature algorithm not an OID", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.outerAlgorithm = hex("30 03 02 01 01"); });
  add("signature not a BIT STRING", VRIQ_ERR_DECODE, [](CrlSpec& s) { s.signature = hex("04 01 00"); });
  add("no thisUpdate", VRIQ_ERR_DECODE, [](CrlSpec& s) {
    // nextUpdate has to go as well; if it stayed, it would be read in the place of thisUpdate and
    // the CRL would decode.
    s.thisUpdate.clear();
    s.nextUpdate.clear();
  });
  for (Case& c : cases) {
    Bytes der = c.spec.der();
    // This case is recognised by its name, and the DER of its spec is replaced with octets put
    // together here.
    if (std::string(c.what) == "crlExtensions not a SEQUENCE") {
      // [0] holding an INTEGER instead of the SEQUENCE of Extensions.
      CrlSpec s;
      const Bytes tbs = tlv(0x30, cat({s.version, s.innerAlgorithm, s.issuer, s.thisUpdate, s.nextUpdate,
                                      hex("A0 03 02 01 01")}));
      der = tlv(0x30, cat({tbs, s.outerAlgorithm, s.signature}));
    }
    CX509 x;
    // A good CRL goes in first so that the object has something to lose; on a fresh object the
    // check for emptiness would prove nothing.
    ASSERT_EQ(decode(x, CrlSpec().der()), 0);
    EXPECT_EQ(decode(x, der), c.rc) << c.what;
    EXPECT_TRUE(isEmpty(x)) << c.what;
  }
}

// A TBSCertList whose fields come out of order, twice, or with more after them would lose
// entries or extensions; libcrypto refuses all of these as well.
TEST(CrlDecode, FieldsOutOfOrderRepeatedOrTrailingAreMalformed) {
  const CrlSpec s;
  const Bytes revoked = tlv(0x30, entry(hex("2A"), utcTime("200101000000Z")));
  const Bytes exts = tlv(0xA0, tlv(0x30, extension(kCrlNumberOid, hex("02 01 07"))));
  // The part up to thisUpdate is the same in all cases, so they differ only in the fields that
  // follow it.
  const Bytes head = cat({s.version, s.innerAlgorithm, s.issuer, s.thisUpdate});
  struct Case {
    const char* name;
    Bytes fields;  // after thisUpdate
    int32_t rc;
  } cases[] = {
      {"in order", cat({s.nextUpdate, revoked, exts}), 0},
      {"in order without nextUpdate", cat({revoked, exts}), 0},
      {"extensions before entries", cat({s.nextUpdate, exts, revoked}), VRIQ_ERR_DECODE},
      {"extensions before entries, no nextUpdate", cat({exts, revoked}), VRIQ_ERR_DECODE},
      {"two entry lists", cat({s.nextUpdate, revoked, revoked, exts}), VRIQ_ERR_DECODE},
      {"two entry lists, no extensions", cat({s.nextUpdate, revoked, revoked}), VRIQ_ERR_DECODE},
      {"two extension lists", cat({s.nextUpdate, revoked, exts, exts}), VRIQ_ERR_DECODE},
      {"an element after the extensions", cat({s.nextUpdate, revoked, exts, hex("05 00")}), VRIQ_ERR_DECODE},
      {"an element after the entries", cat({s.nextUpdate, revoked, hex("02 01 01")}), VRIQ_ERR_DECODE},
      {"two nextUpdates", cat({s.nextUpdate, s.nextUpdate, revoked}), VRIQ_ERR_DECODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes der = tlv(0x30, cat({tlv(0x30, cat({head, c.fields})), s.outerAlgorithm, s.signature}));
    // d2i_X509_CRL moves the pointer it is given, so it gets one of its own. On failure it returns
    // null, which X509_CRL_free accepts.
    const unsigned char* p = der.data();
    X509_CRL* theirs = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    // libcrypto serves as a second opinion: it must accept exactly the rows expected to decode
    // here.
    EXPECT_EQ(theirs != nullptr, c.rc == 0);
    X509_CRL_free(theirs);
    CX509 x;
    EXPECT_EQ(decode(x, der), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(info(x).entries, 1u);
      EXPECT_EQ(info(x).extensions, 1u);
    } else {
      EXPECT_TRUE(isEmpty(x));
    }
  }
  // In the indefinite form the end-of-contents octets fill no field.
  for (const bool inOrder : {true, false}) {
    const Bytes tbs = indefinite(0x30, cat({head, s.nextUpdate, inOrder ? revoked : exts, inOrder ? exts : revoked}));
    const Bytes der = tlv(0x30, cat({tbs, s.outerAlgorithm, s.signature}));
    CX509 x;
    EXPECT_EQ(decode(x, der), inOrder ? 0 : VRIQ_ERR_DECODE);
  }
}

// A null pointer, a length of 0, a wrong outer tag and an outer length past the end are noticed
// before the held CRL is given up. A caller keeps the old contents in these cases, unlike with
// errors found deeper in the CRL.
TEST(CrlDecode, FirstChecksChangeNothing) {
  CrlSpec spec;
  spec.entries = {entry(hex("2A"), utcTime("200101000000Z"))};
  const Bytes der = spec.der();
  CX509 x;
  ASSERT_EQ(decode(x, der), 0);
  Bytes set = der;
  set[0] = 0x31;
  EXPECT_EQ(x.DecodeCRL(nullptr, 10), VRIQ_ERR_DECODE);
  EXPECT_EQ(x.DecodeCRL(der.data(), 0), VRIQ_ERR_DECODE);
  EXPECT_EQ(decode(x, set), VRIQ_ERR_DECODE);
  // With one octet missing, the outer SEQUENCE claims more than was passed.
  EXPECT_EQ(x.DecodeCRL(der.data(), static_cast<uint32_t>(der.size() - 1)), VRIQ_ERR_DECODE);
  EXPECT_EQ(info(x).entries, 1u);
  EXPECT_EQ(serialOf(x, 0), hex("2A"));
}

// One object is used for a certificate, two CRLs and a certificate again. Each decode must drop
// everything of the previous kind, or the accessors of one would answer with data of the other.
TEST(CrlDecode, DecodeReleasesWhatTheObjectHeld) {
  const Bytes cert = readFile(std::string(VRIQ_TEST_DATA_DIR) + "/x509/all-extensions.der");
  ASSERT_FALSE(cert.empty());
  CX509 x;
  ASSERT_EQ(x.Decode(cert.data(), static_cast<uint32_t>(cert.size())), 0);
  ASSERT_NE(x.GetNumberOfExtensions(), 0u);
  const Bytes full = crlFixture("full.der");
  ASSERT_EQ(decode(x, full), 0);
  EXPECT_EQ(x.GetNumberOfExtensions(), 0u);
  // A released subject name reads as an empty string, but a released signature reads as null.
  EXPECT_EQ(x.GetSubjectName()[0], 0);
  EXPECT_EQ(x.GetSignature(), nullptr);
  // Selecting an entry and asking for the distribution point makes the object hold a current entry
  // and derived texts, which the next decode then has to release.
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(x.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // A second CRL replaces the first, current entry included.
  ASSERT_EQ(decode(x, crlFixture("v1-sha1.der")), 0);
  EXPECT_EQ(info(x).version, 1u);
  uint32_t reason;
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), VRIQ_ERR_NO_DATA);
  // A certificate replaces the CRL.
  ASSERT_EQ(x.Decode(cert.data(), static_cast<uint32_t>(cert.size())), 0);
  EXPECT_TRUE(isEmpty(x));
  EXPECT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
}

// A caller may hand the object octets it holds itself (here the signature, which carries a
// whole CRL): the decode reads them before it lets the CRL holding them go.
TEST(CrlDecode, OctetsTheObjectHoldsDecodeAsIfCopied) {
  CrlSpec inner;
  inner.entries = {entry(hex("05"), utcTime("200101000000Z"))};
  const Bytes innerDer = inner.der();
  CrlSpec outer;
  // The leading 00 says that no bits are unused. It is not reported, so the signature starts at
  // the first octet of the inner CRL.
  outer.signature = tlv(0x03, cat({hex("00"), innerDer}));
  CX509 x;
  ASSERT_EQ(decode(x, outer.der()), 0);
  Info i = info(x);
  ASSERT_EQ(Bytes(i.signature, i.signature + i.signatureLength), innerDer);
  EXPECT_EQ(x.DecodeCRL(i.signature, i.signatureLength), 0);
  // The pointers in i belonged to the outer CRL, which is gone now, so they must be fetched again
  // before use.
  i = info(x);
  EXPECT_EQ(i.entries, 1u);
  EXPECT_EQ(serialOf(x, 0), hex("05"));
  // 01 02 03 is the default signature of the inner CRL, which shows that the inner one has
  // replaced the outer.
  EXPECT_EQ(Bytes(i.signature, i.signature + i.signatureLength), hex("01 02 03"));
}

// The same for a certificate carried in the CRL the object holds: the CRL goes only once
// the certificate is read.
TEST(CrlDecode, CertificateInOctetsOfTheHeldCrlDecodes) {
  const Bytes cert = readFile(std::string(VRIQ_TEST_DATA_DIR) + "/x509/all-extensions.der");
  ASSERT_FALSE(cert.empty());
  // This object reads the same certificate from a separate buffer and provides the values to
  // compare with.
  CX509 alone;
  ASSERT_EQ(alone.Decode(cert.data(), static_cast<uint32_t>(cert.size())), 0);
  CrlSpec outer;
  outer.signature = tlv(0x03, cat({hex("00"), cert}));
  CX509 x;
  ASSERT_EQ(decode(x, outer.der()), 0);
  const Info i = info(x);
  ASSERT_EQ(Bytes(i.signature, i.signature + i.signatureLength), cert);
  EXPECT_EQ(x.Decode(i.signature, i.signatureLength), 0);
  EXPECT_EQ(utf8(x.GetSubjectName()), utf8(alone.GetSubjectName()));
  EXPECT_EQ(Bytes(x.GetSignature(), x.GetSignature() + x.GetSignatureLen()),
            Bytes(alone.GetSignature(), alone.GetSignature() + alone.GetSignatureLen()));
  EXPECT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
}

// Identifier texts of entry extensions stay where they were handed out while other entries
// are selected and read.
TEST(CrlDecode, EntryExtensionTextsOutliveTheSelection) {
  CrlSpec spec;
  spec.entries = {entry(hex("01"), utcTime("200101000000Z"), {extension("2A 03 04", hex("05 00"))}),
                  entry(hex("02"), utcTime("200101000000Z"), {extension("2A 03 05", hex("05 00"))}),
                  entry(hex("03"), utcTime("200101000000Z"), {extension(kReasonOid, hex("0A 01 01"))})};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  // Entries are numbered from the end, so texts[0] comes from serial 03 and texts[2] from serial
  // 01. The octet 2A is 42 = 40 * 1 + 2, which is why 2A 03 04 reads as {1 2 3 4}.
  const char16_t* texts[3] = {};
  for (uint32_t e = 0; e < 3; ++e) {
    ASSERT_EQ(x.CRLEntryInfo(e, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(x.CRLEntryExtensionInfo(0, nullptr, &texts[e], nullptr, nullptr, nullptr), 0);
  }
  ASSERT_EQ(x.CRLEntryInfo(2, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const char16_t* again = nullptr;
  ASSERT_EQ(x.CRLEntryExtensionInfo(0, nullptr, &again, nullptr, nullptr, nullptr), 0);
  // This compares addresses, not contents: selecting an entry a second time must find the text
  // made earlier.
  EXPECT_EQ(again, texts[2]);  // the same text, not a second one
  EXPECT_EQ(utf8(texts[0]), "{2 5 29 21}");
  EXPECT_EQ(utf8(texts[1]), "{1 2 3 5}");
  EXPECT_EQ(utf8(texts[2]), "{1 2 3 4}");
}

TEST(CrlDecode, NothingPointsIntoTheInput) {
  Bytes der = crlFixture("full.der");
  CX509 x;
  ASSERT_EQ(decode(x, der), 0);
  // The copy has to be made before the input is wiped, because it is what the results are compared
  // with.
  const Bytes keep = der;
  // Zeroing and then releasing the buffer exposes a pointer into it: it would find zeros or freed
  // memory.
  std::fill(der.begin(), der.end(), 0);
  der.clear();
  der.shrink_to_fit();
  const Info i = info(x);
  // The 4 skips the tag and length octets of the outer SEQUENCE in this fixture.
  EXPECT_EQ(Bytes(i.tbs, i.tbs + i.tbsLength), Bytes(keep.begin() + 4, keep.begin() + 4 + i.tbsLength));
  const uint8_t* serial;
  uint32_t n;
  ASSERT_EQ(x.CRLEntryInfo(0, &serial, &n, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Bytes(serial, serial + n), hex("7F FF FF FF FF FF FF FF FF 0A"));
}

// Every prefix, in an allocation of its own size: refused, nothing read past it.
TEST(CrlHostile, EveryTruncation) {
  for (const char* fixture : {"full.der", "delta.der"}) {
    const Bytes der = crlFixture(fixture);
    ASSERT_FALSE(der.empty());
    for (size_t n = 1; n < der.size(); ++n) {
      // The block is exactly n octets long, so a memory checker notices even a single octet read
      // past the prefix.
      std::unique_ptr<uint8_t[]> cut(new uint8_t[n]);
      std::memcpy(cut.get(), der.data(), n);
      CX509 x;
      EXPECT_EQ(x.DecodeCRL(cut.get(), static_cast<uint32_t>(n)), VRIQ_ERR_DECODE) << fixture << " " << n;
      // The same prefix claiming to be whole: the outer length fixed up.
      if (n > 4) {
        // The old four-octet outer header is dropped and tlv() writes a new one with a fitting
        // length, so the damage now lies inside the CRL. No return code is demanded here, only
        // that a refusal leaves the object empty.
        Bytes whole = tlv(0x30, Bytes(der.begin() + 4, der.begin() + n));
        CX509 y;
        if (y.DecodeCRL(whole.data(), static_cast<uint32_t>(whole.size())) != 0) {
          EXPECT_TRUE(isEmpty(y));
        }
      }
    }
  }
}

// Lengths meant to upset the arithmetic. FFFFFFFF plus its six header octets wraps to 5 in 32
// bits, so a plain sum compared with the end would pass. The entry list row claims 0x10 = 16
// octets where only 5 follow. The overlong outer length form is the one row that decodes, as its
// value is right.
TEST(CrlHostile, BadLengths) {
  struct Case {
    const char* what;
    Bytes der;
    int32_t rc;
  };
  CrlSpec ok;
  const Bytes tbs = ok.tbs();
  const Bytes tail = cat({ok.outerAlgorithm, ok.signature});
  std::vector<Case> cases = {
      {"length above 32 bits", hex("30 85 01 00 00 00 00 30 00"), VRIQ_ERR_DECODE},
      {"length FFFFFFFF", hex("30 84 FF FF FF FF 30 00"), VRIQ_ERR_DECODE},
      {"indefinite primitive", hex("30 80 02 80 00 00"), VRIQ_ERR_DECODE},
      {"inner length past the end", cat({hex("30 82 01 00"), hex("30 84 7F FF FF FF")}), VRIQ_ERR_DECODE},
      {"non-minimal outer length", cat({hex("30 82"), Bytes{static_cast<uint8_t>((tbs.size() + tail.size()) >> 8),
                                                           static_cast<uint8_t>(tbs.size() + tail.size())},
                                        tbs, tail}),
       0},
      {"entry list length past the TBS", tlv(0x30, cat({tlv(0x30, cat({ok.version, ok.innerAlgorithm, ok.issuer,
                                                                          ok.thisUpdate, ok.nextUpdate,
                                                                          hex("30 10 30 03 02 01 01")})),
                                                         tail})),
       VRIQ_ERR_DECODE},
      {"only a header", hex("30 00"), VRIQ_ERR_DECODE},
  };
  for (const Case& c : cases) {
    CX509 x;
    EXPECT_EQ(decode(x, c.der), c.rc) << c.what;
  }
}

}  // namespace
