// Who may ask the PKI service for what: for every right the service checks, three kinds of
// caller side by side. One holds the right on the object the verb acts on and is served; one
// holds the same right on a neighbouring object only (the server entry, another server's
// object, its own entry) and one a lesser right on the object: both are refused by the
// service and nothing changes. Every caller's request must reach the service, so that a
// refusal on the library's side cannot pass for the service's.

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <sqlite3.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/calls.h"
#include "engine/vqp_link.h"
#include "key_transfer_fixture.h"
#include "services/ca/ca_issuing.h"
#include "services/keys/user_keys.h"
#include "vriq/vriq_codes.h"

namespace key_transfer_e2e {
namespace {

using vriqtest::kSrv1;
using vriqtest::utf8;

// Objects named in two spellings, char16_t for the VRIQ calls and snapshot, char for the grants,
// must stay in step: kCaDn with kCa, kConfig with kConfigEntry, kPoint with kPointEntry. Changing
// one alone would put the rights on one object and watch another.
constexpr char16_t kCaDn[] = u"CN=TreeCA.CN=Security";
constexpr char kCa[] = "CN=TreeCA.CN=Security";
// The CA's host server. It serves as the neighbouring object for many refused callers, and its
// attributes are among those serverReads() lets a caller read.
constexpr char kSrv1Entry[] = "CN=SRV1.OU=Servers.O=ACME";
constexpr char kPrx1[] = "CN=PRX Service - SRV1.OU=Servers.O=ACME";
constexpr char kPrx2[] = "CN=PRX Service - SRV2.OU=Servers.O=ACME";
// RevocationRights::SetUp builds these names from their parts: the container from "CN=Rights CRLs"
// and "O=ACME", then "CN=Main" and "CN=DP" inside it. A new name here needs the same change there.
constexpr char16_t kContainer[] = u"CN=Rights CRLs.O=ACME";
constexpr char16_t kConfig[] = u"CN=Main.CN=Rights CRLs.O=ACME";
constexpr char16_t kPoint[] = u"CN=DP.CN=Rights CRLs.O=ACME";
constexpr char kConfigEntry[] = "CN=Main.CN=Rights CRLs.O=ACME";
constexpr char kPointEntry[] = "CN=DP.CN=Rights CRLs.O=ACME";

constexpr uint32_t kEntryAllButSupervisor = 0x0F;                       // browse, add, delete, rename
// Supervisor over the attributes is included on purpose: a caller refused with all of this shows
// that attribute rights, however wide, do not stand in for entry supervisor.
constexpr uint32_t kAttributesAll = KVR_ATTR_SUPERVISOR | 0x0F;         // every attribute right
// The lesser right given where write is asked for. Where read is asked for, the lesser caller
// holds compare alone.
constexpr uint32_t kReadCompare = KVR_ATTR_READ | KVR_ATTR_COMPARE;

// One grant: entry (typed, below the root), attribute or "[Entry Rights]" / "[All
// Attributes Rights]", privileges. The subject is the caller. "@self" is the caller's entry.
struct Grant {
  // Grants are written as positional braces all over the tests, so the order of entry, attribute
  // and privileges must not change: the first two are both strings and a swap would still compile.
  std::string entry;
  std::string attribute;
  uint32_t privileges;
};
using Grants = std::vector<Grant>;

// The bits are read according to the attribute slot: KVR_ENTRY_ values go with "[Entry Rights]",
// KVR_ATTR_ values with a named attribute or "[All Attributes Rights]".
Grant entrySupervisor(const std::string& entry) { return {entry, "[Entry Rights]", KVR_ENTRY_SUPERVISOR}; }
// Carries the write bit alone. A caller that must also read something first gets that from a
// separate grant, usually in the base list.
Grant write(const std::string& entry, const std::string& attribute) { return {entry, attribute, KVR_ATTR_WRITE}; }
Grant read(const std::string& entry, const std::string& attribute) { return {entry, attribute, KVR_ATTR_READ}; }
// Everything on the entry but entry supervisor.
Grants allButSupervisor(const std::string& entry) {
  // Entry rights and attribute rights are separate grants, so it takes two of them to leave entry
  // supervisor as the one thing missing.
  return {{entry, "[Entry Rights]", kEntryAllButSupervisor}, {entry, "[All Attributes Rights]", kAttributesAll}};
}

// The name goes to SCOPED_TRACE, so a failure tells which caller it belongs to.
struct Caller {
  const char* name;
  Grants grants;
};

// What a caller of the server verbs reads on its side first: the server's PRX service
// object and its list of key material objects.
Grants serverReads() {
  // Passed as the base of a test, so refused callers hold it too. Without it they could fail while
  // the library is still reading, and the request would not get to the service.
  return {{kSrv1Entry, "[All Attributes Rights]", KVR_ATTR_READ}, {kPrx1, "[All Attributes Rights]", KVR_ATTR_READ}};
}
// Before Create KeyPair the library grants the key-generation server its rights on the
// server's container, a change the caller must be allowed even when the grants are there.
Grants serverGrants() {
  // Write on the container's ACL attribute only, on top of the reads. It gives no right on the key
  // material list or on a key material object, which are what the tests built on it vary.
  Grants g = serverReads();
  g.push_back({"OU=Servers.O=ACME", "ACL", KVR_ATTR_WRITE});
  return g;
}

// Each test names a verb number, the rights of its callers, the call and a way to read the state,
// and leaves the sequence to expectOnlyTheRightServed. Setup and state go through v_, the
// fixture's own session, so they do not depend on the rights under test; the verb itself is asked
// through a session of the caller's.
class ServiceRights : public KeyTransferTest {
 protected:
  void SetUp() override {
    KeyTransferTest::SetUp();
    // A skip in the base SetUp returns from that function only, so it has to be looked at again
    // here before anything is asked of the service.
    if (IsSkipped()) return;
    // GoogleTest runs SetUp before every test, so these steps have to succeed each time, not just
    // on the first run.
    ASSERT_FALSE(ensureCA().empty());
    ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV1", u"OU=Servers.O=ACME"), 0);
    ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV2", u"OU=Servers.O=ACME"), 0);
    // The servers' own rights on their container, which the services write with.
    char16_t name[256] = {};
    // The 256 passed is the length of name in characters. The name written back is not used; the
    // call is made for the rights it sets.
    ASSERT_EQ(v_->SetRightsForServer(kSrv1, 256, name), 0);
    ASSERT_EQ(v_->SetRightsForServer(vriqtest::kSrv2, 256, name), 0);
  }

