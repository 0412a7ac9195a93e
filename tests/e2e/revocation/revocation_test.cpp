/*
 * Drives certificate revocation and CRL issue end to end through the VRIQ client, then compares
 * what the directory, the volume's file, the toolkit's decoder and openssl say about the result.
 * The first test to run builds one CA with a container, a configuration and a distribution point,
 * and later tests in the process go on with them. Revocations and CRL numbers therefore pile up,
 * so tests measure against a number read just before an issue, not against constants. Some tests
 * reach below the client: they write to the store directly, cap a verb's version or issue from
 * child processes. The issue interval and the version cap are shared too, so the tests that change
 * them set them back.
 */
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/cinterface/pki_interface.h"
#include "core/crl_reader/crl_reader.h"
#include "directory_harness.h"
#include "engine/sql.h"
#include "engine/store.h"
#include "engine/transaction.h"
#include "services/revocation/revocation_store.h"
#include "test_support/child_process.h"
#include "zenc_protocol/ossl_ptr.h"
#include "toolkit/x509/cx509.h"

namespace vriqtest {
namespace {

using Bytes = std::vector<uint8_t>;
namespace p = zenc_protocol;

// The configuration and the distribution point are siblings in the container. What links them is
// the configuration DN that SetUp passes when it makes the point, not their place in the tree.
constexpr char16_t kContainer[] = u"CN=CRLs.O=ACME";
constexpr char16_t kConfig[] = u"CN=Main.CN=CRLs.O=ACME";
constexpr char16_t kPoint[] = u"CN=DP.CN=CRLs.O=ACME";
constexpr char kSrv1Name[] = "CN=SRV1.OU=Servers.O=ACME";
// Reason codes of X.509 CRL entries. openssl prints them as "Key Compromise" and "Superseded", the
// words the first test looks for in the text of the list.
constexpr uint32_t kKeyCompromise = 1;
constexpr uint32_t kSuperseded = 4;
constexpr uint32_t kSha256 = 8;
constexpr char16_t kCaDn[] = u"CN=OrgCA.CN=Security";

// Runs the tool by its full path, so PATH has no say in which binary judges the output. Callers
// need standard error as well as the exit code: the signature verdict "verify OK" is looked for
// there.
Outcome openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

Bytes fileBytes(const std::string& path) {
  const std::string s = read_file(path);
  return Bytes(s.begin(), s.end());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on file
// before a caller starts openssl on them.
void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// d2i_X509 moves q past what it parsed, so comparing q with the end also catches octets trailing
// the certificate. A failure is recorded without leaving the test, and the caller may then get a
// null pointer, which writePem turns into false.
p::X509Ptr certificate(const Bytes& der) {
  const unsigned char* q = der.data();
  p::X509Ptr cert(d2i_X509(nullptr, &q, long(der.size())));
  EXPECT_TRUE(cert && q == der.data() + der.size());
  return cert;
}

// The file is closed before ok is looked at, so it is closed when encoding fails too. The result
// of fclose counts because buffered output may not reach the file until then. A null certificate
// leaves an empty file and gives false.
bool writePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool ok = cert != nullptr && PEM_write_X509(f, cert) == 1;
  return std::fclose(f) == 0 && ok;
}

// A PKCS#10 request of a fresh key, as `openssl req -new` makes one.
Bytes request(const char* commonName) {
  // The key lives as long as this function: it signs its own request and is then dropped. The
  // tests need nothing more of it, since revocation works on the certificate alone.
  p::PkeyPtr key(EVP_RSA_gen(2048));
  p::X509ReqPtr req(X509_REQ_new());
  X509_REQ_set_pubkey(req.get(), key.get());
  X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(req.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_REQ_sign(req.get(), key.get(), EVP_sha256());
  // The first i2d call has no output and just measures; the second writes and moves its pointer
  // past the end. That is why it gets the copy w and not der.data() itself.
  Bytes der(size_t(i2d_X509_REQ(req.get(), nullptr)));
  unsigned char* w = der.data();
  i2d_X509_REQ(req.get(), &w);
  return der;
}

// Every value of an octet attribute, read on the client's own context.
Bytes octets(VRIQ& v, const char16_t* entry, const char16_t* attribute) {
  // Resolving the name puts the context on the entry, and the reads below work on that entry. The
  // result is the value at the head of the first reply, or empty when nothing could be read, which
  // look() in the kill test relies on.
  const auto c = static_cast<KVR_CONTEXT>(v.mContext);
  EXPECT_EQ(ZQCResolveName(c, 0x44, entry), 0);
  const char16_t* attrs[] = {attribute, nullptr};
  KVR_ReadRequest request{};
  request.attributes = attrs;
  // 2 MiB held as 262144 words of 8 bytes, so that the KVR_Value records read through the cast
  // below are aligned. The room matters: tests after the ten thousand revocations read CRLs that
  // carry those entries.
  std::vector<uint64_t> buffer(2 * 1024 * 1024 / 8);
  uint32_t count = 0;
  Bytes out;
  if (ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, uint32_t(buffer.size() * 8), uint32_t(buffer.size() * 8),
                      buffer.data(), &count) == 0 &&
      count > 0) {
    // The octets are copied out now because the loop below reads into the same buffer.
    const auto* r = reinterpret_cast<const KVR_Value*>(buffer.data());
    out.assign(static_cast<const uint8_t*>(r->value), static_cast<const uint8_t*>(r->value) + r->valueSize);
  }
  // Reads on with the same request until nothing more is reported or a call fails, dropping what
  // arrives, so the context is not left in the middle of a read. count starts at 0, so a first
  // read that fails without setting it skips the loop.
  while (count != 0 && ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, uint32_t(buffer.size() * 8),
                                       uint32_t(buffer.size() * 8), buffer.data(), &count) == 0) {
  }
  return out;
}

// The tree's CA, a CRL configuration with its container, distribution point, file name and
// CA DN, made once per test program; certificates of the CA on file for openssl.
class RevocationTest : public DirectoryTest {
 protected:
  // Static because GoogleTest makes a new fixture object for each test, while the folder and the
  // CA certificate have to outlast the test that made them.
  static inline std::string dir;
  static inline Bytes caCert;

