/*
 * Replaces up to three slots of the client's call table with functions that count requests, give
 * false answers or fail, then pass the rest on to the original entry. Both the replacements and
 * the tests work on one script kept in a global, so a test sets it up, calls the library and reads
 * the counters afterwards. The slots are installed on first use and stay until teardown, while the
 * script is reset more often. The remaining helpers move keys between libcrypto, the provider and
 * the service's store, and build the certificates and chain blocks the tests write.
 */
#include "key_transfer_fixture.h"

#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstring>

#include "crypto/prxdfm/prxdfm.h"
#include "crypto/qxr_client.h"
#include "crypto/stubs/qxr_calls.h"
#include "engine/vqp_link.h"
#include "fake_pki.h"
#include "services/ca/ca_store.h"
#include "test_support/provider_keys.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx_test_keys.h"

namespace key_transfer_e2e {

namespace {

StaleScript theScript;
// Borrowed from the fixture's unique_ptrs: the replacements are plain functions without a context
// argument and reach the original entry through these. Null while the matching override is not
// installed.
vriqtest::SlotOverride* fragmentSlot = nullptr;
vriqtest::SlotOverride* extensionSlot = nullptr;
vriqtest::SlotOverride* pingSlot = nullptr;

using FragmentFn = int32_t (*)(uint32_t, uint32_t, uint32_t, const KVR_Fragment*, uint32_t, const KVR_Fragment*,
                               uint32_t*);
using ExtensionFn = int32_t (*)(uint32_t, uint32_t, uint32_t, const void*, uint32_t*, void*);
using PingFn = int32_t (*)(uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t*, void*);

constexpr size_t kVerbOffset = 25;  // in the first packet of a fragmented request

// The first packet of a PKI request of the scripted verb.
bool startsScriptedVerb(uint32_t requestCount, const KVR_Fragment* requests) {
  std::vector<uint8_t> packet;
  for (uint32_t i = 0; i < requestCount; ++i) {
    const auto* b = static_cast<const uint8_t*>(requests[i].data);
    packet.insert(packet.end(), b, b + requests[i].length);
  }
  // The four verb bytes end at offset 29; anything shorter is passed on uncounted.
  if (packet.size() < kVerbOffset + 4 || packet[0] != 2) return false;
  uint32_t handle = 0, verb = 0;
  std::memcpy(&handle, packet.data() + 1, 4);
  // Little-endian whatever the host: bytes 0A 00 00 00 give verb 10.
  for (int i = 3; i >= 0; --i) verb = verb << 8 | packet[kVerbOffset + i];
  return handle == 0xFFFFFFFFu && verb == theScript.verb;
}

int32_t scriptedFragment(uint32_t connection, uint32_t function, uint32_t requestCount, const KVR_Fragment* requests,
                         uint32_t replyCount, const KVR_Fragment* replies, uint32_t* replyLength) {
  if (startsScriptedVerb(requestCount, requests)) {
    ++theScript.requests;
    if (theScript.staleAnswers > 0) {
      --theScript.staleAnswers;
      // The answer has to be queued before the call below, which delivers it in place of the real
      // service. The reply is just the four-byte status.
      vriqtest::FakePki::answers.push_back({0, LeBytes().u32(uint32_t(VRIQ_ERR_SESSION_KEY_STALE)).get()});
      return vriqtest::FakePki::fragment(connection, function, requestCount, requests, replyCount, replies,
                                         replyLength);
    }
  }
  return reinterpret_cast<FragmentFn>(fragmentSlot->original())(connection, function, requestCount, requests,
                                                                 replyCount, replies, replyLength);
}

int32_t countedExtension(uint32_t connection, uint32_t extension, uint32_t length, const void* request,
                         uint32_t* replyLength, void* reply) {
  if (length > 0 && static_cast<const uint8_t*>(request)[0] == 3) {
    // Counted and its connection noted before a scripted failure, so a test can still ask the
    // provider about that connection. With 100 failures set and 3 attempts made, 97 remain and the
    // count is 3.
    ++theScript.keyExchanges;
    theScript.exchangeConnection = connection;
    if (theScript.failedExchanges > 0) {
      --theScript.failedExchanges;
      return KVR_ERR_REQUEST_FAILED;
    }
  }
  return reinterpret_cast<ExtensionFn>(extensionSlot->original())(connection, extension, length, request,
                                                                   replyLength, reply);
}

int32_t droppingPing(uint32_t connection, uint32_t function, uint32_t length, const void* request, uint32_t capacity,
                     uint32_t* replyLength, void* reply) {
  // Dropping and failing are independent: one ping can do both, and a ping that only drops the key
  // still reaches the server.
  if (theScript.dropsAtPing > 0) {
    --theScript.dropsAtPing;
    (void)PRXDFM_FinishSessionKey(connection);
  }
  if (theScript.failedPings > 0) {
    --theScript.failedPings;
    return KVR_ERR_REQUEST_FAILED;
  }
  return reinterpret_cast<PingFn>(pingSlot->original())(connection, function, length, request, capacity,
                                                         replyLength, reply);
}

// Subject and issuer names are both built here, with the same entries in the same order, so an
// issuer name matches the subject of the certificate made for that CN.
void addName(X509_NAME* name, const char* cn) {
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
}

}  // namespace

void KeyTransferTest::SetUp() {
  CaTest::SetUp();
  // A skip in the base class only returns from the base SetUp, so it has to be checked again here.
  if (IsSkipped()) return;
  theScript = StaleScript();
  vriqtest::FakePki::reset();
  ASSERT_EQ(QXR_Init(&moduleWord_), 0);
  ASSERT_EQ(QXR_CreateContext(0, &context_), 0);
}

void KeyTransferTest::TearDown() {
  // The overrides go before the pointers are cleared, since a replacement called in between would
  // dereference null.
  pings_.reset();
  extensions_.reset();
  fragments_.reset();
  fragmentSlot = extensionSlot = pingSlot = nullptr;
  QXR_DestroyContext(context_);
  QXR_ShutdownAll();
  CaTest::TearDown();
}

// Clears every counter and pending failure, so dropSessionKeyAtPing and changes through scripted()
// must come after it. A stale count of 0 only counts requests. A second call in a test keeps the
// installed overrides.
void KeyTransferTest::script(uint32_t verb, int stale) {
  theScript = StaleScript();
  theScript.verb = verb;
  theScript.staleAnswers = stale;
  if (!fragments_) {
    fragments_ = std::make_unique<vriqtest::SlotOverride>(vriq::binding::kList_ZQCVQPRequestEx,
                                                          reinterpret_cast<void*>(&scriptedFragment));
    extensions_ = std::make_unique<vriqtest::SlotOverride>(vriq::binding::kList_ZQCVQPXRequest,
                                                           reinterpret_cast<void*>(&countedExtension));
    fragmentSlot = fragments_.get();
    extensionSlot = extensions_.get();
  }
}

StaleScript& KeyTransferTest::scripted() { return theScript; }

// Leaves the rest of the script alone. With 0 it merely installs the ping override, without which
// failedPings has no effect.
void KeyTransferTest::dropSessionKeyAtPing(int times) {
  theScript.dropsAtPing = times;
  if (!pings_) {
    pings_ = std::make_unique<vriqtest::SlotOverride>(vriq::binding::kList_ZQCVQPRequest,
                                                      reinterpret_cast<void*>(&droppingPing));
    pingSlot = pings_.get();
  }
}

uint32_t KeyTransferTest::importKey(EVP_PKEY* key) {
  p::Pkcs8Ptr info(EVP_PKEY2PKCS8(key));
  std::vector<uint8_t> der(size_t(i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr)));
  // i2d advances the pointer it is given, hence the copy; the first call, with null, only
  // measures.
  unsigned char* q = der.data();
  i2d_PKCS8_PRIV_KEY_INFO(info.get(), &q);
  uint32_t handle = 0;
  EXPECT_EQ(QXRX_TestImportPrivateKey(context_, der.data(), uint32_t(der.size()), &handle), 0);
  return handle;
}