  kvr::TreeFixture& tree() { return vriqtest::Directory::instance().tree(); }

  // A new user with the grants (its own entry for "@self"), logged in.
  std::unique_ptr<VRIQ> caller(const Grants& grants, std::u16string* dn = nullptr) {
    // Grants are not taken back afterwards, so each caller has to be a new user: with a shared
    // one, the rights of an earlier caller would add up with those of the next and a refusal would
    // prove nothing.
    const std::u16string user = newUser("caller");
    const std::string subject = utf8(user.c_str());
    // What every caller needs to find its way: the partition's key-generation servers.
    EXPECT_EQ(tree().grant("O=ACME", "Replica", subject, KVR_ATTR_READ), 0);
    // EXPECT, not ASSERT, because ASSERT needs a function returning void. A failed grant is
    // reported with its entry and attribute, and the login still follows.
    for (const Grant& g : grants)
      EXPECT_EQ(tree().grant(g.entry == "@self" ? subject : g.entry, g.attribute, subject, g.privileges), 0)
          << g.entry << " " << g.attribute;
    // Tests that look at what happened to the caller's own entry need its name, and it is not
    // known before this point.
    if (dn != nullptr) *dn = user;
    return login(user.c_str());
  }

  // The three callers of a right: the entitled one is served with `served`; every other is
  // refused with KVR_ERR_NO_ACCESS and `state` is as before. Each call reaches the service.
  void expectOnlyTheRightServed(uint32_t verb, const Grants& base, const Caller& entitled,
                                const std::vector<Caller>& refused, int32_t served,
                                const std::function<int32_t(VRIQ&, const std::u16string&)>& call,
                                const std::function<std::string()>& state) {
    // Recording has to be on before the first caller asks, as ask() judges by the number of
    // recorded requests for this verb whether the service was reached.
    ASSERT_EQ(c_.KVRTestRecordRequests(0, verb, 1), 0);
    // Builds one caller from base plus its own grants, makes the call and hands back the code. The
    // session ends with v when the lambda returns, so no two callers are logged in at once.
    auto ask = [&](const Caller& c) {
      Grants all = base;
      all.insert(all.end(), c.grants.begin(), c.grants.end());
      std::u16string dn;
      auto v = caller(all, &dn);
      // Counted after the login, so that what the login sends is left out. The count has to grow,
      // not to reach a fixed number: with 2 recorded before, 3 or more will do.
      const size_t before = recorded(0, verb).size();
      const int32_t rc = call(*v, dn);
      EXPECT_GT(recorded(0, verb).size(), before) << "the request did not reach the service";
      return rc;
    };
    // Refused callers go first because the entitled call may use up or replace the object: once
    // RemoveKey is served the key is gone, and a later refusal would have nothing left to protect.
    for (const Caller& c : refused) {
      SCOPED_TRACE(c.name);
      // Read anew for each caller, so a change is reported against the caller that made it and not
      // again for those after it.
      const std::string was = state();
      EXPECT_EQ(ask(c), KVR_ERR_NO_ACCESS);
      EXPECT_EQ(state(), was);
    }
    // No state is compared here, since a served call may well change it. The code is checked
    // against served, which is not 0 in every test.
    SCOPED_TRACE(entitled.name);
    EXPECT_EQ(ask(entitled), served);
  }

  // The octets of an attribute, counted and hashed (what "nothing changed" compares).
  std::string snapshot(const char16_t* entry, const char16_t* attribute) {
    // Each value is closed with a semicolon before hashing, so values "ab" and "c" ("ab;c;") do
    // not hash like "a" and "bc" ("a;bc;"). The order of the values counts too. The trailing space
    // keeps snapshots apart when tests join several. std::hash is only sure to repeat within one
    // run, so the text must not be stored or compared with a fixed one.
    const auto values = octets(entry, attribute);
    std::string all;
    for (const auto& v : values) all.append(v.begin(), v.end()).push_back(';');
    return std::to_string(values.size()) + " values #" + std::to_string(std::hash<std::string>{}(all)) + " ";
  }

  // A server key material object of SRV1 holding a key and its self-signed certificate.
  std::u16string serverObject(const std::u16string& certificateName, p::PkeyPtr& key, std::vector<uint8_t>& cert) {
    // The certificate is made for the same key that signs it, so key and certificate belong
    // together. Both are handed back through the parameters, since some tests go on to use them.
    key = rsa2048();
    cert = certificateFor(key.get(), "kmo", key.get(), "kmo", false);
    // Certificate name and server make up the object's name: "get guarded" becomes "CN=get guarded
    // - SRV1.OU=Servers.O=ACME". The verbs for server keys take the short form, the grants and
    // snapshots the full one.
    EXPECT_EQ(v_->WriteServerKey(kSrv1, certificateName.c_str(), 0, importKey(key.get()), 1, 0, uint32_t(cert.size()),
                                 cert.data(), 0, nullptr, context_, nullptr, nullptr),
              0);
    return u"CN=" + certificateName + u" - SRV1.OU=Servers.O=ACME";
  }

