// The extension walk and the decoders of the extensions it knows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../names/text16.h"
#include "cert_build.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/extension_types.h"
#include "vriq/vriq_codes.h"

namespace {

// These constants are the contents octets of object identifiers in hex, without tag and length.
// The first octet packs two arcs: 55 is 2*40+5, then 1D is 29 and 0F is 15, which gives 2.5.29.15.
const char* kKeyUsage = "55 1D 0F";
const char* kBasicConstraints = "55 1D 13";
const char* kSubjectAltName = "55 1D 11";
const char* kIssuerAltName = "55 1D 12";
const char* kSubjectKeyId = "55 1D 0E";
const char* kAuthorityKeyId = "55 1D 23";
const char* kExtKeyUsage = "55 1D 25";
const char* kInfoAccess = "2B 06 01 05 05 07 01 01";
const char* kDistPoints = "55 1D 1F";

// Decodes a certificate with these extensions; fails the test when Decode does.
struct Decoded {
  CX509 x;
  // Decode's result is only stored here; each test compares it itself, with 0 for success or with
  // the error it expects.
  int32_t rc;
  explicit Decoded(std::vector<Bytes> extensions) {
    CertSpec spec;
    spec.extensions = std::move(extensions);
    // This buffer dies with the constructor while the tests go on reading x, so they depend on x
    // not pointing into it.
    const Bytes der = spec.der();
    rc = x.Decode(der.data(), static_cast<uint32_t>(der.size()));
  }
};

// The walk's types in order.
std::vector<uint32_t> types(CX509& x) {
  // The reference is not const because the walk's position lives inside x. A full walk also
  // decodes the extensions again, so it can change what the accessors return afterwards.
  std::vector<uint32_t> out;
  for (uint32_t t = x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); t != CX509::X509EXT_NONE;
       t = x.GetNextExtension(nullptr, nullptr, nullptr, nullptr)) {
    out.push_back(t);
  }
  return out;
}

// An identifier has to match in full: 55 1D 0F gives 5, but the longer 55 1D 0F 00 and the bare
// prefix 55 1D both give 1, the unknown type. Several identifiers may share one type, as 55 1D 07
// and 55 1D 11 share 9.
TEST(X509Extensions, TypeTableByWholeEncoding) {
  struct Case {
    const char* oid;
    uint32_t type;
  } cases[] = {
      {"55 1D 01", 3},  {"55 1D 23", 3},  {"55 1D 0E", 4},  {"55 1D 0F", 5},  {"55 1D 10", 6},
      {"55 1D 03", 7},  {"55 1D 20", 7},  {"55 1D 05", 8},  {"55 1D 21", 8},  {"55 1D 07", 9},
      {"55 1D 11", 9},  {"55 1D 08", 10}, {"55 1D 12", 10}, {"55 1D 09", 11}, {"55 1D 0A", 12},
      {"55 1D 0D", 12}, {"55 1D 13", 12}, {"55 1D 0B", 13}, {"55 1D 1E", 13}, {"55 1D 0C", 14},
      {"55 1D 22", 14}, {"55 1D 24", 14}, {"55 1D 19", 15}, {"55 1D 1F", 15}, {"55 1D 25", 16},
      {"2B 06 01 05 05 07 01 01", 17}, {"60 86 48 01 A1 F4 23 01 09 04 01", 18},
      {"55 1D 14", 19}, {"55 1D 15", 20}, {"55 1D 17", 21}, {"55 1D 18", 22}, {"55 1D 1B", 23},
      {"55 1D 1C", 24}, {"55 1D 1D", 25}, {"55 1D 36", 26}, {"55 1D 2E", 27},
      {"2B 06 01 05 05 07 30 01 05", 28},
      {"55 1D 0F 00", 1}, {"55 1D", 1}, {"2A 03", 1},
  };
  for (const Case& c : cases) {
    // The function is given the complete identifier element and its size, not just the contents
    // octets written in the table.
    const Bytes e = oidElement(c.oid);
    EXPECT_EQ(ExtensionTypeOf(e.data(), e.size()), c.type) << c.oid;
  }
}

