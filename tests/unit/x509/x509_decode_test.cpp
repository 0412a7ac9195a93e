// CX509::Decode: version, algorithms, key, times, names, object state, hostile input.
#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

#include "../names/text16.h"
#include "cert_build.h"
#include "corpus.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/signature_algorithms.h"
#include "toolkit/x509/x509_time.h"
#include "vriq/vriq_codes.h"

namespace {

// Hands over the whole buffer. It has to live just for the call, because the object keeps its own
// copy of what it needs, as NothingPointsIntoTheCallersInput checks.
int32_t decode(CX509& c, const Bytes& der) { return c.Decode(der.data(), static_cast<uint32_t>(der.size())); }

Bytes fixture(const std::string& name) { return readFile(std::string(VRIQ_TEST_DATA_DIR) + "/x509/" + name); }

// The encoded number is one less than the version, so 02 01 02 gives 3, and a missing field means
// version 1. An unknown number, a number in two octets or another type gives 0, yet the decode
// itself succeeds: the caller has to look at the version.
TEST(X509Decode, Version) {
  struct Case {
    Bytes field;
    uint32_t version;
  } cases[] = {
      {{}, 1},
      {tlv(0xA0, hex("02 01 00")), 1},
      {tlv(0xA0, hex("02 01 01")), 2},
      {tlv(0xA0, hex("02 01 02")), 3},
      {tlv(0xA0, hex("02 01 05")), 0},
      {tlv(0xA0, hex("02 02 00 02")), 0},
      {tlv(0xA0, hex("04 01 02")), 0},
  };
  for (const Case& c : cases) {
    CertSpec spec;
    spec.version = c.field;
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0);
    EXPECT_EQ(x.GetVersion(), c.version) << toHex(c.field);
  }
}

TEST(X509Decode, SignatureFlagFromTheSharedTable) {
  struct Case {
    const char* oid;
    // One bit per algorithm in the table. 0 stands for an algorithm the table doesn't have, and
    // such a certificate still decodes.
    uint32_t flag;
  } cases[] = {
      {"2A 86 48 86 F7 0D 01 01 02", 1},
      {"2A 86 48 86 F7 0D 01 01 04", 2},
      {"2A 86 48 86 F7 0D 01 01 05", 4},
      {"60 86 48 01 A1 F4 23 01 02 08 65", 8},
      {"60 86 48 01 A1 F4 23 01 02 08 66", 16},
      {"60 86 48 01 A1 F4 23 01 02 08 67", 32},
      {"2A 86 48 86 F7 0D 01 01 0B", 0},
      {"2A 86 48 86 F7 0D 01 01 0C", 0},
      {"2A 86 48 86 F7 0D 01 01 0D", 0},
      {"2A 86 48 CE 3D 04 03 02", 0},
  };
  for (const Case& c : cases) {
    CertSpec spec;
    spec.outerAlgorithm = algorithm(c.oid);
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0);
    EXPECT_EQ(x.GetSignatureAlgorithmType(), c.flag) << c.oid;
    const Bytes element = oidElement(c.oid);
    EXPECT_EQ(SignatureTypeFlag(element.data(), element.size()), c.flag);
    // The reverse lookup is tried just for a flag other than 0, since its result is dereferenced
    // at once and 0 names no entry of the table.
    if (c.flag) {
      EXPECT_EQ(FindSignatureAlgorithm(c.flag)->flag, c.flag);
    }
  }
  CertSpec spec;
  spec.outerAlgorithm = algorithm("2A 86 48 86 F7 0D 01 01 05", false);  // no parameters
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  EXPECT_EQ(utf8(x.GetSignatureKeyAlgorithmOID()), "{1 2 840 113549 1 1 5}");
  EXPECT_EQ(x.GetSignatureAlgorithmType(), 4u);
}

