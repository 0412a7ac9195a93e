// Keys written through the library are what the service stores, and keys read back are
// what was written (libcrypto compares them); the requests are the bytes of the wire tables;
// the stale-session-key retries; who may move which key.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>

#include "engine/calls.h"
#include "engine/vqp_link.h"
#include "key_transfer_fixture.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_store.h"
#include "services/keys/user_keys.h"
#include "test_support/le_bytes.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx.h"
#include "zenc/qxrx_test_keys.h"

namespace key_transfer_e2e {
namespace {

using vriqtest::kSrv1;
using vriqtest::kSrv2;

constexpr char16_t kServers[] = u"OU=Servers.O=ACME";
constexpr char16_t kCaDn[] = u"CN=TreeCA.CN=Security";
constexpr uint32_t kReadKey = 9, kWriteKey = 10;

// Sized string: u32 bytes with the zero unit, the units, the zero unit.
LeBytes& sized(LeBytes& b, const std::u16string& s) {
  b.u32(uint32_t(2 * (s.size() + 1)));
  for (char16_t u : s) b.u16(u);
  return b.u16(0);
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

class KeyTransfer : public KeyTransferTest {
 protected:
  void SetUp() override {
    KeyTransferTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(ensureCA().empty());
    ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV1", kServers), 0);
    srv1_ = serverId(kSrv1);
  }

  // The key a key material object holds, opened as the service opens it.
  p::PkeyPtr storedServerKey(const char16_t* kmo) {
    const auto sealed = octets(kmo, u"KVRPKI:Private Key");
    p::PkeyPtr key;
    uint32_t id = 0;
    if (sealed.size() != 1 || kvr::entryOfName(std::u16string(u".") + kmo, id) != 0) return key;
    kvr::StoreLease lease = kvr::leaseStore();
    EXPECT_EQ(kvr::services::openPrivateKey(lease.db, kvr::services::kmoKeyContext(id), sealed[0], key), 0);
    return key;
  }

  p::PkeyPtr storedUserKey(const std::u16string& user, const std::u16string& nickname) {
    uint32_t id = 0;
    p::PkeyPtr key;
    EXPECT_EQ(kvr::entryOfName(u"." + user, id), 0);
    EXPECT_EQ(kvr::services::inCaTransaction(
                  [&](kvr::Engine& e) { return kvr::services::loadUserKey(e, id, nickname, key); }),
              0);
    return key;
  }

  uint32_t srv1_ = 0;
};

// A server key with its certificate and a chain of two: the request carries the chain
// little-endian (and leaves the caller's block so), the service keeps exactly the key, and
// Read Key gives it back.
TEST_F(KeyTransfer, ServerKeyWrittenIsStoredAndReadBack) {
  p::PkeyPtr key = rsa2048(), inter = rsa2048(), root = rsa2048();
  const auto rootCert = certificateFor(root.get(), "Root", root.get(), "Root", true);
  const auto interCert = certificateFor(inter.get(), "Inter", root.get(), "Root", true);
  const auto cert = certificateFor(key.get(), "web.acme", inter.get(), "Inter", false);
  std::vector<uint8_t> chain = hostOrderChain({interCert, rootCert}, 8);
  const std::vector<uint8_t> given = chain;
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kWriteKey, 1), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kReadKey, 1), 0);

  char16_t name[256];
  std::fill(std::begin(name), std::end(name), u'#');
  ASSERT_EQ(v_->WriteServerKey(kSrv1, u"web\\.acme", 5, importKey(key.get()), 3, 2, uint32_t(cert.size()),
                               cert.data(), uint32_t(chain.size()), chain.data(), context_, nullptr, name),
            0);
  const std::string kmo = "CN=web\\.acme - SRV1.OU=Servers.O=ACME";  // the name holds the dot
  EXPECT_EQ(vriqtest::utf8(name), vriqtest::Directory::instance().tree().fullName(kmo));
  EXPECT_EQ(v_->mCaConn, -1);

  // The caller's block: the same bytes but for the two lengths, now little-endian.
  std::vector<uint8_t> expectedBlock = given;
  const size_t second = (4 + interCert.size() + 3) / 4 * 4;
  for (size_t at : {size_t{0}, second}) {
    uint32_t length = 0;
    std::memcpy(&length, given.data() + at, 4);
    for (int i = 0; i < 4; ++i) expectedBlock[at + i] = uint8_t(length >> (8 * i));
  }
  EXPECT_EQ(chain, expectedBlock);
  EXPECT_EQ(le32(chain.data()), interCert.size());
  EXPECT_EQ(le32(chain.data() + second), rootCert.size());