// Null when the provider's bytes do not parse as PKCS #8.
p::PkeyPtr KeyTransferTest::exportKey(uint32_t handle) {
  const std::vector<uint8_t> der = exportPrivateKey(context_, handle);
  const unsigned char* q = der.data();
  p::Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &q, long(der.size())));
  return p::PkeyPtr(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
}

std::unique_ptr<VRIQ> KeyTransferTest::login(const char16_t* dn) {
  auto v = std::make_unique<VRIQ>();
  EXPECT_EQ(v->SetTreeName(vriqtest::kTree), 0);
  EXPECT_EQ(v->DSLogin(dn, vriqtest::kUserPassword), 0);
  return v;
}

// The counter, shared by all prefixes, and the process id keep names distinct: the first user with
// prefix "kt" in process 4711 is CN=kt0-4711.O=ACME. The prefix must be ASCII without dots, as it
// is widened byte by byte and not escaped.
std::u16string KeyTransferTest::newUser(const std::string& prefix) {
  static std::atomic<int> next{0};
  const std::string name = prefix + std::to_string(next++) + "-" + std::to_string(getpid());
  EXPECT_EQ(vriqtest::Directory::instance().tree().addUser("O=ACME", name, vriqtest::kUserPassword), 0);
  std::u16string dn = u"CN=";
  for (char ch : name) dn.push_back(char16_t(ch));
  return dn + u".O=ACME";
}