// The size counts bits from the highest one set. 01 FF gives 1 + 8 = 9; 00 00 00 7F FF loses its
// zero octets and gives 7 + 8 = 15; 80 followed by 255 octets gives 256 * 8 = 2048. An EC key is
// not refused: type and size are 0 and there is no modulus, but its identifier can still be read.
TEST(X509Decode, KeyTypeAndSize) {
  struct Case {
    const char* what;
    Bytes key;
    uint32_t type, size;
  } cases[] = {
      {"2048 bits with a leading 00", rsaKey(cat({hex("00 80"), Bytes(255, 1)})), 1, 2048},
      {"01 FF gives 9", rsaKey(hex("01 FF")), 1, 9},
      {"leading zeros skipped", rsaKey(hex("00 00 00 7F FF")), 1, 15},
      {"modulus of zeros", rsaKey(hex("00 00")), 1, 0},
      {"EC key with parameters", tlv(0x30, cat({tlv(0x30, cat({oidElement(kEcOid), oidElement("2A 86 48 CE 3D 03 01 07")})),
                                                 tlv(0x03, hex("00 04 01 02"))})),
       0, 0},
      {"AlgorithmIdentifier with a long-form length",
       tlv(0x30, cat({hex("30 81 0D"), oidElement(kRsaOid), hex("05 00"),
                      tlv(0x03, cat({hex("00"), tlv(0x30, cat({tlv(0x02, hex("01 FF")), tlv(0x02, hex("03"))}))}))})),
       1, 9},
  };
  for (const Case& c : cases) {
    CertSpec spec;
    spec.key = c.key;
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0) << c.what;
    EXPECT_EQ(x.GetPublicKeyAlgorithmType(), c.type) << c.what;
    EXPECT_EQ(x.GetKeySize(), c.size) << c.what;
    if (c.type == 1) {
      EXPECT_EQ(utf8(x.GetPublicKeyAlgorithmOID()), "{1 2 840 113549 1 1 1}");
      EXPECT_NE(x.GetKeyModulus(), nullptr);
    } else {
      EXPECT_EQ(utf8(x.GetPublicKeyAlgorithmOID()), "{1 2 840 10045 2 1}");
      EXPECT_EQ(x.GetKeyModulus(), nullptr);
    }
  }
}

struct TimeCase {
  const char* what;
  Bytes element;
  int year;  // years since 1900 in the tm
  // What the accessor gives after limiting to 32 bits: 0 for times before 1970, 0x7FFFFFFF for
  // times past the range.
  int32_t seconds;
};

// 03:14:07 on 2038-01-19 is exactly 0x7FFFFFFF, so the case one second earlier shows where
// limiting begins. The calendar parts are not limited: 2049 keeps tm_year 149. A malformed time
// doesn't fail the decode but leaves year and seconds at 0.
TEST(X509Decode, ValidityTimes) {
  const TimeCase cases[] = {
      {"UTCTime 49 is 2049", utcTime("491231235959Z"), 149, 0x7FFFFFFF},
      {"UTCTime 50 is 1950, before 1970", utcTime("500101000000Z"), 50, 0},
      {"UTCTime 1970", utcTime("700101000000Z"), 70, 0},
      {"UTCTime 2000-03-01", utcTime("000301000000Z"), 100, 951868800},
      {"GeneralizedTime 2050", generalizedTime("20500101000000Z"), 150, 0x7FFFFFFF},
      {"GeneralizedTime 2038-01-19 03:14:07", generalizedTime("20380119031407Z"), 138, 0x7FFFFFFF},
      {"GeneralizedTime 2038-01-19 03:14:06", generalizedTime("20380119031406Z"), 138, 0x7FFFFFFE},
      {"month 13 leaves the cleared time", utcTime("201301000000Z"), 0, 0},
      {"letters for digits", utcTime("2O0101000000Z"), 0, 0},
      {"too short", utcTime("2001010000Z"), 0, 0},
      {"not a time", tlv(0x04, octets("200101000000Z")), 0, 0},
  };
  for (const TimeCase& c : cases) {
    CertSpec spec;
    // The same element stands for start and end, so one expected value checks both.
    spec.validity = tlv(0x30, cat({c.element, c.element}));
    CX509 x;
    ASSERT_EQ(decode(x, spec.der()), 0) << c.what;
    EXPECT_EQ(x.GetStartDate()->tm_year, c.year) << c.what;
    EXPECT_EQ(*x.GetStartTime(), c.seconds) << c.what;
    EXPECT_EQ(*x.GetEndTime(), c.seconds) << c.what;
  }
}