  // Write Key as the table lays it out; the wrapped key is the one part not known ahead.
  const auto sent = recorded(srv1_, kWriteKey);
  ASSERT_EQ(sent.size(), 1u);
  const size_t wrappedAt = 16 + 4 + 24;  // the words, the empty owner, the name "web\.acme" padded
  ASSERT_GT(sent[0].size(), wrappedAt + 4);
  const uint32_t wrappedLength = le32(sent[0].data() + wrappedAt);
  ASSERT_LE(wrappedAt + 4 + wrappedLength, sent[0].size());
  const std::vector<uint8_t> wrapped(sent[0].begin() + long(wrappedAt + 4),
                                     sent[0].begin() + long(wrappedAt + 4 + wrappedLength));
  LeBytes w;
  w.u32(0x100).u32(5).u32(1).u32(1).str(u"").pad4().str(u"web\\.acme").pad4();
  w.u32(wrappedLength).raw(wrapped).pad4().u32(3).u32(2);
  w.u32(uint32_t(cert.size())).raw(cert).pad4();
  w.u32(uint32_t(interCert.size())).raw(interCert).pad4().u32(uint32_t(rootCert.size())).raw(rootCert).pad4();
  w.u32(0);  // no extra name
  EXPECT_EQ(sent[0], w.get());

  // What the service keeps: this key, this certificate, the chain with the root marked.
  const std::u16string kmo16 = u"CN=web\\.acme - SRV1.OU=Servers.O=ACME";
  p::PkeyPtr stored = storedServerKey(kmo16.c_str());
  ASSERT_TRUE(stored);
  EXPECT_EQ(EVP_PKEY_eq(stored.get(), key.get()), 1);
  EXPECT_EQ(octets(kmo16.c_str(), u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{cert});
  const auto chainValues = octets(kmo16.c_str(), u"KVRPKI:Certificate Chain");
  std::vector<uint8_t> interValue{0, 0, 1, 0}, rootValue{1, 0, 2, 0};
  interValue.insert(interValue.end(), interCert.begin(), interCert.end());
  rootValue.insert(rootValue.end(), rootCert.begin(), rootCert.end());
  EXPECT_EQ(chainValues, (std::vector<std::vector<uint8_t>>{interValue, rootValue}));

  // Read back into the provider: the same key.
  uint32_t handle = 0xFFFFFFFF;
  ASSERT_EQ(v_->ReadServerKey(kSrv1, u"web\\.acme", context_, &handle), 0);
  p::PkeyPtr read = exportKey(handle);
  ASSERT_TRUE(read);
  EXPECT_EQ(EVP_PKEY_eq(read.get(), key.get()), 1);
  LeBytes r;
  sized(r.u32(0x102), u"web\\.acme").pad4().u32(1).u32(1);
  EXPECT_EQ(recorded(srv1_, kReadKey), std::vector<std::vector<uint8_t>>{r.get()});
}

TEST_F(KeyTransfer, CaKeyReadIsTheCertificatesKeyAndAWrittenOneReplacesIt) {
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kReadKey, 1), 0);
  uint32_t handle = 0xFFFFFFFF;
  ASSERT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), 0);
  const auto caCert = octets(kCaDn, u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(caCert.size(), 1u);
  p::PkeyPtr read = exportKey(handle);
  ASSERT_TRUE(read);
  EXPECT_EQ(EVP_PKEY_eq(read.get(), publicKeyOf(caCert[0]).get()), 1);
  LeBytes r;
  sized(r.u32(0x102), kCaDn).pad4().u32(1).u32(8);
  EXPECT_EQ(recorded(srv1_, kReadKey), std::vector<std::vector<uint8_t>>{r.get()});

  // A new key with its self-signed certificate as the extra data only (no certificate).
  p::PkeyPtr fresh = rsa2048();
  const auto freshCert = certificateFor(fresh.get(), "TreeCA", fresh.get(), "TreeCA", true);
  ASSERT_EQ(v_->WriteCAKey(kSrv1, 0, importKey(fresh.get()), 0, 0, 0, nullptr, 0, nullptr, uint32_t(freshCert.size()),
                           freshCert.data(), context_, kCaDn),
            0);
  EXPECT_EQ(EVP_PKEY_eq(storedCaKey().get(), fresh.get()), 1);
  EXPECT_EQ(octets(kCaDn, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{freshCert});
  ASSERT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), 0);
  EXPECT_EQ(EVP_PKEY_eq(exportKey(handle).get(), fresh.get()), 1);

  // The tree's CA back, its key and certificate, for the other tests.
  ASSERT_EQ(v_->WriteCAKey(kSrv1, 0, importKey(read.get()), 1, 0, uint32_t(caCert[0].size()), caCert[0].data(), 0,
                           nullptr, 0, nullptr, context_, kCaDn),
            0);
  EXPECT_EQ(EVP_PKEY_eq(storedCaKey().get(), read.get()), 1);
}

