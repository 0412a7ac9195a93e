// The C functions of the PKCS#12 exports and imports and the key handles: the handle checked
// first, outputs required and 0 after a failure, the required names checked before anything
// is decoded.

#include <gtest/gtest.h>

#include "core/cinterface/handle_registry.h"
#include "core/cinterface/pki_interface.h"
#include "key_export_fixture.h"
#include "vriq/vriq.h"
#include "zenc/zenc_internal.h"

namespace key_export_e2e {
namespace {

using vriqtest::kSrv1;

class KeyExportsCTest : public KeyExportTest {
 protected:
  void SetUp() override {
    KeyExportTest::SetUp();
    // After a skip h_ keeps VRIQ_FAILED_HANDLE.
    if (!IsSkipped()) h_ = adminHandle();
  }
  VRIQ_HANDLE h_ = VRIQ_FAILED_HANDLE;
};

const uint8_t kJunk[] = {0x30, 0x03, 0x02, 0x01, 0x00};
// An address inside kJunk that no export would hand out: a data pointer still equal to it was not
// written.
const uint8_t* const kUntouched = kJunk + 1;

TEST_F(KeyExportsCTest, HandleFirstThenOutputs) {
  // The start values differ from 0, so an output left alone can be told from one that was cleared.
  uint32_t length = 9, key = 9;
  const uint8_t* data = kUntouched;
  for (VRIQ_HANDLE bad : {VRIQ_HANDLE(0), VRIQ_FAILED_HANDLE}) {
    EXPECT_EQ(VRIQExportUserKey(bad, u"n", u"p", 0, &length, &data), VRIQ_ERR_NULL_HANDLE);
    EXPECT_EQ(VRIQExportServerKey(bad, kSrv1, u"n", u"p", 0, &length, &data), VRIQ_ERR_NULL_HANDLE);
    EXPECT_EQ(VRIQExportCAKey(bad, u"TreeCA", u"p", 0x01, &length, &data), VRIQ_ERR_NULL_HANDLE);
    EXPECT_EQ(VRIQGetHandleToUserKey(bad, u"n", crypto_, &key), VRIQ_ERR_NULL_HANDLE);
    EXPECT_EQ(VRIQGetHandleToServerKey(bad, kSrv1, u"n", crypto_, &key), VRIQ_ERR_NULL_HANDLE);
    EXPECT_EQ(VRIQImportUserKey(bad, u"CN=u.O=ACME", u"n", u"p", 0, sizeof kJunk, kJunk), VRIQ_ERR_NULL_HANDLE);
    EXPECT_EQ(VRIQImportServerKey(bad, kSrv1, u"n", u"p", 0, sizeof kJunk, kJunk), VRIQ_ERR_NULL_HANDLE);
    EXPECT_EQ(VRIQImportCAKey(bad, kSrv1, u"TreeCA", u"p", 0, sizeof kJunk, kJunk), VRIQ_ERR_NULL_HANDLE);
  }
  // A bad handle is refused before the outputs are touched, unlike the failures with a good handle
  // further down, which set them to 0.
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(key, 9u);
  EXPECT_EQ(data, kUntouched);

  // From here the handle is good and one output is missing in each call, or both as for the CA
  // key.
  EXPECT_EQ(VRIQExportUserKey(h_, u"n", u"p", 0, nullptr, &data), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQExportServerKey(h_, kSrv1, u"n", u"p", 0, &length, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQExportCAKey(h_, u"TreeCA", u"p", 0x01, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQGetHandleToUserKey(h_, u"n", crypto_, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQGetHandleToServerKey(h_, kSrv1, u"n", crypto_, nullptr), VRIQ_ERR_BAD_PARAMETER);

  // A failed export leaves both outputs 0.
  EXPECT_EQ(VRIQExportCAKey(h_, u"TreeCA", u"p", 0x04, &length, &data), VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(data, nullptr);
  // Set again because the failure before has cleared both; otherwise the checks after the next
  // call would pass even if it wrote nothing.
  length = 9;
  data = kUntouched;
  EXPECT_NE(VRIQExportServerKey(h_, kSrv1, u"No Such", u"p", 0, &length, &data), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(data, nullptr);
}

// The names an import needs are checked before the file is looked at: the context keeps
// the PKCS#12 context of its last export.
TEST_F(KeyExportsCTest, ImportsRefuseMissingNamesBeforeDecoding) {
  ASSERT_FALSE(ensureCA().empty());
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  ASSERT_EQ(VRIQExportCAKey(h_, u"TreeCA", u"p", 0x01, &length, &data), 0);
  // The C functions do not show the PKCS#12 context, so the object behind the handle is used to
  // read it.
  VRIQ* v = vriq::cinterface::contextOf(h_);
  ASSERT_NE(v, nullptr);
  const int32_t kept = v->mPKCS12Context;
  // File and password are the ones just exported and each call lacks a single name, so only that
  // name can be the cause of the refusal.
  EXPECT_EQ(VRIQImportUserKey(h_, u"CN=u.O=ACME", nullptr, u"p", 0, length, data), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQImportUserKey(h_, nullptr, u"n", u"p", 0, length, data), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQImportCAKey(h_, kSrv1, nullptr, u"p", 0, length, data), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v->mPKCS12Context, kept);
  // Opened only now, after the three refused imports, which shows that the exported bytes outlived
  // them too.
  const Opened o = open(data, length, Password{u"p", "p"});
  EXPECT_TRUE(o.ok) << o.info;
}

// Through the C functions: a server key exported, and its handle read into the caller's
// crypto-services context.
TEST_F(KeyExportsCTest, ServerKeyAndItsHandle) {
  ASSERT_FALSE(ensureCA().empty());
  // The preparation goes through v_, while the functions under test get h_.
  ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV1", u"OU=Servers.O=ACME"), 0);
  ASSERT_EQ(v_->CreateServerCertificate(kSrv1, kSrv1, u"C Web", 1, 2048, u"CN=c.acme.test.O=ACME", 8, 0, now_ - 60,
                                        now_ + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  uint32_t length = 0, key = 0;
  const uint8_t* data = nullptr;
  ASSERT_EQ(VRIQExportServerKey(h_, kSrv1, u"C Web", kPassword.wide, kWithChain, &length, &data), 0);
  const Opened o = open(data, length, kPassword);
  ASSERT_TRUE(o.ok) << o.info;
  // The same nickname as in the export, so both ways must lead to one key.
  ASSERT_EQ(VRIQGetHandleToServerKey(h_, kSrv1, u"C Web", crypto_, &key), 0);
  auto k = keyOf(crypto_, key);
  ASSERT_TRUE(k);
  // One side is what openssl read from the exported file, the other the key behind the handle.
  // Equal public halves mean the same key pair, without comparing private keys.
  EXPECT_EQ(keyPublicKey(k.get()), o.publicKey);
}

}  // namespace
}  // namespace key_export_e2e