  // The tree's CA, made by the library on SRV1, with one CRL configuration.
  void SetUp() override {
    DirectoryTest::SetUp();
    static bool made = false;
    if (!made) {
      // Set before the work, not after it: when a step below fails, the next test does not start
      // over and collide with objects that already exist.
      made = true;
      dir = (std::filesystem::temp_directory_path() / "vriq-revocation-XXXXXX").string();
      // mkdtemp replaces the six X characters in place, so dir holds the real name from here on.
      // The exit handler is registered after dir was constructed and so runs before dir is
      // destroyed; it can still read the path.
      ASSERT_NE(mkdtemp(dir.data()), nullptr);
      std::atexit([] { std::filesystem::remove_all(dir); });
      // Has to be set before the first issue writes a file. crlFile() builds its path below this
      // same root.
      setenv("KVR_VOLUME_ROOT", (dir + "/volumes").c_str(), 1);
      ASSERT_EQ(Directory::instance().tree().addSecurityContainer("CN=admin.O=ACME", kSrv1Name), 0);
      auto v = adminContext();
      const auto now = static_cast<uint32_t>(std::time(nullptr));
      const char16_t* caDN = nullptr;
      // The CA is valid from an hour ago, so certificates that issue() dates from a minute ago
      // fall inside its lifetime. The end is 3650 * 86400 = 315360000 seconds ahead, and the sum
      // still fits the 32-bit time.
      ASSERT_EQ(v->CreateOrganizationalCA(kSrv1, u"OrgCA", 1, 2048, u"CN=OrgCA.O=ACME", kSha256, 0x100, now - 3600,
                                          now + 3650u * 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &caDN, 0),
                0);
      ASSERT_EQ(std::u16string(caDN), kCaDn);
      caCert = octets(*v, kCaDn, u"KVRPKI:Public Key Certificate");
      ASSERT_TRUE(writePem(dir + "/ca.pem", certificate(caCert).get()));
      // The order follows the references: the configuration and the point need the container, and
      // the point names the configuration. The CA and the configuration are tied in both
      // directions: SetCertificateAuthorityDN names the CA on the configuration, and the last call
      // lists the configuration on the CA, where GetCAInfo later counts it.
      ASSERT_EQ(v->CreatePKIContainer(0, u"CN=CRLs", u"O=ACME", 1, kCaDn), 0);
      ASSERT_EQ(v->CreateCRLConfiguration(0, u"CN=Main", kContainer, kSrv1), 0);
      ASSERT_EQ(v->CreateCRLDistributionPoint(0, u"CN=DP", kContainer, kConfig), 0);
      ASSERT_EQ(v->SetCRLFileName(kConfig, 0, kVolume, u"crl\\main.crl"), 0);
      ASSERT_EQ(v->SetTimeInterval(kConfig, 12, 3600), 0);  // twelve hours
      ASSERT_EQ(v->SetDistributionPoints(kConfig, 2, u"http://crl.acme.test/main.crl"), 0);
      ASSERT_EQ(v->SetCertificateAuthorityDN(kConfig, kCaDn), 0);
      ASSERT_EQ(v->SetDistributionPointDNList(kCaDn, 2, 1, kConfig, nullptr), 0);
    }
    v_ = adminContext();
  }
  // The client context is let go before the base class takes down what it set up.
  void TearDown() override {
    v_.reset();
    DirectoryTest::TearDown();
  }

  // A certificate the CA issues from a request, also as PEM in dir.
  Bytes issue(const char* name) {
    // The name serves as common name, as part of the subject and as the PEM file's name, so a test
    // that reuses a name overwrites the earlier PEM. The DER is copied because the context holds
    // the certificate it was last given.
    const Bytes csr = request(name);
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    const std::u16string subject = u"CN=" + std::u16string(name, name + std::strlen(name)) + u".O=ACME";
    EXPECT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr.data(), uint32_t(csr.size()), subject.c_str(), kSha256, 0,
                                             now - 60, now + 86400, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    const Bytes der(v_->Cert(), v_->Cert() + v_->CertSize());
    EXPECT_TRUE(writePem(dir + "/" + name + ".pem", certificate(der).get()));
    return der;
  }

  // The return code and *result answer different questions. A first revocation returns 0 with
  // *result 0; a repeated one also returns 0, with *result 1. The refused calls tested here leave
  // *result alone, which is why callers preset it to 0xFF.
  int32_t revoke(const Bytes& der, uint32_t reason, uint32_t time, const char16_t* comment, uint32_t* result) {
    return v_->RevokeCertificate(kCaDn, 0, der.data(), uint32_t(der.size()), reason, time, 0, comment, result);
  }

