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

#include "../common/ca_tree_bench.h"
#include "../common/least_time_reporter.h"

namespace {

constexpr int kKeyBits = 2048;
const char16_t* const kServer = kCaTreeServer;
constexpr char16_t kUser[] = u"CN=bench.O=ACME";

struct Setup : CaTree {
  unsigned next = 0;
};

Setup g;

// The shared tree and CAs, with a replica on SRV1 and the user the certificates are for.
bool setUp() {
  CaTreeOptions o{"user_cert", "vriq-user-cert-XXXXXX", kKeyBits};
  o.replica = true;
  o.extraUser = "bench";
  return setUpCaTree(g, o);
}

// What the service does, with OpenSSL alone: a new key, the certificate for it, encoded.
bool createWithOpenSSL() {
  EVP_PKEY* key = EVP_RSA_gen(kKeyBits);
  X509* cert = X509_new();
  bool ok = key != nullptr && cert != nullptr;
  if (ok) {
    startOpenSslCertificate(g, cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1, -1, 0);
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
  tearDownCaTree(g);
  return status;
}