TEST(X509Extensions, WalkRunsLastFirstWithItsOutputs) {
  // The encoding order is key usage, an unknown identifier, subject key identifier; the walk has
  // to return them in the opposite order. The critical one is encoded first, so the flag must go
  // from 0 to 1 during the walk.
  Decoded d({extension(kKeyUsage, hex("03 02 05 A0"), true), extension("2A 03 04", hex("05 00")),
             extension(kSubjectKeyId, hex("04 02 AB CD"))});
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.x.GetNumberOfExtensions(), 3u);
  const char16_t* text;
  uint8_t critical;
  uint32_t length;
  const uint8_t* value;
  EXPECT_EQ(d.x.GetFirstExtension(&text, &critical, &length, &value), CX509::X509EXT_SUBJECT_KEY_ID);
  EXPECT_EQ(utf8(text), "{2 5 29 14}");
  EXPECT_EQ(d.x.GetNextExtension(&text, &critical, &length, &value), CX509::X509EXT_UNKNOWN);
  EXPECT_EQ(utf8(text), "{1 2 3 4}");
  // The extension carries no critical field, so its default, false, is reported.
  EXPECT_EQ(critical, 0);
  EXPECT_EQ(d.x.GetNextExtension(&text, &critical, &length, &value), CX509::X509EXT_KEY_USAGE);
  EXPECT_EQ(critical, 1);
  // The value is what the extnValue wraps: the BIT STRING with its own tag and length, but without
  // the OCTET STRING header around it.
  EXPECT_EQ(toHex(value, length), "03 02 05 A0");
  EXPECT_EQ(d.x.GetNextExtension(&text, &critical, &length, &value), CX509::X509EXT_NONE);
  // Reaching the end clears the outputs, so a caller can't mistake the previous extension's
  // pointers for a current one.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(length, 0u);
  // Asking again after the end keeps giving NONE; the walk does not wrap around to the start.
  EXPECT_EQ(d.x.GetNextExtension(nullptr, nullptr, nullptr, nullptr), CX509::X509EXT_NONE);
}

TEST(X509Extensions, CriticalFlag) {
  // DER leaves a default value out, but an explicit FALSE (01 01 00) is still accepted and reads
  // as not critical.
  const Bytes falseCritical = tlv(0x30, cat({oidElement(kKeyUsage), hex("01 01 00"), tlv(0x04, hex("03 02 07 80"))}));
  Decoded d({falseCritical});
  ASSERT_EQ(d.rc, 0);
  // Starts at 9, which is neither answer, so the check below fails if the call leaves the output
  // untouched.
  uint8_t critical = 9;
  d.x.GetFirstExtension(nullptr, &critical, nullptr, nullptr);
  EXPECT_EQ(critical, 0);
  // A BOOLEAN needs its contents octet.
  const Bytes empty = tlv(0x30, cat({oidElement(kKeyUsage), hex("01 00"), tlv(0x04, hex("03 02 07 80"))}));
  EXPECT_EQ(Decoded({empty}).rc, VRIQ_ERR_DECODE);
  // Malformed entries fail the decode.
  EXPECT_EQ(Decoded({tlv(0x30, oidElement(kKeyUsage))}).rc, VRIQ_ERR_DECODE);
  // An OCTET STRING stands where the identifier belongs.
  EXPECT_EQ(Decoded({tlv(0x30, cat({tlv(0x04, hex("00")), tlv(0x04, hex("00"))}))}).rc, VRIQ_ERR_DECODE);
  // The SEQUENCE claims five contents octets and only four follow; the identifier inside claims
  // three and has two.
  EXPECT_EQ(Decoded({hex("30 05 06 03 55 1D")}).rc, VRIQ_ERR_DECODE);
}

// The first octet of bits goes in the high byte and the second in the low byte: 03 02 05 A0 has
// five unused bits and gives 0xA000. Unused bits are masked, so 03 03 07 FF FF gives FF80, and
// octets after the second are ignored. A wrong tag, an unused-bits count of 8, a length past the
// end, or an empty value gives 0.
TEST(X509Extensions, KeyUsageLayout) {
  struct Case {
    Bytes value;
    uint16_t usage;
  } cases[] = {
      {hex("03 02 05 A0"), 0xA000},      {hex("03 02 07 80"), 0x8000},     {hex("03 02 01 06"), 0x0600},
      {hex("03 03 07 80 00"), 0x8000},   {hex("03 03 07 FF 80"), 0xFF80},  {hex("03 03 07 FF FF"), 0xFF80},
      {hex("03 04 00 FF FF FF"), 0xFFFF}, {hex("03 01 00"), 0},            {hex("04 02 00 80"), 0},
      {hex("03 02 08 FF"), 0},           {hex("03 05 00 FF"), 0},           {{}, 0},
  };
  for (const Case& c : cases) {
    Decoded d({extension(kKeyUsage, c.value)});
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.x.GetKeyUsage(), c.usage) << toHex(c.value);
    // Even a value that can't be read keeps the key usage type here. Basic constraints behave
    // differently: a bad value there turns the type into INVALID.
    EXPECT_EQ(types(d.x), std::vector<uint32_t>{CX509::X509EXT_KEY_USAGE});
  }
}