  // A user key of the user under the nickname, as SRV1 keeps it.
  void keepUserKey(const std::u16string& user, const std::u16string& nickname) {
    // One key for the whole process, made on the first call, as generating RSA keys is slow.
    // Sharing it does no harm: hasUserKey asks whether a key is there, not which one.
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    uint32_t userId = 0, srv1 = 0;
    // The lookup is given the name with a leading dot, which the users' names and the constants
    // above do not have.
    ASSERT_EQ(kvr::entryOfName(u"." + user, userId), 0);
    ASSERT_EQ(kvr::entryOfName(u".CN=SRV1.OU=Servers.O=ACME", srv1), 0);
    // Writes through the service's own function inside a CA transaction, not through a verb, so
    // the Remove Key and Enumerate Key IDs tests get their key without depending on Write Key.
    ASSERT_EQ(kvr::services::inCaTransaction(
                  [&](kvr::Engine& e) { return kvr::services::keepUserKey(e, userId, srv1, nickname, key); }),
              0);
  }
  // Answers false when the name is not found, when loading fails and when loading succeeds without
  // yielding a key.
  bool hasUserKey(const std::u16string& user, const std::u16string& nickname) {
    uint32_t id = 0;
    if (kvr::entryOfName(u"." + user, id) != 0) return false;
    p::PkeyPtr key;
    // The order of the two conditions matters: the transaction on the left fills key, and only
    // then is it compared with nullptr.
    return kvr::services::inCaTransaction(
               [&](kvr::Engine& e) { return kvr::services::loadUserKey(e, id, nickname, key); }) == 0 &&
           key != nullptr;
  }

