// GenerateCertificateFromCSR end to end (request built and framed, sent over function 93,
// the service verifying the request and signing as the tree's CA, the reply read, the
// certificate decoded) against OpenSSL alone verifying the same request and signing the
// same certificate with a CA key of the same size. The summary prints both times and their
// ratio; goal: at most 1.25.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/bind_directory_client.h"
#include "../common/least_time_reporter.h"
#include "admin/tree_fixture.h"
#include "core/context/vriq.h"

namespace {

constexpr int kKeyBits = 2048;
constexpr char16_t kServer[] = u"CN=SRV1.OU=Servers.O=ACME";

struct Setup {
  std::string dir;
  std::unique_ptr<kvr::TreeFixture> tree;
  std::unique_ptr<VRIQ> context;
  std::vector<uint8_t> csr;
  EVP_PKEY* caKey = nullptr;  // OpenSSL's side
  X509* caCert = nullptr;
  uint32_t from = 0, to = 0;
};

Setup g;

// extendedKeyUsage serverAuth, as a further extension.
const uint8_t kEku[] = {0x30, 0x13, 0x06, 0x03, 0x55, 0x1D, 0x25, 0x04, 0x0C, 0x30, 0x0A,
                        0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
const uint8_t kUsage[2] = {0xA0, 0x00};  // digitalSignature, keyEncipherment
const char16_t kDns[] = u"www.acme.test";
const uint8_t kIp[4] = {10, 1, 2, 3};

bool fail(const char* what, int code) {
  std::fprintf(stderr, "issue: %s failed: %d\n", what, code);
  return false;
}

std::vector<uint8_t> makeRequest() {
  EVP_PKEY* key = EVP_RSA_gen(kKeyBits);
  X509_REQ* req = X509_REQ_new();
  X509_NAME* name = X509_REQ_get_subject_name(req);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("www.acme.test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1, -1, 0);
  X509_REQ_set_pubkey(req, key);
  X509_REQ_sign(req, key, EVP_sha256());
  unsigned char* der = nullptr;
  const int n = i2d_X509_REQ(req, &der);
  std::vector<uint8_t> out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  X509_REQ_free(req);
  EVP_PKEY_free(key);
  return out;
}

// A fresh tree in a store of its own, the library bound to the directory client, the CA.
bool setUp() {
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/vriq-issue-XXXXXX" : "/tmp/vriq-issue-XXXXXX";
  std::string tmpl = base;
  if (mkdtemp(tmpl.data()) == nullptr) return fail("mkdtemp", -1);
  g.dir = tmpl;
  const std::string db = g.dir + "/tree.db";
  setenv("KVR_TREE_DB", db.c_str(), 1);
  // A password for this run only.
  unsigned char raw[16];
  RAND_bytes(raw, sizeof raw);
  char password[33];
  for (int i = 0; i < 16; ++i) std::snprintf(password + 2 * i, 3, "%02x", raw[i]);

  g.tree = std::make_unique<kvr::TreeFixture>(db);
  kvr::TreeFixture& t = *g.tree;
  int32_t rc = t.status();
  if (rc == 0) rc = t.initTree("ACME");
  if (rc == 0) rc = t.addOrganization("ACME");
  if (rc == 0) rc = t.addContainer("O=ACME", "Servers");
  if (rc == 0) rc = t.addServer("OU=Servers.O=ACME", "SRV1");
  if (rc == 0) rc = t.addUser("O=ACME", "admin", password);
  if (rc == 0) rc = t.grant("O=ACME", "[Entry Rights]", "CN=admin.O=ACME", KVR_ENTRY_SUPERVISOR);
  if (rc == 0) rc = t.grant("O=ACME", "[All Attributes Rights]", "CN=admin.O=ACME", KVR_ATTR_SUPERVISOR);
  if (rc == 0) rc = t.addSecurityContainer("CN=admin.O=ACME", "CN=SRV1.OU=Servers.O=ACME");
  if (rc != 0) return fail("provisioning", rc);

  if (!bindDirectoryClientBesideProgram()) return fail("binding libkvrsdk.so", -1);

  g.context = std::make_unique<VRIQ>();
  VRIQ& v = *g.context;
  rc = v.GetCcode();
  if (rc == 0) rc = v.SetTreeName(u"ACME");
  if (rc == 0) rc = v.DSLogin(u"CN=admin.O=ACME", password);
  OPENSSL_cleanse(password, sizeof password);
  g.from = static_cast<uint32_t>(std::time(nullptr)) - 60;
  g.to = g.from + 365 * 86400;
  const char16_t* caDN = nullptr;
  if (rc == 0)
    rc = v.CreateOrganizationalCA(kServer, u"TreeCA", 1, kKeyBits, u"CN=TreeCA.O=ACME", 8, 0, g.from, g.to, 0, 0,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, &caDN, 0);
  if (rc != 0) return fail("the CA", rc);

  g.csr = makeRequest();
  // OpenSSL's own CA of the same key size.
  g.caKey = EVP_RSA_gen(kKeyBits);
  g.caCert = X509_new();
  X509_set_version(g.caCert, 2);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(g.caCert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("TreeCA"), -1, -1, 0);
  X509_set_issuer_name(g.caCert, X509_get_subject_name(g.caCert));
  X509_gmtime_adj(X509_getm_notBefore(g.caCert), 0);
  X509_gmtime_adj(X509_getm_notAfter(g.caCert), 86400);
  X509_set_pubkey(g.caCert, g.caKey);
  X509_sign(g.caCert, g.caKey, EVP_sha256());
  return true;
}

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// What the service does, with OpenSSL alone: verify the request, issue, encode, decode.
bool issueWithOpenSSL() {
  const unsigned char* p = g.csr.data();
  X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(g.csr.size()));
  EVP_PKEY* key = req != nullptr ? X509_REQ_get_pubkey(req) : nullptr;
  bool ok = key != nullptr && X509_REQ_verify(req, key) == 1;
  X509* cert = X509_new();
  if (ok) {
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_set_issuer_name(cert, X509_get_subject_name(g.caCert));
    X509_set_subject_name(cert, X509_REQ_get_subject_name(req));
    ASN1_TIME_set(X509_getm_notBefore(cert), g.from);
    ASN1_TIME_set(X509_getm_notAfter(cert), g.to);
    X509_set_pubkey(cert, key);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, g.caCert, cert, nullptr, nullptr, 0);
    addExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert, &ctx, NID_subject_alt_name, "DNS:www.acme.test,IP:10.1.2.3");
    addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    addExtension(cert, &ctx, NID_authority_key_identifier, "keyid");
    ok = X509_sign(cert, g.caKey, EVP_sha256()) > 0;
  }
  unsigned char* der = nullptr;
  const int n = ok ? i2d_X509(cert, &der) : -1;
  const unsigned char* q = der;
  X509* decoded = n > 0 ? d2i_X509(nullptr, &q, n) : nullptr;
  ok = decoded != nullptr;
  X509_free(decoded);
  OPENSSL_free(der);
  X509_free(cert);
  EVP_PKEY_free(key);
  X509_REQ_free(req);
  return ok;
}

