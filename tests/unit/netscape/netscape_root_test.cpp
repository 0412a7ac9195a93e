// The first certificate of a Netscape certificate sequence, built by hand around the chain
// fixtures (tests/data/pkcs7) and checked against those certificates and libcrypto.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>

#include "core/binding/zqc_table.h"
#include "core/context/vriq.h"
#include "der_fixtures.h"
#include "toolkit/netscape/netscape_root.h"
#include "vriq/vriq_codes.h"

namespace {

// The whole identifier element, tag and length included, so it can be joined to other elements as
// it stands.
const Bytes kNetscapeType = hex("06 09 60 86 48 01 86 F8 42 02 05");

// The result of one call. The certificate is a copy, so a test has nothing to free.
struct Decoded {
  int32_t rc;
  Bytes certificate;
  bool outputsCleared;  // on failure: both outputs 0
};

// Both outputs start with non-zero values, so outputsCleared shows that the call itself reset
// them. The length is passed apart from the data so that a test can declare fewer octets than it
// holds.
Decoded decode(const Bytes& data, uint32_t length) {
  uint8_t sentinel = 0;
  uint8_t* certificate = &sentinel;
  uint32_t certificateLength = 12345;
  Decoded d;
  // An empty vector may return any pointer from data(), so null is passed explicitly.
  d.rc = PKI_DecodeNetscapeRoot(data.empty() ? nullptr : data.data(), length, &certificate,
                                &certificateLength);
  d.outputsCleared = certificate == nullptr && certificateLength == 0;
  // On success the caller owns the buffer and releases it with free. After a failure the pointer
  // may still be the address of sentinel, which must not be freed.
  if (d.rc == 0 && certificate != nullptr) {
    d.certificate.assign(certificate, certificate + certificateLength);
    std::free(certificate);
  }
  return d;
}
// A length field of four octets, whatever the length.
Bytes longForm(uint8_t identifier, const Bytes& contents) {
  const uint32_t n = static_cast<uint32_t>(contents.size());
  // 0x84 announces four length octets: 300 octets of contents give 84 00 00 01 2C, where the
  // minimal form would be 82 01 2C.
  Bytes out{identifier, 0x84, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

Decoded decode(const Bytes& data) { return decode(data, static_cast<uint32_t>(data.size())); }

class NetscapeRootTest : public ::testing::Test {
 protected:
  Bytes root = readFixture("pkcs7/root.der");
  Bytes intermediate = readFixture("pkcs7/intermediate.der");
  Bytes leaf = readFixture("pkcs7/leaf.der");

  // Wraps certificates that are already encoded and joined: SEQUENCE { type, [0] { SEQUENCE {
  // certificates } } }. Failing cases elsewhere change one part of this shape.
  Bytes sequenceOf(const Bytes& certificates) const {
    return tlv(0x30, cat({kNetscapeType, tlv(0xA0, tlv(0x30, certificates))}));
  }
};

TEST_F(NetscapeRootTest, GivesTheFirstCertificateOnly) {
  const Decoded d = decode(sequenceOf(cat({leaf, intermediate, root})));
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.certificate, leaf);
  // The copy is a certificate libcrypto reads, with the leaf's subject.
  const uint8_t* p = d.certificate.data();
  // d2i_X509 moves the pointer it is given, so it works on a copy and the vector's own data stays
  // reachable.
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(d.certificate.size()));
  ASSERT_NE(x, nullptr);
  X509* expected = nullptr;
  const uint8_t* q = leaf.data();
  expected = d2i_X509(nullptr, &q, static_cast<long>(leaf.size()));
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(x), X509_get_subject_name(expected)), 0);
  X509_free(x);
  X509_free(expected);
}

// Encodings that are not strict DER must still be read, and the result is the first element
// exactly as it was encoded. In the last case two INTEGERs stand where certificates belong, and
// the first three octets come back unchecked.
TEST_F(NetscapeRootTest, AcceptedForms) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes first;
  } cases[] = {
      {"one certificate", sequenceOf(root), root},
      {"root first", sequenceOf(cat({root, leaf})), root},
      {"indefinite lengths",
       indefinite(0x30, cat({kNetscapeType, indefinite(0xA0, indefinite(0x30, intermediate))})),
       intermediate},
      {"non-minimal outer length",
       longForm(0x30, cat({kNetscapeType, tlv(0xA0, tlv(0x30, leaf))})),
       leaf},
      {"trailing octets after the sequence", cat({sequenceOf(leaf), hex("FF FF")}), leaf},
      {"the first element is taken whole, whatever it is",
       tlv(0x30, cat({kNetscapeType, tlv(0xA0, tlv(0x30, hex("02 01 05 02 01 06")))})),
       hex("02 01 05")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.data);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.certificate, c.first);
  }
}