  // Widens character by character without decoding UTF-8, so it is right for ASCII text only, such
  // as the names and numbers used here.
  static std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  // The certificates asked for run from now() - 60 to now() + 86400: valid since a minute ago, so
  // that a small difference between clocks does not matter, and for one day.
  static uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }
};

// ---- The CA object: Create Organizational CA, Sign Certificate, the CA key ----

TEST_F(ServiceRights, CreateOrganizationalCAAsksEntrySupervisorOnTheCAObject) {
  // The CA exists: a caller the service lets through is told so.
  expectOnlyTheRightServed(
      2, {}, {"supervisor of the CA object", {entrySupervisor(kCa)}},
      {{"supervisor of its host server only", {entrySupervisor(kSrv1Entry)}},
       {"everything on the CA object but entry supervisor", allButSupervisor(kCa)}},
      VRIQ_ERR_CA_EXISTS,
      [&](VRIQ& v, const std::u16string&) {
        // Receives a result the test does not look at; the return code tells the callers apart.
        const char16_t* dn = nullptr;
        // SetUp has made sure that a CA exists, so even the entitled caller creates nothing and
        // the shared CA stays. As the refused callers get KVR_ERR_NO_ACCESS and not
        // VRIQ_ERR_CA_EXISTS, the test also holds the service to checking rights before it tells
        // what exists.
        return v.CreateOrganizationalCA(kSrv1, u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", 8, 0, now() - 60,
                                        now() + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &dn, 1);
      },
      [&] { return snapshot(kCaDn, u"KVRPKI:Public Key Certificate"); });
}

// The right sits on the CA object's certificate attribute, although signing does not have to
// change it: the snapshot watches that same attribute.
TEST_F(ServiceRights, SignCertificateAsksWriteOnTheCACertificate) {
  p::PkeyPtr key = rsa2048();
  p::X509ReqPtr req(X509_REQ_new());
  // Key and subject have to be in place before X509_REQ_sign, whose signature covers both.
  X509_REQ_set_pubkey(req.get(), key.get());
  X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(req.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("signed"), -1, -1, 0);
  X509_REQ_sign(req.get(), key.get(), EVP_sha256());
  // The first call with a null pointer only measures. The second writes and moves the pointer it
  // is given past the end, which is why it gets the copy w and not the vector's own data.
  std::vector<uint8_t> csr(size_t(i2d_X509_REQ(req.get(), nullptr)));
  unsigned char* w = csr.data();
  i2d_X509_REQ(req.get(), &w);
  expectOnlyTheRightServed(
      4, {}, {"write on the CA certificate", {write(kCa, "KVRPKI:Public Key Certificate")}},
      {{"write on its host server's certificate attribute only", {write(kSrv1Entry, "KVRPKI:Public Key Certificate")}},
       {"read on the CA certificate", {{kCa, "KVRPKI:Public Key Certificate", kReadCompare}}}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // All three callers send the same request, so the rights are the only difference between
        // them.
        return v.GenerateCertificateFromCSR(kSrv1, csr.data(), uint32_t(csr.size()), u"CN=signed.O=ACME", 8, 0,
                                            now() - 60, now() + 86400, nullptr, nullptr, nullptr, nullptr, nullptr);
      },
      [&] { return snapshot(kCaDn, u"KVRPKI:Public Key Certificate"); });
}

// Reading leaves nothing to compare, so the state is a constant empty string and the check rests
// on the return code and on the request having reached the service.
TEST_F(ServiceRights, ReadCAKeyAsksEntrySupervisorOnTheCAObject) {
  expectOnlyTheRightServed(
      9, {}, {"supervisor of the CA object", {entrySupervisor(kCa)}},
      {{"supervisor of its host server only", {entrySupervisor(kSrv1Entry)}},
       {"everything on the CA object but entry supervisor", allButSupervisor(kCa)}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        uint32_t handle = 0;
        return v.ReadCAKey(kSrv1, kCaDn, context_, &handle);
      },
      [] { return std::string(); });
}

// The entitled caller really replaces the CA that other tests use, so key and certificate are
// saved first and written back at the end. A fatal failure inside expectOnlyTheRightServed returns
// from that function only, so the write back still runs.
TEST_F(ServiceRights, WriteCAKeyAsksEntrySupervisorOnTheCAObject) {
  uint32_t handle = 0;
  ASSERT_EQ(v_->ReadCAKey(kSrv1, kCaDn, context_, &handle), 0);
  // Taken out of the handle into a key object of the test's own, to be imported again for the
  // write back.
  p::PkeyPtr caKey = exportKey(handle);
  const auto caCert = octets(kCaDn, u"KVRPKI:Public Key Certificate");
  // Exactly one value is required before anything is replaced, as the write back uses caCert[0].
  ASSERT_EQ(caCert.size(), 1u);
  p::PkeyPtr fresh = rsa2048();
  // Bears the CA's name as both subject and issuer, but belongs to another key, so a change would
  // show in the snapshot of the CA's certificate.
  const auto freshCert = certificateFor(fresh.get(), "TreeCA", fresh.get(), "TreeCA", true);
  expectOnlyTheRightServed(
      10, {}, {"supervisor of the CA object", {entrySupervisor(kCa)}},
      {{"supervisor of its host server only", {entrySupervisor(kSrv1Entry)}},
       {"everything on the CA object but entry supervisor", allButSupervisor(kCa)}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // The key is imported inside the lambda, so each caller comes with a handle of its own and
        // does not depend on what an earlier call did with it.
        return v.WriteCAKey(kSrv1, 0, importKey(fresh.get()), 1, 0, uint32_t(freshCert.size()), freshCert.data(), 0,
                            nullptr, 0, nullptr, context_, kCaDn);
      },
      [&] { return snapshot(kCaDn, u"KVRPKI:Public Key Certificate"); });
  // The tree's CA back for the other tests.
  ASSERT_EQ(v_->WriteCAKey(kSrv1, 0, importKey(caKey.get()), 1, 0, uint32_t(caCert[0].size()), caCert[0].data(), 0,
                           nullptr, 0, nullptr, context_, kCaDn),
            0);
}

// ---- Server keys: Create KeyPair, Read Key, Write Key, Get and Store Certificates ----

TEST_F(ServiceRights, CreateServerKeyPairAsksWriteOnThePRXObjectsKeyMaterialList) {
  // Shared by the call and the state: the call sets the name it is about to use, and the state
  // then looks for an object of that name.
  int n = 0;
  std::u16string last;
  expectOnlyTheRightServed(
      3, serverGrants(), {"write on SRV1's key material list", {write(kPrx1, "KVRPKI:Key Material DN")}},
      {{"write on SRV2's key material list only", {write(kPrx2, "KVRPKI:Key Material DN")}},
       {"read on SRV1's key material list", {{kPrx1, "KVRPKI:Key Material DN", kReadCompare}}}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // A new name for each attempt: the refused callers ask for "made 0" and "made 1", the
        // entitled one for "made 2". An object made by mistake for one caller cannot turn the next
        // call into one on an existing object, which asks for another right.
        last = u"made " + wide(std::to_string(n++));
        // With a request (0x4): Create KeyPair alone, no certificate from the CA.
        return v.CreateServerCertificate(kSrv1, nullptr, last.c_str(), 1, 2048, u"CN=made.O=ACME", 8, 0, now() - 60,
                                         now() + 86400, 0x4, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
      },
      [&] {
        // For the second refused caller the state before looks for "made 0" and the state after
        // for "made 1". They agree as long as neither exists, and an object made despite the
        // refusal would set them apart.
        std::string s = std::to_string(v_->ObjectExists((u"CN=" + last + u" - SRV1.OU=Servers.O=ACME").c_str()));
        return s + snapshot(wide(kPrx1).c_str(), u"KVRPKI:Key Material DN");
      });
}

// A second key pair for an object that holds a key takes that key away, as Write Key does:
// the same entry supervisor on the object.
TEST_F(ServiceRights, CreateKeyPairOverAKeyMaterialObjectAsksEntrySupervisorOnIt) {
  p::PkeyPtr key;
  std::vector<uint8_t> cert;
  const std::u16string kmo16 = serverObject(u"pair guarded", key, cert);
  const std::string kmo = utf8(kmo16.c_str());
  expectOnlyTheRightServed(
      3, [] {
        // Write on SRV1's key material list is in the base here, so all callers have what a new
        // object would need and the right on the existing object decides.
        Grants g = serverGrants();
        g.push_back(write(kPrx1, "KVRPKI:Key Material DN"));
        return g;
      }(),
      {"supervisor of the key material object", {entrySupervisor(kmo)}},
      {{"supervisor of the server entry only", {entrySupervisor(kSrv1Entry)}},
       {"everything on the object but entry supervisor", allButSupervisor(kmo)}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // The name has to be the one given to serverObject above, or the verb would find no object
        // and the call would be for a new one.
        return v.CreateServerCertificate(kSrv1, nullptr, u"pair guarded", 1, 2048, u"CN=made.O=ACME", 8, 0,
                                         now() - 60, now() + 86400, 0x4, 0, nullptr, nullptr, nullptr, nullptr,
                                         nullptr);
      },
      [&] { return snapshot(kmo16.c_str(), u"KVRPKI:Private Key") + snapshot(kmo16.c_str(), u"KVRPKI:Public Key Certificate"); });
}

// The base is empty: a caller gets this request to the service without the reads that the calls
// storing or creating server keys need.
TEST_F(ServiceRights, ReadServerKeyAsksEntrySupervisorOnTheKeyMaterialObject) {
  p::PkeyPtr key;
  std::vector<uint8_t> cert;
  const std::string kmo = utf8(serverObject(u"read guarded", key, cert).c_str());
  expectOnlyTheRightServed(
      9, {}, {"supervisor of the key material object", {entrySupervisor(kmo)}},
      {{"supervisor of the server entry only", {entrySupervisor(kSrv1Entry)}},
       {"everything on the object but entry supervisor", allButSupervisor(kmo)}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // The handle is not used after the call; whether the key is handed out shows in the return
        // code.
        uint32_t handle = 0;
        return v.ReadServerKey(kSrv1, u"read guarded", context_, &handle);
      },
      [] { return std::string(); });
}

TEST_F(ServiceRights, WriteNewServerKeyAsksWriteOnThePRXObjectsKeyMaterialList) {
  // One key serves all the callers, imported again for each. What differs between them is the name
  // of the object and their rights.
  p::PkeyPtr key = rsa2048();
  int n = 0;
  std::u16string last;
  // Write Key makes the object with the caller's own rights: the entitled caller may also
  // add entries to the server's container and write what lies below it.
  expectOnlyTheRightServed(
      10, serverReads(),
      {"write on SRV1's key material list",
       {write(kPrx1, "KVRPKI:Key Material DN"), {"OU=Servers.O=ACME", "[Entry Rights]", KVR_ENTRY_ADD},
        {"OU=Servers.O=ACME", "[All Attributes Rights]", KVR_ATTR_WRITE}}},
      {{"write on SRV2's key material list only", {write(kPrx2, "KVRPKI:Key Material DN")}},
       {"read on SRV1's key material list", {{kPrx1, "KVRPKI:Key Material DN", kReadCompare}}}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // Numbered as in the Create KeyPair test, so each caller asks for an object that does not
        // exist yet.
        last = u"written " + wide(std::to_string(n++));
        // No certificate goes with the key: the arguments are 0 and null where serverObject passes
        // a certificate and its size.
        return v.WriteServerKey(kSrv1, last.c_str(), 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr, context_,
                                nullptr, nullptr);
      },
      [&] {
        std::string s = std::to_string(v_->ObjectExists((u"CN=" + last + u" - SRV1.OU=Servers.O=ACME").c_str()));
        return s + snapshot(wide(kPrx1).c_str(), u"KVRPKI:Key Material DN");
      });
}

TEST_F(ServiceRights, ReplacingAServerKeyAsksEntrySupervisorOnTheKeyMaterialObject) {
  // A key other than the one the object holds, so that replacing it would show in the snapshot of
  // the private key.
  p::PkeyPtr key, other = rsa2048();
  std::vector<uint8_t> cert;
  const std::u16string kmo16 = serverObject(u"write guarded", key, cert);
  const std::string kmo = utf8(kmo16.c_str());
  // Held by all three callers, so a refusal cannot come from lacking the right that a new object
  // asks for.
  const Grant list = write(kPrx1, "KVRPKI:Key Material DN");
  expectOnlyTheRightServed(
      10, {list}, {"supervisor of the key material object", {entrySupervisor(kmo)}},
      {{"supervisor of the server entry only", {entrySupervisor(kSrv1Entry)}},
       {"everything on the object but entry supervisor", allButSupervisor(kmo)}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        return v.WriteServerKey(kSrv1, u"write guarded", 0, importKey(other.get()), 0, 0, 0, nullptr, 0, nullptr,
                                context_, nullptr, nullptr);
      },
      [&] { return snapshot(kmo16.c_str(), u"KVRPKI:Private Key") + snapshot(kmo16.c_str(), u"KVRPKI:Public Key Certificate"); });
}

TEST_F(ServiceRights, GetCertificatesAsksReadOnEachAttributeAskedFor) {
  // The second object is there for the neighbouring right: its reader may read the same attribute,
  // but not on the object asked about.
  p::PkeyPtr key, otherKey;
  std::vector<uint8_t> cert, otherCert;
  const std::u16string kmo16 = serverObject(u"get guarded", key, cert);
  const std::string kmo = utf8(kmo16.c_str()), other = utf8(serverObject(u"get other", otherKey, otherCert).c_str());
  // A chain of one on the object, for 0x04.
  ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"get guarded", 0x02, 0, cert.data(), uint32_t(cert.size())), 0);
  struct Case {
    const char* name;
    uint32_t flags;
    const char* attribute;
  };
  // The chain is 0x04 when fetched but 0x02 when stored, as in the call above. The flag values of
  // the two verbs are not interchangeable.
  const Case cases[] = {{"the certificate", 0x01, "KVRPKI:Public Key Certificate"},
                        {"the chain", 0x04, "KVRPKI:Certificate Chain"}};
  // Three new users per case. The trace of the case and the trace of the caller add up, so a
  // failure names both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOnlyTheRightServed(
        5, {}, {"read on the attribute", {read(kmo, c.attribute)}},
        {{"read on the same attribute of another object only", {read(other, c.attribute)}},
         {"compare on the attribute", {{kmo, c.attribute, KVR_ATTR_COMPARE}}}},
        0, [&](VRIQ& v, const std::u16string&) { return v.GetCertificates(kSrv1, kmo16.c_str(), c.flags); },
        [] { return std::string(); });
  }
}