  // The configuration's "kvrpkiCRLNumber", 0 before the first issue.
  uint32_t crlNumber() {
    // A configuration that has not issued yet has no number attribute. That code is accepted and
    // the 0 set here stays, so "before + 1" holds for the first issue as well.
    uint32_t number = 0;
    const int32_t rc = v_->GetCRLConfigurationInfo(kConfig, nullptr, &number, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(rc == 0 || rc == KVR_ERR_ATTRIBUTE_NOT_FOUND) << rc;
    return number;
  }

  // The file place set in SetUp, as it appears on disk: the volume becomes a folder named by its
  // full DN with the tree, and the backslash in crl\main.crl becomes a folder separator.
  std::string crlFile() const { return dir + "/volumes/CN=VOL1.O=ACME.T=ACME/crl/main.crl"; }

  // The CRL number openssl reads from a DER CRL, -1 when it reads none.
  long long opensslCrlNumber(const Bytes& der) {
    // openssl prints the number in hexadecimal: "crlNumber=0x1A" gives 26. The conversion stops at
    // the newline after the digits. An empty or undecodable list ends in -1, which the callers'
    // comparisons reject.
    const std::string path = dir + "/number.crl";
    writeFile(path, der);
    const Outcome o = openssl({"crl", "-inform", "DER", "-in", path, "-noout", "-crlnumber"});
    const std::string prefix = "crlNumber=0x";
    if (o.exit_code != 0 || o.out.rfind(prefix, 0) != 0) return -1;
    return std::stoll(o.out.substr(prefix.size()), nullptr, 16);
  }

  std::unique_ptr<VRIQ> v_;
};

// Two certificates go through the whole path, one revoked and one kept. The kept one matters as
// much: it shows that openssl refuses the other because its serial is listed and not because the
// CRL or the chain is unusable.
TEST_F(RevocationTest, RevokedCertificateFailsVerificationAgainstTheIssuedCRL) {
  const Bytes revoked = issue("revoked");
  issue("kept");
  uint32_t result = 0xFF;
  ASSERT_EQ(revoke(revoked, kKeyCompromise, 0, u"key lost", &result), 0);
  EXPECT_EQ(result, 0u);
  result = 0xFF;
  ASSERT_EQ(revoke(revoked, kSuperseded, 0, nullptr, &result), 0);
  EXPECT_EQ(result, 1u);  // already revoked; the first record stays

  // Both values are taken right before the issue. Earlier tests may have issued already, so the
  // new number is checked as before + 1 and the issue time as no earlier than start.
  const uint32_t before = crlNumber();
  const auto start = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);

  // status and fileNumber start at 9 and not at 0, so the expected status of 0 shows that the call
  // really wrote it.
  uint32_t status = 9, number = 0, issued = 0, attempted = 0, next = 0, w1 = 0, w2 = 0, fileNumber = 9, points = 0;
  const char16_t *volume = nullptr, *path = nullptr, *pointDN = nullptr, *caDN = nullptr;
  ASSERT_EQ(v_->GetCRLConfigurationInfo(kConfig, &status, &number, &issued, &attempted, &next, &w1, &w2,
                                        &fileNumber, &volume, &path, &points, &pointDN, &caDN),
            0);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(number, before + 1);
  EXPECT_GE(issued, start);
  EXPECT_EQ(attempted, issued);
  // The next issue is the issue time plus the product of the two interval words: 12 * 3600 = 43200
  // seconds.
  EXPECT_EQ(next, issued + 12 * 3600);
  EXPECT_EQ(w1, 12u);
  EXPECT_EQ(w2, 3600u);
  EXPECT_EQ(std::u16string(path), u"crl\\main.crl");
  // The DN was set without the tree name and comes back with it, so comparing with kCaDn directly
  // would fail.
  EXPECT_EQ(std::u16string(caDN), u"CN=OrgCA.CN=Security.T=ACME");
  uint32_t configurations = 0, listNumber = 9;
  const char16_t *listed = nullptr, *listedPath = nullptr;
  ASSERT_EQ(v_->GetCAInfo(kCaDn, &configurations), 0);
  ASSERT_EQ(configurations, 1u);
  ASSERT_EQ(v_->CRLConfigurationDN(0, &listNumber, &listed, &listedPath), 0);
  EXPECT_EQ(listNumber, 1u);
  EXPECT_EQ(std::u16string(listed), u"CN=Main.CN=CRLs.O=ACME.T=ACME");
  ASSERT_EQ(points, 1u);
  EXPECT_EQ(std::u16string(v_->CRLDistributionPoint(0)), u"http://crl.acme.test/main.crl");

  // The same list on the CA object (through the directory CRL reader), on the distribution
  // point and in the volume's file.
  crl_List* list = nullptr;
  ASSERT_EQ(readCRLWithKVR(kCaDn, &list, 0, static_cast<uint32_t>(v_->mContext), 0), 0);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->first, nullptr);
  // Copied before the list is freed. This copy is the yardstick for the distribution point and the
  // file, and the input for openssl and the toolkit's decoder.
  const Bytes fromCa(list->first->buffer, list->first->buffer + list->first->length);
  EXPECT_EQ(list->first->next, nullptr);
  VRIQT_FreeCRLList(list);
  EXPECT_EQ(octets(*v_, kPoint, u"certificateRevocationList"), fromCa);
  EXPECT_EQ(fileBytes(crlFile()), fromCa);
  const std::string crl = dir + "/crl.der";
  writeFile(crl, fromCa);

