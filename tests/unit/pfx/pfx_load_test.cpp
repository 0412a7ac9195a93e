// The PFX loader on files the openssl command made and on the builder's own.
#include <cstring>
#include <string>

#include "pfx_fixture.h"
#include "user/pfx/pkcs12.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx_test_keys.h"

namespace pfxtest {
namespace {

// The same password in the two forms needed: UTF-16 for the PKCS12 class and openssl's pass:
// argument for -passout. Change both together, or the files openssl writes no longer open with
// kPassword.
const char16_t* kPassword = u"load-Passw0rd";
const std::string kPassArg = "pass:load-Passw0rd";

class PfxLoad : public PfxTest {
 protected:
  // openssl pkcs12 -export -legacy with the given inputs.
  Bytes exported(std::vector<std::string> inputs) {
    // Each call writes the same x.p12 in the test's own folder, so a second call in one test
    // replaces the file; the returned copy is what stays valid.
    std::vector<std::string> args = {"pkcs12", "-export", "-legacy", "-passout", kPassArg, "-out", file("x.p12")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    openssl(args);
    return readBytes(file("x.p12"));
  }
  // Joins PEM certificates in the order of the names. The chain test puts the root ahead of the
  // intermediate and expects them back as inter, root, upwards from the leaf's issuer.
  std::string chainFile(std::initializer_list<const char*> names) {
    std::string text;
    for (const char* n : names) text += read_file(m().path(std::string(n) + ".pem"));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl opens the returned path.
    std::ofstream(file("chain.pem")) << text;
    return file("chain.pem");
  }
  // Copies entry i out of the object's arrays. There is no range check, so tests assert
  // chainCount() first.
  static Bytes chainEntry(const PKCS12& p, uint32_t i) {
    return Bytes(p.chainPointers()[i], p.chainPointers()[i] + p.chainLengths()[i]);
  }
  static Bytes own(const PKCS12& p) { return Bytes(p.pfx(), p.pfx() + p.pfxLength()); }
};

TEST_F(PfxLoad, UserKeyWithCertificateAndChainFromOpenssl) {
  const Bytes pfx = exported({"-inkey", m().path("leaf.key"), "-in", m().path("leaf.pem"), "-certfile",
                              chainFile({"root", "inter"})});
  PKCS12 p(mContext, kPassword);
  ASSERT_EQ(p.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
  EXPECT_NE(p.privateKey(), PKCS12::kNoObject);
  EXPECT_EQ(Bytes(p.certificateDER(), p.certificateDER() + p.certificateLength()), m().der("leaf"));
  EXPECT_EQ(p.selfSignedLength(), 0u);  // the root's key is another
  EXPECT_EQ(p.selfSignedCertificate(), PKCS12::kNoObject);
  ASSERT_EQ(p.chainCount(), 2u);
  EXPECT_EQ(chainEntry(p, 0), m().der("inter"));
  EXPECT_EQ(chainEntry(p, 1), m().der("root"));
  // The blob: per certificate padding to 4 from its start, a host-order length, the DER.
  const uint8_t* blob = p.chainBlob();
  uint32_t first = 0;
  std::memcpy(&first, blob, 4);
  EXPECT_EQ(first, m().der("inter").size());
  EXPECT_EQ(p.chainPointers()[0], blob + 4);
  // Rounds the end of the first entry up to a multiple of 4. With a DER of 5 octets the entry ends
  // at 4 + 5 = 9, so (9 + 3) / 4 * 4 = 12 is the next start and octets 9 to 11 are zero padding.
  const size_t second = (4 + first + 3) / 4 * 4;
  uint32_t secondLength = 0;
  std::memcpy(&secondLength, blob + second, 4);
  EXPECT_EQ(secondLength, m().der("root").size());
  EXPECT_EQ(p.chainPointers()[1], blob + second + 4);
  // No padding follows the last certificate, so the blob's length need not be a multiple of 4.
  EXPECT_EQ(p.chainBlobLength(), second + 4 + secondLength);
  for (size_t i = 4 + first; i < second; ++i) EXPECT_EQ(blob[i], 0) << i;

  // The loaded key is the leaf's: it signs what the certificate's key verifies.
  const Bytes der = m().pkcs8("leaf");
  uint8_t exportedKey[4096];
  uint32_t length = sizeof exportedKey;
  ASSERT_EQ(QXRX_TestExportPrivateKey(mContext, p.privateKey(), exportedKey, &length), 0);
  EXPECT_EQ(Bytes(exportedKey, exportedKey + length), der);
}

// A certificate signed with the file's own key goes to the self-signed slot; the ordinary
// certificate slot and the chain stay empty.
TEST_F(PfxLoad, CaKeyWithItsSelfSignedCertificate) {
  const Bytes pfx = exported({"-inkey", m().path("root.key"), "-in", m().path("root.pem")});
  PKCS12 p(mContext, kPassword);
  ASSERT_EQ(p.DecodePFX(mContext, pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
  EXPECT_EQ(Bytes(p.selfSignedDER(), p.selfSignedDER() + p.selfSignedLength()), m().der("root"));
  EXPECT_EQ(p.certificate(), PKCS12::kNoObject);
  EXPECT_EQ(p.certificateLength(), 0u);
  EXPECT_EQ(p.chainCount(), 0u);
}

TEST_F(PfxLoad, KeyWithoutCertificateLoadsAlone) {
  const Bytes pfx = exported({"-inkey", m().path("leaf.key"), "-nocerts"});
  PKCS12 p(mContext, kPassword);
  ASSERT_EQ(p.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
  EXPECT_NE(p.privateKey(), PKCS12::kNoObject);
  EXPECT_EQ(p.certificate(), PKCS12::kNoObject);
  EXPECT_EQ(p.chainCount(), 0u);
}

TEST_F(PfxLoad, BuilderOutputLoadsBackAndAReloadReleasesTheFirst) {
  PKCS12 built(mContext, kPassword);
  const Bytes leaf = m().der("leaf"), inter = m().der("inter"), root = m().der("root");
  Bytes chain = root;  // out of order: the walk goes by names
  // The chain argument is DER certificates set end to end with no separator, and the 2 passed to
  // AddKey is their count.
  chain.insert(chain.end(), inter.begin(), inter.end());
  ASSERT_EQ(built.AddKey(u"round trip", importKey("leaf"), leaf.data(), chain.data(),
                         static_cast<uint32_t>(chain.size()), 2),
            0);
  ASSERT_EQ(built.MakePFX(), 0);
  const Bytes pfx = own(built);

  PKCS12 p(mContext, kPassword);
  ASSERT_EQ(p.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
  EXPECT_EQ(Bytes(p.certificateDER(), p.certificateDER() + p.certificateLength()), leaf);
  ASSERT_EQ(p.chainCount(), 2u);
  EXPECT_EQ(chainEntry(p, 0), inter);
  EXPECT_EQ(chainEntry(p, 1), root);
  // Counted after the first load, so the second load has to release as many objects as it creates
  // for the numbers to agree.
  const uint32_t objects = QXRX_TestObjectCount();
  ASSERT_EQ(p.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
  EXPECT_EQ(QXRX_TestObjectCount(), objects);  // nothing of the first load is left behind
}

TEST_F(PfxLoad, BuilderOutputOfAStrangersPasswordDoesNotLoad) {
  PKCS12 built(mContext, u"another password");
  const Bytes leaf = m().der("leaf");
  ASSERT_EQ(built.AddKey(u"x", importKey("leaf"), leaf.data()), 0);
  ASSERT_EQ(built.MakePFX(), 0);
  const Bytes pfx = own(built);
  PKCS12 p(mContext, kPassword);
  // The builder and its imported key are alive at both counts, so a difference would come from the
  // refused load.
  const uint32_t objects = QXRX_TestObjectCount();
  EXPECT_EQ(p.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), QXR_ERR_1418);
  EXPECT_EQ(p.privateKey(), PKCS12::kNoObject);
  EXPECT_EQ(QXRX_TestObjectCount(), objects);
}

TEST_F(PfxLoad, Refusals) {
  const Bytes leaf = m().der("leaf"), other = m().der("other");
  // Two keys in one file.
  PKCS12 two(mContext, kPassword);
  ASSERT_EQ(two.AddKey(u"a", importKey("leaf"), leaf.data()), 0);
  ASSERT_EQ(two.AddKey(u"b", importKey("other"), other.data()), 0);
  ASSERT_EQ(two.MakePFX(), 0);
  // 51 certificates: more than the loader's arrays hold.
  PKCS12 many(mContext, kPassword);
  Bytes chain;
  // The leaf and 50 equal copies make 51: duplicates count one by one.
  for (int i = 0; i < 50; ++i) chain.insert(chain.end(), other.begin(), other.end());
  ASSERT_EQ(many.AddKey(u"many", importKey("leaf"), leaf.data(), chain.data(), static_cast<uint32_t>(chain.size()), 50),
            0);
  ASSERT_EQ(many.MakePFX(), 0);
  // The leaf's key bag named after another certificate: its identifier, not its key.
  PKCS12 mismatch(mContext, kPassword);
  // AddKey accepts a key with another key's certificate, so the mismatch surfaces at loading.
  ASSERT_EQ(mismatch.AddKey(u"m", importKey("leaf"), other.data()), 0);
  ASSERT_EQ(mismatch.MakePFX(), 0);
  // Both variants start from the mismatched file. A code other than VRIQ_ERR_KEY_MISMATCH
  // therefore shows that they are refused before key and certificate are compared.
  Bytes trailing = own(mismatch);
  trailing.push_back(0);
  Bytes changed = own(mismatch);
  changed[changed.size() / 2] ^= 1;

  // length stands apart from pfx so that a valid pointer can go with length 0. An rc of 0 is a
  // mark for the changed file, where either of two errors may come, and does not mean success.
  struct Case {
    const char* name;
    Bytes pfx;
    uint32_t length;
    int32_t rc;
  } cases[] = {
      {"two keys", own(two), two.pfxLength(), VRIQ_ERR_UNSUPPORTED},
      {"51 certificates", own(many), many.pfxLength(), VRIQ_ERR_UNSUPPORTED},
      {"key of another certificate", own(mismatch), mismatch.pfxLength(), VRIQ_ERR_KEY_MISMATCH},
      {"length 0", own(mismatch), 0, VRIQ_ERR_BAD_PARAMETER},
      {"one byte more", trailing, static_cast<uint32_t>(trailing.size()), QXR_ERR_BAD_ARGUMENT},
      {"one bit changed", changed, static_cast<uint32_t>(changed.size()), 0},
      {"not a PFX", leaf, static_cast<uint32_t>(leaf.size()), QXR_ERR_BAD_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PKCS12 p(mContext, kPassword);
    const int32_t rc = p.DecodePFX(c.pfx.data(), c.length);
    if (c.rc != 0) {
      EXPECT_EQ(rc, c.rc);
    } else {
      EXPECT_TRUE(rc == QXR_ERR_1418 || rc == QXR_ERR_BAD_ARGUMENT) << rc;  // MAC or DER, as the bit falls
    }
  }
  PKCS12 p(mContext, kPassword);
  EXPECT_EQ(p.DecodePFX(nullptr, 10), VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace
}  // namespace pfxtest
