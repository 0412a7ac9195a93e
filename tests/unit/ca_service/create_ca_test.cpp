// Create Organizational CA: the CA's certificate as OpenSSL reads it, its key kept sealed,
// the ping's CA state from the store, and the refusals.

#include <openssl/x509v3.h>

#include "ca_fixture.h"
#include "vqp/pki_service.h"

using namespace ca_test;

namespace {

// Sends Create CA requests as verb 2 and checks the outcome through openssl, through the key and
// certificate loaded from the store, and through the ping reply. makeCa() does the whole creation,
// while makeCaObject() only prepares the directory object, so that a test can send a request of
// its own. A creation that succeeds answers with nothing but the version, so the certificate is
// fetched separately with caCertificate(). An empty result from it is the sign that no CA was
// made.
class CreateCaTest : public CaServiceTest {};

TEST_F(CreateCaTest, TheCaCertificateIsSelfSignedAsAskedAndOpensslAcceptsIt) {
  makeCa();
  std::string pem = dir_ + "/ca.pem";
  Outcome text = openssl({"x509", "-in", pem, "-noout", "-text"});
  ASSERT_EQ(0, text.exit_code) << text.err;
  // The name encoder keeps the components in the order of the text.
  EXPECT_NE(std::string::npos, text.out.find("Subject: CN = OrgCA, O = ACME")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("Issuer: CN = OrgCA, O = ACME")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("CA:TRUE")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("Certificate Sign, CRL Sign")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("Subject Key Identifier")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("Authority Key Identifier")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("sha256WithRSAEncryption")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("Public-Key: (2048 bit)")) << text.out;
  // Without -partial_chain openssl wants the chain to end in a self-signed certificate, so one
  // file can be both the trusted CA and the certificate under test.
  Outcome verify = openssl({"verify", "-CAfile", pem, pem});
  EXPECT_EQ(0, verify.exit_code) << verify.out << verify.err;

  // Serial: 16 octets, positive.
  std::vector<uint8_t> der = caCertificate();
  // d2i_X509 moves the pointer it is given past what it read, so it gets a copy and not the
  // vector's own pointer.
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, long(der.size()));
  ASSERT_NE(nullptr, x);
  const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
  EXPECT_EQ(16, serial->length);
  EXPECT_EQ(0, serial->type & V_ASN1_NEG);
  // With a first octet of 0x80 or more, DER would need a leading zero octet to keep the number
  // positive, and the serial would take 17 octets instead of 16.
  EXPECT_LT(serial->data[0], 0x80);
  X509_free(x);
}

TEST_F(CreateCaTest, TheKeyIsSealedInTheStoreAndASecondCreateIsRefused) {
  makeCa();
  // Recent commits may still be in SQLite's write-ahead log and not in the main file, so both are
  // searched.
  std::string bytes = read_file(db_) + read_file(db_ + "-wal");
  // The CA's key is nowhere in the clear: its modulus does not appear in the store.
  std::vector<uint8_t> der = caCertificate();
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, long(der.size()));
  ASSERT_NE(nullptr, x);
  zenc_protocol::PkeyPtr key;
  zenc_protocol::X509Ptr cert;
  ASSERT_EQ(0, kvr::services::loadCaKeyAndCertificate(tree_->entryId("CN=OrgCA.CN=Security"), key, cert));
  EXPECT_EQ(0, X509_cmp(x, cert.get()));
  EXPECT_EQ(1, X509_check_private_key(x, key.get()));
  BIGNUM* d = nullptr;
  // The bytes searched for come from the private exponent, which no certificate carries. BN_bn2bin
  // writes it big-endian, and its first 32 bytes serve as the pattern.
  ASSERT_EQ(1, EVP_PKEY_get_bn_param(key.get(), "d", &d));
  std::vector<uint8_t> exponent(size_t(BN_num_bytes(d)));
  BN_bn2bin(d, exponent.data());
  BN_free(d);
  EXPECT_EQ(std::string::npos, bytes.find(std::string(exponent.begin(), exponent.begin() + 32)));
  X509_free(x);

  // The same administrator with a valid request is refused now only because the CA is already
  // there.
  Exchange again = vqp_test::pkiRequest(admin1_, 2, createCaRequest(2, 2048, caFields()), 4);
  EXPECT_EQ(VRIQ_ERR_CA_EXISTS, again.code);
}

