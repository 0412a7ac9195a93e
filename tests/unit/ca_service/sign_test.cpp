// Sign Certificate: certificates issued from requests that `openssl req` made, checked by
// `openssl x509` and `openssl verify` against the CA.

#include "ca_fixture.h"
#include "engine/vqp_link.h"

using namespace ca_test;

namespace {

// An alternative-name block: u16 count, per name u16 type, u16 length, value, odd pad.
struct AltNames {
  Writer w;
  // Counted apart from the names because the count comes first in the block but is known only when
  // the last name is added.
  uint16_t count = 0;
  AltNames& text(uint16_t type, const std::u16string& s) {
    ++count;
    // The length is in bytes, without a terminator: the 13 units of web.acme.test give 26. It is
    // always even, so text needs no pad.
    w.u16(type).u16(uint16_t(s.size() * 2));
    for (char16_t u : s) w.u16(uint16_t(u));
    return *this;
  }
  AltNames& raw(uint16_t type, const std::vector<uint8_t>& v) {
    ++count;
    w.u16(type).u16(uint16_t(v.size())).raw(v);
    // The pad keeps the next name on an even offset and is not part of the length written before
    // it.
    if (v.size() % 2) w.b.push_back(0);
    return *this;
  }
  // Puts the count in front of the collected names. It only reads the members, so further names
  // can still be added afterwards.
  std::vector<uint8_t> block() const {
    std::vector<uint8_t> b;
    put16(b, count);
    b.insert(b.end(), w.b.begin(), w.b.end());
    return b;
  }
};

// DER of an extendedKeyUsage extension with serverAuth.
const std::vector<uint8_t> kServerAuth = {0x30, 0x13, 0x06, 0x03, 0x55, 0x1D, 0x25, 0x04, 0x0C, 0x30, 0x0A,
                                          0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};

class SignTest : public CaServiceTest {
 protected:
  void SetUp() override {
    CaServiceTest::SetUp();
    makeCa();
    // The key and request come from openssl, so the service is tested on input it did not make.
    // The subject has O before CN, and the tests expect that order to survive. With -nodes the key
    // is not encrypted, and openssl asks for no passphrase.
    Outcome req = openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", dir_ + "/leaf.key", "-subj",
                           "/O=ACME/CN=web.acme.test", "-outform", "DER", "-out", dir_ + "/leaf.csr"});
    ASSERT_EQ(0, req.exit_code) << req.err;
    csr_ = readBytes(dir_ + "/leaf.csr");
    ASSERT_FALSE(csr_.empty());
  }

  CertFields leafFields() {
    CertFields f;
    // Starts a minute back, so that the certificate is already valid when openssl verify looks at
    // the clock.
    f.validFrom = now() - 60;
    f.validTo = now() + 365 * 86400u;
    return f;
  }

  // Issues; the certificate in dir_/leaf.pem and its `openssl x509 -text`.
  std::string issue(const CertFields& f, uint32_t version = 1, KVR_CONTEXT c = KVR_NO_CONTEXT) {
    // A default argument can't name a member such as admin1_, so KVR_NO_CONTEXT stands for it and
    // is replaced here.
    Exchange x = vqp_test::pkiRequest(c == KVR_NO_CONTEXT ? admin1_ : c, 4, signRequest(version, csr_, f), 65536);
    EXPECT_EQ(0, x.transport);
    EXPECT_EQ(0, x.code);
    // After a refusal the text is empty, while leaf_ and leaf.pem still hold the certificate from
    // an earlier call, if there was one.
    if (x.code != 0 || x.reply.size() < 8) return std::string();
    EXPECT_EQ(version, vqp_test::get32(x.reply, 0));
    // The length has to cover the rest of the reply exactly, with no byte after the certificate.
    EXPECT_EQ(x.reply.size() - 8, vqp_test::get32(x.reply, 4));
    leaf_.assign(x.reply.begin() + 8, x.reply.end());
    writePem(dir_ + "/leaf.pem", leaf_);
    Outcome text = openssl({"x509", "-in", dir_ + "/leaf.pem", "-noout", "-text"});
    EXPECT_EQ(0, text.exit_code) << text.err;
    return text.out;
  }

  // Reads leaf.pem, so it belongs after an issue() that succeeded.
  void expectVerifies() {
    Outcome v = openssl({"verify", "-CAfile", dir_ + "/ca.pem", dir_ + "/leaf.pem"});
    EXPECT_EQ(0, v.exit_code) << v.out << v.err;
  }

  std::vector<uint8_t> csr_, leaf_;
};