bool issueWithLibrary() {
  const VRIQ_Extension keyUsage{0, 2, kUsage};
  const VRIQ_AltName names[] = {{2, sizeof kDns - 2, reinterpret_cast<const uint8_t*>(kDns)}, {7, 4, kIp}};
  const VRIQ_ExtAltNames alt{0, 2, names};
  const VRIQ_ASN1_Extensions eku{0, sizeof kEku, kEku, nullptr};
  VRIQ& v = *g.context;
  if (v.GenerateCertificateFromCSR(kServer, g.csr.data(), static_cast<uint32_t>(g.csr.size()), nullptr, 8, 0, g.from,
                                   g.to, &keyUsage, nullptr, &alt, nullptr, &eku) != 0)
    return false;
  const unsigned char* q = v.Cert();
  X509* decoded = d2i_X509(nullptr, &q, static_cast<long>(v.CertSize()));
  const bool ok = decoded != nullptr;
  X509_free(decoded);
  return ok;
}

void BM_library(benchmark::State& state) {
  for (auto _ : state)
    if (!issueWithLibrary()) state.SkipWithError("GenerateCertificateFromCSR failed");
}

void BM_openssl(benchmark::State& state) {
  for (auto _ : state)
    if (!issueWithOpenSSL()) state.SkipWithError("OpenSSL issue failed");
}

}  // namespace

constexpr int kRepetitions = 5;

int main(int argc, char** argv) {
  initializeInterleaved(argc, argv);
  const bool ready = setUp();
  int status = 1;
  if (ready) {
    BENCHMARK(BM_library)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
    BENCHMARK(BM_openssl)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.nanoseconds["BM_library"], theirs = reporter.nanoseconds["BM_openssl"];
    if (ours > 0 && theirs > 0) {
      std::printf("\nper certificate (least CPU time of %d): library %.1f us, OpenSSL alone %.1f us\n", kRepetitions,
                  ours / 1e3, theirs / 1e3);
      std::printf("ratio library / OpenSSL: %.3f (goal <= 1.25)\n", ours / theirs);
    }
    status = 0;
  }
  g.context.reset();
  EVP_PKEY_free(g.caKey);
  X509_free(g.caCert);
  g.tree.reset();
  if (!g.dir.empty()) std::filesystem::remove_all(g.dir);
  return status;
}
