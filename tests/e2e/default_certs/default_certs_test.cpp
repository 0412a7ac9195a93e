// The default certificates of a server made by the stand-in's PKI services through the
// library: the set, reruns, renewal, CRL configurations, another CA, single forms, and
// what is refused before anything is sent.

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <algorithm>
#include <string>
#include <vector>

#include "default_certs_fixture.h"
#include "kvr/kvr_test_controls.h"
#include "vriq/vriq_codes.h"
#include "zenc_protocol/ossl_ptr.h"

namespace default_certs {
namespace {

using vriqtest::kSrv1;

constexpr uint32_t kDay = 86400;
const char16_t kNone[] = u"(none)";

// Index 0 without a DNS name, index 1 with two, index 2 the text of index 0 again, index 3
// an address text of three characters.
std::vector<Address> twoAddresses() {
  return {{"10.9.0.1", {}, 524, {}},
          {"10.9.0.2", {}, 524, {"srvd.acme.test", "www.srvd.acme.test"}},
          {"10.9.0.1", {}, 1524, {}},
          {"", {0x0A, 0x01}, 0, {}}};
}

// The records the first run for twoAddresses() leaves, in order.
std::vector<Record> fullSet(int32_t code = 0) {
  return {{u"IP AG 10\\.9\\.0\\.1", u"10.9.0.1", kNone, code},
          {u"SSL CertificateIP", u"10.9.0.1", kNone, code},
          {u"SSL CertificateDNS", u"10.9.0.1", kNone, code},
          {u"IP AG 10\\.9\\.0\\.2", u"10.9.0.2", kNone, code},
          {u"DNS AG srvd\\.acme\\.test", u"10.9.0.2", u"srvd.acme.test", code},
          {u"DNS AG www\\.srvd\\.acme\\.test", u"10.9.0.2", u"www.srvd.acme.test", code}};
}

// The subject CN each certificate of fullSet() names.
const char* subjectOf(const std::u16string& name) {
  if (name == u"IP AG 10\\.9\\.0\\.2") return "10.9.0.2";
  if (name == u"DNS AG srvd\\.acme\\.test") return "srvd.acme.test";
  if (name == u"DNS AG www\\.srvd\\.acme\\.test") return "www.srvd.acme.test";
  return "10.9.0.1";
}

std::vector<std::u16string> namesOf(const std::vector<Record>& records) {
  std::vector<std::u16string> out;
  for (const Record& r : records) out.push_back(r.name);
  return out;
}

std::string unescaped(const std::u16string& name) {
  std::string out;
  for (char16_t u : name)
    if (u != u'\\') out.push_back(char(u));
  return out;
}

zenc_protocol::X509Ptr decode(const std::vector<uint8_t>& der) {
  const unsigned char* p = der.data();
  return zenc_protocol::X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

TEST_F(DefaultCertsTest, EveryAddressAndNameOfAServerWithTwoAddresses) {
  const std::u16string server = addServer(twoAddresses());
  const uint32_t id = serverId(server.c_str());
  ASSERT_EQ(c_.KVRTestRecordRequests(id, 3, 1), 0);
  uint32_t count = 99;
  EXPECT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(records(), fullSet());
  // The largest key-encryption size the server reports is 4096; 2048 is asked for.
  EXPECT_EQ(keySizesSent(id), std::vector<uint32_t>(6, 2048));
  // One wait before each storing, none of them slept.
  EXPECT_EQ(waits_, std::vector<uint32_t>(6, 5));

  const zenc_protocol::X509Ptr ca = decode(caDer_);
  ASSERT_TRUE(ca);
  for (const Record& r : fullSet()) {
    SCOPED_TRACE(unescaped(r.name));
    int32_t status = 99;
    ASSERT_EQ(v_->GetServerCertificateStatus(server.c_str(), std::u16string(r.name).c_str(), &status), 0);
    EXPECT_EQ(status, 3);
    const std::vector<uint8_t> der = leaf(server, r.name);
    const std::string pem = pemOf("leaf", der);
    const Outcome verify = openssl({"verify", "-CAfile", caPem_, pem});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
    const Outcome text = openssl({"x509", "-in", pem, "-noout", "-text"});
    EXPECT_NE(text.out.find(std::string("Subject: CN = ") + subjectOf(r.name) + ", O = ACME\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("DirName:/CN=" + vriqtest::utf8(shortName(server).c_str()) + "/OU=Servers/O=ACME/"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("X509v3 Key Usage: critical\n                Digital Signature, Key Encipherment\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("CA:TRUE"), std::string::npos);
    // Inside the CA's window, for at most 730 days.
    const zenc_protocol::X509Ptr x = decode(der);
    ASSERT_TRUE(x);
    EXPECT_GE(ASN1_TIME_compare(X509_get0_notBefore(x.get()), X509_get0_notBefore(ca.get())), 0);
    EXPECT_LE(ASN1_TIME_compare(X509_get0_notAfter(x.get()), X509_get0_notAfter(ca.get())), 0);
    int days = 0, seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(x.get()), X509_get0_notAfter(x.get())), 1);
    EXPECT_LE(days * int64_t(kDay) + seconds, 730 * int64_t(kDay));
  }
}

// What a run that renews everything makes again: the SSL DNS certificate that names the
// first address (it has no DNS name) is made only while it does not exist.
std::vector<std::u16string> remade() {
  std::vector<std::u16string> names = namesOf(fullSet());
  names.erase(std::find(names.begin(), names.end(), u"SSL CertificateDNS"));
  return names;
}

// A second run finds what the first made; flags 1 makes everything again, flags 2 only
// what is missing.
TEST_F(DefaultCertsTest, RerunsByFlags) {
  struct Case {
    const char* name;
    uint32_t flags;
    const char16_t* removed;  // the key material object taken away first, or NULL
    std::vector<std::u16string> made;
  };
  const Case cases[] = {
      {"flags 0, all current", 0, nullptr, {}},
      {"flags 1, all again but the address's SSL DNS certificate", 1, nullptr, remade()},
      {"flags 2, nothing missing", 2, nullptr, {}},
      {"flags 2, one missing", 2, u"IP AG 10\\.9\\.0\\.2", {u"IP AG 10\\.9\\.0\\.2"}},
      {"flags 0, one missing", 0, u"DNS AG srvd\\.acme\\.test", {u"DNS AG srvd\\.acme\\.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string server = addServer(twoAddresses());
    uint32_t count = 0;
    ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
    ASSERT_EQ(count, 6u);
    const std::vector<uint8_t> before = leaf(server, u"SSL CertificateIP");
    if (c.removed != nullptr) {
      const std::u16string kmo =
          u"CN=" + std::u16string(c.removed) + u" - " + shortName(server) + server.substr(server.find(u'.'));
      ASSERT_EQ(v_->DeleteObject(kmo.c_str()), 0);
    }
    ASSERT_EQ(v_->CreateDefaultCertificates(c.flags, server.c_str(), &count), 0);
    EXPECT_EQ(count, c.made.size());
    EXPECT_EQ(namesOf(records()), c.made);
    for (const Record& r : records()) EXPECT_EQ(r.retCode, 0);
    const bool sslMadeAgain = std::count(c.made.begin(), c.made.end(), u"SSL CertificateIP") != 0;
    EXPECT_EQ(leaf(server, u"SSL CertificateIP") != before, sslMadeAgain);
  }
}

// The CA's window ends 59 or 61 days ahead, as the ping of its host reports: certificates
// end with it, and the next run renews those that end within 60 days.
TEST_F(DefaultCertsTest, RenewalAtSixtyDaysBeforeTheEnd) {
  struct Case {
    const char* name;
    uint32_t days;
    std::vector<std::u16string> madeAgain;
  };
  const Case cases[] = {{"ends in 59 days: renewed", 59, remade()}, {"ends in 61 days: kept", 61, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replaceCA(now_ - 3600, now_ + c.days * kDay);
    ASSERT_EQ(v_->GetServerInfo(kSrv1, 3), 0);
    EXPECT_EQ(v_->MaxValidToTime(), now_ + c.days * kDay);
    const std::u16string server = addServer(twoAddresses());
    uint32_t count = 0;
    ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
    ASSERT_EQ(count, 6u);
    const zenc_protocol::X509Ptr x = decode(leaf(server, u"IP AG 10\\.9\\.0\\.2"));
    ASSERT_TRUE(x);
    // The certificate ends with the CA, to the second of the fixture's clock.
    EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(x.get()), time_t(now_) + time_t(c.days) * kDay), 0);
    ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
    EXPECT_EQ(namesOf(records()), c.madeAgain);
  }
}

// Once the CA has a CRL configuration, an address-group certificate without distribution
// points is made again, then carries them and stays.
TEST_F(DefaultCertsTest, CRLConfigurationsReissueCertificatesWithoutDistributionPoints) {
  const std::u16string server = addServer(twoAddresses());
  uint32_t count = 0;
  ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
  const Outcome before = openssl({"x509", "-in", pemOf("before", leaf(server, u"IP AG 10\\.9\\.0\\.1")), "-noout",
                                  "-text"});
  EXPECT_EQ(before.out.find("CRL Distribution Points"), std::string::npos);

  caChanged();
  const char16_t* ca = nullptr;
  ASSERT_EQ(v_->FindOrganizationalCA(&ca), 0);
  const std::u16string caDN(ca);
  ASSERT_EQ(v_->CreatePKIContainer(0, u"CN=DefaultCRLs", u"O=ACME", 1, caDN.c_str()), 0);
  const char16_t config[] = u"CN=Main.CN=DefaultCRLs.O=ACME";
  ASSERT_EQ(v_->CreateCRLConfiguration(0, u"CN=Main", u"CN=DefaultCRLs.O=ACME", kSrv1), 0);
  ASSERT_EQ(v_->SetDistributionPoints(config, 2, u"http://crl.acme.test/main.crl"), 0);
  ASSERT_EQ(v_->SetDistributionPointDNList(caDN.c_str(), 2, 1, config, nullptr), 0);

  ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
  const std::vector<std::u16string> groups = {u"IP AG 10\\.9\\.0\\.1", u"IP AG 10\\.9\\.0\\.2",
                                              u"DNS AG srvd\\.acme\\.test", u"DNS AG www\\.srvd\\.acme\\.test"};
  EXPECT_EQ(namesOf(records()), groups);  // the SSL certificates do not look at it
  for (const std::u16string& name : groups) {
    SCOPED_TRACE(unescaped(name));
    const Outcome text = openssl({"x509", "-in", pemOf("after", leaf(server, name)), "-noout", "-text"});
    EXPECT_NE(text.out.find("URI:http://crl.acme.test/main.crl"), std::string::npos) << text.out;
  }
  ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
  EXPECT_EQ(count, 0u);
}

// An SSL certificate issued under another CA than the tree's stays, reported -1269, unless
// flags 1 asks for it.
TEST_F(DefaultCertsTest, SSLCertificateUnderAnotherCAStays) {
  const std::u16string server = addServer(twoAddresses());
  uint32_t count = 0;
  ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), 0);
  const std::string firstCA = caPem_;
  replaceCA(now_ - 3600, now_ + 365 * kDay);
  struct Case {
    const char* name;
    bool dnsForm;
    uint32_t flags;
    const char16_t* value;
    const char16_t* certificate;
    int32_t ssl;
  };
  const Case cases[] = {
      {"address form", false, 0x100, u"10.9.0.1", u"SSL CertificateIP", VRIQ_ERR_CERT_KEPT},
      {"name form", true, 0x200, u"srvd.acme.test", u"SSL CertificateDNS", VRIQ_ERR_CERT_KEPT},
      {"address form, flags 1", false, 0x101, u"10.9.0.1", u"SSL CertificateIP", 0},
      {"name form, flags 1", true, 0x201, u"srvd.acme.test", u"SSL CertificateDNS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> before = leaf(server, c.certificate);
    int32_t ssl = 99;
    const int32_t rc = c.dnsForm ? v_->CreateDefaultCertificates(c.flags, server.c_str(), c.value, &ssl, &count)
                                 : v_->CreateDefaultCertificates(c.flags, server.c_str(), c.value, &count, &ssl);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ssl, c.ssl);
    const std::vector<uint8_t> after = leaf(server, c.certificate);
    EXPECT_EQ(after == before, c.ssl != 0);
    const Outcome verify = openssl({"verify", "-CAfile", c.ssl != 0 ? firstCA : caPem_, pemOf("ssl", after)});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  }
  // The address-group certificates the run made are in the list: the single forms keep them.
  EXPECT_EQ(count, 6u);
}

// A CA window that has closed is refused before any request.
TEST_F(DefaultCertsTest, AWindowThatDoesNotOpenSendsNothing) {
  const std::u16string server = addServer(twoAddresses());
  const uint32_t id = serverId(server.c_str());
  replaceCA(now_ - 30 * kDay, now_ - 3 * 3600);
  ASSERT_EQ(c_.KVRTestRecordRequests(id, 3, 1), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(serverId(kSrv1), 4, 1), 0);
  uint32_t count = 99;
  int32_t ssl = 99;
  EXPECT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), &count), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(v_->CreateDefaultCertificates(0x100, server.c_str(), u"10.9.0.1", &count, &ssl), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->CreateDefaultCertificates(0x200, server.c_str(), u"srvd.acme.test", &ssl, &count),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_TRUE(recorded(id, 3).empty());
  EXPECT_TRUE(recorded(serverId(kSrv1), 4).empty());
}

