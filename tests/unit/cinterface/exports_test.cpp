/*
 * Calls the exported C functions through a context handle and checks their return codes and
 * outputs. Each test starts with a context that is logged in to the harness directory as the
 * administrator. Where a server's reply is needed, a SlotOverride puts a FakePki function into a
 * binding slot and the test queues the reply bytes beforehand. Some tests also reach the VRIQ
 * object behind the handle to plant or drop stored results. Several outputs are pointers to
 * storage kept by the library, not copies for the caller.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cinterface/handle_registry.h"
#include "core/session/local_server.h"
#include "directory_harness.h"
#include "fake_pki.h"
#include "vriq/vriq.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCVQPRequest;
using vriq::binding::kList_ZQCVQPRequestEx;

// The size groups hold one value per key-generation algorithm, in the order of the mask's bits.
// Algorithm 0b10 therefore has the second of each: 4096, 3072 and 256. The line after the CA state
// holds three from/to pairs.
std::vector<uint8_t> serverInformation() {
  LittleEndian w;
  w.u32(0x9EF).u32(0x10005).u32(0b11);  // two key-generation algorithms
  w.u32(2048).u32(4096);                 // key-encryption sizes
  w.u32(0x1C).u32(1024).u32(3072);       // signing
  w.u32(2);                              // CA state
  w.u32(11).u32(12).u32(21).u32(22).u32(31).u32(32);
  w.u32(128).u32(256);  // data-encryption sizes
  return w.bytes;
}

class ExportsTest : public DirectoryTest {
 protected:
  // The fake's state is static, so it is reset here to keep answers queued by an earlier test out
  // of this one.
  void SetUp() override {
    DirectoryTest::SetUp();
    FakePki::reset();
    ASSERT_EQ(VRIQCreateContext(&h_), 0);
    ASSERT_EQ(VRIQSetTreeName(h_, kTree), 0);
    ASSERT_EQ(VRIQDSLogin(h_, kAdmin, kAdminPassword), 0);
  }
  void TearDown() override {
    // The context goes first, while the directory it is logged in to is still up.
    VRIQFreeContext(h_);
    DirectoryTest::TearDown();
  }
  VRIQ& object() { return *vriq::cinterface::contextOf(h_); }
  VRIQ_HANDLE h_ = 0;
};

TEST_F(ExportsTest, LocalServerInfo) {
  const VRIQ_UNIT* tree = nullptr;
  const VRIQ_UNIT* server = nullptr;
  // The name is kept in a global that outlives a test. Emptying it forces a new lookup, whatever
  // ran before.
  myLocalTree[0] = 0;
  ASSERT_EQ(VRIQGetLocalServerInfo(&tree, &server), 0);
  EXPECT_EQ(tree, myLocalTree);
  EXPECT_EQ(server, myLocalServerDN);
  EXPECT_EQ(std::u16string(tree), kTree);
  EXPECT_EQ(std::u16string(server), kSrv1);
  // Known once: the directory is not asked again.
  Directory::instance().unbind();
  EXPECT_EQ(VRIQGetLocalServerInfo(&tree, nullptr), 0);
  EXPECT_EQ(std::u16string(tree), kTree);
  // With the stored name gone the directory has to be asked again, and the unbound client now
  // makes that fail.
  myLocalTree[0] = 0;
  EXPECT_EQ(VRIQGetLocalServerInfo(&tree, &server), KVR_ERR_CLIENT_NOT_BOUND);
  EXPECT_EQ(tree, myLocalTree);  // the outputs are set in any case
  Directory::instance().bind();
}

TEST_F(ExportsTest, ServerSearchesAndNames) {
  uint32_t count = 0;
  ASSERT_EQ(VRIQFindServersInContext(h_, kServersOU, &count), 0);
  EXPECT_EQ(count, 3u);
  const VRIQ_UNIT* dn = nullptr;
  const VRIQ_UNIT* name = nullptr;
  ASSERT_EQ(VRIQServerNames(h_, 2, &dn, &name), 0);
  ASSERT_NE(dn, nullptr);
  // Joins "CN=", the short name and the container, which must give back the full DN, so both
  // outputs belong to the same server.
  EXPECT_EQ(std::u16string(dn).substr(0, 3) + name + u".OU=Servers.O=ACME.T=ACME", std::u16string(dn));
  // An index past the end is no error: the call gives 0 and sets both outputs to null.
  EXPECT_EQ(VRIQServerNames(h_, 3, &dn, &name), 0);
  EXPECT_EQ(dn, nullptr);
  EXPECT_EQ(name, nullptr);

  count = 0;
  ASSERT_EQ(VRIQFindKeyGenServersForUser(h_, kAdmin, &count), 0);
  EXPECT_EQ(count, 2u);
  count = 99;
  EXPECT_EQ(VRIQFindKeyGenServersForUser(h_, kReadOnlyUser, &count), KVR_ERR_VALUE_NOT_FOUND);
  EXPECT_EQ(count, 99u);  // outputs only on success
  EXPECT_EQ(VRIQFindServersInContext(h_, kServersOU, nullptr), 0);
}

TEST_F(ExportsTest, ServerInfoOutputsAndAlgorithmInfo) {
  // Sends requests through this slot to the fake, which answers with what was queued.
  SlotOverride ping(kList_ZQCVQPRequest, reinterpret_cast<void*>(&FakePki::ping));
  FakePki::answers.push_back({0, serverInformation()});
  uint32_t keyGen = 0, signing = 0, from = 0, to = 0, ca = 0, path = 9, wrap = 9, version = 0;
  ASSERT_EQ(VRIQGetServerInfo(h_, kSrv1, 2, &keyGen, &signing, &from, &to, &ca, &path, &wrap, &version), 0);
  EXPECT_EQ(keyGen, 0b11u);
  EXPECT_EQ(signing, 0x1Cu);
  EXPECT_EQ(from, 31u);  // type 2, CA state 2: the third pair
  EXPECT_EQ(to, 32u);
  EXPECT_EQ(ca, 2u);
  // Both started at 9, so the zeros were written by the call.
  EXPECT_EQ(path, 0u);
  EXPECT_EQ(wrap, 0u);
  EXPECT_EQ(version, 0x10005u);

  uint32_t kek = 0, sign = 0, data = 0;
  ASSERT_EQ(VRIQGetAlgorithmInfo(h_, 0b10, &kek, &sign, &data), 0);
  EXPECT_EQ(kek, 4096u);
  EXPECT_EQ(sign, 3072u);
  EXPECT_EQ(data, 256u);
  EXPECT_EQ(VRIQGetAlgorithmInfo(h_, 0b10, nullptr, nullptr, nullptr), 0);

  // Only the sizes asked for are looked up, in order, up to the first failure.
  object().FreeKeySizes();
  // FreeKeySizes dropped the lists that came from the server; only the data-encryption list is put
  // back. The second node belongs to algorithm 0b10, hence 1024.
  auto* node = new keySizeStruct{512, new keySizeStruct{1024, nullptr}};
  object().mMaxDataEncryptKeySizes = node;
  data = 0;
  // Null outputs skip their lookups, so the two missing lists do no harm here.
  EXPECT_EQ(VRIQGetAlgorithmInfo(h_, 0b10, nullptr, nullptr, &data), 0);
  EXPECT_EQ(data, 1024u);
  kek = sign = data = 7;
  // The key-encryption size is looked up first and its list is gone, so the call stops there and
  // the other two keep their 7, although the data size could be found.
  EXPECT_EQ(VRIQGetAlgorithmInfo(h_, 0b10, &kek, &sign, &data), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
  EXPECT_EQ(sign, 7u);
  EXPECT_EQ(data, 7u);

  // Without the version output the other form runs; a failure writes nothing.
  FakePki::answers.push_back({KVR_ERR_RETRY_625, {}});
  keyGen = 5;
  EXPECT_EQ(VRIQGetServerInfo(h_, kSrv1, 1, &keyGen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            KVR_ERR_RETRY_625);
  EXPECT_EQ(keyGen, 5u);
}

TEST_F(ExportsTest, AddressesThroughTheInterface) {
  SlotOverride pki(kList_ZQCVQPRequestEx, reinterpret_cast<void*>(&FakePki::fragment));
  LittleEndian w;
  // A reply with two addresses. Each has a length, its bytes and a count of names; only the first
  // brings a name.
  w.u32(0).u16(2);
  w.u16(4).u8(10).u8(1).u8(2).u8(3).u16(1).text(u"srv1.acme.test");
  w.u16(4).u8(192).u8(168).u8(0).u8(9).u16(0).u16(0).u16(0);
  FakePki::answers.push_back({0, w.bytes});
  uint32_t count = 0;
  ASSERT_EQ(VRIQGetServerIPAndDNSInfo(h_, kSrv1, &count), 0);
  EXPECT_EQ(count, 2u);
  uint16_t length = 0, names = 0;
  const uint8_t* address = nullptr;
  const VRIQ_UNIT* text = nullptr;
  ASSERT_EQ(VRIQGetServerIPAddress(h_, 0, &length, &address, &text, &names), 0);
  // The address that came last in the reply has index 0, and the first one has index 1.
  EXPECT_EQ(std::u16string(text), u"192.168.0.9");
  EXPECT_EQ(names, 0);
  ASSERT_EQ(VRIQGetServerIPAddress(h_, 1, &length, &address, &text, &names), 0);
  EXPECT_EQ(std::u16string(text), u"10.1.2.3");
  const VRIQ_UNIT* dns = nullptr;
  ASSERT_EQ(VRIQGetServerDNSName(h_, 0, &dns), 0);
  EXPECT_EQ(std::u16string(dns), u"srv1.acme.test");
}

TEST_F(ExportsTest, SessionFunctions) {
  const VRIQ_UNIT* tree = nullptr;
  const VRIQ_UNIT* server = nullptr;
  // The port goes as its low 16 bits: 0x10000 + 524 is 524.
  ASSERT_EQ(VRIQConnectToIPAddress(h_, 0, 0x10000 + 524, "10.1.2.3", &tree, &server), 0);
  EXPECT_EQ(std::u16string(server), kSrv1);
  EXPECT_EQ(std::u16string(tree), kTree);
  const VRIQ_UNIT* host = nullptr;
  ASSERT_EQ(VRIQGetHostServerDN(h_, kVolume, &host), 0);
  EXPECT_EQ(std::u16string(host), kSrv1Full);
  ASSERT_EQ(VRIQSetDefaultDSContactServerDN(h_, kSrv2), 0);
  const VRIQ_UNIT* contact = nullptr;
  ASSERT_EQ(VRIQGetDefaultDSContactServerDN(h_, &contact), 0);
  EXPECT_EQ(std::u16string(contact), kSrv2);
  const VRIQ_UNIT* prx = nullptr;
  ASSERT_EQ(VRIQGetPRXServiceName(h_, kSrv1, &prx), 0);
  EXPECT_EQ(std::u16string(prx), u"CN=SRV1 PRX.OU=Servers.O=ACME.T=ACME");
  EXPECT_EQ(VRIQDSLogout(h_), 0);
  EXPECT_EQ(VRIQDSLogin(h_, kAdmin, "wrong"), KVR_ERR_FAILED_AUTHENTICATION);
  setenv("KVR_SERVER_KEY_FILE", Directory::instance().serverKeyFile().c_str(), 1);
  EXPECT_EQ(VRIQDSLoginAsServer(h_), 0);
  // The variable belongs to the whole process, so it is removed before later tests can see it.
  unsetenv("KVR_SERVER_KEY_FILE");
  uint32_t now = 0;
  EXPECT_EQ(VRIQGetServerUTCTime(h_, kSrv1, &now), 0);
  EXPECT_NE(now, 0u);
  EXPECT_EQ(VRIQDeleteObject(h_, u"CN=none.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
}

TEST_F(ExportsTest, ResultsKeptInTheContext) {
  VRIQ& v = object();
  // A chain block of two certificates: length-prefixed, padded to 4.
  const uint8_t block[] = {3, 0, 0, 0, 0x30, 0x01, 0xAA, 0, 2, 0, 0, 0, 0x30, 0x00};
  v.mChainCerts = static_cast<uint8_t*>(std::malloc(sizeof block));
  std::memcpy(v.mChainCerts, block, sizeof block);
  v.mChainCertsSize = sizeof block;
  v.mNumberOfChainCerts = 2;
  uint32_t size = 0;
  const uint8_t* cert = nullptr;
  ASSERT_EQ(VRIQChainCertInfo(h_, 1, &size, &cert), 0);
  EXPECT_EQ(size, 2u);
  // The first entry takes 4 bytes of length, 3 of data and 1 of padding. The second length is
  // therefore at offset 8 and its data at 12.
  EXPECT_EQ(cert, v.mChainCerts + 12);
  size = 0;
  EXPECT_EQ(VRIQChainCertInfo(h_, 0, &size, nullptr), 0);  // size of the one selected last
  // Certificate 0 would give 3; the index counts only when the certificate pointer is asked for.
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(VRIQChainCertInfo(h_, 2, &size, &cert), 0);
  EXPECT_EQ(cert, nullptr);
  EXPECT_EQ(size, 0u);

  size = 9;
  // A non-null marker that is never read through; it shows that the call sets the pointer to null.
  cert = reinterpret_cast<const uint8_t*>(1);
  EXPECT_EQ(VRIQCertInfo(h_, &size, &cert), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(cert, nullptr);
  EXPECT_EQ(VRIQCSRInfo(h_, &size, &cert), 0);
  // Missing additional roots are an error, whereas a missing certificate or CSR gives 0 with empty
  // outputs.
  EXPECT_EQ(VRIQAdditionalRootsInfo(h_, 0, &size, &cert), VRIQ_ERR_NO_DATA);
}

}  // namespace
}  // namespace vriqtest