TEST_F(NetscapeRootTest, FormatErrorsGiveCertMissingWithOutputsCleared) {
  // Same length as the accepted identifier and different only in the last octet, so a comparison
  // that stops early would let it through.
  const Bytes otherType = hex("06 09 60 86 48 01 86 F8 42 02 04");
  // The identifier cases separately vary the value, the length and the tag. In the cut case the
  // enclosing lengths are computed after the cut, so only the certificate's own length runs past
  // its container. The overflow case declares 01 00 00 00 00, which is 2^32 and would become 0 in
  // 32 bits; FF FF FF FF would wrap once an offset is added to it.
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"a PKCS#7 bag", readFixture("pkcs7/chain-der.p7b")},
      {"another identifier", tlv(0x30, cat({otherType, tlv(0xA0, tlv(0x30, leaf))}))},
      {"a longer identifier with the same start",
       tlv(0x30, cat({hex("06 0A 60 86 48 01 86 F8 42 02 05 01"), tlv(0xA0, tlv(0x30, leaf))}))},
      {"11 octets that are no identifier",
       tlv(0x30, cat({hex("04 09 60 86 48 01 86 F8 42 02 05"), tlv(0xA0, tlv(0x30, leaf))}))},
      {"no [0]", tlv(0x30, kNetscapeType)},
      {"[0] of another tag", tlv(0x30, cat({kNetscapeType, tlv(0xA1, tlv(0x30, leaf))}))},
      {"empty [0]", tlv(0x30, cat({kNetscapeType, tlv(0xA0, {})}))},
      {"empty certificate sequence", tlv(0x30, cat({kNetscapeType, tlv(0xA0, tlv(0x30, {}))}))},
      {"a SET inside [0]", tlv(0x30, cat({kNetscapeType, tlv(0xA0, tlv(0x31, leaf))}))},
      {"a certificate cut inside [0]",
       tlv(0x30, cat({kNetscapeType, tlv(0xA0, tlv(0x30, Bytes(leaf.begin(), leaf.end() - 1)))}))},
      {"outer SET", tlv(0x31, cat({kNetscapeType, tlv(0xA0, tlv(0x30, leaf))}))},
      {"length overflow", hex("30 85 01 00 00 00 00 06 09")},
      {"huge length", hex("30 84 FF FF FF FF 06 09 60 86 48 01 86 F8 42 02 05")},
      {"empty input", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.data);
    EXPECT_EQ(d.rc, VRIQ_ERR_CERT_MISSING);
    EXPECT_TRUE(d.outputsCleared);
  }
}

// The outer length counts every octet of full, so any shorter prefix must fail, including the
// empty one at n = 0.
TEST_F(NetscapeRootTest, EveryTruncationIsRefused) {
  const Bytes full = sequenceOf(cat({leaf, root}));
  for (uint32_t n = 0; n < full.size(); ++n) {
    // Each prefix gets a buffer of its own, so a read past the cut does not find the missing
    // octets there.
    const Bytes cut(full.begin(), full.begin() + n);
    const Decoded d = decode(cut);
    ASSERT_EQ(d.rc, VRIQ_ERR_CERT_MISSING) << n;
    ASSERT_TRUE(d.outputsCleared) << n;
  }
  // A length shorter than the data: only the given octets count.
  EXPECT_EQ(decode(full, static_cast<uint32_t>(full.size() - 1)).rc, VRIQ_ERR_CERT_MISSING);
}

// The data is valid and one output is null at a time, so the null alone explains the refusal.
TEST_F(NetscapeRootTest, NullOutputsAreRefused) {
  const Bytes data = sequenceOf(leaf);
  uint8_t* certificate = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(PKI_DecodeNetscapeRoot(data.data(), data.size(), nullptr, &length),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(PKI_DecodeNetscapeRoot(data.data(), data.size(), &certificate, nullptr),
            VRIQ_ERR_BAD_PARAMETER);
}

TEST_F(NetscapeRootTest, ContextMethodForwardsWithoutReadyTest) {
  // Must be set before the constructor runs, since that is where readiness is decided.
  ZQCFunctionsLoaded = 0;  // construction fails: the context is not ready
  VRIQ context;
  ASSERT_EQ(context.mContextReady, 0u);
  const Bytes data = sequenceOf(cat({intermediate, root}));
  uint8_t* certificate = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(context.DecodeNetscapeRoot(data.data(), data.size(), &certificate, &length), 0);
  EXPECT_EQ(Bytes(certificate, certificate + length), intermediate);
  std::free(certificate);
  // A bare certificate lacks the wrapper. The variables still hold the freed address and the old
  // length, so the checks below prove that the failing call cleared both.
  EXPECT_EQ(context.DecodeNetscapeRoot(leaf.data(), leaf.size(), &certificate, &length),
            VRIQ_ERR_CERT_MISSING);
  EXPECT_EQ(certificate, nullptr);
  EXPECT_EQ(length, 0u);
}

}  // namespace