// The key size is the server's largest key-encryption size for RSA, at most 2048.
TEST_F(DefaultCertsTest, KeySizeFromTheServersTable) {
  struct Case {
    const char* name;
    uint32_t algorithms;
    uint32_t largest;
    int32_t rc;
    std::vector<uint32_t> sent;
  };
  const Case cases[] = {
      {"4096 reported", 1, 4096, 0, {2048}},
      {"2048 reported", 1, 2048, 0, {2048}},
      {"no RSA", 0, 4096, VRIQ_ERR_UNSUPPORTED_ALGORITHM, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An address of its own: the context's records name the certificates made before.
    const std::string address = "10.9.1." + std::to_string(&c - cases + 1);
    const std::u16string server = addServer({{address, {}, 524, {}}});
    const uint32_t id = serverId(server.c_str());
    KVR_PkiConfig config{};
    ASSERT_EQ(c_.KVRTestGetPkiConfig(id, &config), 0);
    config.keyGenerationAlgorithms = c.algorithms;
    config.maxKeyEncryptKeySize[0] = c.largest;
    ASSERT_EQ(c_.KVRTestSetPkiConfig(id, &config), 0);
    ASSERT_EQ(c_.KVRTestRecordRequests(id, 3, 1), 0);
    uint32_t count = 0;
    int32_t ssl = 0;
    const std::u16string text(address.begin(), address.end());
    EXPECT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), text.c_str(), &count, &ssl), c.rc);
    EXPECT_EQ(keySizesSent(id), c.sent);
    ASSERT_EQ(c_.KVRTestSetPkiConfig(id, nullptr), 0);
  }
}