  // openssl reads the serial, the reason and the number the directory holds.
  Outcome text = openssl({"crl", "-inform", "DER", "-in", crl, "-noout", "-text"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  const p::X509Ptr revokedCert = certificate(revoked);
  // BN_bn2hex gives upper-case digits in whole octets, the form openssl uses for serials in the
  // CRL text. The string belongs to libcrypto, so it is copied and then released with
  // OPENSSL_free.
  const p::BignumPtr serialNumber(ASN1_INTEGER_to_BN(X509_get0_serialNumber(revokedCert.get()), nullptr));
  char* serialHex = BN_bn2hex(serialNumber.get());
  const std::string serialText = serialHex;
  OPENSSL_free(serialHex);
  EXPECT_NE(text.out.find("Serial Number: " + serialText), std::string::npos) << serialText << "\n" << text.out;
  EXPECT_NE(text.out.find("Key Compromise"), std::string::npos) << text.out;
  // The second revocation named this reason. Its absence shows that the repeated call changed
  // nothing in the record and did not merely report the certificate as already revoked.
  EXPECT_EQ(text.out.find("Superseded"), std::string::npos) << text.out;
  // The newline after the number is part of the match. Without it, number 1 would also be found at
  // the start of 12.
  EXPECT_NE(text.out.find("X509v3 CRL Number: \n                " + std::to_string(number) + "\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Issuer: CN = OrgCA, O = ACME"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("sha256WithRSAEncryption"), std::string::npos) << text.out;
  Outcome signature = openssl({"crl", "-inform", "DER", "-in", crl, "-noout", "-CAfile", dir + "/ca.pem"});
  EXPECT_EQ(signature.exit_code, 0) << signature.err;
  EXPECT_NE(signature.err.find("verify OK"), std::string::npos) << signature.err;

  // The verify runs below are given the CRL as PEM, so the DER list is converted first. Both
  // certificates are checked against the same file.
  const std::string crlPem = dir + "/crl.pem";
  ASSERT_EQ(openssl({"crl", "-inform", "DER", "-in", crl, "-out", crlPem}).exit_code, 0);
  Outcome bad = openssl({"verify", "-crl_check", "-CAfile", dir + "/ca.pem", "-CRLfile", crlPem, dir + "/revoked.pem"});
  EXPECT_NE(bad.exit_code, 0);
  EXPECT_NE((bad.out + bad.err).find("certificate revoked"), std::string::npos) << bad.out << bad.err;
  Outcome good = openssl({"verify", "-crl_check", "-CAfile", dir + "/ca.pem", "-CRLfile", crlPem, dir + "/kept.pem"});
  EXPECT_EQ(good.exit_code, 0) << good.out << good.err;

  // The toolkit's own decoder: one entry, the serial's octets, the reason.
  CX509 decoded;
  uint32_t entries = 0;
  ASSERT_EQ(decoded.DecodeCRL(fromCa.data(), uint32_t(fromCa.size()), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &entries, nullptr),
            0);
  ASSERT_EQ(entries, 1u);
  const uint8_t* serial = nullptr;
  uint32_t serialLength = 0;
  ASSERT_EQ(decoded.CRLEntryInfo(0, &serial, &serialLength, nullptr, nullptr, nullptr), 0);
  // The decoder hands out the serial as octets, so it is compared with the octets libcrypto holds
  // and not as a number.
  const ASN1_INTEGER* want = X509_get0_serialNumber(revokedCert.get());
  EXPECT_EQ(Bytes(serial, serial + serialLength),
            Bytes(ASN1_STRING_get0_data(want), ASN1_STRING_get0_data(want) + ASN1_STRING_length(want)));
  uint32_t reason = 0;
  ASSERT_EQ(decoded.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, kKeyCompromise);

  // The next issue takes the next number.
  ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
  EXPECT_EQ(crlNumber(), number + 1);
}

TEST_F(RevocationTest, VersionZeroTakesTheFirstConfigurationOfTheHostedCA) {
  Controls controls;
  if (controls.KVRTestCapVersion == nullptr) GTEST_SKIP() << "client without test controls";
  const uint32_t srv1 = Directory::instance().tree().entryId(kSrv1Name);
  // From here to the reset the checks are EXPECTs, which do not leave the test, so the cap is
  // lifted even when one of them fails. A cap left in place would change how later tests issue.
  ASSERT_EQ(controls.KVRTestCapVersion(srv1, 16, 0), 0);
  const uint32_t before = crlNumber();
  // Whatever the caller names, the service issues for the configuration the CA lists.
  EXPECT_EQ(v_->IssueCRL(kVolume, 0), 0);
  EXPECT_EQ(crlNumber(), before + 1);
  ASSERT_EQ(controls.KVRTestResetControls(), 0);
  // Version 1 naming an object that is no configuration and lists none.
  EXPECT_EQ(v_->IssueCRL(kVolume, 0), KVR_ERR_ATTRIBUTE_NOT_FOUND);
  // Version 1 naming the CA object: its first listed configuration.
  EXPECT_EQ(v_->IssueCRL(kCaDn, 0), 0);
  // Two more than at the start: one issue at version 0 and one through the CA object. The refused
  // call between them took no number.
  EXPECT_EQ(crlNumber(), before + 2);
}

TEST_F(RevocationTest, RefusedRevocations) {
  // The CA's name as issuer, the signature of another key.
  p::PkeyPtr other(EVP_RSA_gen(2048));
  const p::X509Ptr ca = certificate(caCert);
  p::X509Ptr stranger(X509_new());
  X509_set_version(stranger.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(stranger.get()), 99);
  X509_gmtime_adj(X509_getm_notBefore(stranger.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(stranger.get()), 3600);
  X509_set_pubkey(stranger.get(), other.get());
  X509_set_subject_name(stranger.get(), X509_get_subject_name(ca.get()));
  X509_set_issuer_name(stranger.get(), X509_get_subject_name(ca.get()));
  X509_sign(stranger.get(), other.get(), EVP_sha256());
  Bytes strangerDer(size_t(i2d_X509(stranger.get(), nullptr)));
  unsigned char* w = strangerDer.data();
  i2d_X509(stranger.get(), &w);
  uint32_t result = 0xFF;
  EXPECT_EQ(revoke(strangerDer, kKeyCompromise, 0, nullptr, &result), VRIQ_ERR_VERIFY_FAILED);
  const Bytes der = issue("refused");
  const struct {
    const char* name;
    uint32_t reason;
    uint32_t reserved;
    int32_t rc;
  } cases[] = {
      {"unassigned reason 7", 7, 0, VRIQ_ERR_BAD_PARAMETER},
      {"delta-only reason 8", 8, 0, VRIQ_ERR_BAD_PARAMETER},
      {"reason past 10", 11, 0, VRIQ_ERR_BAD_PARAMETER},
      {"reserved number set", 1, 5, VRIQ_ERR_BAD_PARAMETER},
  };
  // The certificate is genuine and not yet revoked, so a refusal comes from the argument the row
  // varies: the reason or the reserved number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(v_->RevokeCertificate(kCaDn, 0, der.data(), uint32_t(der.size()), c.reason, 0, c.reserved,
                                    nullptr, &result),
              c.rc);
  }
  // With the last octet gone, the outer DER length runs past the input. The call therefore fails
  // at decoding, before there is a signature to check.
  Bytes truncated(der.begin(), der.end() - 1);
  EXPECT_EQ(v_->RevokeCertificate(kCaDn, 0, truncated.data(), uint32_t(truncated.size()), 1, 0, 0, nullptr,
                                  &result),
            VRIQ_ERR_DECODE);
  EXPECT_EQ(result, 0xFFu);

  // A user without rights on the CA may neither revoke nor issue.
  VRIQ user;
  ASSERT_EQ(user.SetTreeName(kTree), 0);
  ASSERT_EQ(user.DSLogin(kReadOnlyUser, kUserPassword), 0);
  EXPECT_EQ(user.RevokeCertificate(kCaDn, 0, der.data(), uint32_t(der.size()), 1, 0, 0, nullptr, &result),
            KVR_ERR_NO_ACCESS);
  EXPECT_EQ(user.IssueCRL(kConfig, 0), KVR_ERR_NO_ACCESS);
  // Nothing was recorded: the certificate is revoked fresh now.
  ASSERT_EQ(revoke(der, 1, 1700000000, nullptr, &result), 0);
  EXPECT_EQ(result, 0u);
}

// Each right the verbs need, granted one after the other to a user who may have the CA sign.
TEST_F(RevocationTest, EveryRightTheVerbsNeed) {
  kvr::TreeFixture& t = Directory::instance().tree();
  const char signerName[] = "CN=signer.O=ACME";
  ASSERT_EQ(t.addUser("O=ACME", "signer", kUserPassword), 0);
  ASSERT_EQ(t.grant(utf8(kCaDn), "KVRPKI:Public Key Certificate", signerName, KVR_ATTR_WRITE), 0);
  // With read access to the configuration in place, the refusals below come from missing write
  // rights and not from a configuration the user cannot read.
  ASSERT_EQ(t.grant(utf8(kConfig), "[All Attributes Rights]", signerName, KVR_ATTR_READ), 0);
  VRIQ signer;
  ASSERT_EQ(signer.SetTreeName(kTree), 0);
  ASSERT_EQ(signer.DSLogin(u"CN=signer.O=ACME", kUserPassword), 0);
  const Bytes der = issue("rights");
  uint32_t result = 0xFF;
  auto revokeAsSigner = [&] {
    return signer.RevokeCertificate(kCaDn, 0, der.data(), uint32_t(der.size()), 1, 0, 0, nullptr, &result);
  };
  EXPECT_EQ(revokeAsSigner(), KVR_ERR_NO_ACCESS);
  EXPECT_EQ(signer.IssueCRL(kConfig, 0), KVR_ERR_NO_ACCESS);
  // This one write right on the CA object turns the refused revocation into an accepted one.
  // Issuing needs more, as the loop below shows.
  ASSERT_EQ(t.grant(utf8(kCaDn), "kvrpkicertificateRevocationList", signerName, KVR_ATTR_WRITE), 0);
  EXPECT_EQ(revokeAsSigner(), 0);
  EXPECT_EQ(result, 0u);
  const uint32_t before = crlNumber();
  const struct {
    const char* attribute;
    std::string entry;
  } grants[] = {{"kvrpkiCRLNumber", utf8(kConfig)},         {"kvrpkiIssueTime", utf8(kConfig)},
                {"kvrpkiAttemptTime", utf8(kConfig)},       {"kvrpkiStatus", utf8(kConfig)},
                {"kvrpkiNextIssueTime", utf8(kConfig)},     {"certificateRevocationList", utf8(kPoint)}};
  // The attempt comes before the grant in each pass, so the sixth refusal happens with five of the
  // six rights already given. After the loop the issue goes through, and before + 1 shows that the
  // refused attempts used up no numbers.
  for (const auto& g : grants) {
    SCOPED_TRACE(g.attribute);
    EXPECT_EQ(signer.IssueCRL(kConfig, 0), KVR_ERR_NO_ACCESS);  // one right still missing
    ASSERT_EQ(t.grant(g.entry, g.attribute, signerName, KVR_ATTR_WRITE), 0);
  }
  EXPECT_EQ(signer.IssueCRL(kConfig, 0), 0);
  EXPECT_EQ(crlNumber(), before + 1);
}

TEST_F(RevocationTest, TenThousandRevocationsInOneList) {
  const uint32_t caEntry = Directory::instance().tree().entryId(utf8(kCaDn));
  {
    // The records go straight into the store, which spares ten thousand certificates. The schema
    // is ensured before the inserts, one transaction covers them, and the inner scope closes the
    // store again before the client issues from it.
    kvr::Call call;
    ASSERT_EQ(call.rc, 0);
    ASSERT_EQ(kvr::services::ensureRevocationSchema(call.engine.db), 0);
    kvr::Transaction t(call.engine.db);
    for (uint32_t i = 0; i < 10000; ++i) {
      // DER INTEGER 0x10000 + i: three octets.
      const uint32_t s = 0x10000 + i;
      // Tag 02, length 03, then the value: i = 0 gives 01 00 00 and i = 9999 gives 01 27 0F. The
      // first octet stays 01, so the number is positive without a leading zero octet.
      const Bytes serial = {0x02, 0x03, uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)};
      bool already = false;
      // i % 7 runs through reasons 0 to 6 and so stays below 7, which RevokeCertificate refuses as
      // unassigned.
      ASSERT_EQ(kvr::services::recordRevocation(call.engine.db, caEntry, serial, 1700000000 + i, i % 7, u"",
                                                already),
                0);
    }
    ASSERT_EQ(t.commit(), 0);
  }
  ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
  crl_List* list = nullptr;
  ASSERT_EQ(readCRLWithKVR(kCaDn, &list, 0, static_cast<uint32_t>(v_->mContext), 0), 0);
  ASSERT_NE(list, nullptr);
  const Bytes der(list->first->buffer, list->first->buffer + list->first->length);
  VRIQT_FreeCRLList(list);
  CX509 decoded;
  uint32_t entries = 0;
  ASSERT_EQ(decoded.DecodeCRL(der.data(), uint32_t(der.size()), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &entries, nullptr),
            0);
  // At least, not exactly: certificates that earlier tests revoked for the same CA are in the list
  // as well.
  EXPECT_GE(entries, 10000u);
  // libcrypto agrees on the count and the signature.
  const unsigned char* q = der.data();
  p::X509CrlPtr crl(d2i_X509_CRL(nullptr, &q, long(der.size())));
  ASSERT_TRUE(crl);
  EXPECT_EQ(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl.get())), int(entries));
  EXPECT_EQ(X509_CRL_verify(crl.get(), X509_get0_pubkey(certificate(caCert).get())), 1);
}

