// Create KeyPair for servers: the key material object, its sealed key matching the
// certificate, the PRX service object's list, and both answers (certificate, request).

#include "ca_fixture.h"
#include "engine/vqp_link.h"

using namespace ca_test;

namespace {

// Asks servers to create key pairs through verb 3 and compares the reply with the key material
// object left in the directory. keyPairRequest writes the request and readReply takes the answer
// apart, while objectKey opens the sealed private key so that it can be matched with the returned
// certificate or request. SetUp has to make the CA and prepare both servers before a test sends
// anything. SRV1 hosts the CA and SRV2 does not. The tests use flags 0x1122 to get a certificate
// and 0x1114 to get a certificate request.
struct KeyPairReply {
  uint32_t version = 0;
  std::vector<uint8_t> a, b, block;
  uint32_t count = 0;
  std::u16string name;
  bool ok = false;
};

// Read from the layout: version, {A, pad, B, pad, count}, u16 n, n + 1 units.
KeyPairReply readReply(const std::vector<uint8_t>& r) {
  KeyPairReply out;
  size_t at = 0;
  auto u32 = [&](uint32_t& v) {
    // The offset never passes the end of the reply, so this subtraction can't wrap around; the
    // clamp in the bytes reader keeps that true.
    if (r.size() - at < 4) return false;
    v = vqp_test::get32(r, at);
    at += 4;
    return true;
  };
  auto bytes = [&](std::vector<uint8_t>& v) {
    uint32_t n = 0;
    if (!u32(n) || r.size() - at < n) return false;
    v.assign(r.begin() + long(at), r.begin() + long(at + n));
    at += n;
    // Rounds up to the next multiple of four. A first field of 1001 bytes starts at 8 and ends at
    // 1009, so the next one starts at 1012. The minimum covers a reply that ends without its pad.
    at = std::min(r.size(), (at + 3) & ~size_t(3));
    return true;
  };
  if (!u32(out.version)) return out;
  size_t blockStart = at;
  // Entries after the count are not read by this parser, so a count other than zero leaves ok
  // false.
  if (!bytes(out.a) || !bytes(out.b) || !u32(out.count) || out.count != 0) return out;
  // Keeps the raw bytes from the length of A through the count, pads included, because a Sign
  // Certificate request takes them over unchanged.
  out.block.assign(r.begin() + long(blockStart), r.begin() + long(at));
  if (r.size() - at < 2) return out;
  uint16_t n = uint16_t(r[at] | r[at + 1] << 8);
  at += 2;
  // The name must fill the rest exactly: three units need 3 + 1 times two, 8 bytes. A missing
  // terminator or a byte too many leaves ok false.
  if (r.size() - at != size_t(n + 1) * 2) return out;
  for (uint16_t i = 0; i < n; ++i) out.name.push_back(char16_t(r[at + 2 * i] | r[at + 2 * i + 1] << 8));
  out.ok = r[r.size() - 1] == 0 && r[r.size() - 2] == 0;
  return out;
}

std::vector<uint8_t> keyPairRequest(uint32_t version, uint32_t publicKeyFlags, const CertFields& f,
                                    const std::u16string& certificateName, uint32_t keyPairType = 1) {
  Writer w;
  // The key size is the third number, at offset 8. The 0x10 bit is set in every request: 0x1122
  // goes out as 0x1132, while 0x1114 already has it and stays the same.
  w.u32(version).u32(1).u32(2048).u32(keyPairType).u32(7).u32(publicKeyFlags | 0x10);
  w.u32(f.signatureAlgorithm).u32(f.flags).u32(f.validFrom).u32(f.validTo);
  putRecords(w, f);
  w.text(u"");
  w.text(certificateName);
  // Version 4 pads the certificate name to four bytes before the next string, version 3 does not.
  // Below version 3 the request ends with the name.
  if (version == 4) w.pad();
  if (version >= 3) w.text(u"CN=SRV1.OU=Servers.O=ACME.T=ACME");
  return w.b;
}

class KeyPairTest : public CaServiceTest {
 protected:
  void SetUp() override {
    CaServiceTest::SetUp();
    makeCa();
    prepareServer(u"SRV1", kSrv1);
    prepareServer(u"SRV2", kSrv2);
    admin2_ = connect(u"CN=admin.O=ACME", kAdminPassword, kSrv2);
  }