TEST_F(CreateCaTest, ThePingReportsTheCaFromTheStoreAfterAReopen) {
  auto ping = [&](uint32_t server) {
    KVR_PkiConfig c{};
    EXPECT_EQ(0, kvr::impl::KVRTestGetPkiConfig(server, &c));
    std::vector<uint8_t> reply;
    kvr::ServerRecord record;
    record.entryId = server;
    uint8_t request[9] = {1, 0, 0, 0, 0, 0x20 | 0x40 | 0x80, 0, 0, 0};
    EXPECT_EQ(0, kvr::vqp::servePing(0, record, request, sizeof request, reply));
    return reply;
  };
  EXPECT_EQ(0u, vqp_test::get32(ping(srv1_), 0));  // no CA yet
  makeCa();
  CertFields f = caFields();
  // The old fixture has to be gone before the new one opens the same database. Assigning directly
  // would construct the second while the first is still alive.
  tree_.reset();
  tree_ = std::make_unique<kvr::TreeFixture>(db_);
  ASSERT_EQ(0, tree_->status());
  for (uint32_t server : {srv1_, srv2_}) {
    SCOPED_TRACE(server);
    std::vector<uint8_t> r = ping(server);
    ASSERT_EQ(20u, r.size());
    // Only SRV1 hosts the CA. The reply is five u32 values: a CA flag, then two validity pairs.
    // SRV2 answers 0 and the widest range, 0 to 0xFFFFFFFF, in both pairs.
    bool host = server == srv1_;
    EXPECT_EQ(host ? 1u : 0u, vqp_test::get32(r, 0));
    EXPECT_EQ(host ? f.validFrom : 0u, vqp_test::get32(r, 4));
    EXPECT_EQ(host ? f.validTo : 0xFFFFFFFFu, vqp_test::get32(r, 8));
    EXPECT_EQ(host ? f.validFrom : 0u, vqp_test::get32(r, 12));
    EXPECT_EQ(host ? f.validTo : 0xFFFFFFFFu, vqp_test::get32(r, 16));
  }
}

// Version 3, with an extension list, is what is sent here; version 1 has its own test.
TEST_F(CreateCaTest, EveryRequestVersionIsRead) {
  makeCaObject();
  CertFields f = caFields();
  f.withList = true;
  // An extension list: one extended key usage, copied into the certificate.
  f.extensions = {{0x30, 0x13, 0x06, 0x03, 0x55, 0x1D, 0x25, 0x04, 0x0C, 0x30, 0x0A, 0x06, 0x08, 0x2B, 0x06,
                   0x01, 0x05, 0x05, 0x07, 0x03, 0x09}};
  Exchange x = vqp_test::pkiRequest(admin1_, 2, createCaRequest(3, 2048, f), 4);
  ASSERT_EQ(0, x.code);
  EXPECT_EQ(vqp_test::version(3), x.reply);
  writePem(dir_ + "/ca.pem", caCertificate());
  Outcome text = openssl({"x509", "-in", dir_ + "/ca.pem", "-noout", "-text"});
  // openssl prints this name only if the extension from the list reached the certificate.
  EXPECT_NE(std::string::npos, text.out.find("OCSP Signing")) << text.out;
}

TEST_F(CreateCaTest, VersionOneWithoutTheDirectoryServerIsRead) {
  makeCaObject();
  Exchange x = vqp_test::pkiRequest(admin1_, 2, createCaRequest(1, 2048, caFields()), 4);
  ASSERT_EQ(0, x.code);
  EXPECT_EQ(vqp_test::version(1), x.reply);
}

