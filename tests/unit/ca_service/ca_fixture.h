#ifndef KVR_TESTS_CA_SERVICE_CA_FIXTURE_H
#define KVR_TESTS_CA_SERVICE_CA_FIXTURE_H

// The CA verbs of the PKI service against the real engine: a tree with an administrator, a
// plain user, the CA's host server SRV1 and a second server SRV2, the Security container,
// and the CA object as a client makes it before it asks for the CA. Requests are built
// here from the layouts (not with the service's code) and go through function 93.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "admin/tree_fixture.h"
#include "engine/impl.h"
#include "kvr/kvr_test_controls.h"
#include "services/ca/ca_store.h"
#include "test_client.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"

namespace ca_test {

using vqp_test::Exchange;
using vqp_test::put16;
using vqp_test::put32;

inline const char kAdminPassword[] = "ca-admin-secret";
inline const char kUserPassword[] = "ca-user-secret";
// makeCaObject uses this name as its default host, and createCaRequest spells the same name out in
// its own text, so the two have to change together.
inline const char16_t kSrv1[] = u"CN=SRV1.OU=Servers.O=ACME.T=ACME";
inline const char16_t kSrv2[] = u"CN=SRV2.OU=Servers.O=ACME.T=ACME";
inline const char16_t kCaDn[] = u"CN=OrgCA.CN=Security.T=ACME";

// Request writer: little-endian fields, pads counted from the start of the payload.
struct Writer {
  // Pads depend on the size of this buffer, so a payload has to be built in one Writer from its
  // version word on, not joined from parts.
  std::vector<uint8_t> b;
  Writer& u32(uint32_t v) { put32(b, v); return *this; }
  Writer& u16(uint16_t v) { put16(b, v); return *this; }
  Writer& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  Writer& pad() { while (b.size() % 4) b.push_back(0); return *this; }
  // The count leaves out the terminator, and no pad is added, so a caller that needs alignment
  // must call pad. OrgCA takes 2 + 10 + 2 = 14 bytes, and from an aligned start pad would add two.
  // Strings must stay below 65536 units to fit the count.
  Writer& text(const std::u16string& s) {
    u16(uint16_t(s.size()));
    for (char16_t u : s) u16(uint16_t(u));
    return u16(0);
  }
  // The length word holds the size before padding, and an empty value still sends its eight bytes
  // of flags and length.
  Writer& record(uint32_t flags, const std::vector<uint8_t>& value) { return u32(flags).u32(uint32_t(value.size())).raw(value).pad(); }
};

// The fields every issuing request ends with, as a caller gives them.
struct CertFields {
  uint32_t signatureAlgorithm = 8;
  uint32_t flags = 0;
  uint32_t validFrom = 0;
  uint32_t validTo = 0;
  std::u16string subject;
  // The four records below go out even when a test sets none of them, since their places in the
  // request are fixed.
  std::pair<uint32_t, std::vector<uint8_t>> keyUsage{1, {}};
  std::pair<uint32_t, std::vector<uint8_t>> basicConstraints{1, {}};
  std::pair<uint32_t, std::vector<uint8_t>> altNames{1, {}};
  std::pair<uint32_t, std::vector<uint8_t>> securityAttribute{0, {}};
  std::vector<std::vector<uint8_t>> extensions;  // DER, sent as a list when withList
  // Separate from the vector being empty: true with no extensions sends a count of zero, while
  // false sends no count at all.
  bool withList = false;
};

// The order is part of the layout: subject, key usage, basic constraints, alternative names,
// security attribute, then the optional list. The list entries all go out with flags 0. Everything
// here ends on a multiple of four, so the text that follows starts aligned.
inline void putRecords(Writer& w, const CertFields& f) {
  w.text(f.subject).pad();
  w.record(f.keyUsage.first, f.keyUsage.second).record(f.basicConstraints.first, f.basicConstraints.second);
  w.record(f.altNames.first, f.altNames.second).record(f.securityAttribute.first, f.securityAttribute.second);
  if (f.withList) {
    w.u32(uint32_t(f.extensions.size()));
    for (const auto& e : f.extensions) w.record(0, e);
  }
}

// The host name is sent from version 2 on. It follows the CA name directly with no pad, so after
// the 14 bytes of OrgCA it starts two bytes off alignment.
inline std::vector<uint8_t> createCaRequest(uint32_t version, uint32_t keySize, const CertFields& f,
                                            const std::u16string& caName = u"OrgCA") {
  Writer w;
  w.u32(version).u32(1).u32(keySize).u32(0).u32(0);
  w.u32(f.signatureAlgorithm).u32(f.flags).u32(f.validFrom).u32(f.validTo);
  putRecords(w, f);
  w.text(caName);
  if (version >= 2) w.text(u"CN=SRV1.OU=Servers.O=ACME.T=ACME");
  return w.b;
}

// The request bytes are padded before the two zero words, and the empty text at the end adds four
// zero bytes.
inline std::vector<uint8_t> signRequest(uint32_t version, const std::vector<uint8_t>& csr, const CertFields& f) {
  Writer w;
  w.u32(version).u32(uint32_t(csr.size())).raw(csr).pad().u32(0).u32(0);
  w.u32(f.signatureAlgorithm).u32(f.flags).u32(f.validFrom).u32(f.validTo);
  putRecords(w, f);
  w.text(u"");
  return w.b;
}

// Every value of an attribute, as bytes (octets) or as 16-bit units (names, strings).
inline std::vector<std::vector<uint8_t>> readValues(KVR_CONTEXT c, const char16_t* entry, const char16_t* attr) {
  std::vector<std::vector<uint8_t>> out;
  // A name that does not resolve gives an empty result, the same as an attribute without values,
  // so a test cannot tell the two apart from this alone.
  if (kvr::impl::ZQCResolveName(c, 0x44, entry) != 0) return out;
  const char16_t* attrs[] = {attr, nullptr};
  KVR_ReadRequest request{0, attrs, {}};
  // 64-bit elements keep the buffer aligned for the records laid over it; 16384 of them make
  // 131072 bytes.
  std::vector<uint64_t> buffer(16384);
  // The values may come in several rounds with the same request, until a round brings none. An
  // error also ends the loop, and what was read so far is returned.
  for (;;) {
    uint32_t count = 0;
    if (kvr::impl::ZQCReadToBuffer(c, &request, 1, 0, uint32_t(buffer.size() * 8), buffer.data(), &count) != 0 ||
        count == 0)
      break;
    auto* records = reinterpret_cast<const KVR_Value*>(buffer.data());
    for (uint32_t i = 0; i < count; ++i) {
      const KVR_Value& r = records[i];
      // Values are copied out in each round, because the next read overwrites the buffer.
      const uint8_t* v = static_cast<const uint8_t*>(r.value);
      if (r.syntax == KVR_SYNTAX_OCTETS) {
        out.emplace_back(v, v + r.valueSize);
      } else {
        // Any syntax other than octets is read as a terminated 16-bit string, so this must not be
        // used on attributes that hold numbers or structures.
        std::u16string s(static_cast<const char16_t*>(r.value));
        std::vector<uint8_t> units;
        // One byte per unit, with a question mark for anything outside ASCII, so that text() can
        // turn the value into a plain string for comparison.
        for (char16_t u : s) units.push_back(uint8_t(u < 0x80 ? u : '?'));
        out.push_back(units);
      }
    }
  }
  return out;
}

inline std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

inline uint32_t now() { return uint32_t(time(nullptr)); }

// mkdtemp fills in the name inside the string itself. A failure gives an empty string, which SetUp
// asserts against.
inline std::string tempDir() {
  std::string t = (std::filesystem::temp_directory_path() / "kvr-ca-XXXXXX").string();
  return mkdtemp(t.data()) ? t : std::string();
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline Outcome openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

// A request the service must refuse with its code, leaving no reply.
struct Refusal {
  const char* name;
  // Held per case, so one table can mix identities and servers.
  KVR_CONTEXT connection;
  std::vector<uint8_t> payload;
  int32_t code;
};

inline void expectRefused(uint32_t verb, const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // There is ample room for a reply, so a refusal cannot come from a buffer that is too small.
    Exchange x = vqp_test::pkiRequest(c.connection, verb, c.payload, 65536);
    // A refusal must arrive as a code in a completed exchange. A transport failure is fatal and
    // skips the cases after it.
    ASSERT_EQ(0, x.transport);
    EXPECT_EQ(c.code, x.code);
    EXPECT_TRUE(x.reply.empty());
  }
}

class CaServiceTest : public ::testing::Test {
 protected:
  // A store file of its own (so that the CA can be read back after a reopen).
  void SetUp() override {
    dir_ = tempDir();
    ASSERT_FALSE(dir_.empty());
    db_ = dir_ + "/tree.db";
    tree_ = std::make_unique<kvr::TreeFixture>(db_);
    ASSERT_EQ(0, tree_->status());
    tree_->setPasswordIterations(kvr::TreeFixture::kTestPasswordIterations);
    kvr::impl::KVRTestResetControls();
    ASSERT_EQ(0, tree_->initTree("ACME"));
    ASSERT_EQ(0, tree_->addOrganization("ACME"));
    ASSERT_EQ(0, tree_->addContainer("O=ACME", "Servers"));
    ASSERT_EQ(0, tree_->addServer("OU=Servers.O=ACME", "SRV1"));
    ASSERT_EQ(0, tree_->addServer("OU=Servers.O=ACME", "SRV2"));
    ASSERT_EQ(0, tree_->addUser("O=ACME", "admin", kAdminPassword));
    ASSERT_EQ(0, tree_->addUser("O=ACME", "user", kUserPassword));
    ASSERT_EQ(0, tree_->grant("O=ACME", "[Entry Rights]", "CN=admin.O=ACME", 16));
    ASSERT_EQ(0, tree_->grant("O=ACME", "[All Attributes Rights]", "CN=admin.O=ACME", 32));
    ASSERT_EQ(0, tree_->addSecurityContainer("CN=admin.O=ACME", "CN=SRV1.OU=Servers.O=ACME"));
    srv1_ = tree_->entryId("CN=SRV1.OU=Servers.O=ACME");
    srv2_ = tree_->entryId("CN=SRV2.OU=Servers.O=ACME");
    admin1_ = connect(u"CN=admin.O=ACME", kAdminPassword, kSrv1);
  }
  void TearDown() override {
    for (KVR_CONTEXT c : contexts_) kvr::impl::ZQCFreeContext(c);
    kvr::impl::KVRTestResetControls();
    tree_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A connection to the server, logged in and authenticated as the identity (or anonymous).
  KVR_CONTEXT connect(const char16_t* identity, const char* password, const char16_t* server) {
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    EXPECT_EQ(0, kvr::impl::ZQCCreateContext(7, &c));
    // Recorded at once, so TearDown frees the context even if a later step here fails.
    contexts_.push_back(c);
    EXPECT_EQ(0, kvr::impl::ZQCSetContextBaseDN(c, nullptr, u"11..+=*\\"));
    EXPECT_EQ(0, kvr::impl::ZQCConnectToServerByName(c, server));
    if (identity) {
      // The login call takes no name and works on the entry resolved just before it, so these
      // three calls must stay in this order.
      EXPECT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, identity));
      EXPECT_EQ(0, kvr::impl::ZQCLogin(c, password));
      EXPECT_EQ(0, kvr::impl::ZQCAuthenticateConnection(c));
    }
    return c;
  }