// With neither extra data nor a host server DN the request ends in two absent fields, four
// zero bytes each. The connection then goes to the directory client's default server.
TEST_F(KeyTransfer, CaKeyWithoutExtraDataOrHostEndsInEightZeroBytes) {
  using ConnectFn = int32_t (*)(KVR_CONTEXT, const KVR_UNIT*);
  static ConnectFn real = nullptr;
  vriqtest::SlotOverride connect(vriq::binding::kList_ZQCConnectToServerByName,
                                 reinterpret_cast<void*>(+[](KVR_CONTEXT c, const KVR_UNIT* name) {
                                   return real(c, name != nullptr ? name : kSrv1);
                                 }));
  real = reinterpret_cast<ConnectFn>(connect.original());
  uint32_t handle = 0;
  ASSERT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), 0);
  const auto caCert = octets(kCaDn, u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(caCert.size(), 1u);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kWriteKey, 1), 0);
  ASSERT_EQ(v_->WriteCAKey(nullptr, 0, handle, 1, 0, uint32_t(caCert[0].size()), caCert[0].data(), 0, nullptr, 0,
                           nullptr, context_, kCaDn),
            0);
  const auto sent = recorded(srv1_, kWriteKey);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_GE(sent[0].size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(sent[0].end() - 8, sent[0].end()), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(le32(sent[0].data()), 0x101u);
}

TEST_F(KeyTransfer, UserKeyWrittenForAUserIsReadBackByThatUser) {
  const std::u16string user = newUser("kt");
  p::PkeyPtr key = rsa2048();
  const auto cert = certificateFor(key.get(), "mail user", key.get(), "mail user", false);
  ASSERT_EQ(v_->WriteUserKey(user.c_str(), u"mail", 0, importKey(key.get()), 1, 4, uint32_t(cert.size()),
                             cert.data(), 0, nullptr, context_, nullptr),
            0);
  EXPECT_EQ(EVP_PKEY_eq(storedUserKey(user, u"mail").get(), key.get()), 1);
  EXPECT_EQ(octets(user.c_str(), u"userCertificate"), std::vector<std::vector<uint8_t>>{cert});

  // The owner finds its key-generation servers in its partition's replicas.
  ASSERT_EQ(vriqtest::Directory::instance().tree().grant("O=ACME", "Replica", vriqtest::utf8(user.c_str()),
                                                          KVR_ATTR_READ),
            0);
  auto owner = login(user.c_str());
  ASSERT_EQ(c_.KVRTestRecordRequests(0, kReadKey, 1), 0);
  uint32_t handle = 0xFFFFFFFF;
  ASSERT_EQ(owner->ReadKey(u"MAIL", context_, &handle), 0);  // nicknames without regard to case
  EXPECT_EQ(EVP_PKEY_eq(exportKey(handle).get(), key.get()), 1);
  LeBytes r;
  sized(r.u32(0x100), u"MAIL");
  EXPECT_EQ(recorded(0, kReadKey), std::vector<std::vector<uint8_t>>{r.get()});

  // Another user asking for that nickname asks for a key of its own, which it has not.
  const std::u16string second = newUser("kt");
  ASSERT_EQ(vriqtest::Directory::instance().tree().grant("O=ACME", "Replica", vriqtest::utf8(second.c_str()),
                                                          KVR_ATTR_READ),
            0);
  auto other = login(second.c_str());
  EXPECT_EQ(other->ReadKey(u"mail", context_, &handle), KVR_ERR_ENTRY_NOT_FOUND);
}