TEST_F(ServiceRights, StoreCertificatesAsksWriteOnEachAttributeReplaced) {
  p::PkeyPtr key, otherKey;
  std::vector<uint8_t> cert, otherCert;
  const std::u16string kmo16 = serverObject(u"store guarded", key, cert);
  const std::string kmo = utf8(kmo16.c_str()), other = utf8(serverObject(u"store other", otherKey, otherCert).c_str());
  // Made for the key the object already holds, so it fits there, but under another name, so its
  // octets differ from the stored certificate and a replacement would show.
  const std::vector<uint8_t> renewed = certificateFor(key.get(), "kmo renewed", key.get(), "kmo renewed", false);
  struct Case {
    const char* name;
    uint32_t flags;
    const char* attribute;
  };
  // Here 0x02 is the chain. Each case grants write on one attribute and stores only that one, so
  // the two are checked apart.
  const Case cases[] = {{"the certificate", 0x01, "KVRPKI:Public Key Certificate"},
                        {"the chain", 0x02, "KVRPKI:Certificate Chain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read on the object itself joins the base, so callers differ in the write right and not in
    // what the library may read on the way.
    Grants reads = serverReads();
    reads.push_back({kmo, "[All Attributes Rights]", KVR_ATTR_READ});
    expectOnlyTheRightServed(
        7, reads, {"write on the attribute", {write(kmo, c.attribute)}},
        {{"write on the same attribute of another object only", {write(other, c.attribute)}},
         {"read on the attribute", {{kmo, c.attribute, kReadCompare}}}},
        0,
        [&](VRIQ& v, const std::u16string&) {
          // The same single certificate serves both cases; in the second it is stored as a chain
          // of one.
          return v.StoreServerCertificates(kSrv1, u"store guarded", c.flags, 0, renewed.data(),
                                           uint32_t(renewed.size()));
        },
        [&] { return snapshot(kmo16.c_str(), wide(c.attribute).c_str()); });
  }
}

TEST_F(ServiceRights, StoreCertificatesOnANewObjectAsksWriteOnThePRXObjectsKeyMaterialList) {
  // The library first reads the objects SRV1 lists; a list without any value answers
  // KVR_ERR_ATTRIBUTE_NOT_FOUND, so SRV1 lists one.
  p::PkeyPtr listedKey;
  std::vector<uint8_t> listedCert;
  // Only the entry it adds to SRV1's list matters; the key, the certificate and the returned name
  // are not used again.
  serverObject(u"store listed", listedKey, listedCert);
  p::PkeyPtr key = rsa2048();
  const std::vector<uint8_t> cert = certificateFor(key.get(), "stored", key.get(), "stored", false);
  int n = 0;
  std::u16string last;
  // The certificate is then written with the caller's right on the new object: the entitled
  // caller may also write what lies below the server's container.
  expectOnlyTheRightServed(
      7, serverReads(),
      {"write on SRV1's key material list",
       {write(kPrx1, "KVRPKI:Key Material DN"), {"OU=Servers.O=ACME", "[All Attributes Rights]", KVR_ATTR_WRITE}}},
      {{"write on SRV2's key material list only", {write(kPrx2, "KVRPKI:Key Material DN")}},
       {"read on SRV1's key material list", {{kPrx1, "KVRPKI:Key Material DN", kReadCompare}}}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // A new name for each caller keeps every call on the path for new objects. With a name
        // already in use it would be the test above, where the right on the attribute decides.
        last = u"stored " + wide(std::to_string(n++));
        return v.StoreServerCertificates(kSrv1, last.c_str(), 0x01, 0, cert.data(), uint32_t(cert.size()));
      },
      [&] {
        std::string s = std::to_string(v_->ObjectExists((u"CN=" + last + u" - SRV1.OU=Servers.O=ACME").c_str()));
        return s + snapshot(wide(kPrx1).c_str(), u"KVRPKI:Key Material DN");
      });
}

// ---- User keys: Create KeyPair, Write Key, Remove Key, Enumerate Key IDs ----

// Issued at the key-generation server: the user's certificates and their records are written
// as the caller, and the CA signs with the caller's right to.
TEST_F(ServiceRights, CreateUserKeyPairAsksWriteOnTheNamedUsersCertificatesAndTheSigningRight) {
  // The user the key is for. The callers are other users, so a right on their own entry is a right
  // on the wrong one.
  const std::u16string victim = newUser("victim");
  const std::string v8 = utf8(victim.c_str());
  // Two rights are needed together, certificates and signing. Each refused caller holds one of
  // them in full and lacks the other, so each shows that one alone is not enough.
  const Grant certificates = write(v8, "userCertificate");
  const Grant records = write(v8, "KVRPKI:userCertificateInfo");
  const Grant signing = write(kCa, "KVRPKI:Public Key Certificate");
  int n = 0;
  std::u16string caller, nickname;
  expectOnlyTheRightServed(
      3, {records, {v8, "[All Attributes Rights]", KVR_ATTR_READ}},
      {"write on the user's certificates, the signing right", {certificates, signing}},
      {{"write on its own certificates only", {write("@self", "userCertificate"), signing}},
       {"read on the user's certificates", {{v8, "userCertificate", kReadCompare}, signing}},
       {"the signing right on the host server only", {certificates, write(kSrv1Entry, "KVRPKI:Public Key Certificate")}},
       {"read on the CA certificate", {certificates, {kCa, "KVRPKI:Public Key Certificate", kReadCompare}}}},
      0,
      [&](VRIQ& v, const std::u16string& self) {
        // Kept for the state, which looks at the caller as well as the victim: a key stored under
        // the wrong user would otherwise go unseen.
        caller = self;
        nickname = u"made " + wide(std::to_string(n++));
        return v.CreateUserCertificate(kSrv1, nullptr, victim.c_str(), nickname.c_str(), 1, 2048, u"CN=u.O=ACME", 8,
                                       0, now() - 60, now() + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
      },
      [&] {
        // Two digits for the two users, then the certificates: with no key on either and no
        // certificate the text starts "000 values". A key for either user turns its digit to 1.
        return std::to_string(hasUserKey(victim, nickname)) + std::to_string(hasUserKey(caller, nickname)) +
               snapshot(victim.c_str(), u"userCertificate");
      });
}

TEST_F(ServiceRights, WriteUserKeyAsksWriteOnTheUsersCertificates) {
  // As in the test before, the key is written for a user other than the caller, and the state
  // watches both entries.
  const std::u16string victim = newUser("victim");
  const std::string v8 = utf8(victim.c_str());
  p::PkeyPtr key = rsa2048();
  const auto cert = certificateFor(key.get(), "written user", key.get(), "written user", false);
  std::u16string caller;
  // The certificate goes on the user with its record, written as the caller.
  expectOnlyTheRightServed(
      10, {write(v8, "KVRPKI:userCertificateInfo")}, {"write on the user's certificates", {write(v8, "userCertificate")}},
      {{"write on its own certificates only", {write("@self", "userCertificate")}},
       {"read on the user's certificates", {{v8, "userCertificate", kReadCompare}}}},
      0,
      [&](VRIQ& v, const std::u16string& self) {
        caller = self;
        // One nickname does for all callers: a refused call leaves no key behind, so the entitled
        // caller still finds it free.
        return v.WriteUserKey(victim.c_str(), u"written", 0, importKey(key.get()), 1, 0, uint32_t(cert.size()),
                              cert.data(), 0, nullptr, context_, nullptr);
      },
      [&] {
        return std::to_string(hasUserKey(victim, u"written")) + std::to_string(hasUserKey(caller, u"written")) +
               snapshot(victim.c_str(), u"userCertificate");
      });
}

TEST_F(ServiceRights, RemoveKeyAsksWriteOnTheUsersCertificates) {
  const std::u16string victim = newUser("victim");
  const std::string v8 = utf8(victim.c_str());
  // Has to be there before the callers ask, or there would be nothing to remove and the state
  // could not show that a refused call left it alone.
  keepUserKey(victim, u"k");
  // The size counts the identifier in octets with its closing zero: "k" and the zero are 2
  // characters of 2 octets, so 4. The buffer of 8 leaves the other 4 for the field in front. The
  // id points into raw, which has to outlive the calls.
  std::vector<uint8_t> raw(8);
  auto* id = reinterpret_cast<VRIQ_KEY_ID*>(raw.data());
  id->size = 4;
  id->identifier[0] = u'k';
  id->identifier[1] = 0;
  expectOnlyTheRightServed(
      11, {}, {"write on the user's certificates", {write(v8, "userCertificate")}},
      {{"write on its own certificates only", {write("@self", "userCertificate")}},
       {"read on the user's certificates", {{v8, "userCertificate", kReadCompare}}}},
      0, [&](VRIQ& v, const std::u16string&) { return v.RemoveKey(victim.c_str(), id); },
      [&] { return std::to_string(hasUserKey(victim, u"k")); });
  // The helper checks only the code of the served call; this makes sure that the key is really
  // gone.
  EXPECT_FALSE(hasUserKey(victim, u"k"));
}

TEST_F(ServiceRights, EnumerateKeyIDsAsksReadOnTheUsersCertificates) {
  const std::u16string victim = newUser("victim");
  const std::string v8 = utf8(victim.c_str());
  keepUserKey(victim, u"k");
  // The buffer's size is given in octets and the vector counts 2-octet units, hence 16384 / 2 =
  // 8192 elements. The two figures have to change together.
  std::vector<uint16_t> room(16384 / 2);
  expectOnlyTheRightServed(
      12, {}, {"read on the user's certificates", {read(v8, "userCertificate")}},
      {{"read on its own certificates only", {read("@self", "userCertificate")}},
       {"compare on the user's certificates", {{v8, "userCertificate", KVR_ATTR_COMPARE}}}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        // Built anew for each caller because the call gets a pointer to it and may alter it; the
        // room behind it is shared.
        VRIQ_KEY_BUFFER buffer{16384, room.data()};
        uint32_t count = 0;
        return v.EnumerateKeyIDs(victim.c_str(), nullptr, &count, &buffer);
      },
      [] { return std::string(); });
}

// ---- Revocation and CRL issue ----

class RevocationRights : public ServiceRights {
 protected:
  void SetUp() override {
    ServiceRights::SetUp();
    // Asked again for the same reason as in ServiceRights::SetUp: a skip there does not stop this
    // function.
    if (IsSkipped()) return;
    // The container, configuration and distribution point are made once per process, while the
    // base SetUp runs for each test. The flag is set before the work, so a later test does not
    // start the steps again on objects that are already there.
    static bool configured = false;
    if (!configured) {
      configured = true;
      // mkdtemp replaces the X's in place, so the string must be writable. It is static so that
      // the exit handler can use it without a capture; the handler is registered after the string
      // is built and therefore runs before it is destroyed.
      static std::string volumes = "/tmp/vriq-rights-volumes-XXXXXX";
      ASSERT_NE(mkdtemp(volumes.data()), nullptr);
      std::atexit([] { std::filesystem::remove_all(volumes); });
      setenv("KVR_VOLUME_ROOT", volumes.c_str(), 1);
      // The order matters, as each step names what an earlier one made: the container holds the
      // configuration, the distribution point names both, and the CA is given the configuration
      // last.
      ASSERT_EQ(v_->CreatePKIContainer(0, u"CN=Rights CRLs", u"O=ACME", 1, kCaDn), 0);
      ASSERT_EQ(v_->CreateCRLConfiguration(0, u"CN=Main", kContainer, kSrv1), 0);
      ASSERT_EQ(v_->CreateCRLDistributionPoint(0, u"CN=DP", kContainer, kConfig), 0);
      ASSERT_EQ(v_->SetCRLFileName(kConfig, 0, vriqtest::kVolume, u"crl\\rights.crl"), 0);
      ASSERT_EQ(v_->SetCertificateAuthorityDN(kConfig, kCaDn), 0);
      ASSERT_EQ(v_->SetDistributionPointDNList(kCaDn, 2, 1, kConfig, nullptr), 0);
    }
  }

  // A certificate the tree's CA issued (as the administrator).
  std::vector<uint8_t> issued(const char* cn) {
    // A key made for this one certificate. It is not handed back, as revoking needs only the
    // certificate.
    p::PkeyPtr key = rsa2048();
    const auto self = certificateFor(key.get(), cn, key.get(), cn, false);
    p::X509ReqPtr req(X509_REQ_new());
    X509_REQ_set_pubkey(req.get(), key.get());
    X509_REQ_sign(req.get(), key.get(), EVP_sha256());
    std::vector<uint8_t> csr(size_t(i2d_X509_REQ(req.get(), nullptr)));
    unsigned char* w = csr.data();
    i2d_X509_REQ(req.get(), &w);
    // The request carries no subject of its own; the name is passed beside it: "to revoke" becomes
    // "CN=to revoke.O=ACME".
    const std::u16string subject = u"CN=" + wide(cn) + u".O=ACME";
    EXPECT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr.data(), uint32_t(csr.size()), subject.c_str(), 8, 0,
                                             now() - 60, now() + 86400, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    // Copied out of v_ at once, so the certificate does not depend on what later calls through the
    // same session leave there.
    return std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize());
  }

  // How many revocations the store holds.
  static std::string revocations() {
    // Counts in the store itself, as the rows are what a revocation leaves behind. The lease is
    // held until the function returns, so the statement is finalized while the database is still
    // leased.
    kvr::StoreLease lease = kvr::leaseStore();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(lease.db, "SELECT count(*) FROM pki_revoked", -1, &st, nullptr) != SQLITE_OK) return "?";
    // The number has to be read before sqlite3_finalize, which ends the statement and its row.
    const std::string n = sqlite3_step(st) == SQLITE_ROW ? std::to_string(sqlite3_column_int(st, 0)) : "?";
    sqlite3_finalize(st);
    return n;
  }
};