  // The CA object as the client makes it: class and host, the host's rights, the Security
  // container naming it.
  void makeCaObject(const char16_t* host = kSrv1) {
    KVR_CONTEXT c = admin1_;
    // Creating and modifying act on the entry resolved last. The calls therefore go to Security to
    // create the object, to the new object for its rights, and back to Security to record its
    // name.
    ASSERT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, u"CN=Security"));
    KVR_Value rec[2]{};
    rec[0] = {0, KVR_SYNTAX_CLASS, 0, 4, u"Object Class", 0, 0, u"KVRPKI:Certificate Authority"};
    rec[1] = {0, KVR_SYNTAX_DN, 0, 4, u"Host Server", 0, 0, host};
    ASSERT_EQ(0, kvr::impl::ZQCCreateEntry(c, u"CN=OrgCA", 2, rec));
    ASSERT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, u"CN=OrgCA.CN=Security"));
    // The grants below hold pointers to these structures, which must live until the modify call
    // has returned.
    KVR_ACL hostAll{32, u"[All Attributes Rights]", host};
    KVR_ACL publicHost{2, u"Host Server", u".[Public]."};
    KVR_Value grants[2]{};
    grants[0] = {2, KVR_SYNTAX_ACL, 0, 12, u"ACL", 0, 0, &hostAll};
    grants[1] = {2, KVR_SYNTAX_ACL, 0, 12, u"ACL", 0, 0, &publicHost};
    ASSERT_EQ(0, kvr::impl::ZQCModifyEntry(c, 2, grants));
    ASSERT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, u"CN=Security"));
    // Points the Security container at the object, which has to exist by then. The grant after it
    // lets the public read this name.
    KVR_Value holder{5, KVR_SYNTAX_DN, 0, 0, u"KVRPKI:Tree CA DN", 0, 0, u"CN=OrgCA.CN=Security"};
    ASSERT_EQ(0, kvr::impl::ZQCModifyEntry(c, 1, &holder));
    KVR_ACL publicCa{2, u"KVRPKI:Tree CA DN", u".[Public]."};
    KVR_Value grant{2, KVR_SYNTAX_ACL, 0, 12, u"ACL", 0, 0, &publicCa};
    ASSERT_EQ(0, kvr::impl::ZQCModifyEntry(c, 1, &grant));
  }

  CertFields caFields() {
    CertFields f;
    // An hour in the past, so a small clock difference does not make the new certificate not yet
    // valid. The end is ten years of 365 days, 315360000 seconds, after the start.
    f.validFrom = start_ - 3600;
    f.validTo = start_ + 10 * 365 * 86400u;
    f.subject = u".CN=OrgCA.O=ACME";
    f.keyUsage = {0, {0x00, 0x06}};  // 06 00 on the wire reversed
    f.basicConstraints = {0x100, {}};
    f.securityAttribute = {0x400, {}};
    return f;
  }

  // Makes the CA; its certificate as PEM in dir_/ca.pem.
  void makeCa() {
    makeCaObject();
    // Four bytes are room enough, since the whole reply is the version word checked below. Fatal
    // checks here leave only this function, so a test that goes on would do so without a CA.
    Exchange x = vqp_test::pkiRequest(admin1_, 2, createCaRequest(2, 2048, caFields()), 4);
    ASSERT_EQ(0, x.transport);
    ASSERT_EQ(0, x.code);
    ASSERT_EQ(vqp_test::version(2), x.reply);
    writePem(dir_ + "/ca.pem", caCertificate());
  }

  // The certificate the CA object holds.
  std::vector<uint8_t> caCertificate() {
    auto values = readValues(admin1_, u"CN=OrgCA.CN=Security", u"KVRPKI:Public Key Certificate");
    // Anything but exactly one value gives an empty vector, which writePem then reports as a
    // certificate it cannot decode.
    return values.size() == 1 ? values[0] : std::vector<uint8_t>();
  }

  void writePem(const std::string& path, const std::vector<uint8_t>& der) {
    // d2i_X509 moves the pointer it is given, so it gets a copy and not the vector's own.
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, long(der.size()));
    ASSERT_NE(nullptr, x);
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    PEM_write_X509(f, x);
    fclose(f);
    X509_free(x);
  }

  std::unique_ptr<kvr::TreeFixture> tree_;
  std::string dir_, db_;
  uint32_t srv1_ = 0, srv2_ = 0;
  // Taken once per fixture, so repeated calls of caFields in one test give the same validity.
  uint32_t start_ = now();
  KVR_CONTEXT admin1_ = KVR_NO_CONTEXT;
  // Owns every connection made by connect, admin1_ included, so a test must not free one itself.
  std::vector<KVR_CONTEXT> contexts_;
};

}  // namespace ca_test

#endif