// The store waits 5 seconds, and 10 more before its one retry when the object is not found
// yet; the waits go through the seam, nothing sleeps.
TEST_F(DefaultCertsTest, StoreWaitsAndRetriesOnceWhenTheObjectIsNotFound) {
  struct Case {
    const char* name;
    uint32_t notFoundTimes;
    int32_t rc;
    std::vector<uint32_t> waits;
    int32_t status;
  };
  const Case cases[] = {
      {"stored at once", 0, 0, {5}, 3},
      {"stored on the retry", 1, 0, {5, 10}, 3},
      {"not found twice", 2, KVR_ERR_ENTRY_NOT_FOUND, {5, 10}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = "10.9.2." + std::to_string(&c - cases + 1);
    const std::u16string text(address.begin(), address.end());
    const std::u16string server = addServer({{address, {}, 524, {}}});
    const uint32_t id = serverId(server.c_str());
    if (c.notFoundTimes != 0) { ASSERT_EQ(c_.KVRTestInjectCode(id, 7, KVR_ERR_ENTRY_NOT_FOUND, c.notFoundTimes), 0); }
    waits_.clear();
    uint32_t count = 0;
    int32_t ssl = 0;
    EXPECT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), text.c_str(), &count, &ssl), c.rc);
    EXPECT_EQ(waits_, c.waits);
    int32_t status = 99;
    ASSERT_EQ(v_->GetServerCertificateStatus(server.c_str(), (u"IP AG " + text).c_str(), &status), 0);
    EXPECT_EQ(status, c.status);
    ASSERT_NE(v_->AdditionalCertificate(count - 1), nullptr);
    EXPECT_EQ(v_->AdditionalCertificate(count - 1)->retCode, c.rc);
  }
}