TEST_F(RevocationRights, RevokeAsksWriteOnTheCACertificateAndItsRevocationList) {
  // One certificate for all callers. It is still not revoked when the entitled caller comes last,
  // because the refused calls must not have added a row.
  const std::vector<uint8_t> cert = issued("to revoke");
  // Both rights are needed, so most refused callers hold one in full and have the other on a
  // neighbour or in a lesser form; the first has both, but on the wrong entry.
  const Grant signing = write(kCa, "KVRPKI:Public Key Certificate");
  const Grant list = write(kCa, "kvrpkicertificateRevocationList");
  expectOnlyTheRightServed(
      15, {}, {"write on both", {signing, list}},
      {{"both on its host server only",
        {write(kSrv1Entry, "KVRPKI:Public Key Certificate"), write(kSrv1Entry, "kvrpkicertificateRevocationList")}},
       {"the list on the distribution point only", {signing, write(kPointEntry, "kvrpkicertificateRevocationList")}},
       {"read on the CA certificate", {{kCa, "KVRPKI:Public Key Certificate", kReadCompare}, list}},
       {"read on the revocation list", {signing, {kCa, "kvrpkicertificateRevocationList", kReadCompare}}}},
      0,
      [&](VRIQ& v, const std::u16string&) {
        uint32_t result = 0xFF;
        return v.RevokeCertificate(kCaDn, 0, cert.data(), uint32_t(cert.size()), 1, 0, 0, nullptr, &result);
      },
      [&] { return revocations(); });
}