// Type 12 is an accepted extension and 2 a refused one. The path length is a signed INTEGER: 02 02
// 00 FF is 255 because of its leading zero octet, while 02 01 FF is -1 and is refused. The
// accepted range runs from 0 to 0x7FFFFFFF.
TEST(X509Extensions, BasicConstraints) {
  struct Case {
    Bytes value;
    uint32_t type;
    // The BOOLEAN's contents octet, hence 0xFF for true, or 0 when the field is absent.
    uint8_t cA;
    // -1 stands for an accepted extension without a path length, which is why an encoded -1 must
    // not get through: it would read as "no limit".
    int32_t path;
  } cases[] = {
      {hex("30 06 01 01 FF 02 01 03"), 12, 0xFF, 3},
      {hex("30 00"), 12, 0, -1},
      {hex("30 03 01 01 FF"), 12, 0xFF, -1},
      {hex("30 03 02 01 00"), 12, 0, 0},
      {hex("30 06 02 04 7F FF FF FF"), 12, 0, 0x7FFFFFFF},
      {hex("30 04 02 02 00 FF"), 12, 0, 255},
      {hex("31 00"), 12, 0, -1},  // an empty element of optional rows: its identifier is not checked
      // A refused extension leaves cA and path length as if none had been decoded.
      {hex("30 07 02 05 01 00 00 00 00"), 2, 0, 0},
      {hex("30 0A 01 01 FF 02 05 00 80 00 00 00"), 2, 0, 0},  // too long, not "no limit"
      {hex("30 03 02 01 FF"), 2, 0, 0},                        // -1, not 255
      {hex("30 06 01 01 FF 02 01 80"), 2, 0, 0},
      {hex("30 09 01 01 FF 02 04 FF FF FF FF"), 2, 0, 0},      // -1, not "no limit"
      {hex("30 06 02 04 80 00 00 00"), 2, 0, 0},               // INT_MIN
      {hex("30 02 01 00"), 2, 0, 0},
      {hex("30 02 02 00"), 2, 0, 0},
      {hex("30 05 01 01 FF"), 2, 0, 0},  // runs past the extnValue
  };
  for (const Case& c : cases) {
    Decoded d({extension(kBasicConstraints, c.value)});
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(types(d.x), std::vector<uint32_t>{c.type}) << toHex(c.value);
    const uint8_t* cA;
    const int32_t* path;
    const uint32_t* present;
    d.x.GetBasicConstraintsInfo(&cA, &path, &present);
    // This is 1 for the refused values too, so it says that the extension occurs, not that its
    // contents were accepted.
    EXPECT_EQ(*present, 1u);
    EXPECT_EQ(*cA, c.cA) << toHex(c.value);
    EXPECT_EQ(*path, c.path) << toHex(c.value);
  }
  Decoded none({});
  const int32_t* path;
  // The third output has a default and may be left out.
  none.x.GetBasicConstraintsInfo(nullptr, &path);
  // With no extension the path length is 0, not -1. A 0 alone is therefore ambiguous: it can mean
  // a real limit of zero, a refused extension or none at all.
  EXPECT_EQ(*path, 0);
}

