// Requests built here piece by piece: signature identifiers, key types, key sizes, versions,
// optional attributes, and hostile input (truncations, bad lengths, wrong elements).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "csr_access.h"
#include "der_fixtures.h"
#include "vriq/vriq_codes.h"

namespace {

// Complete OBJECT IDENTIFIER elements: 06, the length, then the arcs in base 128. 2A is 1 2 (1 *
// 40 + 2), 86 48 is 6 * 128 + 72 = 840, and 86 F7 0D is 113549, which gives the texts expected in
// SignatureIdentifiers.
const char* kMd2Rsa = "06 09 2A 86 48 86 F7 0D 01 01 02";
const char* kMd5Rsa = "06 09 2A 86 48 86 F7 0D 01 01 04";
const char* kSha1Rsa = "06 09 2A 86 48 86 F7 0D 01 01 05";
const char* kPkcs1Sha256Rsa = "06 09 2A 86 48 86 F7 0D 01 01 0B";
const char* kPkcs1Sha384Rsa = "06 09 2A 86 48 86 F7 0D 01 01 0C";
const char* kPkcs1Sha512Rsa = "06 09 2A 86 48 86 F7 0D 01 01 0D";
// Here 60 is 2 16 (2 * 40 + 16) and A1 F4 23 is 33 * 16384 + 116 * 128 + 35 = 555555; the last
// octets 65 to 67 are arcs 101 to 103.
const char* kTreeSha256Rsa = "06 0B 60 86 48 01 A1 F4 23 01 02 08 65";
const char* kTreeSha384Rsa = "06 0B 60 86 48 01 A1 F4 23 01 02 08 66";
const char* kTreeSha512Rsa = "06 0B 60 86 48 01 A1 F4 23 01 02 08 67";
const char* kEcdsaSha256 = "06 08 2A 86 48 CE 3D 04 03 02";
const char* kRsaEncryption = "06 09 2A 86 48 86 F7 0D 01 01 01";
const char* kEcPublicKey = "06 07 2A 86 48 CE 3D 02 01";
const char* kDsa = "06 07 2A 86 48 CE 38 04 01";

Bytes subjectName(const std::string& cn) {
  return tlv(0x30, tlv(0x31, tlv(0x30, cat({hex("06 03 55 04 03"),
                                             tlv(0x0C, Bytes(cn.begin(), cn.end()))}))));
}

// modulus and exponent become INTEGER contents as given, with no sign octet added, so a test can
// choose leading zeros or a set top bit. The 00 before the key is the BIT STRING's count of unused
// bits.
Bytes rsaKeyInfo(const Bytes& modulus, const Bytes& exponent) {
  const Bytes algorithm = tlv(0x30, cat({hex(kRsaEncryption), hex("05 00")}));
  const Bytes key = tlv(0x30, cat({tlv(0x02, modulus), tlv(0x02, exponent)}));
  return tlv(0x30, cat({algorithm, tlv(0x03, cat({Bytes{0x00}, key}))}));
}

// A 1024-bit modulus: a leading 00 and 128 octets with the top bit set.
Bytes modulus1024() {
  Bytes m{0x00};
  // i stays below 128, so the XOR leaves the top bit of C3 set in each octet, and the size is
  // exactly 1024 bits.
  for (int i = 0; i < 128; ++i) m.push_back(static_cast<uint8_t>(0xC3 ^ i));
  return m;
}

// The parts of a request, with defaults that decode successfully. A test changes a field and calls
// der(), which computes the enclosing lengths anew, so one deviation does not bring wrong lengths
// with it. The signature octets sign nothing; decoding is expected to succeed all the same.
struct Request {
  Bytes version = {0x00};
  Bytes subject = subjectName("piece by piece");
  Bytes keyInfo = rsaKeyInfo(modulus1024(), {0x01, 0x00, 0x01});
  // An empty value gives the element A0 00; no value leaves the element out.
  std::optional<Bytes> attributes = Bytes{};
  Bytes signatureAlgorithm = tlv(0x30, cat({hex(kSha1Rsa), hex("05 00")}));
  std::optional<Bytes> signature = tlv(0x03, hex("00 5A 5A 5A 5A"));
  uint8_t versionIdentifier = 0x02;
  uint8_t outerIdentifier = 0x30;