// Two configurations of one CA issue CRLs of the same issuer and scope: one sequence of
// numbers, each configuration still keeping the number it issued last.
TEST_F(RevocationTest, NumbersGrowAcrossTheConfigurationsOfOneCA) {
  constexpr char16_t kSecond[] = u"CN=Second.CN=CRLs.O=ACME";
  ASSERT_EQ(v_->CreateCRLConfiguration(0, u"CN=Second", kContainer, kSrv1), 0);
  ASSERT_EQ(v_->SetCertificateAuthorityDN(kSecond, kCaDn), 0);
  std::vector<long long> numbers;
  // Main issues three times and Second once, so numbers[0] to numbers[2] are Main's and numbers[3]
  // is Second's. They are read from the CA object, which both configurations write to.
  for (const char16_t* config : {kConfig, kConfig, kConfig, kSecond}) {
    ASSERT_EQ(v_->IssueCRL(config, 0), 0);
    numbers.push_back(opensslCrlNumber(octets(*v_, kCaDn, u"kvrpkicertificateRevocationList")));
    ASSERT_GT(numbers.back(), 0);
  }
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]) << i;
  EXPECT_EQ(crlNumber(), uint32_t(numbers[2]));
  uint32_t second = 0;
  ASSERT_EQ(v_->GetCRLConfigurationInfo(kSecond, nullptr, &second, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(second, uint32_t(numbers[3]));
  // Main's next CRL follows Second's.
  ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
  // With 5, 6, 7 from Main and 8 from Second, Main still holds 7, yet its next CRL is 9. Counting
  // on from its own number would give 8 a second time.
  EXPECT_EQ(crlNumber(), uint32_t(numbers[3] + 1));
  // A store that kept no count for the CA (one written before the count was kept) goes on
  // past the CRL the CA object holds, not from Second's own number.
  {
    kvr::Call call;
    ASSERT_EQ(call.rc, 0);
    // In the same example the CA object now holds 9 and Second holds 8. With the count gone, the
    // next number has to be 10, that is numbers[3] + 2; going on from Second's own 8 would repeat
    // 9.
    kvr::Stmt forget(call.engine.db, "DELETE FROM pki_crl_numbers");
    ASSERT_TRUE(forget.run());
  }
  ASSERT_EQ(v_->IssueCRL(kSecond, 0), 0);
  EXPECT_EQ(opensslCrlNumber(octets(*v_, kCaDn, u"kvrpkicertificateRevocationList")), numbers[3] + 2);
}

// The interval is word 1 times word 2 seconds: one whose product or next issue time cannot
// be written is refused before anything changes.
TEST_F(RevocationTest, IntervalsThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
  struct Case {
    const char* name;
    uint32_t word1, word2;
    int32_t rc;
  };
  // 0xFFFFFFFF squared is about 1.8e19, above the 63-bit limit of about 9.2e18. Times 60 it is
  // 257698037700 seconds, some 8166 years, which ends past 9999. Times 1 it is about 136 years,
  // which a CRL can express.
  const Case cases[] = {
      {"product past 63 bits", 0xFFFFFFFF, 0xFFFFFFFF, VRIQ_ERR_BAD_PARAMETER},
      {"next issue past the year 9999", 0xFFFFFFFF, 60, VRIQ_ERR_BAD_PARAMETER},
      {"136 years", 0xFFFFFFFF, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t before = crlNumber();
    const Bytes file = fileBytes(crlFile()), onCa = octets(*v_, kCaDn, u"kvrpkicertificateRevocationList");
    // Setting the interval succeeds for all three rows; the words are judged when a CRL is issued.
    // The number, the file and the CA's list are therefore read before the attempt and compared
    // after it.
    ASSERT_EQ(v_->SetTimeInterval(kConfig, c.word1, c.word2), 0);
    EXPECT_EQ(v_->IssueCRL(kConfig, 0), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(crlNumber(), before);
      EXPECT_TRUE(fileBytes(crlFile()) == file) << "the file changed";
      EXPECT_TRUE(octets(*v_, kCaDn, u"kvrpkicertificateRevocationList") == onCa) << "the CA's CRL changed";
    } else {
      EXPECT_EQ(crlNumber(), before + 1);
      uint32_t next = 0;
      ASSERT_EQ(v_->GetCRLConfigurationInfo(kConfig, nullptr, nullptr, nullptr, nullptr, &next, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                0);
      EXPECT_EQ(next, 0xFFFFFFFFu);  // the 32-bit time saturates
    }
  }
  // Puts back the interval from SetUp, since the tests that follow issue from the same
  // configuration.
  ASSERT_EQ(v_->SetTimeInterval(kConfig, 12, 3600), 0);
}

// A process killed at any step of an issue leaves no two different CRLs of one number (in
// the store, on the CA object, on the distribution point, in the file), nor a temporary
// file once the next issue ran; the next issue publishes the next number everywhere.
TEST_F(RevocationTest, AnIssueKilledAtAnyStepNeverForksTheCRL) {
  std::map<long long, Bytes> seen;  // every CRL seen anywhere, by number
  auto look = [&](const char* when) {
    SCOPED_TRACE(when);
    const Bytes places[] = {octets(*v_, kCaDn, u"kvrpkicertificateRevocationList"),
                            octets(*v_, kPoint, u"certificateRevocationList"), fileBytes(crlFile())};
    for (const Bytes& der : places) {
      // A place that gave no octets has nothing to compare and is passed over. A place that still
      // holds an older CRL is fine too, because lists are compared under their own number.
      if (der.empty()) continue;
      const unsigned char* q = der.data();
      p::X509CrlPtr crl(d2i_X509_CRL(nullptr, &q, long(der.size())));
      ASSERT_TRUE(crl);
      p::Asn1IntegerPtr n(
          static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl.get(), NID_crl_number, nullptr, nullptr)));
      ASSERT_TRUE(n);
      // emplace does not replace an entry that is already there. For a number seen before, it
      // therefore points at the first list seen with it, and the bytes have to be the same.
      const auto [it, fresh] = seen.emplace(ASN1_INTEGER_get(n.get()), der);
      EXPECT_TRUE(fresh || it->second == der) << "two CRLs numbered " << it->first;
    }
  };
  const std::string folder = std::filesystem::path(crlFile()).parent_path().string();
  ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
  look("before");
  struct Case {
    const char* name;
    uint32_t step;
  };
  // The file is handled after the commit, so at the first two steps the directory has the new CRL
  // while main.crl still has the previous one. look() accepts that, as the two carry different
  // numbers.
  const Case cases[] = {{"after the commit", KVR_TEST_CRL_COMMITTED},
                        {"with the file written beside its name", KVR_TEST_CRL_FILE_WRITTEN},
                        {"after the rename", KVR_TEST_CRL_FILE_RENAMED}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "killed-" + std::to_string(round++);
    uint32_t result = 0;
    ASSERT_EQ(revoke(issue(name.c_str()), kKeyCompromise, 0, nullptr, &result), 0);
    // The child reads the administrator's DN and password as two lines of standard input and works
    // on the same store as this process.
    const Outcome killed = runProgram({CRL_ISSUE_CHILD, utf8(kConfig), std::to_string(c.step)},
                                      utf8(kAdmin) + "\n" + kAdminPassword + "\n");
    // When the child ends by itself it returns 0, 2 or 3, even after a refused issue. -1 therefore
    // tells that it was cut short and that the round tests what it claims to.
    ASSERT_EQ(killed.exit_code, -1) << killed.out << killed.err;
    look("after the kill");
    // Another revocation: a CRL the next issue makes differs from any the killed one made.
    ASSERT_EQ(revoke(issue((name + "-next").c_str()), kKeyCompromise, 0, nullptr, &result), 0);
    // Read after the kill, so it already includes the number of the interrupted issue: the commit
    // came before each of the three steps.
    const uint32_t committed = crlNumber();
    ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
    look("after the next issue");
    EXPECT_EQ(crlNumber(), committed + 1);
    ASSERT_TRUE(seen.count(committed + 1));
    const Bytes& next = seen[committed + 1];
    EXPECT_TRUE(octets(*v_, kCaDn, u"kvrpkicertificateRevocationList") == next) << "on the CA object";
    EXPECT_TRUE(octets(*v_, kPoint, u"certificateRevocationList") == next) << "on the distribution point";
    EXPECT_TRUE(fileBytes(crlFile()) == next) << "in the file";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string(), "main.crl") << "left behind: " << entry.path();
  }
  // A child that is not stopped issues as the library does.
  const uint32_t committed = crlNumber();
  const Outcome whole = runProgram({CRL_ISSUE_CHILD, utf8(kConfig), "0"}, utf8(kAdmin) + "\n" + kAdminPassword + "\n");
  EXPECT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_TRUE(whole.has("issued 0")) << whole.out << whole.err;
  EXPECT_EQ(crlNumber(), committed + 1);
}