// The chain stored follows the CA state its host reports: the self-signed certificate
// (1), the CA object's certificate after its chain (4); another state stores nothing.
TEST_F(DefaultCertsTest, ChainByTheCAStateOfItsHost) {
  struct Case {
    const char* name;
    uint32_t caState;
    int32_t rc;
    int32_t status;
  };
  const Case cases[] = {
      {"state 1", 1, 0, 3},
      {"state 4", 4, 0, 3},
      {"state 2", 2, VRIQ_ERR_UNSUPPORTED, 1},
  };
  const uint32_t host = serverId(kSrv1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = "10.9.6." + std::to_string(&c - cases + 1);
    const std::u16string text(address.begin(), address.end());
    const std::u16string server = addServer({{address, {}, 524, {}}});
    KVR_PkiConfig config{};
    ASSERT_EQ(c_.KVRTestGetPkiConfig(host, &config), 0);
    config.caState = c.caState;
    ASSERT_EQ(c_.KVRTestSetPkiConfig(host, &config), 0);
    uint32_t count = 0;
    int32_t ssl = 0;
    EXPECT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), text.c_str(), &count, &ssl), c.rc);
    ASSERT_EQ(c_.KVRTestSetPkiConfig(host, nullptr), 0);
    const std::u16string name = u"IP AG " + text;
    int32_t status = 99;
    ASSERT_EQ(v_->GetServerCertificateStatus(server.c_str(), name.c_str(), &status), 0);
    EXPECT_EQ(status, c.status);
    if (c.rc != 0) continue;
    ASSERT_EQ(v_->GetServerCertificates(server.c_str(), name.c_str(), 0x02), 0);
    ASSERT_EQ(v_->NumberOfChainCerts(), 1u);
    const uint8_t* chain = v_->ChainCert(0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(chain, chain + v_->mChainCertSize), caDer_);
  }
}