TEST_F(KeyTransfer, StaleOnceThenServed) {
  p::PkeyPtr key = rsa2048();
  ASSERT_EQ(v_->WriteServerKey(kSrv1, u"stale once", 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr, context_,
                               nullptr, nullptr),
            0);
  script(kReadKey, 1);
  uint32_t handle = 0xFFFFFFFF;
  ASSERT_EQ(v_->ReadServerKey(kSrv1, u"stale once", context_, &handle), 0);
  EXPECT_EQ(scripted().requests, 2);
  EXPECT_EQ(scripted().keyExchanges, 2);  // started, then re-synchronised once
  EXPECT_EQ(EVP_PKEY_eq(exportKey(handle).get(), key.get()), 1);
}

TEST_F(KeyTransfer, StaleThreeTimesIsReturnedWithoutUnwrapping) {
  script(kReadKey, 3);
  const uint32_t objects = QXRX_TestObjectCount();
  uint32_t handle = 0x5A5A5A5A;
  EXPECT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), VRIQ_ERR_SESSION_KEY_STALE);
  EXPECT_EQ(scripted().requests, 3);
  EXPECT_EQ(scripted().keyExchanges, 3);
  EXPECT_EQ(handle, 0x5A5A5A5Au);
  EXPECT_EQ(QXRX_TestObjectCount(), objects);
  EXPECT_EQ(v_->mCaConn, -1);
}

TEST_F(KeyTransfer, StaleWriteIsReturnedWithoutRetry) {
  p::PkeyPtr key = rsa2048();
  script(kWriteKey, 1);
  EXPECT_EQ(v_->WriteServerKey(kSrv1, u"stale write", 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr,
                               context_, nullptr, nullptr),
            VRIQ_ERR_SESSION_KEY_STALE);
  EXPECT_EQ(scripted().requests, 1);
  EXPECT_EQ(scripted().keyExchanges, 1);
  EXPECT_EQ(v_->ObjectExists(u"CN=stale write - SRV1.OU=Servers.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
}

// A reply cut inside the wrapped key's block is refused; nothing reaches the provider.
TEST_F(KeyTransfer, ReadKeyReplyWithoutItsWholeBlockIsRefused) {
  const uint32_t objects = QXRX_TestObjectCount();
  uint32_t handle = 0x5A5A5A5A;
  for (uint32_t keep : {2u, 6u, 40u}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(c_.KVRTestInjectTruncatedReply(srv1_, kReadKey, keep, 1), 0);
    EXPECT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), VRIQ_ERR_BAD_PARAMETER);
  }
  EXPECT_EQ(handle, 0x5A5A5A5Au);
  EXPECT_EQ(QXRX_TestObjectCount(), objects);
}

// The provider lost the session key before the wrap: re-synchronised, wrapped again, sent once.
TEST_F(KeyTransfer, WrapWithoutASessionKeyResynchronisesOnce) {
  const std::u16string user = newUser("kt");
  p::PkeyPtr key = rsa2048();
  script(kWriteKey, 0);
  dropSessionKeyAtPing(1);
  ASSERT_EQ(v_->WriteUserKey(user.c_str(), u"resync", 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr,
                             context_, nullptr),
            0);
  EXPECT_EQ(scripted().dropsAtPing, 0);
  EXPECT_EQ(scripted().keyExchanges, 2);  // started, then re-synchronised for the second wrap
  EXPECT_EQ(scripted().requests, 1);
  EXPECT_EQ(EVP_PKEY_eq(storedUserKey(user, u"resync").get(), key.get()), 1);
}

