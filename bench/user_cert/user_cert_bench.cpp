// CreateUserCertificate end to end (nickname check on the user entry, Create KeyPair framed
// and sent over function 93, the service generating an RSA 2048 key, sealing it, issuing
// the certificate as the tree's CA and writing it with its record to the user entry, the
// reply read) against OpenSSL alone generating an RSA 2048 key and signing the same
// certificate with a CA key of the same size. RSA key generation dominates both and its
// time varies widely from key to key, so each side runs one creation per repetition, at
// least 100 repetitions, and the summary compares the medians; goal: at most 1.10.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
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
constexpr char16_t kUser[] = u"CN=bench.O=ACME";

struct Setup {
  std::string dir;
  std::unique_ptr<kvr::TreeFixture> tree;
  std::unique_ptr<VRIQ> context;
  EVP_PKEY* caKey = nullptr;  // OpenSSL's side
  X509* caCert = nullptr;
  uint32_t from = 0, to = 0;
  unsigned next = 0;
};

Setup g;

bool fail(const char* what, int code) {
  std::fprintf(stderr, "user_cert: %s failed: %d\n", what, code);
  return false;
}

// A fresh tree in a store of its own, the library bound to the directory client, the CA.
bool setUp() {
  const char* base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm/vriq-user-cert-XXXXXX" : "/tmp/vriq-user-cert-XXXXXX";
  std::string tmpl = base;
  if (mkdtemp(tmpl.data()) == nullptr) return fail("mkdtemp", -1);
  g.dir = tmpl;
  const std::string db = g.dir + "/tree.db";
  setenv("KVR_TREE_DB", db.c_str(), 1);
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
  if (rc == 0) rc = t.addReplica("O=ACME", "CN=SRV1.OU=Servers.O=ACME", 0);
  if (rc == 0) rc = t.addUser("O=ACME", "admin", password);
  if (rc == 0) rc = t.addUser("O=ACME", "bench", password);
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

// What the service does, with OpenSSL alone: a new key, the certificate for it, encoded.
bool createWithOpenSSL() {
  EVP_PKEY* key = EVP_RSA_gen(kKeyBits);
  X509* cert = X509_new();
  bool ok = key != nullptr && cert != nullptr;
  if (ok) {
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_set_issuer_name(cert, X509_get_subject_name(g.caCert));
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1, -1, 0);
    ASN1_TIME_set(X509_getm_notBefore(cert), g.from);
    ASN1_TIME_set(X509_getm_notAfter(cert), g.to);
    X509_set_pubkey(cert, key);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, g.caCert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_authority_key_identifier, "keyid");
    if (ext != nullptr) X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    ok = X509_sign(cert, g.caKey, EVP_sha256()) > 0;
  }
  unsigned char* der = nullptr;
  ok = ok && i2d_X509(cert, &der) > 0;
  OPENSSL_free(der);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

bool createWithLibrary(std::u16string& nickname) {
  nickname = u"n";
  for (char ch : std::to_string(g.next++)) nickname.push_back(char16_t(ch));
  VRIQ& v = *g.context;
  return v.CreateUserCertificate(kServer, nullptr, kUser, nickname.c_str(), 1, kKeyBits, u"CN=bench.O=ACME", 8, 0,
                                 g.from, g.to, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
         v.NumberOfUserCerts() == 1;
}

void BM_library(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string nickname;
    if (!createWithLibrary(nickname)) state.SkipWithError("CreateUserCertificate failed");
    // The entry stays as small as before, outside the time.
    state.PauseTiming();
    g.context->DeleteUserCertificate(kUser, nickname.c_str(), 0);
    state.ResumeTiming();
  }
}

void BM_openssl(benchmark::State& state) {
  for (auto _ : state)
    if (!createWithOpenSSL()) state.SkipWithError("OpenSSL creation failed");
}

// Every repetition's time, for the medians.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  double median(const std::string& name) {
    std::vector<double>& t = times[name];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> times;
};

}  // namespace

constexpr int kRepetitions = 101;

int main(int argc, char** argv) {
  initializeInterleaved(argc, argv);
  const bool ready = setUp();
  int status = 1;
  if (ready) {
    BENCHMARK(BM_library)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(false);
    BENCHMARK(BM_openssl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(false);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.median("BM_library"), theirs = reporter.median("BM_openssl");
    if (ours > 0 && theirs > 0) {
      std::printf("\nper certificate (median wall time of %d): library %.2f ms, OpenSSL alone %.2f ms\n",
                  kRepetitions, ours, theirs);
      std::printf("ratio library / OpenSSL: %.3f (goal <= 1.10)\n", ours / theirs);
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