  // What the client sets up first: the PRX service object with its rights, the server's
  // pointer to it, and the server's rights on its container.
  void prepareServer(const std::u16string& name, const char16_t* server) {
    KVR_CONTEXT c = admin1_;
    std::u16string prx = u"CN=PRX Service - " + name + u".OU=Servers.O=ACME";
    // Creation and modification act on the entry resolved last, so the container has to be current
    // before the service object is created under it.
    ASSERT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, u"OU=Servers.O=ACME"));
    KVR_Value create[2]{};
    create[0] = {0, KVR_SYNTAX_CLASS, 0, 4, u"Object Class", 0, 0, u"PRX:Service"};
    create[1] = {0, KVR_SYNTAX_DN, 0, 4, u"Host Server", 0, 0, server};
    std::u16string rdn = u"CN=PRX Service - " + name;
    ASSERT_EQ(0, kvr::impl::ZQCCreateEntry(c, rdn.c_str(), 2, create));
    KVR_ACL entryRights{16, u"[Entry Rights]", server};
    KVR_ACL allRights{32, u"[All Attributes Rights]", server};
    KVR_Value grants[2]{};
    grants[0] = {2, KVR_SYNTAX_ACL, 0, 12, u"ACL", 0, 0, &allRights};
    grants[1] = {2, KVR_SYNTAX_ACL, 0, 12, u"ACL", 0, 0, &entryRights};
    ASSERT_EQ(0, kvr::impl::ZQCModifyEntry(c, 2, grants));  // on the container
    ASSERT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, prx.c_str()));
    // Only the entry rights go on the service object itself; the container above got both grants.
    ASSERT_EQ(0, kvr::impl::ZQCModifyEntry(c, 1, &grants[1]));
    // The connection moves to the server object, which now gets its pointer to the service object.
    ASSERT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, server));
    KVR_Value pointer{5, KVR_SYNTAX_DN, 0, 0, u"PRX:Service DN", 0, 0, prx.c_str()};
    ASSERT_EQ(0, kvr::impl::ZQCModifyEntry(c, 1, &pointer));
  }

  CertFields serverFields(const std::u16string& subject) {
    CertFields f;
    f.signatureAlgorithm = 4;
    f.validFrom = start_ - 7200;
    // The validity opens 7200 seconds before start_ and closes 730 days after it, because openssl
    // verify judges by the current time and needs it inside the range.
    f.validTo = start_ + 730 * 86400u;
    f.subject = subject;
    // The bytes are in reverse order: 00 A0 stands for the bit string A0 00, which is digital
    // signature (0x80) and key encipherment (0x20).
    f.keyUsage = {0, {0x00, 0xA0}};
    return f;
  }

  // The private key the object holds sealed.
  zenc_protocol::PkeyPtr objectKey(const std::u16string& kmo) {
    auto sealed = readValues(admin1_, kmo.c_str(), u"KVRPKI:Private Key");
    EXPECT_EQ(1u, sealed.size());
    zenc_protocol::PkeyPtr key;
    // A function that returns a value can't use ASSERT, so it hands back an empty key, and the
    // callers assert on that.
    if (sealed.size() != 1) return key;
    uint32_t id = 0;
    EXPECT_EQ(0, kvr::entryOfName(kmo, id));
    kvr::StoreLease lease = kvr::leaseStore();
    // The context for opening the key is built from the object's entry id, so the name has to be
    // resolved to its id first.
    EXPECT_EQ(0, kvr::services::openPrivateKey(lease.db, kvr::services::kmoKeyContext(id), sealed[0], key));
    return key;
  }

  // Gives null if the bytes don't parse. The caller owns the result and frees it with X509_free.
  X509* decode(const std::vector<uint8_t>& der) {
    const unsigned char* p = der.data();
    return d2i_X509(nullptr, &p, long(der.size()));
  }

  KVR_CONTEXT admin2_ = KVR_NO_CONTEXT;
};