TEST(X509Time, PartsOfTheCalendar) {
  // Takes the full year, but the month counted from 0 as in struct tm. The result starts at 1, so
  // a conversion that wrote nothing would not pass for the 0 that several cases expect.
  auto at = [](int y, int mon, int d, int h = 0, int mi = 0, int s = 0) {
    struct tm t {};
    t.tm_year = y - 1900, t.tm_mon = mon, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    uint32_t out = 1;
    UTCTMtoUTCTime(&t, &out);
    return out;
  };
  EXPECT_EQ(at(1970, 0, 1), 0u);
  // 1972-03-01 is 2 * 365 + 31 + 29 = 790 days after the epoch, and 790 * 86400 = 68256000; the
  // leap day is counted.
  EXPECT_EQ(at(1972, 2, 1), 68256000u);
  EXPECT_EQ(at(2000, 2, 1), 951868800u);
  EXPECT_EQ(at(1969, 11, 31, 23, 59, 59), 0u);
  EXPECT_EQ(at(1970, 0, 0), 0u);  // one day back from the epoch: clamped
  // Day 0 is the day before the first, here 1970-12-31, 364 days after the epoch.
  EXPECT_EQ(at(1971, 0, 0), 365u * 86400 - 86400);
  EXPECT_EQ(at(1971, 12, 1), 365u * 86400);  // month 12 adds no month days
  EXPECT_EQ(at(2100, 0, 1), 0x7FFFFFFFu);
  struct tm t {};
  t.tm_year = 2100 - 1900, t.tm_mon = 2, t.tm_mday = 1;  // 2100 is not a leap year
  // UTCTMtoSeconds has 64 bits and no upper limit, unlike UTCTMtoUTCTime above. With February at
  // 28 days this is day 47541; a leap day in 2100 would add 86400.
  EXPECT_EQ(UTCTMtoSeconds(t), 4107542400);
}

TEST(X509Time, AgreesWithTimegm) {
  // A fixed seed, so a failure comes back on each run. The years go from 1970 to 9969, and days
  // stop at 28 so that each date exists in its month.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    struct tm t {};
    t.tm_year = 70 + static_cast<int>(rng() % 8000);
    t.tm_mon = static_cast<int>(rng() % 12);
    t.tm_mday = 1 + static_cast<int>(rng() % 28);
    t.tm_hour = static_cast<int>(rng() % 24);
    t.tm_min = static_cast<int>(rng() % 60);
    t.tm_sec = static_cast<int>(rng() % 60);
    // timegm may rewrite the struct it is given, so it gets a copy and t stays as it was made.
    struct tm copy = t;
    EXPECT_EQ(UTCTMtoSeconds(t), static_cast<int64_t>(timegm(&copy)));
  }
}

TEST(X509Decode, NamesTooLongForTheirRoom) {
  CertSpec spec;
  spec.subject = name({rdn({atv(kCN, 0x13, Bytes(300, 'a'))}), rdn({atv(kO, 0x13, Bytes(300, 'b'))})});
  CX509 x;
  EXPECT_EQ(decode(x, spec.der()), VRIQ_ERR_BUFFER_TOO_SMALL);
  // The issuer alone would have fitted. It is empty because a failure at this stage clears the
  // whole object, not just the name that was too long.
  EXPECT_EQ(utf8(x.GetIssuerName()), "");
}

TEST(X509Decode, UniqueIdsBeforeExtensions) {
  CertSpec spec;
  // The two optional identifiers stand between the key and the extensions and have to be stepped
  // over for the extension to be found.
  spec.uniqueIds = cat({tlv(0x81, hex("00 AA")), tlv(0x82, hex("00 BB"))});
  spec.extensions = {extension("55 1D 0F", hex("03 02 05 A0"))};
  CX509 x;
  ASSERT_EQ(decode(x, spec.der()), 0);
  EXPECT_EQ(x.GetNumberOfExtensions(), 1u);
  // The BIT STRING content is 05 A0: five unused bits, then the bits themselves. Its first octet
  // becomes the upper half of the 16-bit result, so A0 gives 0xA000.
  EXPECT_EQ(x.GetKeyUsage(), 0xA000);
}

// A wrong outer tag, a length that runs past the input, a null pointer and a length of 0 are found
// before the object gives up anything, so the earlier certificate can still be read. Failures
// found later empty the object, as the next test shows.
TEST(X509Decode, RefusedByTheFirstChecksChangesNothing) {
  CX509 x;
  const Bytes good = CertSpec().der();
  ASSERT_EQ(decode(x, good), 0);
  Bytes set = good;
  set[0] = 0x31;
  EXPECT_EQ(decode(x, set), VRIQ_ERR_DECODE);
  EXPECT_EQ(x.Decode(good.data(), static_cast<uint32_t>(good.size() - 1)), VRIQ_ERR_DECODE);
  EXPECT_EQ(x.Decode(nullptr, 100), VRIQ_ERR_DECODE);
  EXPECT_EQ(x.Decode(good.data(), 0), VRIQ_ERR_DECODE);
  EXPECT_EQ(utf8(x.GetSubjectName()), "CN=subject");
  EXPECT_EQ(utf8(x.GetIssuerName()), "CN=issuer");
  EXPECT_EQ(x.GetSerialNumberLen(), 1u);
}