// A file place that cannot take the file (a link or a file on the way, a folder under the
// name) is refused before anything is issued: the file is written only after the commit.
TEST_F(RevocationTest, AFilePlaceThatCannotTakeTheFileIsRefusedBeforeTheIssue) {
  constexpr char16_t kPlaced[] = u"CN=Placed.CN=CRLs.O=ACME";
  ASSERT_EQ(v_->CreateCRLConfiguration(0, u"CN=Placed", kContainer, kSrv1), 0);
  ASSERT_EQ(v_->SetCertificateAuthorityDN(kPlaced, kCaDn), 0);
  const std::string volume = dir + "/volumes/CN=VOL1.O=ACME.T=ACME", outside = dir + "/outside";
  std::filesystem::create_directories(volume);
  std::filesystem::create_directories(outside);
  // If the link were followed, the file would land in outside, which lies beyond the volume. The
  // check after each case that this folder is empty would show it.
  std::filesystem::create_directory_symlink(outside, volume + "/linked");
  std::ofstream(volume + "/plain") << "x";
  std::filesystem::create_directories(volume + "/folder/placed.crl");
  struct Case {
    const char* name;
    const char16_t* path;
  };
  const Case cases[] = {{"a link on the way", u"linked\\placed.crl"},
                        {"a file on the way", u"plain\\placed.crl"},
                        {"a folder under the name", u"folder\\placed.crl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(v_->SetCRLFileName(kPlaced, 0, kVolume, c.path), 0);
    const Bytes onCa = octets(*v_, kCaDn, u"kvrpkicertificateRevocationList");
    EXPECT_EQ(v_->IssueCRL(kPlaced, 0), VRIQ_ERR_BAD_PARAMETER);
    EXPECT_TRUE(octets(*v_, kCaDn, u"kvrpkicertificateRevocationList") == onCa) << "issued all the same";
    EXPECT_TRUE(std::filesystem::is_empty(outside));
  }
  // Nothing has made the folder "placed" before this, so the successful issue also shows that
  // missing folders on the way are created.
  ASSERT_EQ(v_->SetCRLFileName(kPlaced, 0, kVolume, u"placed\\placed.crl"), 0);
  EXPECT_EQ(v_->IssueCRL(kPlaced, 0), 0);
  EXPECT_TRUE(fileBytes(volume + "/placed/placed.crl") == octets(*v_, kCaDn, u"kvrpkicertificateRevocationList"));
}

// Issues of one configuration from processes at once: the file ends with the CRL the store
// holds, never an older one.
TEST_F(RevocationTest, IssuesFromProcessesAtOnceLeaveTheFileAtTheLatestCRL) {
  const uint32_t before = crlNumber();
  std::string script;
  // Four pipelines run in the background, each child issuing five times, which makes 20. The DNs
  // and the password travel in environment variables, so the script needs no quoting of their
  // contents.
  for (int i = 0; i < 4; ++i)
    script += "printf '%s\\n%s\\n' \"$ADMIN\" \"$PASSWORD\" | \"$CHILD\" \"$CONFIG\" 0 5 & ";
  script += "wait";
  const Outcome all = runProgram({"/bin/sh", "-c", script}, "",
                                 {"ADMIN=" + utf8(kAdmin), std::string("PASSWORD=") + kAdminPassword,
                                  std::string("CHILD=") + CRL_ISSUE_CHILD, "CONFIG=" + utf8(kConfig)});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  // A plain wait returns 0 whatever the children did, so the exit code above says little about
  // them. The 20 lines "issued 0" show that the issues succeeded, and before + 20 shows that no
  // number was skipped or used twice.
  EXPECT_EQ(all.count("issued 0"), 20) << all.out << all.err;
  EXPECT_EQ(crlNumber(), before + 20);
  const Bytes latest = octets(*v_, kCaDn, u"kvrpkicertificateRevocationList");
  EXPECT_EQ(opensslCrlNumber(latest), static_cast<long long>(before) + 20);
  EXPECT_TRUE(fileBytes(crlFile()) == latest);
  EXPECT_TRUE(octets(*v_, kPoint, u"certificateRevocationList") == latest);
}

// The same road through a handle: the result is the thirteenth argument, the words between
// are not read, and the configuration's texts come back through the interface.
TEST_F(RevocationTest, ThroughTheCInterface) {
  VRIQ_HANDLE h = 0;
  ASSERT_EQ(VRIQCreateContext(&h), 0);
  ASSERT_EQ(VRIQSetTreeName(h, kTree), 0);
  ASSERT_EQ(VRIQDSLogin(h, kAdmin, kAdminPassword), 0);
  const Bytes csr = request("through-c");
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(VRIQGenerateCertificateFromCSR(h, kSrv1, csr.data(), uint32_t(csr.size()), u"CN=through-c.O=ACME",
                                           kSha256, 0, now - 60, now + 86400, nullptr, nullptr, nullptr, nullptr,
                                           nullptr),
            0);
  uint32_t size = 0;
  const uint8_t* cert = nullptr;
  ASSERT_EQ(VRIQCertInfo(h, &size, &cert), 0);
  const Bytes der(cert, cert + size);
  ASSERT_TRUE(writePem(dir + "/through-c.pem", certificate(der).get()));

  int junk = 0;  // the unused words point here: nothing may write through them
  // The two presets differ so that a result written to the wrong place is noticed: result has to
  // change from 0xFF to 0, while the argument after it has to keep 0xEE.
  uint32_t result = 0xFF, unusedResult = 0xEE;
  ASSERT_EQ(VRIQRevokeCertificate(h, kCaDn, 0, der.data(), uint32_t(der.size()), kKeyCompromise, 0, 0, u"via C",
                                  &junk, &junk, &junk, &junk, &result, &unusedResult),
            0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(unusedResult, 0xEEu);
  EXPECT_EQ(junk, 0);
  // The same call with null for the unused words and for the last argument, which has to work as
  // well as pointers do.
  ASSERT_EQ(VRIQRevokeCertificate(h, kCaDn, 0, der.data(), uint32_t(der.size()), kSuperseded, 0, 0, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &result, nullptr),
            0);
  EXPECT_EQ(result, 1u);  // already revoked

  const uint32_t before = crlNumber();
  ASSERT_EQ(VRIQIssueCRL(h, kConfig, 0), 0);
  uint32_t number = 0, points = 0;
  const VRIQ_UNIT* pointDN = nullptr;
  ASSERT_EQ(VRIQGetCRLConfigurationInfo(h, kConfig, nullptr, &number, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, &points, &pointDN, nullptr),
            0);
  EXPECT_EQ(number, before + 1);
  const VRIQ_UNIT* text = nullptr;
  // The index picks from the texts fetched by the information call just above, so that call has to
  // come first. One text was configured: 0 finds it, and 50 is refused as a bad parameter.
  ASSERT_EQ(VRIQCRLDistributionPoint(h, 0, &text), 0);
  EXPECT_EQ(std::u16string(text), u"http://crl.acme.test/main.crl");
  EXPECT_EQ(VRIQCRLDistributionPoint(h, 50, &text), VRIQ_ERR_BAD_PARAMETER);

  // openssl refuses the revoked certificate against the list just issued.
  const std::string crlPem = dir + "/through-c.crl.pem";
  // Here openssl gets the file the service wrote on the volume and not a copy read through the
  // directory, so the published file itself is put to use.
  ASSERT_EQ(openssl({"crl", "-inform", "DER", "-in", crlFile(), "-out", crlPem}).exit_code, 0);
  Outcome bad = openssl({"verify", "-crl_check", "-CAfile", dir + "/ca.pem", "-CRLfile", crlPem, dir + "/through-c.pem"});
  EXPECT_NE(bad.exit_code, 0);
  EXPECT_NE((bad.out + bad.err).find("certificate revoked"), std::string::npos) << bad.out << bad.err;
  VRIQFreeContext(h);
}

}  // namespace
}  // namespace vriqtest