// An SSL certificate whose chain was never stored is made again: no chain names another CA.
TEST_F(DefaultCertsTest, AnSSLObjectWithoutChainIsMadeAgain) {
  const std::u16string server = addServer({{"10.9.5.1", {}, 524, {}}});
  const uint32_t id = serverId(server.c_str());
  ASSERT_EQ(c_.KVRTestInjectCode(id, 7, KVR_ERR_ENTRY_NOT_FOUND, 4), 0);  // both stores, both tries
  uint32_t count = 0;
  int32_t ssl = 0;
  EXPECT_EQ(v_->CreateDefaultCertificates(0x100, server.c_str(), u"10.9.5.1", &count, &ssl), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(ssl, KVR_ERR_ENTRY_NOT_FOUND);
  int32_t status = 99;
  ASSERT_EQ(v_->GetServerCertificateStatus(server.c_str(), u"SSL CertificateIP", &status), 0);
  ASSERT_EQ(status, 1);  // the key only
  EXPECT_EQ(v_->CreateDefaultCertificates(0x100, server.c_str(), u"10.9.5.1", &count, &ssl), 0);
  EXPECT_EQ(ssl, 0);
  ASSERT_EQ(v_->GetServerCertificateStatus(server.c_str(), u"SSL CertificateIP", &status), 0);
  EXPECT_EQ(status, 3);
}

// The single forms append to the list; the SSL certificates they make have no record.
TEST_F(DefaultCertsTest, SingleFormsAppendTheirRecords) {
  const std::u16string server = addServer(twoAddresses());
  uint32_t count = 0;
  int32_t ssl = 99;
  ASSERT_EQ(v_->CreateDefaultCertificates(0x100, server.c_str(), u"10.9.0.2", &count, &ssl), 0);
  EXPECT_EQ(ssl, 0);
  ASSERT_EQ(v_->CreateDefaultCertificates(0x200, server.c_str(), u"www.srvd.acme.test", &ssl, &count), 0);
  EXPECT_EQ(ssl, 0);
  ASSERT_EQ(v_->CreateDefaultCertificates(0, server.c_str(), u"srvd.acme.test", &ssl, &count), 0);
  const std::vector<Record> expected = {{u"IP AG 10\\.9\\.0\\.2", u"10.9.0.2", kNone, 0},
                                        {u"DNS AG www\\.srvd\\.acme\\.test", kNone, u"www.srvd.acme.test", 0},
                                        {u"DNS AG srvd\\.acme\\.test", kNone, u"srvd.acme.test", 0}};
  EXPECT_EQ(records(), expected);
  EXPECT_EQ(count, 3u);
  struct Made {
    const char16_t* name;
    const char* cn;
  };
  for (const Made& m : {Made{u"SSL CertificateIP", "10.9.0.2"}, Made{u"SSL CertificateDNS", "www.srvd.acme.test"}}) {
    SCOPED_TRACE(m.cn);
    const std::string pem = pemOf("single", leaf(server, m.name));
    EXPECT_EQ(openssl({"verify", "-CAfile", caPem_, pem}).exit_code, 0);
    const Outcome subject = openssl({"x509", "-in", pem, "-noout", "-subject"});
    EXPECT_EQ(subject.out, std::string("subject=CN = ") + m.cn + ", O = ACME\n");
  }
  // The list is emptied only by the form for all addresses; with flags 2 it makes only what
  // is missing (the SSL certificates are there).
  ASSERT_EQ(v_->CreateDefaultCertificates(2, server.c_str(), &count), 0);
  EXPECT_EQ(namesOf(records()), std::vector<std::u16string>{u"IP AG 10\\.9\\.0\\.1"});
}

// The CA's host issues its own certificates: the service stores the chain with them, the
// library sends no Store Certificates.
TEST_F(DefaultCertsTest, TheCAsHostIssuesItsOwnAndStoresTheirChain) {
  const uint32_t id = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(id, 3, 1), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(id, 4, 1), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(id, 7, 1), 0);
  uint32_t count = 0;
  ASSERT_EQ(v_->CreateDefaultCertificates(0, kSrv1, &count), 0);
  const std::vector<Record> made = records();
  ASSERT_EQ(count, made.size());
  for (const Record& r : made) {
    SCOPED_TRACE(unescaped(r.name));
    EXPECT_EQ(r.retCode, 0);
    int32_t status = 99;
    ASSERT_EQ(v_->GetServerCertificateStatus(kSrv1, r.name.c_str(), &status), 0);
    EXPECT_EQ(status, 3);
    const Outcome verify = openssl({"verify", "-CAfile", caPem_, pemOf("leaf", leaf(kSrv1, r.name))});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  }
  EXPECT_EQ(recorded(id, 3).size(), made.size());
  EXPECT_TRUE(recorded(id, 4).empty());
  EXPECT_TRUE(recorded(id, 7).empty());
  EXPECT_TRUE(waits_.empty());
  ASSERT_EQ(v_->CreateDefaultCertificates(0, kSrv1, &count), 0);
  EXPECT_EQ(records(), std::vector<Record>{});
}

}  // namespace
}  // namespace default_certs