TEST(X509Decode, LaterFailureLeavesTheObjectEmpty) {
  const Bytes all = fixture("all-extensions.der");
  ASSERT_FALSE(all.empty());
  CertSpec bad;
  bad.key = tlv(0x30, cat({algorithm(kRsaOid), tlv(0x03, hex("00 30 03 02 01 05"))}));  // no exponent
  CertSpec badSubject;
  badSubject.subject = name({rdn({atv(kCN, 0x1C, hex("00 00 00 41"))})});
  for (const Bytes& der : {bad.der(), badSubject.der()}) {
    CX509 x;
    // Filled with a certificate rich in extensions first, so that anything the failed decode
    // doesn't clear shows in the checks below.
    ASSERT_EQ(decode(x, all), 0);
    ASSERT_GT(x.GetNumberOfSubjectAltNames(), 0u);
    EXPECT_EQ(decode(x, der), VRIQ_ERR_DECODE);
    EXPECT_EQ(utf8(x.GetSubjectName()), "");
    EXPECT_EQ(utf8(x.GetIssuerName()), "");
    EXPECT_EQ(x.GetSignature(), nullptr);
    EXPECT_EQ(x.GetNumberOfExtensions(), 0u);
    EXPECT_EQ(x.GetNumberOfSubjectAltNames(), 0u);
    EXPECT_EQ(x.GetKeyUsage(), 0);
    EXPECT_EQ(x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr), CX509::X509EXT_NONE);
  }
}

// The second certificate has no extensions, so each value that came from one has to go back to its
// default and not keep what the first certificate set.
TEST(X509Decode, SecondCertificateReplacesTheFirst) {
  CX509 x;
  ASSERT_EQ(decode(x, fixture("all-extensions.der")), 0);
  ASSERT_EQ(decode(x, fixture("v1.der")), 0);
  EXPECT_EQ(x.GetVersion(), 1u);
  EXPECT_EQ(x.GetNumberOfExtensions(), 0u);
  EXPECT_EQ(x.GetNumberOfSubjectAltNames(), 0u);
  EXPECT_EQ(x.GetNumberOfIssuerAltNames(), 0u);
  EXPECT_EQ(x.GetNumberOfExtendedKeyUsages(), 0u);
  EXPECT_EQ(x.GetKeyUsage(), 0);
  EXPECT_EQ(x.GetSubjectKeyIdentifier(), nullptr);
  EXPECT_EQ(x.GetOCSPNoCheck(), 0u);
  const uint32_t* present;
  x.GetBasicConstraintsInfo(nullptr, nullptr, &present);
  EXPECT_EQ(*present, 0u);
  EXPECT_EQ(utf8(x.GetSubjectName()), "CN=md5 leaf");
}

TEST(X509Decode, NothingPointsIntoTheCallersInput) {
  Bytes der = fixture("all-extensions.der");
  CX509 x;
  ASSERT_EQ(decode(x, der), 0);
  const std::string subject = utf8(x.GetSubjectName());
  const Bytes serial(x.GetSerialNumber(), x.GetSerialNumber() + x.GetSerialNumberLen());
  const uint8_t* san;
  uint32_t sanLength;
  ASSERT_EQ(x.GetSubjectAltName(0, nullptr, &san, &sanLength, nullptr), 0);
  const Bytes sanCopy(san, san + sanLength);
  // Overwritten before it is released, because shrink_to_fit is a request the library may ignore.
  // A pointer into the old buffer would then read CC octets even if the storage were still there.
  std::fill(der.begin(), der.end(), 0xCC);
  der.clear();
  der.shrink_to_fit();
  EXPECT_EQ(Bytes(x.GetSerialNumber(), x.GetSerialNumber() + x.GetSerialNumberLen()), serial);
  EXPECT_EQ(Bytes(san, san + sanLength), sanCopy);
  EXPECT_EQ(utf8(x.GetSubjectName()), subject);
}