TEST_F(SignTest, ACertificateFromAnOpensslRequestCarriesWhatWasAsked) {
  CertFields f = leafFields();
  f.keyUsage = {0, {0x00, 0xA0}};  // A0 00 reversed on the wire
  AltNames names;
  // The types are the tag numbers of X.509's GeneralName: 1 for e-mail, 2 for DNS, 4 for a
  // directory name and 7 for an IP address. The address is four raw bytes, the other three are
  // UTF-16 text.
  names.text(2, u"web.acme.test").raw(7, {10, 1, 2, 3}).text(1, u"admin@acme.test").text(4, u".CN=web.O=ACME");
  f.altNames = {0, names.block()};
  f.withList = true;
  f.extensions = {kServerAuth};
  // Version 2 is needed here because it carries the extension list.
  std::string text = issue(f, 2);
  EXPECT_NE(std::string::npos, text.find("Subject: O = ACME, CN = web.acme.test")) << text;
  EXPECT_NE(std::string::npos, text.find("Issuer: CN = OrgCA, O = ACME")) << text;
  EXPECT_NE(std::string::npos, text.find("DNS:web.acme.test")) << text;
  EXPECT_NE(std::string::npos, text.find("IP Address:10.1.2.3")) << text;
  EXPECT_NE(std::string::npos, text.find("email:admin@acme.test")) << text;
  EXPECT_NE(std::string::npos, text.find("DirName:/CN=web/O=ACME")) << text;
  EXPECT_NE(std::string::npos, text.find("Digital Signature, Key Encipherment")) << text;
  EXPECT_NE(std::string::npos, text.find("TLS Web Server Authentication")) << text;
  // A certificate issued to a requester must not be able to act as a CA itself.
  EXPECT_EQ(std::string::npos, text.find("CA:TRUE")) << text;
  expectVerifies();
  // The certificate's key is the request's.
  Outcome fromRequest = openssl({"req", "-inform", "DER", "-in", dir_ + "/leaf.csr", "-noout", "-pubkey"});
  Outcome fromCert = openssl({"x509", "-in", dir_ + "/leaf.pem", "-noout", "-pubkey"});
  // If both commands failed, their outputs would be equal and empty, so one is checked to hold
  // something first.
  EXPECT_FALSE(fromRequest.out.empty());
  EXPECT_EQ(fromRequest.out, fromCert.out);
}

TEST_F(SignTest, SubjectsAndDigests) {
  struct Case {
    const char* name;
    std::u16string subject;
    uint32_t signatureAlgorithm;
    const char* subjectLine;
    const char* algorithm;
  };
  // An empty subject takes the one from the request. Algorithms 1 and 4 both give SHA-256, 16
  // gives SHA-384 and 32 gives SHA-512. In the last row the escaped dot belongs to the value and
  // does not start a new component.
  const Case cases[] = {
      {"the request's own", u"", 4, "Subject: O = ACME, CN = web.acme.test", "sha256WithRSAEncryption"},
      {"with a leading dot", u".CN=other.OU=Web.O=ACME", 16, "Subject: CN = other, OU = Web, O = ACME",
       "sha384WithRSAEncryption"},
      {"without one", u"CN=third.O=ACME", 32, "Subject: CN = third, O = ACME", "sha512WithRSAEncryption"},
      {"an escaped dot", u"CN=a\\.b.O=ACME", 1, "Subject: CN = a.b, O = ACME", "sha256WithRSAEncryption"},
  };
  std::set<std::string> serials;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertFields f = leafFields();
    f.subject = c.subject;
    f.signatureAlgorithm = c.signatureAlgorithm;
    std::string text = issue(f);
    EXPECT_NE(std::string::npos, text.find(c.subjectLine)) << text;
    EXPECT_NE(std::string::npos, text.find(c.algorithm)) << text;
    // No case sets a key usage, so this is what the service adds by itself.
    EXPECT_NE(std::string::npos, text.find("Digital Signature, Key Encipherment")) << text;  // the default
    expectVerifies();
    serials.insert(openssl({"x509", "-in", dir_ + "/leaf.pem", "-noout", "-serial"}).out);
  }
  // Four certificates from one request must give four serials, as the set would drop a repeated
  // one.
  EXPECT_EQ(std::size(cases), serials.size());
}

TEST_F(SignTest, CrlDistributionPointsOfTheCaAreAdded) {
  ASSERT_EQ(0, tree_->addEntry("CN=Security", "CN=OrgCRL", "kvrpkiCRLConfiguration"));
  ASSERT_EQ(0, tree_->addString("CN=OrgCRL.CN=Security", "kvrpkiDistributionPoints", "http://crl.acme.test/org.crl"));
  // The CA object has to point to the CRL configuration; the distribution point is found through
  // this path and not by its place in the tree.
  ASSERT_EQ(0, kvr::impl::ZQCResolveName(admin1_, 0x44, u"CN=OrgCA.CN=Security"));
  KVR_Path path{0, u"CN=OrgCRL.CN=Security.T=ACME", u""};
  KVR_Value r{2, KVR_SYNTAX_PATH, 0, 0, u"kvrpkiCRLConfigurationDNList", 0, 0, &path};
  ASSERT_EQ(0, kvr::impl::ZQCModifyEntry(admin1_, 1, &r));
  // The right goes to SRV1, the server that issues the certificate, not to the administrator who
  // asks for it.
  ASSERT_EQ(0, tree_->grant("CN=OrgCRL.CN=Security", "[All Attributes Rights]", "CN=SRV1.OU=Servers.O=ACME", 2));
  std::string text = issue(leafFields());
  EXPECT_NE(std::string::npos, text.find("X509v3 CRL Distribution Points")) << text;
  EXPECT_NE(std::string::npos, text.find("URI:http://crl.acme.test/org.crl")) << text;
  expectVerifies();
}