TEST_F(KeyPairTest, TheHostedCaIssuesTheServerCertificateIntoItsKeyMaterialObject) {
  Exchange x = vqp_test::pkiRequest(admin1_, 3, keyPairRequest(3, 0x1122, serverFields(u".CN=srv1.O=ACME"),
                                                               u"SSL CertificateDNS"), 65536);
  ASSERT_EQ(0, x.transport);
  ASSERT_EQ(0, x.code);
  KeyPairReply r = readReply(x.reply);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(3u, r.version);
  EXPECT_TRUE(r.b.empty());
  // The object's name is the certificate name, a dash and the server's name. It sits in the
  // server's container, and the reply gives it with the tree at the end.
  const std::u16string kmo = u"CN=SSL CertificateDNS - SRV1.OU=Servers.O=ACME.T=ACME";
  EXPECT_EQ(kmo, r.name);

  writePem(dir_ + "/server.pem", r.a);
  Outcome verify = openssl({"verify", "-CAfile", dir_ + "/ca.pem", dir_ + "/server.pem"});
  EXPECT_EQ(0, verify.exit_code) << verify.out << verify.err;
  Outcome text = openssl({"x509", "-in", dir_ + "/server.pem", "-noout", "-text"});
  EXPECT_NE(std::string::npos, text.out.find("Subject: CN = srv1, O = ACME")) << text.out;

  // The object: the certificate, the CA as the root of its chain, the key sealed.
  auto certs = readValues(admin1_, kmo.c_str(), u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(1u, certs.size());
  EXPECT_EQ(r.a, certs[0]);
  auto chain = readValues(admin1_, kmo.c_str(), u"KVRPKI:Certificate Chain");
  ASSERT_EQ(1u, chain.size());
  std::vector<uint8_t> expected = {1, 0, 1, 0};
  std::vector<uint8_t> ca = caCertificate();
  expected.insert(expected.end(), ca.begin(), ca.end());
  // The chain is compared whole, so a further certificate after the CA's would fail as well.
  EXPECT_EQ(expected, chain[0]);
  zenc_protocol::PkeyPtr key = objectKey(kmo);
  X509* cert = decode(r.a);
  ASSERT_NE(nullptr, cert);
  ASSERT_TRUE(key);
  // The public key in the reply has to fit the private key opened from the object, which shows
  // that both come from one key pair.
  EXPECT_EQ(1, X509_check_private_key(cert, key.get()));
  X509_free(cert);
  auto listed = readValues(admin1_, u"CN=PRX Service - SRV1.OU=Servers.O=ACME", u"KVRPKI:Key Material DN");
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ("CN=SSL CertificateDNS - SRV1.OU=Servers.O=ACME.T=ACME", ca_test::text(listed[0]));
}

TEST_F(KeyPairTest, ARequestFromTheNewKeyThenSignCertificateAtTheCa) {
  CertFields f = serverFields(u".CN=srv2.O=ACME");
  f.withList = true;  // version 4 carries a list, here an empty one
  // Goes to SRV2, which has no CA; with these flags the server only makes the key and a request
  // for it.
  Exchange x = vqp_test::pkiRequest(admin2_, 3, keyPairRequest(4, 0x1114, f, u"IP AG 10\\.1\\.2\\.3"), 65536);
  ASSERT_EQ(0, x.code);
  KeyPairReply r = readReply(x.reply);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(4u, r.version);
  // The escaped dots stay escaped in the object's name, so the address remains part of one name
  // component.
  const std::u16string kmo = u"CN=IP AG 10\\.1\\.2\\.3 - SRV2.OU=Servers.O=ACME.T=ACME";
  EXPECT_EQ(kmo, r.name);
  writeFile(dir_ + "/server.csr", r.a);
  Outcome verify = openssl({"req", "-inform", "DER", "-in", dir_ + "/server.csr", "-noout", "-verify", "-subject"});
  EXPECT_EQ(0, verify.exit_code) << verify.err;
  EXPECT_NE(std::string::npos, (verify.out + verify.err).find("CN = srv2, O = ACME")) << verify.out;
  // Nothing but the key on the object until a certificate is stored.
  EXPECT_TRUE(readValues(admin1_, kmo.c_str(), u"KVRPKI:Public Key Certificate").empty());

  // The key pair block goes to the CA as it came.
  Writer w;
  // The block already holds its own lengths, pads and count, so only the version goes before it
  // and the numbers after it.
  w.u32(1).raw(r.block).u32(f.signatureAlgorithm).u32(0).u32(f.validFrom).u32(f.validTo);
  CertFields sign = f;
  sign.subject = u"CN=srv2.O=ACME";
  // The sign request is version 1, which has no extension list.
  sign.withList = false;
  Writer tail;
  putRecords(tail, sign);
  std::vector<uint8_t> payload = w.b;
  // Records after the subject: the writer pads from its own start, which is 4-aligned here.
  ASSERT_EQ(0u, payload.size() % 4);
  payload.insert(payload.end(), tail.b.begin(), tail.b.end());
  Writer last;
  last.text(kSrv2);
  payload.insert(payload.end(), last.b.begin(), last.b.end());
  Exchange s = vqp_test::pkiRequest(admin1_, 4, payload, 65536);
  ASSERT_EQ(0, s.code);
  std::vector<uint8_t> der(s.reply.begin() + 8, s.reply.end());
  writePem(dir_ + "/server.pem", der);
  Outcome v = openssl({"verify", "-CAfile", dir_ + "/ca.pem", dir_ + "/server.pem"});
  EXPECT_EQ(0, v.exit_code) << v.out << v.err;
  X509* cert = decode(der);
  ASSERT_NE(nullptr, cert);
  zenc_protocol::PkeyPtr key = objectKey(kmo);
  ASSERT_TRUE(key);
  // The CA saw only the request, yet its certificate fits the key that SRV2 keeps sealed.
  EXPECT_EQ(1, X509_check_private_key(cert, key.get()));
  X509_free(cert);
}

TEST_F(KeyPairTest, ASecondKeyPairReplacesTheObjectsKeyAndListsItOnce) {
  CertFields f = serverFields(u".CN=srv1.O=ACME");
  Exchange first = vqp_test::pkiRequest(admin1_, 3, keyPairRequest(3, 0x1122, f, u"Again"), 65536);
  ASSERT_EQ(0, first.code);
  // Same certificate name, so the same object, but this time the flags ask for a request instead
  // of a certificate.
  Exchange second = vqp_test::pkiRequest(admin1_, 3, keyPairRequest(3, 0x1114, f, u"Again"), 65536);
  ASSERT_EQ(0, second.code);
  const std::u16string kmo = u"CN=Again - SRV1.OU=Servers.O=ACME";
  // The old certificate and chain belong to the replaced key, so they have to go with it.
  EXPECT_TRUE(readValues(admin1_, kmo.c_str(), u"KVRPKI:Public Key Certificate").empty());
  EXPECT_TRUE(readValues(admin1_, kmo.c_str(), u"KVRPKI:Certificate Chain").empty());
  KeyPairReply r = readReply(second.reply);
  ASSERT_TRUE(r.ok);
  const unsigned char* p = r.a.data();
  X509_REQ* req = d2i_X509_REQ(nullptr, &p, long(r.a.size()));
  ASSERT_NE(nullptr, req);
  zenc_protocol::PkeyPtr key = objectKey(kmo);
  ASSERT_TRUE(key);
  // Compares the new request's public key with the key now in the object; if the first key were
  // still there, this would fail.
  EXPECT_EQ(1, EVP_PKEY_eq(X509_REQ_get0_pubkey(req), key.get()));
  X509_REQ_free(req);
  EXPECT_EQ(1u, readValues(admin1_, u"CN=PRX Service - SRV1.OU=Servers.O=ACME", u"KVRPKI:Key Material DN").size());
}

TEST_F(KeyPairTest, Refusals) {
  KVR_CONTEXT user = connect(u"CN=user.O=ACME", kUserPassword, kSrv1);
  CertFields f = serverFields(u".CN=srv1.O=ACME");
  CertFields backwards = f;
  backwards.validTo = backwards.validFrom;
  std::vector<uint8_t> bigKey = keyPairRequest(3, 0x1122, f, u"x");
  // The size is little-endian at offset 8: the bytes 00 40 read as 0x4000.
  bigKey[8] = 0;
  bigKey[9] = 0x40;  // 16384 bits
  expectRefused(3, {
      {"a user without rights on the PRX object", user, keyPairRequest(3, 0x1122, f, u"x"), KVR_ERR_NO_ACCESS},
      {"a user key pair without a user DN", admin1_, keyPairRequest(3, 0x1122, f, u"x", 2), VRIQ_ERR_BAD_PARAMETER},
      {"issued by a server without the CA", admin2_, keyPairRequest(3, 0x1122, f, u"x"), VRIQ_ERR_NO_ORGANIZATIONAL_CA},
      {"no certificate name", admin1_, keyPairRequest(3, 0x1122, f, u""), VRIQ_ERR_BAD_PARAMETER},
      {"validTo not after validFrom", admin1_, keyPairRequest(3, 0x1122, backwards, u"x"), VRIQ_ERR_BAD_PARAMETER},
      {"a key larger than the table offers", admin1_, bigKey, VRIQ_ERR_SIZE_RANGE},
      {"version 5", admin1_, keyPairRequest(5, 0x1122, f, u"x"), VRIQ_ERR_UNSUPPORTED},
  });
  // None of the refused requests may leave a key material object in the service object's list.
  EXPECT_TRUE(readValues(admin1_, u"CN=PRX Service - SRV1.OU=Servers.O=ACME", u"KVRPKI:Key Material DN").empty());
}

}  // namespace