TEST(X509Extensions, KeyIdentifiers) {
  // The authority value holds three fields: 80 is the key identifier, A1 the issuer and 82 the
  // serial number. Only the contents of the first, 0A 0B, are expected back.
  Decoded d({extension(kSubjectKeyId, hex("04 03 01 02 03")),
             extension(kAuthorityKeyId, hex("30 0C 80 02 0A 0B A1 02 30 00 82 02 01 01"))});
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(toHex(d.x.GetSubjectKeyIdentifier(), d.x.GetSubjectKeyIdentifierLen()), "01 02 03");
  EXPECT_EQ(toHex(d.x.GetAuthorityKeyIdentifier(), d.x.GetAuthorityKeyIdentifierLen()), "0A 0B");
  // The subject value claims five octets and has one, so it is invalid. The authority value is an
  // empty SEQUENCE, which is allowed because its fields are optional: the type stays 3 and there
  // is simply no identifier to return.
  Decoded bad({extension(kSubjectKeyId, hex("04 05 01")), extension(kAuthorityKeyId, hex("30 00"))});
  ASSERT_EQ(bad.rc, 0);
  // Last first: the authority key identifier, then the refused subject key identifier.
  EXPECT_EQ(types(bad.x), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(bad.x.GetSubjectKeyIdentifier(), nullptr);
  EXPECT_EQ(bad.x.GetAuthorityKeyIdentifier(), nullptr);
}

struct NameCase {
  const char* what;
  // One complete encoded name, tag included.
  Bytes element;
  // The number in the context tag: 0x82 gives 2 and 0xA4 gives 4.
  uint8_t kind;
  const char* text;  // null: no text
};

// An address of four octets is written in dotted decimal. Any other length is written as hex
// groups of two octets without leading zeros, so 0A 0B 0C becomes "a0b:c", the odd octet standing
// alone. Text kinds are read one octet per character: E9 becomes U+00E9, which is C3 A9 in UTF-8.
TEST(X509Extensions, GeneralNames) {
  const NameCase cases[] = {
      {"rfc822Name", tlv(0x81, octets("a@b.c")), 1, "a@b.c"},
      {"dNSName", tlv(0x82, octets("www.x.org")), 2, "www.x.org"},
      {"URI with Latin-1 octet", tlv(0x86, hex("68 E9")), 6, "h\xC3\xA9"},
      {"IPv4", tlv(0x87, hex("0A 00 00 01")), 7, "10.0.0.1"},
      {"IPv6", tlv(0x87, hex("20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01")), 7, "2001:db8:0:0:0:0:0:1"},
      {"odd-length address", tlv(0x87, hex("0A 0B 0C")), 7, "a0b:c"},
      {"empty iPAddress", tlv(0x87, {}), 7, ""},
      {"registeredID", tlv(0x88, hex("2A 03 04")), 8, "{1 2 3 4}"},
      {"directoryName", tlv(0xA4, name({rdn({atv(kC, 0x13, octets("DE"))}), rdn({atv(kCN, 0x0C, octets("x"))})})), 4,
       "C=DE.CN=x"},
      {"otherName", tlv(0xA0, cat({oidElement("2A 03"), tlv(0xA0, hex("0C 01 41"))})), 0, nullptr},
      {"x400Address", tlv(0xA3, hex("30 00")), 3, nullptr},
      {"ediPartyName", tlv(0xA5, hex("30 00")), 5, nullptr},
  };
  for (const NameCase& c : cases) {
    // The second name, "z", shows that the decoder steps over the first by its full length, also
    // for kinds it has no text for.
    Decoded d({extension(kSubjectAltName, tlv(0x30, cat({c.element, tlv(0x82, octets("z"))})))});
    ASSERT_EQ(d.rc, 0) << c.what;
    ASSERT_EQ(d.x.GetNumberOfSubjectAltNames(), 2u) << c.what;
    uint8_t kind;
    const uint8_t* value;
    uint32_t length;
    const char16_t* text;
    // Alternative names keep the certificate's order, unlike key purposes and access descriptions,
    // which are numbered from the last.
    ASSERT_EQ(d.x.GetSubjectAltName(0, &kind, &value, &length, &text), 0) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    if (c.text) {
      EXPECT_EQ(utf8(text), c.text) << c.what;
    } else {
      // A kind without a text form is still a success: kind and value are delivered, and only the
      // text is null.
      EXPECT_EQ(text, nullptr) << c.what;
    }
    ASSERT_EQ(d.x.GetSubjectAltName(1, &kind, &value, &length, &text), 0);
    EXPECT_EQ(utf8(text), "z");
    // Index 2 is one past the end of a list of two.
    EXPECT_EQ(d.x.GetSubjectAltName(2, &kind, &value, &length, &text), VRIQ_ERR_BAD_PARAMETER);
  }
}

TEST(X509Extensions, BadGeneralNamesMakeTheExtensionInvalid) {
  const Bytes bad[] = {
      hex("30 02 89 00"),                                              // kind 9
      tlv(0x30, tlv(0x88, Bytes(16, 0x01))),                           // identifier without text form
      tlv(0x30, tlv(0xA4, hex("30 02 31 00"))),                        // malformed directory name
      hex("30 00"),                                                    // no name
      hex("31 03 82 01 41"),                                           // not a SEQUENCE
      hex("30 05 82 01 41"),                                           // runs past the extnValue
  };
  for (const Bytes& v : bad) {
    // The same bad value goes into the subject and the issuer extension, since both must refuse it
    // in the same way.
    Decoded d({extension(kSubjectAltName, v), extension(kIssuerAltName, v)});
    // A bad name list costs only its own extension; the certificate still decodes.
    ASSERT_EQ(d.rc, 0) << toHex(v);
    EXPECT_EQ(types(d.x), (std::vector<uint32_t>{2, 2})) << toHex(v);
    EXPECT_EQ(d.x.GetNumberOfSubjectAltNames(), 0u);
  }
  Decoded kind9({extension(kSubjectAltName, hex("30 02 89 00"))});
  // The error tells two cases apart: DECODE when the extension is there but was refused, NO_DATA
  // when the certificate has none.
  EXPECT_EQ(kind9.x.GetSubjectAltName(0, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_DECODE);
  Decoded none({});
  EXPECT_EQ(none.x.GetSubjectAltName(0, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  EXPECT_EQ(none.x.GetIssuerAltName(0, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
}

// A text kind of general name with a zero octet would read as a shorter, other name.
TEST(X509Extensions, ZeroOctetInATextNameMakesItsExtensionInvalid) {
  // The explicit length is needed because building a string from a plain literal would stop at the
  // first zero octet and lose the very thing under test.
  const Bytes dns = tlv(0x82, octets(std::string("www.bank.example\0.attacker.test", 32)));
  const Bytes mail = tlv(0x81, octets(std::string("ceo@bank.example\0@x.test", 25)));
  const Bytes uri = tlv(0x86, octets(std::string("http://bank.example/\0x", 23)));
  const Bytes ocsp = oidElement("2B 06 01 05 05 07 30 01");
  struct Case {
    const char* name;
    const char* oid;
    Bytes value;
  } cases[] = {
      {"subjectAltName dNSName", kSubjectAltName, tlv(0x30, cat({tlv(0x82, octets("a")), dns}))},
      {"subjectAltName rfc822Name", kSubjectAltName, tlv(0x30, mail)},
      {"subjectAltName URI", kSubjectAltName, tlv(0x30, uri)},
      {"issuerAltName dNSName", kIssuerAltName, tlv(0x30, dns)},
      {"access location", kInfoAccess, tlv(0x30, tlv(0x30, cat({ocsp, uri})))},
      {"distribution point full name", kDistPoints, tlv(0x30, tlv(0x30, tlv(0xA0, tlv(0xA0, uri))))},
      {"distribution point CRL issuer", kDistPoints, tlv(0x30, tlv(0x30, tlv(0xA2, uri)))},
      {"directory name value", kSubjectAltName,
       tlv(0x30, tlv(0xA4, name({rdn({atv(kCN, 0x16, octets(std::string("a\0b", 3)))})})))},
  };
  // Each path that turns a general name into text is covered: both alternative-name extensions,
  // access locations, both name lists of a distribution point, and a value inside a directory
  // name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d({extension(c.oid, c.value)});
    // The zero octet does not fail the decode as a whole; only the extension's type shows the
    // refusal.
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(types(d.x), std::vector<uint32_t>{CX509::X509EXT_INVALID});
  }
  // The name is not handed out cut short.
  Decoded san({extension(kSubjectAltName, tlv(0x30, dns))});
  // Starts as null, so a null after the call shows that no shortened name was written.
  const char16_t* text = nullptr;
  EXPECT_EQ(san.x.GetSubjectAltName(0, nullptr, nullptr, nullptr, &text), VRIQ_ERR_DECODE);
  EXPECT_EQ(text, nullptr);
  Decoded aia({extension(kInfoAccess, tlv(0x30, tlv(0x30, cat({ocsp, uri}))))});
  EXPECT_EQ(aia.x.AuthorityInfoAccessInfo(0, nullptr, nullptr, nullptr, nullptr, &text), VRIQ_ERR_DECODE);
  EXPECT_EQ(text, nullptr);
  // Binary kinds may hold zero octets.
  Decoded ip({extension(kSubjectAltName, tlv(0x30, tlv(0x87, hex("0A 00 00 01"))))});
  EXPECT_EQ(types(ip.x), std::vector<uint32_t>{CX509::X509EXT_SUBJECT_ALT_NAME});
}

TEST(X509Extensions, DecodersStopAtTheirExtnValue) {
  // Each value claims more than its extnValue holds; the following extension's octets
  // must not be read as part of it.
  const Bytes follower = extension("2A 03", hex("82 01 41 82 01 42"));
  // For example, 30 06 82 01 41 claims six contents octets where only three are left.
  const struct {
    const char* oid;
    Bytes value;
  } cases[] = {
      {kSubjectAltName, hex("30 06 82 01 41")}, {kExtKeyUsage, hex("30 08 06 02 2A 03")},
      {kInfoAccess, hex("30 10 30 0E")},        {kAuthorityKeyId, hex("30 06 80 01 01")},
      {kSubjectKeyId, hex("04 08 01")},         {kBasicConstraints, hex("30 06 01 01 FF")},
  };
  for (const auto& c : cases) {
    Decoded d({extension(c.oid, c.value), follower});
    ASSERT_EQ(d.rc, 0);
    // The follower comes first in the walk and is merely unknown (1); the overlong extension comes
    // second and is invalid (2).
    EXPECT_EQ(types(d.x), (std::vector<uint32_t>{1, 2})) << c.oid;
  }
}

TEST(X509Extensions, ExtendedKeyUsageLastFirst) {
  Decoded d({extension(kExtKeyUsage,
                       tlv(0x30, cat({oidElement("2B 06 01 05 05 07 03 01"), oidElement("2A 03"),
                                      oidElement("55 1D 25 00"), oidElement("2B 06 01 05 05 07 03 09")})))});
  ASSERT_EQ(d.rc, 0);
  ASSERT_EQ(d.x.GetNumberOfExtendedKeyUsages(), 4u);
  // Each known purpose has its own bit: 64 for OCSP signing, 1 for any purpose, 2 for server
  // authentication. An identifier outside the table, such as 1.2.3, gives 0 and is still listed
  // with its text.
  const uint32_t flags[] = {64, 1, 0, 2};
  const char* texts[] = {"{1 3 6 1 5 5 7 3 9}", "{2 5 29 37 0}", "{1 2 3}", "{1 3 6 1 5 5 7 3 1}"};
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t flag;
    const char16_t* text;
    ASSERT_EQ(d.x.GetExtendedKeyUsage(i, &flag, &text), 0);
    EXPECT_EQ(flag, flags[i]);
    EXPECT_EQ(utf8(text), texts[i]);
  }
  EXPECT_EQ(d.x.GetExtendedKeyUsage(4, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  Decoded none({});
  EXPECT_EQ(none.x.GetExtendedKeyUsage(0, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  // An OCTET STRING in place of a purpose identifier refuses the whole list.
  Decoded bad({extension(kExtKeyUsage, hex("30 03 04 01 00"))});
  EXPECT_EQ(types(bad.x), std::vector<uint32_t>{2});
}

TEST(X509Extensions, AuthorityInfoAccessLastFirst) {
  const Bytes ocsp = tlv(0x30, cat({oidElement("2B 06 01 05 05 07 30 01"), tlv(0x86, octets("http://o"))}));
  const Bytes issuers = tlv(0x30, cat({oidElement("2B 06 01 05 05 07 30 02"), tlv(0x86, octets("http://c"))}));
  const Bytes other = tlv(0x30, cat({oidElement("2B 06 01 05 05 07 30 05"), tlv(0x82, octets("r"))}));
  Decoded d({extension(kInfoAccess, tlv(0x30, cat({ocsp, issuers, other})))});
  ASSERT_EQ(d.rc, 0);
  uint32_t count = 0;
  d.x.numberOfAuthorityInfoAccess(&count);
  ASSERT_EQ(count, 3u);
  // 1 is OCSP and 2 is CA issuers; other methods give 0 and are still listed.
  const uint32_t methods[] = {0, 2, 1};
  const char* texts[] = {"r", "http://c", "http://o"};
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t method;
    uint8_t kind;
    const char16_t* text;
    ASSERT_EQ(d.x.AuthorityInfoAccessInfo(i, &method, &kind, nullptr, nullptr, &text), 0);
    EXPECT_EQ(method, methods[i]);
    EXPECT_EQ(utf8(text), texts[i]);
  }
  // Past the end this accessor gives NO_DATA, where the key purpose accessor gives BAD_PARAMETER.
  EXPECT_EQ(d.x.AuthorityInfoAccessInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  // The second description has an identifier but no location. That one entry makes the extension
  // invalid, although the first entry is complete.
  Decoded bad({extension(kInfoAccess, tlv(0x30, cat({ocsp, hex("30 05 06 03 2B 06 01")})))});
  EXPECT_EQ(types(bad.x), std::vector<uint32_t>{2});
}

TEST(X509Extensions, LongPurposeAndAccessListsAreReadLastFirst) {
  // Long enough to show that the reversed numbering holds well beyond the handful of entries in
  // the tests above.
  constexpr uint32_t kCount = 2000;
  Bytes purposes, access;
  for (uint32_t i = 0; i < kCount; ++i) {
    purposes = cat({purposes, oidElement(arcOid(i))});
    access = cat({access, tlv(0x30, cat({oidElement("2B 06 01 05 05 07 30 01"), tlv(0x86, octets(std::to_string(i)))}))});
  }
  Decoded d({extension(kExtKeyUsage, tlv(0x30, purposes)), extension(kInfoAccess, tlv(0x30, access))});
  ASSERT_EQ(d.rc, 0);
  ASSERT_EQ(d.x.GetNumberOfExtendedKeyUsages(), kCount);
  uint32_t count = 0;
  d.x.numberOfAuthorityInfoAccess(&count);
  ASSERT_EQ(count, kCount);
  // Index 0 must give entry 1999 and index 1999 entry 0. The loop alternates between the two
  // lists, so reading one must not disturb the other.
  for (uint32_t i = 0; i < kCount; ++i) {
    const char16_t* text;
    ASSERT_EQ(d.x.GetExtendedKeyUsage(i, nullptr, &text), 0);
    ASSERT_EQ(utf8(text), arcText(kCount - 1 - i));
    ASSERT_EQ(d.x.AuthorityInfoAccessInfo(i, nullptr, nullptr, nullptr, nullptr, &text), 0);
    ASSERT_EQ(utf8(text), std::to_string(kCount - 1 - i));
  }
  EXPECT_EQ(d.x.GetExtendedKeyUsage(kCount, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(d.x.AuthorityInfoAccessInfo(kCount, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
}

TEST(X509Extensions, OcspNoCheckAndSecurityAttributeAreReported) {
  Decoded d({extension("2B 06 01 05 05 07 30 01 05", hex("05 00")),
             extension("60 86 48 01 A1 F4 23 01 09 04 01", hex("30 03 02 01 01"), true)});
  ASSERT_EQ(d.rc, 0);
  // Read before any walk by the test, so Decode alone must have set it.
  EXPECT_EQ(d.x.GetOCSPNoCheck(), 1u);
  EXPECT_EQ(types(d.x), (std::vector<uint32_t>{18, 28}));
}

TEST(X509Extensions, WalkRefreshesTheMembers) {
  Decoded d({extension(kKeyUsage, hex("03 02 07 80")), extension(kKeyUsage, hex("03 02 01 02"))});
  ASSERT_EQ(d.rc, 0);
  // The walk ends at the first extension of the certificate; its value is the one kept.
  EXPECT_EQ(d.x.GetKeyUsage(), 0x8000);
  // Starting a walk decodes the last extension again, and its value, 03 02 01 02, replaces the
  // kept one with 0x0200. After an unfinished walk the members therefore describe the extension
  // reached last, not the state Decode left.
  d.x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(d.x.GetKeyUsage(), 0x0200);
}

TEST(X509Extensions, EmptyExtensionsField) {
  CertSpec spec;
  spec.extensions = {};
  Bytes der = spec.der();
  CX509 x;
  ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
  EXPECT_EQ(x.GetNumberOfExtensions(), 0u);
  CertSpec notSeq;
  // The regular field is switched off and a hand-made [3] element takes its place, holding a SET
  // (31) instead of the SEQUENCE. Unlike a bad value inside one extension, this fails the whole
  // decode.
  notSeq.extensionsField = false;
  notSeq.uniqueIds = tlv(0xA3, hex("31 00"));
  der = notSeq.der();
  EXPECT_EQ(x.Decode(der.data(), der.size()), VRIQ_ERR_DECODE);
}

}  // namespace