TEST_F(SignTest, Refusals) {
  std::vector<uint8_t> broken = csr_;
  // The signature is the last part of a request, so flipping a bit there leaves the DER readable
  // and makes only the verification fail.
  broken[broken.size() - 5] ^= 0x01;  // inside the signature
  std::vector<uint8_t> trailing = csr_;
  // The request in front of the extra byte is complete and correctly signed; it is refused because
  // the decoder has to use up all the bytes.
  trailing.push_back(0);
  CertFields backwards = leafFields();
  backwards.validTo = backwards.validFrom;
  CertFields twice = leafFields();
  twice.withList = true;
  std::vector<uint8_t> usage = {0x30, 0x0E, 0x06, 0x03, 0x55, 0x1D, 0x0F, 0x01, 0x01, 0xFF,
                                0x04, 0x04, 0x03, 0x02, 0x05, 0xA0};
  // The certificate gets a key usage from its own field or from the default, so another in the
  // list would be a second extension of the same type, which X.509 forbids.
  twice.extensions = {usage};
  CertFields badType = leafFields();
  badType.altNames = {0, AltNames().raw(9, {1}).block()};
  KVR_CONTEXT user = connect(u"CN=user.O=ACME", kUserPassword, kSrv1);
  KVR_CONTEXT anonymous = connect(nullptr, nullptr, kSrv1);
  KVR_CONTEXT onSrv2 = connect(u"CN=admin.O=ACME", kAdminPassword, kSrv2);
  expectRefused(4, {
      {"a broken signature", admin1_, signRequest(1, broken, leafFields()), VRIQ_ERR_VERIFY_FAILED},
      {"a request with a byte after it", admin1_, signRequest(1, trailing, leafFields()), VRIQ_ERR_DECODE},
      {"validTo not after validFrom", admin1_, signRequest(1, csr_, backwards), VRIQ_ERR_BAD_PARAMETER},
      {"key usage twice", admin1_, signRequest(2, csr_, twice), VRIQ_ERR_BAD_PARAMETER},
      {"a name type above 8", admin1_, signRequest(1, csr_, badType), VRIQ_ERR_UNSUPPORTED},
      {"version 3", admin1_, signRequest(3, csr_, leafFields()), VRIQ_ERR_UNSUPPORTED},
      {"a user without the signing right", user, signRequest(1, csr_, leafFields()), KVR_ERR_NO_ACCESS},
      {"anonymous", anonymous, signRequest(1, csr_, leafFields()), KVR_ERR_NO_ACCESS},
      {"a server without the CA", onSrv2, signRequest(1, csr_, leafFields()), VRIQ_ERR_NO_ORGANIZATIONAL_CA},
  });
}

}  // namespace

namespace {

// Every serial a certificate carries, the CA certificate's own included, is in the store
// before the certificate leaves, no two alike, and the store refuses a serial twice for one CA.
TEST_F(SignTest, SerialsAreKeptBeforeTheyAreGivenOut) {
  std::vector<std::string> serials;
  auto take = [&](const std::vector<uint8_t>& der) {
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, long(der.size()));
    ASSERT_NE(nullptr, x);
    const ASN1_INTEGER* s = X509_get0_serialNumber(x);
    serials.emplace_back(reinterpret_cast<const char*>(s->data), size_t(s->length));
    X509_free(x);
  };
  take(caCertificate());
  for (int i = 0; i < 3; ++i) {
    issue(leafFields());
    take(leaf_);
  }
  ASSERT_EQ(serials.size(), 4u);
  EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), serials.size());
  kvr::StoreLease lease = kvr::leaseStore();
  int64_t ca = tree_->entryId("CN=OrgCA.CN=Security");
  for (const std::string& s : serials) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(lease.db, "SELECT count(*) FROM pki_ca_serials WHERE ca_entry = ?1 AND serial = ?2",
                                            -1, &st, nullptr));
    sqlite3_bind_int64(st, 1, ca);
    sqlite3_bind_blob(st, 2, s.data(), int(s.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
    EXPECT_EQ(1, sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
  }
  std::vector<uint8_t> first(serials[0].begin(), serials[0].end());
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(lease.db, "INSERT INTO pki_ca_serials VALUES(?1, ?2, 0)", -1, &st, nullptr));
  sqlite3_bind_int64(st, 1, ca);
  sqlite3_bind_blob(st, 2, first.data(), int(first.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(SQLITE_CONSTRAINT, sqlite3_step(st));
  sqlite3_finalize(st);
}

}  // namespace
