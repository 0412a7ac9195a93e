// The names the exports and imports build, the certificate check before the encoder, and
// the host-order chain block made from a file libcrypto wrote.

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/context/vriq.h"
#include "test_support/test_chain.h"
#include "toolkit/unicode/sec_uni.h"
#include "user/key_export/key_export.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"
#include "zenc/qxrx.h"

namespace {

using vriq::user::appendDer;
using vriq::user::caDNOf;
using vriq::user::escapedNameOf;

// Tries both helpers at the longest name that fits and one unit beyond it. Setting out to "kept"
// before the refusals shows that a refused call leaves the caller's string alone.
TEST(KeyExportNames, CaDNAndEscapedNameFitTheirRoomOrAreRefused) {
  std::u16string out = u"kept";
  EXPECT_EQ(caDNOf(u"TreeCA", out), 0);
  EXPECT_EQ(out, u"CN=TreeCA.CN=Security");
  // "CN=" + name + ".CN=Security" in 256 units with the terminator: 240 units of name fit.
  EXPECT_EQ(caDNOf(std::u16string(240, u'c').c_str(), out), 0);
  // 3 units of "CN=", 240 of name and 12 of ".CN=Security" make 255, and the terminator fills the
  // last of the 256.
  EXPECT_EQ(out.size(), 255u);
  out = u"kept";
  EXPECT_EQ(caDNOf(std::u16string(241, u'c').c_str(), out), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(caDNOf(nullptr, out), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(out, u"kept");

  EXPECT_EQ(escapedNameOf(u"SSL.Web.Name", out), 0);
  EXPECT_EQ(out, u"SSL\\.Web\\.Name");
  // A dot that already has its backslash must not get a second one, so escaping an escaped name
  // changes nothing.
  EXPECT_EQ(escapedNameOf(u"already\\.escaped", out), 0);
  EXPECT_EQ(out, u"already\\.escaped");
  // 514 units with the terminator.
  EXPECT_EQ(escapedNameOf(std::u16string(513, u'n').c_str(), out), 0);
  out = u"kept";
  EXPECT_EQ(escapedNameOf(std::u16string(514, u'n').c_str(), out), VRIQ_ERR_BAD_PARAMETER);
  // The limit applies to the escaped result. The 513 units given would fit as they are, but the
  // dot grows to two units, which makes 514 and leaves no room for the terminator.
  EXPECT_EQ(escapedNameOf((std::u16string(511, u'n') + u".x").c_str(), out), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(escapedNameOf(nullptr, out), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(out, u"kept");
}

TEST(KeyExportNames, SameNameWithOrWithoutTheTreeSuffix) {
  VRIQ v;
  SEC_unicpy(v.mTreeName, u".ACME.");
  // Case and a leading dot make no difference. A T= suffix on one side only is accepted when it
  // names the tree in v, whose own surrounding dots do not count. A bare suffix is not the same as
  // an empty name.
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } cases[] = {
      {u"CN=TreeCA.CN=Security", u"CN=TreeCA.CN=Security", true},
      {u"CN=TreeCA.CN=Security", u"cn=treeca.cn=security.T=ACME", true},
      {u".CN=TreeCA.CN=Security.t=acme", u"CN=TreeCA.CN=Security", true},
      {u"CN=TreeCA.CN=Security", u"CN=TreeCA.CN=Security.T=OTHER", false},
      {u"CN=Other.CN=Security", u"CN=TreeCA.CN=Security.T=ACME", false},
      {u"T=ACME", u"", false},
  };
  for (const Case& c : cases) {
    // Narrows each unit to a char, which is enough for these ASCII names.
    SCOPED_TRACE(std::string(c.a, c.a + SEC_unilen(c.a)));
    EXPECT_EQ(vriq::user::sameName(v, c.a, c.b), c.same);
    // The answer must not depend on which side carries the suffix.
    EXPECT_EQ(vriq::user::sameName(v, c.b, c.a), c.same);
  }
  EXPECT_FALSE(vriq::user::sameName(v, nullptr, u"x"));
}

// Certificates go to the encoder only as exactly one element of the length given.
TEST(KeyExportDer, AppendTakesExactlyOneElement) {
  const test_chain::Cert cert = test_chain::make("Append", nullptr, true);
  std::vector<uint8_t> out;
  ASSERT_EQ(appendDer(out, cert.der.data(), uint32_t(cert.der.size())), 0);
  EXPECT_EQ(out, cert.der);
  // One byte more than the element is refused, and so is a length one byte short, where the
  // element would run past the end.
  std::vector<uint8_t> longer = cert.der;
  longer.push_back(0);
  EXPECT_EQ(appendDer(out, longer.data(), uint32_t(longer.size())), VRIQ_ERR_DECODE);
  EXPECT_EQ(appendDer(out, cert.der.data(), uint32_t(cert.der.size() - 1)), VRIQ_ERR_DECODE);
  EXPECT_EQ(appendDer(out, nullptr, 10), VRIQ_ERR_DECODE);
  EXPECT_EQ(out, cert.der);  // nothing added by a refusal
}

// Callback for QXRX_Hello. The lock in this test is a plain int, so there is nothing to release.
void unlock(void*) {}

// A file libcrypto wrote with a leaf and two chain certificates, decoded by the toolkit:
// the block holds each element after zero padding to 4 and its host-order length.
TEST(KeyExportChainBlock, HostOrderLengthsAndPaddingFromTheDecodedChain) {
  const uint32_t module = 0x2E5C0C77;
  int lock = 0;
  ASSERT_EQ(QXRX_Hello(module, &lock, unlock), 0);
  uint32_t crypto = 0;
  ASSERT_EQ(QXRX_CreateContext(module, 0, &crypto), 0);

  test_chain::Cert root = test_chain::make("Block Root", nullptr, true);
  // The length must not be a multiple of 4, or the root would follow without padding and the
  // padding check below would test nothing. The certificate is therefore made again until its
  // length fits.
  test_chain::Cert inter = test_chain::make("Block Intermediate Name", &root, true);
  while (inter.der.size() % 4 == 0) inter = test_chain::make("Block Intermediate Name", &root, true);  // padded
  test_chain::Cert leaf = test_chain::make("Block Leaf", &inter, false);
  // The stack holds borrowed pointers: sk_X509_push takes no reference and sk_X509_free frees only
  // the stack, so the certificates stay with their Cert objects. The order pushed here is the
  // order expected in the block.
  STACK_OF(X509)* cas = sk_X509_new_null();
  sk_X509_push(cas, inter.x509);
  sk_X509_push(cas, root.x509);
  PKCS12* p12 = PKCS12_create("pw", "leaf", leaf.key, leaf.x509, cas, NID_aes_256_cbc, NID_aes_256_cbc, 2048, 2048, 0);
  sk_X509_free(cas);
  ASSERT_NE(p12, nullptr);
  // The first call only measures. The second writes and moves the pointer it is given, hence the
  // separate w.
  std::vector<uint8_t> file(static_cast<size_t>(i2d_PKCS12(p12, nullptr)));
  unsigned char* w = file.data();
  i2d_PKCS12(p12, &w);
  PKCS12_free(p12);

  int32_t handle = -1;
  ASSERT_EQ(VRIQT_PKCS12CreateContext(&handle, crypto, u"pw", 0, 0), 0);
  uint32_t key = 0, word = 0, certLength = 0, chainCount = 0;
  const uint8_t* cert = nullptr;
  ASSERT_EQ(VRIQT_PKCS12Decode(handle, file.data(), uint32_t(file.size()), &key, nullptr, nullptr, &word, &cert,
                               &certLength, &chainCount, 0, 0),
            0);
  // The leaf is not counted, so three certificates in the file give a chain of two.
  ASSERT_EQ(chainCount, 2u);
  std::vector<uint8_t> block;
  uint32_t used = 0;
  ASSERT_EQ(vriq::user::chainBlockOf(handle, chainCount, block, &used), 0);

  const std::vector<uint8_t>* expected[] = {&inter.der, &root.der};
  // The 16 bytes beyond the certificates cover two 4-byte lengths and the padding, at most 3 bytes
  // before an entry. What is left over must be zero, which the last loop checks.
  EXPECT_EQ(block.size(), 16u + inter.der.size() + root.der.size());
  // Walks the block as a reader would. With a first certificate of 401 bytes, at goes from 0 to
  // 405, and three zero bytes lead to the next length at 408.
  size_t at = 0;
  for (const auto* der : expected) {
    while (at % 4 != 0) EXPECT_EQ(block[at++], 0) << "padding at " << at;
    uint32_t length = 0;
    // Copying the bytes into an integer reads the length in host order.
    std::memcpy(&length, block.data() + at, 4);
    EXPECT_EQ(length, der->size());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + long(at) + 4, block.begin() + long(at + 4 + der->size())), *der);
    at += 4 + der->size();
  }
  // The used size ends with the last certificate and leaves out the spare bytes behind it.
  EXPECT_EQ(used, at);
  for (size_t i = at; i < block.size(); ++i) EXPECT_EQ(block[i], 0);
  // Asking for more certificates than the file holds is refused.
  EXPECT_EQ(vriq::user::chainBlockOf(handle, 3, block, &used), VRIQ_ERR_BAD_PARAMETER);

  EXPECT_EQ(VRIQT_PKCS12FreeContext(handle), 0);
  QXRX_Goodbye(module);
}

}  // namespace