// A session key whose start failed after the provider made its message is ended all the
// same: the provider keeps nothing of that exchange (its ephemeral key and first secret).
TEST_F(KeyTransfer, FailedSessionKeyStartLeavesNoExchangeInTheProvider) {
  const std::u16string user = newUser("kt");
  p::PkeyPtr key = rsa2048();
  const uint32_t handle = importKey(key.get());
  uint32_t out = 0x5A5A5A5A;
  struct Case {
    const char* name;
    uint32_t verb;
    int failures;  // session-key starts that fail: every key-generation server of the user is tried
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"read the CA key", kReadKey, 1, [&] { return v_->ReadCAKey(kSrv1, kCaDn, context_, &out); }},
      {"write a server key", kWriteKey, 1,
       [&] {
         return v_->WriteServerKey(kSrv1, u"no start", 0, handle, 0, 0, 0, nullptr, 0, nullptr, context_, nullptr,
                                   nullptr);
       }},
      {"write a user key (its key-generation servers)", kWriteKey, 100,
       [&] {
         return v_->WriteUserKey(user.c_str(), u"no start", 0, handle, 0, 0, 0, nullptr, 0, nullptr, context_,
                                 nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.verb, 0);
    scripted().failedExchanges = c.failures;
    EXPECT_EQ(c.call(), KVR_ERR_REQUEST_FAILED);
    EXPECT_EQ(scripted().keyExchanges, c.failures - scripted().failedExchanges);
    scripted().failedExchanges = 0;
    EXPECT_EQ(scripted().requests, 0);
    EXPECT_EQ(PRXDFMX_FinishSessionKey(0, scripted().exchangeConnection), QXR_ERR_SESSION_KEY_NOT_FOUND);
    EXPECT_EQ(v_->mCaConn, -1);
  }
  EXPECT_EQ(out, 0x5A5A5A5Au);
  EXPECT_EQ(v_->ObjectExists(u"CN=no start - SRV1.OU=Servers.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
}

// A key-generation server whose ping fails after its session key started is given up with
// that session key ended, so that the next address does not start under it and the
// provider keeps nothing of the exchange.
TEST_F(KeyTransfer, FailedPingAfterTheSessionKeyStartEndsThatSessionKey) {
  const std::u16string user = newUser("kt");
  p::PkeyPtr key = rsa2048();
  script(kWriteKey, 0);
  dropSessionKeyAtPing(0);
  scripted().failedPings = 100;
  EXPECT_EQ(v_->WriteUserKey(user.c_str(), u"no ping", 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr,
                             context_, nullptr),
            KVR_ERR_REQUEST_FAILED);
  scripted().failedPings = 0;
  EXPECT_GT(scripted().keyExchanges, 0);
  EXPECT_EQ(scripted().requests, 0);
  EXPECT_EQ(PRXDFMX_FinishSessionKey(0, scripted().exchangeConnection), QXR_ERR_SESSION_KEY_NOT_FOUND);
  EXPECT_EQ(v_->mCaConn, -1);
}

// A read with nowhere to put the key is refused before anything is sent; no key is left in
// the provider without an owner.
TEST_F(KeyTransfer, ReadWithoutAKeyHandleIsRefusedAndLeavesNoKey) {
  const std::u16string user = newUser("kt");
  p::PkeyPtr key = rsa2048();
  ASSERT_EQ(v_->WriteServerKey(kSrv1, u"no handle", 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr, context_,
                               nullptr, nullptr),
            0);
  ASSERT_EQ(vriqtest::Directory::instance().tree().grant("O=ACME", "Replica", vriqtest::utf8(user.c_str()),
                                                          KVR_ATTR_READ),
            0);
  ASSERT_EQ(v_->WriteUserKey(user.c_str(), u"mail", 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr, context_,
                             nullptr),
            0);
  auto owner = login(user.c_str());
  ASSERT_EQ(c_.KVRTestRecordRequests(0, kReadKey, 1), 0);
  const uint32_t objects = QXRX_TestObjectCount();
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"CA key", [&] { return v_->ReadCAKey(kSrv1, kCaDn, context_, nullptr); }},
      {"server key", [&] { return v_->ReadServerKey(kSrv1, u"no handle", context_, nullptr); }},
      {"own key", [&] { return owner->ReadKey(u"mail", context_, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(QXRX_TestObjectCount(), objects);
  }
  EXPECT_TRUE(recorded(0, kReadKey).empty());
}

// Refused before anything is sent.
TEST_F(KeyTransfer, WriteArgumentsRefusedByTheLibrary) {
  p::PkeyPtr key = rsa2048();
  const uint32_t handle = importKey(key.get());
  const auto cert = certificateFor(key.get(), "x", key.get(), "x", false);
  std::vector<uint8_t> chain = hostOrderChain({cert});
  const uint32_t n = uint32_t(cert.size()), m = uint32_t(chain.size());
  struct Case {
    const char* name;
    uint32_t key, count, certLength, chainLength;
    int32_t rc;
    bool noCertificate = false, noChain = false;
  };
  const Case cases[] = {
      {"no key", 0xFFFFFFFF, 1, n, 0, VRIQ_ERR_BAD_PARAMETER},
      {"count without certificate", handle, 1, 0, 0, VRIQ_ERR_CERT_MISSING},
      {"count of two without chain", handle, 2, n, 0, VRIQ_ERR_CERT_MISSING},
      {"certificate without count", handle, 0, n, 0, VRIQ_ERR_BAD_PARAMETER},
      {"chain without its count", handle, 1, n, m, VRIQ_ERR_BAD_PARAMETER},
      {"certificate length without its bytes", handle, 1, n, 0, VRIQ_ERR_BAD_PARAMETER, true, false},
      {"chain length without its block", handle, 2, n, m, VRIQ_ERR_BAD_PARAMETER, false, true},
      {"a chain block holding fewer entries than the count", handle, 3, n, m, VRIQ_ERR_BAD_PARAMETER},
  };
  ASSERT_EQ(c_.KVRTestRecordRequests(0, kWriteKey, 1), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block = chain;  // the write turns it into wire order in place
    EXPECT_EQ(v_->WriteServerKey(kSrv1, u"refused", 0, c.key, c.count, 0, c.certLength,
                                 c.noCertificate ? nullptr : cert.data(), c.chainLength,
                                 c.noChain ? nullptr : block.data(), context_, nullptr, nullptr),
              c.rc);
  }
  EXPECT_TRUE(recorded(0, kWriteKey).empty());
  VRIQ fresh;
  fresh.mContextReady = 0;  // as after a failed login
  EXPECT_EQ(fresh.WriteUserKey(u"CN=x.O=ACME", u"n", 0, handle, 0, 0, 0, nullptr, 0, nullptr, context_, nullptr),
            VRIQ_ERR_NOT_READY);
  EXPECT_EQ(fresh.ReadKey(u"n", context_, nullptr), VRIQ_ERR_NOT_READY);
}

// The service stores nothing of a write it refuses.
TEST_F(KeyTransfer, RefusedWritesLeaveNothing) {
  p::PkeyPtr key = rsa2048(), other = rsa2048();
  const auto otherCert = certificateFor(other.get(), "other", other.get(), "other", false);
  const auto cert = certificateFor(key.get(), "k", key.get(), "k", false);
  std::vector<uint8_t> notDer = {0x30, 0x03, 0x02, 0x01, 0x01};
  std::vector<uint8_t> badChain = hostOrderChain({notDer});
  EXPECT_EQ(v_->WriteServerKey(kSrv1, u"mismatch", 0, importKey(key.get()), 1, 0, uint32_t(otherCert.size()),
                               otherCert.data(), 0, nullptr, context_, nullptr, nullptr),
            VRIQ_ERR_KEY_MISMATCH);
  EXPECT_EQ(v_->WriteServerKey(kSrv1, u"mismatch", 0, importKey(key.get()), 2, 1, uint32_t(cert.size()), cert.data(),
                               uint32_t(badChain.size()), badChain.data(), context_, nullptr, nullptr),
            VRIQ_ERR_DECODE);
  EXPECT_EQ(v_->ObjectExists(u"CN=mismatch - SRV1.OU=Servers.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
  // An object whose name would not fit the caller's 522-byte reply is not made.
  const std::u16string longName(240, u'n');
  EXPECT_EQ(v_->WriteServerKey(kSrv1, longName.c_str(), 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr,
                               context_, nullptr, nullptr),
            VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(v_->ObjectExists((u"CN=" + longName + u" - SRV1.OU=Servers.O=ACME").c_str()), KVR_ERR_ENTRY_NOT_FOUND);
  // A CA key needs a certificate to sign with.
  EXPECT_EQ(v_->WriteCAKey(kSrv1, 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr, 0, nullptr, context_, kCaDn),
            VRIQ_ERR_CERT_MISSING);
  EXPECT_EQ(EVP_PKEY_eq(storedCaKey().get(), key.get()), 0);
  uint32_t handle = 0;
  EXPECT_EQ(v_->ReadServerKey(kSrv1, u"no such key", context_, &handle), KVR_ERR_ENTRY_NOT_FOUND);
}

// Each right the service checks, asked by a user who lacks it.
TEST_F(KeyTransfer, CallersWithoutTheRightAreRefused) {
  p::PkeyPtr key = rsa2048();
  const auto cert = certificateFor(key.get(), "rights", key.get(), "rights", false);
  ASSERT_EQ(v_->WriteServerKey(kSrv1, u"guarded", 0, importKey(key.get()), 1, 0, uint32_t(cert.size()), cert.data(),
                               0, nullptr, context_, nullptr, nullptr),
            0);
  const std::u16string plain = newUser("plain"), victim = newUser("victim");
  const std::u16string lister = newUser("lister");
  const char16_t* prx = nullptr;
  ASSERT_EQ(v_->GetPRXServiceName(kSrv1, &prx), 0);
  ASSERT_EQ(vriqtest::Directory::instance().tree().grant(vriqtest::utf8(prx), "KVRPKI:Key Material DN",
                                                          vriqtest::utf8(lister.c_str()), KVR_ATTR_WRITE),
            0);
  // Rights short of what each key asks: the plain user finds the key-generation servers;
  // the lister may list key material and write the guarded object's attributes, but is no
  // supervisor of it.
  ASSERT_EQ(vriqtest::Directory::instance().tree().grant("O=ACME", "Replica", vriqtest::utf8(plain.c_str()),
                                                          KVR_ATTR_READ),
            0);
  ASSERT_EQ(vriqtest::Directory::instance().tree().grant("CN=guarded - SRV1.OU=Servers.O=ACME",
                                                          "[All Attributes Rights]", vriqtest::utf8(lister.c_str()),
                                                          KVR_ATTR_READ | KVR_ATTR_WRITE),
            0);
  auto u = login(plain.c_str());
  auto l = login(lister.c_str());
  uint32_t handle = 0;
  const uint32_t k = importKey(key.get());
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"read the CA key", [&] { return u->ReadCAKey(kSrv1, kCaDn, context_, &handle); }},
      {"read a server key", [&] { return u->ReadServerKey(kSrv1, u"guarded", context_, &handle); }},
      {"write the CA key",
       [&] {
         return u->WriteCAKey(kSrv1, 0, k, 1, 0, uint32_t(cert.size()), cert.data(), 0, nullptr, 0, nullptr, context_,
                              kCaDn);
       }},
      {"write a server key without the PRX right",
       [&] {
         return u->WriteServerKey(kSrv1, u"new one", 0, k, 0, 0, 0, nullptr, 0, nullptr, context_, nullptr, nullptr);
       }},
      {"replace a server key it may not read",
       [&] {
         return l->WriteServerKey(kSrv1, u"guarded", 0, k, 0, 0, 0, nullptr, 0, nullptr, context_, nullptr, nullptr);
       }},
      {"write another user's key",
       [&] {
         return u->WriteUserKey(victim.c_str(), u"n", 0, k, 0, 0, 0, nullptr, 0, nullptr, context_, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), KVR_ERR_NO_ACCESS);
  }
  EXPECT_EQ(v_->ObjectExists(u"CN=new one - SRV1.OU=Servers.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(EVP_PKEY_eq(storedServerKey(u"CN=guarded - SRV1.OU=Servers.O=ACME").get(), key.get()), 1);
}

// Create KeyPair over a key material object that exists replaces its key, certificate and
// chain, as Write Key does: it asks what Write Key asks for that object. Each caller may list
// key material on the PRX object; the owner is supervisor of the object, the neighbour of
// the object beside it only, the editor may write the object's attributes.
TEST_F(KeyTransfer, CreateKeyPairOverAnExistingObjectAsksWhatWriteKeyAsks) {
  p::PkeyPtr key = rsa2048();
  const auto cert = certificateFor(key.get(), "kept", key.get(), "kept", false);
  for (const char16_t* name : {u"kept", u"beside"})
    ASSERT_EQ(v_->WriteServerKey(kSrv1, name, 0, importKey(key.get()), 1, 0, uint32_t(cert.size()), cert.data(), 0,
                                 nullptr, context_, nullptr, nullptr),
              0);
  const char16_t kept[] = u"CN=kept - SRV1.OU=Servers.O=ACME";
  const char16_t* prx = nullptr;
  ASSERT_EQ(v_->GetPRXServiceName(kSrv1, &prx), 0);
  kvr::TreeFixture& tree = vriqtest::Directory::instance().tree();
  const std::u16string owner = newUser("owner"), neighbour = newUser("neighbour"), editor = newUser("editor");
  // Each may also grant the key-generation server its rights on the servers' container, as
  // the library does before Create KeyPair.
  for (const std::u16string* u : {&owner, &neighbour, &editor}) {
    ASSERT_EQ(tree.grant(vriqtest::utf8(prx), "KVRPKI:Key Material DN", vriqtest::utf8(u->c_str()), KVR_ATTR_WRITE),
              0);
    ASSERT_EQ(tree.grant("OU=Servers.O=ACME", "ACL", vriqtest::utf8(u->c_str()), KVR_ATTR_WRITE), 0);
  }
  ASSERT_EQ(tree.grant(vriqtest::utf8(kept), "[Entry Rights]", vriqtest::utf8(owner.c_str()), KVR_ENTRY_SUPERVISOR), 0);
  ASSERT_EQ(tree.grant("CN=beside - SRV1.OU=Servers.O=ACME", "[Entry Rights]", vriqtest::utf8(neighbour.c_str()),
                       KVR_ENTRY_SUPERVISOR),
            0);
  ASSERT_EQ(tree.grant(vriqtest::utf8(kept), "[All Attributes Rights]", vriqtest::utf8(editor.c_str()),
                       KVR_ATTR_READ | KVR_ATTR_WRITE),
            0);
  struct Case {
    const char* name;
    const std::u16string* caller;
    int32_t expected;
  };
  const Case cases[] = {{"the same right on the object beside it", &neighbour, KVR_ERR_NO_ACCESS},
                        {"write on its attributes only", &editor, KVR_ERR_NO_ACCESS},
                        {"supervisor of the object", &owner, 0}};
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const uint32_t k = importKey(key.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = login(c.caller->c_str());
    EXPECT_EQ(u->WriteServerKey(kSrv1, u"kept", 0, k, 1, 0, uint32_t(cert.size()), cert.data(), 0, nullptr, context_,
                                nullptr, nullptr),
              c.expected);
    EXPECT_EQ(u->CreateServerCertificate(kSrv1, nullptr, u"kept", 1, 2048, u"CN=kept.O=ACME", 8, 0, now - 60,
                                         now + 86400, 0x4, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              c.expected);
    const bool replaced = c.expected == 0;
    EXPECT_EQ(EVP_PKEY_eq(storedServerKey(kept).get(), key.get()), replaced ? 0 : 1);
    EXPECT_EQ(octets(kept, u"KVRPKI:Public Key Certificate").size(), replaced ? 0u : 1u);
  }
}

// The CA moves to another host only where that host may write the CA object; then the new
// host serves its key and the old one no longer does.
TEST_F(KeyTransfer, CaKeyWrittenToAnotherHostMovesTheCa) {
  uint32_t handle = 0;
  ASSERT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), 0);
  p::PkeyPtr caKey = exportKey(handle);
  const auto caCert = octets(kCaDn, u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(caCert.size(), 1u);
  auto write = [&](const char16_t* host) {
    return v_->WriteCAKey(host, 0, importKey(caKey.get()), 1, 0, uint32_t(caCert[0].size()), caCert[0].data(), 0,
                          nullptr, 0, nullptr, context_, kCaDn);
  };
  EXPECT_EQ(write(kSrv2), KVR_ERR_NO_ACCESS);  // SRV2 has no rights on the CA object yet
  EXPECT_EQ(names(kCaDn, u"Host Server").size(), 1u);
  EXPECT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), 0);

  kvr::TreeFixture& tree = vriqtest::Directory::instance().tree();
  ASSERT_EQ(tree.grant("CN=TreeCA.CN=Security", "[All Attributes Rights]", vriqtest::utf8(kSrv2), KVR_ATTR_SUPERVISOR),
            0);
  ASSERT_EQ(write(kSrv2), 0);
  const auto host = names(kCaDn, u"Host Server");
  ASSERT_EQ(host.size(), 1u);
  EXPECT_EQ(vriqtest::utf8(host[0].c_str()), tree.fullName(vriqtest::utf8(kSrv2)));
  EXPECT_EQ(v_->ReadCAKey(kSrv2, kCaDn, context_, &handle), 0);
  EXPECT_EQ(EVP_PKEY_eq(exportKey(handle).get(), caKey.get()), 1);
  EXPECT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), VRIQ_ERR_NO_ORGANIZATIONAL_CA);

  ASSERT_EQ(write(kSrv1), 0);  // back home for the other tests
  EXPECT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), 0);
}

}  // namespace
}  // namespace key_transfer_e2e