TEST_F(RevocationRights, IssueCRLAsksWriteOnWhatItChanges) {
  // Read and write together on the configuration; the last refused caller gets the read half alone
  // with everything else complete.
  const Grants configuration = {{kConfigEntry, "[All Attributes Rights]", KVR_ATTR_READ | KVR_ATTR_WRITE}};
  const Grant signing = write(kCa, "KVRPKI:Public Key Certificate");
  const Grant caList = write(kCa, "kvrpkicertificateRevocationList");
  // The attribute is certificateRevocationList here but kvrpkicertificateRevocationList on the CA
  // object. The grants and the snapshots have to keep to these two names.
  const Grant pointList = write(kPointEntry, "certificateRevocationList");
  Grants everything = configuration;
  everything.insert(everything.end(), {signing, caList, pointList});
  // Swaps one grant for another: without(pointList, x) gives the configuration, signing, caList
  // and then x, four grants as before. Entry and attribute must both match, because signing and
  // caList are on the same entry and going by the entry alone would drop both.
  auto without = [&](const Grant& dropped, const Grant& instead) {
    Grants g;
    for (const Grant& x : everything)
      if (!(x.entry == dropped.entry && x.attribute == dropped.attribute)) g.push_back(x);
    g.push_back(instead);
    return g;
  };
  expectOnlyTheRightServed(
      16, {}, {"write on the CA's and the distribution point's lists and the configuration", everything},
      {{"the distribution point's list written on the configuration only",
        without(pointList, write(kConfigEntry, "certificateRevocationList"))},
       {"read on the distribution point's list", without(pointList, {kPointEntry, "certificateRevocationList", kReadCompare})},
       {"the CA's list on its host server only", without(caList, write(kSrv1Entry, "kvrpkicertificateRevocationList"))},
       {"read on the CA's list", without(caList, {kCa, "kvrpkicertificateRevocationList", kReadCompare})},
       {"read on the CA certificate", without(signing, {kCa, "KVRPKI:Public Key Certificate", kReadCompare})},
       {"read only on the configuration",
        {read(kConfigEntry, "[All Attributes Rights]"), signing, caList, pointList}}},
      0, [&](VRIQ& v, const std::u16string&) { return v.IssueCRL(kConfig, 0); },
      [&] {
        // The three places an issue may write, joined: a refusal that came after the number had
        // moved or one of the lists had been replaced would show here.
        return snapshot(kCaDn, u"kvrpkicertificateRevocationList") + snapshot(kPoint, u"certificateRevocationList") +
               snapshot(kConfig, u"kvrpkiCRLNumber");
      });
}

}  // namespace
}  // namespace key_transfer_e2e