TEST_F(CreateCaTest, Refusals) {
  // The CA object is there but holds no certificate yet, so a row that got through by mistake
  // would create the CA and fail the checks after the table.
  makeCaObject();
  KVR_CONTEXT anonymous = connect(nullptr, nullptr, kSrv1);
  KVR_CONTEXT user = connect(u"CN=user.O=ACME", kUserPassword, kSrv1);
  KVR_CONTEXT onSrv2 = connect(u"CN=admin.O=ACME", kAdminPassword, kSrv2);
  CertFields backwards = caFields();
  // Equal times are the boundary case: validTo has to be strictly later.
  backwards.validTo = backwards.validFrom;
  CertFields md5 = caFields();
  md5.signatureAlgorithm = 0;
  CertFields badName = caFields();
  badName.subject = u".XX=OrgCA";
  CertFields longUsage = caFields();
  // The second member is the usage's bytes. Two of them are accepted elsewhere in these tests,
  // three are not.
  longUsage.keyUsage = {0, {1, 2, 3}};
  std::vector<uint8_t> good = createCaRequest(2, 2048, caFields());
  std::vector<uint8_t> extra = good;
  extra.push_back(0);
  std::vector<uint8_t> rsa1024 = createCaRequest(2, 1024, caFields());
  std::vector<uint8_t> oddSize = createCaRequest(2, 2500, caFields());
  std::vector<uint8_t> tooLarge = createCaRequest(2, 8192, caFields());
  std::vector<uint8_t> dsa = good;
  // The key type follows the four-byte version, so offset 4 is its low byte. The rest of the
  // request stays valid.
  dsa[4] = 2;
  expectRefused(2, {
      {"anonymous", anonymous, good, KVR_ERR_NO_ACCESS},
      {"a user without rights on the CA object", user, good, KVR_ERR_NO_ACCESS},
      {"a server that does not host the CA", onSrv2, good, VRIQ_ERR_BAD_PARAMETER},
      {"a later version", admin1_, createCaRequest(4, 2048, caFields()), VRIQ_ERR_UNSUPPORTED},
      {"one byte more", admin1_, extra, VRIQ_ERR_BAD_PARAMETER},
      {"cut short", admin1_, std::vector<uint8_t>(good.begin(), good.end() - 3), VRIQ_ERR_BAD_PARAMETER},
      {"validTo not after validFrom", admin1_, createCaRequest(2, 2048, backwards), VRIQ_ERR_BAD_PARAMETER},
      {"no signature algorithm", admin1_, createCaRequest(2, 2048, md5), VRIQ_ERR_UNSUPPORTED_ALGORITHM},
      {"an unknown name type", admin1_, createCaRequest(2, 2048, badName), VRIQ_ERR_NAME_SYNTAX},
      {"a three-byte key usage", admin1_, createCaRequest(2, 2048, longUsage), VRIQ_ERR_BAD_PARAMETER},
      {"1024 bits", admin1_, rsa1024, VRIQ_ERR_SIZE_RANGE},
      {"2500 bits", admin1_, oddSize, VRIQ_ERR_SIZE_RANGE},
      {"more than the table offers", admin1_, tooLarge, VRIQ_ERR_SIZE_RANGE},
      {"key type 2", admin1_, dsa, VRIQ_ERR_UNSUPPORTED_ALGORITHM},
  });
  // Nothing was made on the way.
  EXPECT_TRUE(caCertificate().empty());
  // The store is asked as well as the directory, since a key could have been kept without a
  // certificate being published.
  zenc_protocol::PkeyPtr key;
  zenc_protocol::X509Ptr cert;
  EXPECT_EQ(VRIQ_ERR_NO_ORGANIZATIONAL_CA,
            kvr::services::loadCaKeyAndCertificate(tree_->entryId("CN=OrgCA.CN=Security"), key, cert));
}

// makeCaObject() is left out on purpose: rights and request are in order, and only the CA object
// is missing.
TEST_F(CreateCaTest, ATreeWithoutItsCaDnHasNoCaToCreate) {
  Exchange x = vqp_test::pkiRequest(admin1_, 2, createCaRequest(2, 2048, caFields()), 4);
  EXPECT_EQ(VRIQ_ERR_NO_ORGANIZATIONAL_CA, x.code);
}

}  // namespace

namespace {

TEST_F(CreateCaTest, ACappedServiceRefusesTheHigherVersionAndServesTheLowerOne) {
  makeCaObject();
  // Caps verb 2 on SRV1 at version 1, so a version 2 request that is otherwise good gets the same
  // answer as an unknown version.
  ASSERT_EQ(0, kvr::impl::KVRTestCapVersion(srv1_, 2, 1));
  Exchange refused = vqp_test::pkiRequest(admin1_, 2, createCaRequest(2, 2048, caFields()), 4);
  EXPECT_EQ(VRIQ_ERR_UNSUPPORTED, refused.code);
  // The refusal must leave nothing behind, or the version 1 request below would meet an existing
  // CA.
  EXPECT_TRUE(caCertificate().empty());
  Exchange served = vqp_test::pkiRequest(admin1_, 2, createCaRequest(1, 2048, caFields()), 4);
  EXPECT_EQ(0, served.code);
  EXPECT_EQ(vqp_test::version(1), served.reply);
}

TEST_F(CreateCaTest, RemovingTheCaObjectTakesItsKeyAndTheHostsCaState) {
  makeCa();
  // The id is taken first because the name can't be looked up once the entry is removed, and the
  // store is asked by id below.
  uint32_t ca = tree_->entryId("CN=OrgCA.CN=Security");
  // Resolving makes the CA object the connection's current entry, and the removal acts on that
  // entry.
  ASSERT_EQ(0, kvr::impl::ZQCResolveName(admin1_, 0x44, u"CN=OrgCA.CN=Security"));
  ASSERT_EQ(0, kvr::impl::ZQCRemoveEntry(admin1_));
  zenc_protocol::PkeyPtr key;
  zenc_protocol::X509Ptr cert;
  EXPECT_EQ(VRIQ_ERR_NO_ORGANIZATIONAL_CA, kvr::services::loadCaKeyAndCertificate(ca, key, cert));
  uint32_t from = 0, to = 0;
  // The key and the host's validity record are separate lookups, so both are checked after the
  // removal.
  EXPECT_FALSE(kvr::services::hostedCaValidity(srv1_, from, to));
}

}  // namespace