// A caller may hand an object octets it holds itself (here the signature, which carries a
// whole certificate): the decode reads them before it lets them go.
TEST(X509Decode, OctetsTheObjectHoldsDecodeAsIfCopied) {
  CertSpec inner;
  inner.subject = name({rdn({atv(kCN, 0x13, octets("inner"))})});
  const Bytes innerDer = inner.der();
  CertSpec outer;
  // The leading 00 is the count of unused bits of the BIT STRING. GetSignature leaves it out, so
  // what it returns is exactly the inner certificate and can be decoded as it stands.
  outer.signature = tlv(0x03, cat({hex("00"), innerDer}));
  CX509 x;
  ASSERT_EQ(decode(x, outer.der()), 0);
  ASSERT_EQ(Bytes(x.GetSignature(), x.GetSignature() + x.GetSignatureLen()), innerDer);
  EXPECT_EQ(x.Decode(x.GetSignature(), x.GetSignatureLen()), 0);
  EXPECT_EQ(utf8(x.GetSubjectName()), "CN=inner");
  EXPECT_EQ(Bytes(x.GetSignature(), x.GetSignature() + x.GetSignatureLen()), hex("01 02 03"));
  // The signed parts alone are no certificate: refused, the object left empty.
  EXPECT_EQ(x.Decode(x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen()), VRIQ_ERR_DECODE);
  // Unlike input refused by the first checks, the signed parts are a complete SEQUENCE of the
  // right length. They are refused later, when the object has already let its contents go.
  EXPECT_EQ(x.GetUnsignedCertificate(), nullptr);
}

TEST(X509Hostile, EveryTruncationOfAFixtureIsRefused) {
  for (const char* name : {"all-extensions.der", "dsa-leaf.der", "utf8-names.der"}) {
    const Bytes der = fixture(name);
    ASSERT_FALSE(der.empty()) << name;
    // Starts at 1, as length 0 is covered by RefusedByTheFirstChecksChangesNothing, and stops one
    // octet short of the whole certificate, which would decode.
    for (size_t n = 1; n < der.size(); ++n) {
      const Bytes cut(der.begin(), der.begin() + n);  // exactly n octets: overreads show under ASan
      CX509 x;
      EXPECT_EQ(decode(x, cut), VRIQ_ERR_DECODE) << name << " cut at " << n;
    }
  }
}

TEST(X509Hostile, MalformedEnvelopes) {
  // The faults sit in the outer structure. 85 announces five length octets, more than 32 bits can
  // hold; 30 10 claims 16 octets where two follow; and a BIT STRING can have at most 7 unused
  // bits.
  const struct {
    const char* what;
    Bytes der;
  } cases[] = {
      {"length overflow", hex("30 85 FF FF FF FF FF 00")},
      {"length past the data", hex("30 10 30 00")},
      {"empty sequence", hex("30 00")},
      {"signature not a BIT STRING",
       tlv(0x30, cat({CertSpec().tbs(), algorithm(kSha1RsaOid), tlv(0x04, hex("00 01"))}))},
      {"BIT STRING with 8 unused bits", tlv(0x30, cat({CertSpec().tbs(), algorithm(kSha1RsaOid), hex("03 02 08 00")}))},
      {"TBS not a SEQUENCE", tlv(0x30, cat({tlv(0x31, hex("02 01 01")), algorithm(kSha1RsaOid), hex("03 01 00")}))},
  };
  for (const auto& c : cases) {
    CX509 x;
    EXPECT_EQ(decode(x, c.der), VRIQ_ERR_DECODE) << c.what;
  }
  // From here on the envelope is sound and one part inside is wrong: a key without its BIT STRING,
  // an INTEGER where the algorithm identifier belongs, an identifier of 16 octets, a validity with
  // one time instead of two, and an issuer with an empty SET.
  CertSpec noSpki;
  noSpki.key = tlv(0x30, cat({algorithm(kRsaOid)}));
  CertSpec badAlg;
  badAlg.outerAlgorithm = tlv(0x30, hex("02 01 01"));
  CertSpec longOid;
  longOid.outerAlgorithm = algorithm("2A 86 48 86 F7 0D 01 01 01 01 01 01 01 01 01 01");
  CertSpec badValidity;
  badValidity.validity = tlv(0x30, utcTime("200101000000Z"));
  CertSpec badIssuer;
  badIssuer.issuer = hex("30 02 31 00");
  for (const CertSpec* s : {&noSpki, &badAlg, &longOid, &badValidity, &badIssuer}) {
    CX509 x;
    EXPECT_EQ(decode(x, s->der()), VRIQ_ERR_DECODE);
  }
}

}  // namespace