  Bytes info() const {
    Bytes fields = cat({tlv(versionIdentifier, version), subject, keyInfo});
    if (attributes) fields = cat({fields, tlv(0xA0, *attributes)});
    return tlv(0x30, fields);
  }
  Bytes der() const {
    return tlv(outerIdentifier, cat({info(), signatureAlgorithm, signature.value_or(Bytes{})}));
  }
};

Bytes algorithm(const char* oid) { return tlv(0x30, cat({hex(oid), hex("05 00")})); }

// Positions of the one-octet length fields of the constructed elements in der[begin, end),
// nested ones included.
void constructedShortLengths(const Bytes& der, size_t begin, size_t end, std::vector<size_t>* out) {
  size_t at = begin;
  while (at + 2 <= end) {
    const uint8_t identifier = der[at];
    size_t length = der[at + 1];
    size_t header = 2;
    // Long form: the low seven bits count the length octets, read big-endian. 82 01 0A gives 266
    // and a header of 4. Such lengths are followed but not recorded.
    if (length & 0x80) {
      const size_t k = length & 0x7F;
      length = 0;
      for (size_t i = 0; i < k; ++i) length = length << 8 | der[at + 2 + i];
      header += k;
    } else if ((identifier & 0x20) != 0 && length < 0x7F) {
      // The limit below 0x7F keeps a later increment within the short form; 0x7F + 1 would be
      // 0x80, the indefinite form.
      out->push_back(at + 1);
    }
    // Bit 0x20 marks a constructed element. A BIT STRING (03) lacks it, so the RSA key inside is
    // not visited.
    if (identifier & 0x20) constructedShortLengths(der, at + header, at + header + length, out);
    at += header + length;
  }
}

int32_t decode(PKCS10CSR& csr, const Bytes& der) {
  return csr.DecodeCSR(der.data(), static_cast<uint32_t>(der.size()));
}

// Flags are single bits, from 1 to 32. An identifier without a flag is refused, yet its text is
// still available afterwards.
TEST(Pkcs10Decode, SignatureIdentifiers) {
  struct Case {
    const char* oid;
    int32_t rc;
    uint32_t flag;
    const char* text;
  } cases[] = {
      {kMd2Rsa, 0, 1, "{1 2 840 113549 1 1 2}"},
      {kMd5Rsa, 0, 2, "{1 2 840 113549 1 1 4}"},
      {kSha1Rsa, 0, 4, "{1 2 840 113549 1 1 5}"},
      {kTreeSha256Rsa, 0, 8, "{2 16 840 1 555555 1 2 8 101}"},
      {kTreeSha384Rsa, 0, 16, "{2 16 840 1 555555 1 2 8 102}"},
      {kTreeSha512Rsa, 0, 32, "{2 16 840 1 555555 1 2 8 103}"},
      // Deliberate: the PKCS#1 SHA-2 identifiers are not in the table.
      {kPkcs1Sha256Rsa, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, "{1 2 840 113549 1 1 11}"},
      {kPkcs1Sha384Rsa, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, "{1 2 840 113549 1 1 12}"},
      {kPkcs1Sha512Rsa, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, "{1 2 840 113549 1 1 13}"},
      {kEcdsaSha256, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, "{1 2 840 10045 4 3 2}"},
      {kRsaEncryption, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, "{1 2 840 113549 1 1 1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Request r;
    r.signatureAlgorithm = algorithm(c.oid);
    PKCS10CSR csr;
    EXPECT_EQ(decode(csr, r.der()), c.rc);
    EXPECT_EQ(utf8(csr.GetSignatureAlgorithmOID()), c.text);
    EXPECT_EQ(PKCS10CSRTestAccess::signatureFlag(csr), c.flag);
  }
  // Parameters are not needed.
  Request r;
  r.signatureAlgorithm = tlv(0x30, hex(kMd5Rsa));
  PKCS10CSR csr;
  EXPECT_EQ(decode(csr, r.der()), 0);
  EXPECT_EQ(PKCS10CSRTestAccess::signatureFlag(csr), 2u);
}

// The size counts from the highest set bit, with the octets read as unsigned: 01 FF is 1 + 8 = 9
// bits, 7F 00 is 7 + 8 = 15, and FF is 8 although its top bit would make a DER INTEGER negative.
// An all-zero modulus decodes with size 0.
TEST(Pkcs10Decode, KeySizes) {
  struct Case {
    const char* name;
    Bytes modulus;
    uint32_t bits;
  } cases[] = {
      {"1024 bits after a leading 00", modulus1024(), 1024},
      {"01 FF", {0x01, 0xFF}, 9},
      {"FF", {0xFF}, 8},
      {"several leading zero octets", {0x00, 0x00, 0x00, 0x7F, 0x00}, 15},
      {"no non-zero octet", {0x00, 0x00}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.keyInfo = rsaKeyInfo(c.modulus, {0x03});
    PKCS10CSR csr;
    const Bytes der = r.der();
    ASSERT_EQ(decode(csr, der), 0);
    EXPECT_EQ(PKCS10CSRTestAccess::keySize(csr), c.bits);
    EXPECT_EQ(Bytes(csr.GetKeyModulus()->data, csr.GetKeyModulus()->data + csr.GetKeyModulus()->length),
              c.modulus);
    EXPECT_EQ(csr.GetKeyExponent()->length, 1u);
    EXPECT_EQ(csr.GetKeyExponent()->data[0], 0x03);
  }
}

// The error comes with the subject and both identifier texts filled in, so they can be read after
// a refusal. The key type stays 0, where an RSA key gives 1.
TEST(Pkcs10Decode, NonRsaKeysAreUnsupportedAfterSubjectAndSignature) {
  const Bytes ecKey = tlv(0x30, cat({tlv(0x30, cat({hex(kEcPublicKey),
                                                    hex("06 08 2A 86 48 CE 3D 03 01 07")})),
                                     tlv(0x03, hex("00 04 01 02 03 04"))}));
  // DSA parameters long enough for a long-form length: the identifier is still found.
  Bytes params;
  // Three INTEGERs of 2 + 60 octets make 186, above 127, so the SEQUENCE starts 30 81 BA.
  for (int i = 0; i < 3; ++i) params = cat({params, tlv(0x02, Bytes(60, static_cast<uint8_t>(0x41 + i)))});
  const Bytes dsaKey = tlv(0x30, cat({tlv(0x30, cat({hex(kDsa), tlv(0x30, params)})),
                                      tlv(0x03, hex("00 02 01 05"))}));
  struct Case {
    const char* name;
    Bytes keyInfo;
    const char* keyText;
  } cases[] = {
      {"EC", ecKey, "{1 2 840 10045 2 1}"},
      {"DSA with parameters", dsaKey, "{1 2 840 10040 4 1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.keyInfo = c.keyInfo;
    PKCS10CSR csr;
    EXPECT_EQ(decode(csr, r.der()), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
    EXPECT_EQ(utf8(csr.GetSubjectName()), "CN=piece by piece");
    EXPECT_EQ(utf8(csr.GetSignatureAlgorithmOID()), "{1 2 840 113549 1 1 5}");
    EXPECT_EQ(utf8(csr.GetKeyAlgorithmOID()), c.keyText);
    EXPECT_EQ(PKCS10CSRTestAccess::keyAlgorithmType(csr), 0u);
  }
}

TEST(Pkcs10Decode, AcceptedShapes) {
  struct Case {
    const char* name;
    Request request;
    uint32_t version;
  };
  // Each row starts as the default request; three of the later changes go by index, as do the last
  // two, so the order of rows and assignments has to agree.
  Case cases[] = {
      {"attributes absent", Request{}, 0},
      {"attributes present", Request{}, 0},
      {"version 1", Request{}, 1},
      {"version of 255 octets keeps its first", Request{}, 7},
      {"rsaEncryption identifier with a long-form length", Request{}, 0},
  };
  cases[0].request.attributes.reset();
  cases[1].request.attributes = tlv(0x30, cat({hex("06 09 2A 86 48 86 F7 0D 01 09 0E"), tlv(0x31, tlv(0x30, {}))}));
  cases[2].request.version = {0x01};
  // 255 octets are accepted, while the malformed cases refuse 256. The first octet, 7, is the
  // value kept.
  cases[3].request.version = Bytes(255, 0x07);
  {
    const Bytes key = tlv(0x30, cat({tlv(0x02, modulus1024()), tlv(0x02, {0x01, 0x00, 0x01})}));
    // 0D is 11 octets of identifier plus 2 of NULL. DER would write 30 0D, but the longer 30 81 0D
    // is accepted too.
    const Bytes alg = cat({hex("30 81 0D"), hex(kRsaEncryption), hex("05 00")});
    cases[4].request.keyInfo = tlv(0x30, cat({alg, tlv(0x03, cat({Bytes{0x00}, key}))}));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PKCS10CSR csr;
    ASSERT_EQ(decode(csr, c.request.der()), 0);
    EXPECT_EQ(PKCS10CSRTestAccess::version(csr), c.version);
    EXPECT_EQ(PKCS10CSRTestAccess::keySize(csr), 1024u);
    EXPECT_EQ(PKCS10CSRTestAccess::keyAlgorithmType(csr), 1u);
    EXPECT_EQ(utf8(csr.GetSubjectName()), "CN=piece by piece");
  }
}

TEST(Pkcs10Decode, NullDataIsNotReady) {
  // Deliberate: null data answers VRIQ_ERR_NOT_READY, not a decode error.
  PKCS10CSR csr;
  EXPECT_EQ(csr.DecodeCSR(nullptr, 0), VRIQ_ERR_NOT_READY);
  EXPECT_EQ(csr.DecodeCSR(nullptr, 100), VRIQ_ERR_NOT_READY);
}

TEST(Pkcs10Decode, MalformedRequestsAreDecodeErrors) {
  std::string longCn(600, 'x');
  // A well-formed identifier of 16 octets whose text takes 36 characters, against 29 for the
  // longest one accepted in SignatureIdentifiers.
  Bytes longOid = hex("06 10 2A 86 48 86 F7 0D 01 01 05 01 02 03 04 05 06 07");
  struct Case {
    const char* name;
    Request request;
    std::optional<Bytes> whole;  // replaces the built request
  };
  // The last three rows bring their own octets; the others are changed below by index. 85
  // announces a five-octet length of 2^32, one more than 32 bits can hold. FF FF FF FF plus the
  // six octets of header would wrap to 5 in 32-bit arithmetic, so a plain sum cannot show that it
  // runs past the data.
  Case cases[] = {
      {"version of 256 octets", Request{}, {}},
      {"empty version", Request{}, {}},
      {"version not an INTEGER", Request{}, {}},
      {"subject not a Name", Request{}, {}},
      {"subject longer than its room", Request{}, {}},
      {"key info without its BIT STRING", Request{}, {}},
      {"RSA key without exponent", Request{}, {}},
      {"key bits not a SEQUENCE", Request{}, {}},
      {"signature algorithm without an identifier", Request{}, {}},
      {"signature identifier too long for its text", Request{}, {}},
      {"signature algorithm not a SEQUENCE", Request{}, {}},
      {"signature not a BIT STRING", Request{}, {}},
      {"no signature", Request{}, {}},
      {"outer SET", Request{}, {}},
      {"empty input", Request{}, Bytes{}},
      {"outer length overflow", Request{}, hex("30 85 01 00 00 00 00 30 00")},
      {"outer length past the data", Request{}, hex("30 84 FF FF FF FF 30 03 02 01 00")},
  };
  cases[0].request.version = Bytes(256, 0x00);
  cases[1].request.version = {};
  cases[2].request.versionIdentifier = 0x04;
  cases[3].request.subject = hex("30 03 31 01 00");
  cases[4].request.subject = subjectName(longCn);
  cases[5].request.keyInfo = tlv(0x30, algorithm(kRsaEncryption));
  cases[6].request.keyInfo = tlv(0x30, cat({algorithm(kRsaEncryption),
                                            tlv(0x03, cat({Bytes{0}, tlv(0x30, tlv(0x02, modulus1024()))}))}));
  cases[7].request.keyInfo = tlv(0x30, cat({algorithm(kRsaEncryption),
                                            tlv(0x03, cat({Bytes{0}, tlv(0x31, tlv(0x02, {1}))}))}));
  cases[8].request.signatureAlgorithm = tlv(0x30, hex("02 01 05"));
  cases[9].request.signatureAlgorithm = tlv(0x30, longOid);
  cases[10].request.signatureAlgorithm = tlv(0x31, hex(kSha1Rsa));
  cases[11].request.signature = tlv(0x04, hex("5A 5A"));
  cases[12].request.signature.reset();
  cases[13].request.outerIdentifier = 0x31;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes der = c.whole ? *c.whole : c.request.der();
    PKCS10CSR csr;
    // data() of an empty vector may be null, and null answers VRIQ_ERR_NOT_READY; the string
    // literal gives a non-null address to go with length 0.
    EXPECT_EQ(csr.DecodeCSR(der.empty() ? reinterpret_cast<const uint8_t*>("") : der.data(),
                            static_cast<uint32_t>(der.size())),
              VRIQ_ERR_DECODE);
  }
}

TEST(Pkcs10Decode, EveryTruncationAndShortLengthIsRefused) {
  const Bytes full = readFixture("pkcs10/sha1-rsa2048.der");
  for (uint32_t n = 1; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + n);  // exact bounds for the sanitizers
    PKCS10CSR csr;
    ASSERT_EQ(csr.DecodeCSR(cut.data(), n), VRIQ_ERR_DECODE) << n;
  }
  // Each constructed element's length one larger: the element no longer fits its parent.
  Request r;
  const Bytes der = r.der();
  PKCS10CSR csr;
  // The unchanged request decodes, so each later refusal is due to the one octet raised.
  ASSERT_EQ(decode(csr, der), 0);
  std::vector<size_t> lengthOctets;
  constructedShortLengths(der, 0, der.size(), &lengthOctets);
  // The default request has exactly six: the subject's SEQUENCE, SET and SEQUENCE, both algorithm
  // identifiers and the empty attributes. The larger elements use long-form lengths. The check
  // keeps the loop from passing with nothing to test.
  ASSERT_GE(lengthOctets.size(), 6u);
  for (size_t at : lengthOctets) {
    Bytes bad = der;
    // For instance the length 19 of the subject becomes 1A and takes in the first octet of the key
    // information.
    ++bad[at];
    PKCS10CSR again;
    EXPECT_EQ(decode(again, bad), VRIQ_ERR_DECODE) << "length at " << at;
  }
}

// One object decodes twice. Key size 1024 gives way to 9 and flag 4 to 2; flags added together
// would give 6.
TEST(Pkcs10Decode, SecondDecodeReplacesTheFirst) {
  Request a;
  a.subject = subjectName("first");
  Request b;
  b.subject = subjectName("second");
  b.keyInfo = rsaKeyInfo({0x01, 0xFF}, {0x03});
  b.signatureAlgorithm = algorithm(kMd5Rsa);
  PKCS10CSR csr;
  ASSERT_EQ(decode(csr, a.der()), 0);
  const Bytes second = b.der();
  ASSERT_EQ(decode(csr, second), 0);
  EXPECT_EQ(utf8(csr.GetSubjectName()), "CN=second");
  EXPECT_EQ(PKCS10CSRTestAccess::keySize(csr), 9u);
  EXPECT_EQ(PKCS10CSRTestAccess::signatureFlag(csr), 2u);
}

}  // namespace