// Reads the service's store directly, not through the library, so it can confirm what a write
// really left there.
p::PkeyPtr KeyTransferTest::storedCaKey() {
  uint32_t ca = 0;
  p::PkeyPtr key;
  p::X509Ptr cert;
  EXPECT_EQ(kvr::entryOfName(u".CN=TreeCA.CN=Security", ca), 0);
  EXPECT_EQ(kvr::services::loadCaKeyAndCertificate(ca, key, cert), 0);
  return key;
}

std::vector<uint8_t> certificateFor(EVP_PKEY* key, const char* subjectCN, EVP_PKEY* issuerKey, const char* issuerCN,
                                    bool ca) {
  static std::atomic<long> serial{1000};
  p::X509Ptr cert(X509_new());
  // The value 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  addName(X509_get_subject_name(cert.get()), subjectCN);
  addName(X509_get_issuer_name(cert.get()), issuerCN);
  X509_set_pubkey(cert.get(), key);
  // Without this a certificate carries no extensions at all.
  if (ca) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    p::X509ExtensionPtr bc(X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE"));
    X509_add_ext(cert.get(), bc.get(), -1);
  }
  // Signing comes last because the signature covers everything set above.
  X509_sign(cert.get(), issuerKey, EVP_sha256());
  std::vector<uint8_t> der(size_t(i2d_X509(cert.get(), nullptr)));
  unsigned char* q = der.data();
  i2d_X509(cert.get(), &q);
  return der;
}

p::PkeyPtr rsa2048() { return p::PkeyPtr(EVP_RSA_gen(2048)); }

p::PkeyPtr publicKeyOf(const std::vector<uint8_t>& certificateDer) {
  const unsigned char* q = certificateDer.data();
  p::X509Ptr cert(d2i_X509(nullptr, &q, long(certificateDer.size())));
  return p::PkeyPtr(cert ? X509_get_pubkey(cert.get()) : nullptr);
}

// Padding goes before an entry, never after the last. Certificates of 5 and 6 bytes put lengths at
// 0 and 12 and end at 22; a slack of 8 makes 30.
std::vector<uint8_t> hostOrderChain(const std::vector<std::vector<uint8_t>>& certificates, size_t slack) {
  std::vector<uint8_t> block;
  for (const auto& der : certificates) {
    while (block.size() % 4 != 0) block.push_back(0);
    const uint32_t length = uint32_t(der.size());
    uint8_t word[4];
    std::memcpy(word, &length, 4);  // host order, as the caller holds it
    block.insert(block.end(), word, word + 4);
    block.insert(block.end(), der.begin(), der.end());
  }
  block.insert(block.end(), slack, 0);
  return block;
}

}  // namespace key_transfer_e2e
