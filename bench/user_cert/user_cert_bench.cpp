// CreateUserCertificate end to end (nickname check on the user entry, Create KeyPair framed
// and sent over function 93, the service generating an RSA 2048 key, sealing it, issuing
// the certificate as the tree's CA and writing it with its record to the user entry, the
// reply read; the store on disk in the build folder) against OpenSSL alone generating an
// RSA 2048 key and signing the same certificate (key usage, key identifiers) with a CA key
// of the same size.
//
// RSA key generation dominates both and its time varies widely from key to key, so it is
// timed apart on both sides: this program defines EVP_PKEY_Q_keygen (what EVP_RSA_gen
// calls), which the stand-in's service and OpenSSL's side both reach, and which times the
// call of libcrypto's own. Each side makes one certificate per repetition, 101 repetitions
// interleaved at random, in wall time. The summary compares the medians of the rest (all
// but key generation), goal at most 2, and of the whole, goal at most 1.10.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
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

using Clock = std::chrono::steady_clock;

double keyGenerationSeconds = 0;  // all the key generation of the process so far

}  // namespace

// The key generation of both sides, timed. Every key type of EVP_PKEY_Q_keygen takes at
// most one further argument (RSA a size_t, EC a curve name): passed on as it came.
extern "C" EVP_PKEY* EVP_PKEY_Q_keygen(OSSL_LIB_CTX* libctx, const char* propq, const char* type, ...) {
  using Keygen = EVP_PKEY* (*)(OSSL_LIB_CTX*, const char*, const char*, ...);
  static const auto real = reinterpret_cast<Keygen>(dlsym(RTLD_NEXT, "EVP_PKEY_Q_keygen"));
  va_list args;
  va_start(args, type);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (real == nullptr) return nullptr;
  const auto start = Clock::now();
  EVP_PKEY* key = real(libctx, propq, type, argument);
  keyGenerationSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  return key;
}

namespace {

constexpr int kKeyBits = 2048;
const char16_t* const kServer = kCaTreeServer;
constexpr char16_t kUser[] = u"CN=bench.O=ACME";

struct Setup : CaTree {
  unsigned next = 0;
};

Setup g;

// Wall time in milliseconds of each repetition, whole and key generation, per side.
struct Times {
  std::vector<double> whole, keyGeneration;
};
std::map<std::string, Times> times;

// The shared tree and CAs, with a replica on SRV1 and the user the certificates are for.
bool setUp() {
  CaTreeOptions o{"user_cert", "vriq-user-cert-XXXXXX", kKeyBits};
  o.replica = true;
  o.extraUser = "bench";
  // On disk, as a user has it; VRIQ_BENCH_STORE=shm keeps it in /dev/shm, without fsyncs.
  const char* place = std::getenv("VRIQ_BENCH_STORE");
  o.onDisk = place == nullptr || std::string(place) != "shm";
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
    // The extensions of the service's user certificates.
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, g.caCert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* usage = X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    ok = usage != nullptr && X509_add_ext(cert, usage, -1) == 1 && addKeyIdentifiers(g, cert);
    X509_EXTENSION_free(usage);
    ok = ok && X509_sign(cert, g.caKey, EVP_sha256()) > 0;
  }
  unsigned char* der = nullptr;
  ok = ok && i2d_X509(cert, &der) > 0;
  OPENSSL_free(der);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

std::u16string nextNickname() {
  std::u16string name(1, u'n');
  for (char ch : std::to_string(g.next++)) name.push_back(char16_t(ch));
  return name;
}

bool createWithLibrary(const std::u16string& nickname) {
  VRIQ& v = *g.context;
  return v.CreateUserCertificate(kServer, nullptr, kUser, nickname.c_str(), 1, kKeyBits, u"CN=bench.O=ACME", 8, 0,
                                 g.from, g.to, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
         v.NumberOfUserCerts() == 1;
}

// Runs one creation and keeps its times.
template <typename Create>
bool timed(const char* side, Create create) {
  const double keysBefore = keyGenerationSeconds;
  const auto start = Clock::now();
  const bool ok = create();
  Times& t = times[side];
  t.whole.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  t.keyGeneration.push_back((keyGenerationSeconds - keysBefore) * 1e3);
  return ok;
}

void BM_library(benchmark::State& state) {
  for (auto _ : state) {
    const std::u16string nickname = nextNickname();
    if (!timed("library", [&] { return createWithLibrary(nickname); }))
      state.SkipWithError("CreateUserCertificate failed");
    // The entry stays as small as before, outside the time.
    state.PauseTiming();
    g.context->DeleteUserCertificate(kUser, nickname.c_str(), 0);
    state.ResumeTiming();
  }
}

void BM_openssl(benchmark::State& state) {
  for (auto _ : state)
    if (!timed("openssl", createWithOpenSSL)) state.SkipWithError("OpenSSL creation failed");
}

double median(std::vector<double> t) {
  if (t.empty()) return 0;
  std::sort(t.begin(), t.end());
  return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
}

std::vector<double> rest(const Times& t) {
  std::vector<double> r;
  for (size_t i = 0; i < t.whole.size(); ++i) r.push_back(t.whole[i] - t.keyGeneration[i]);
  return r;
}

}  // namespace

constexpr int kRepetitions = 101;

int main(int argc, char** argv) {
  initializeInterleaved(argc, argv);
  const bool ready = setUp();
  int status = 1;
  if (ready) {
    BENCHMARK(BM_library)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    BENCHMARK(BM_openssl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    const Times& ours = times["library"];
    const Times& theirs = times["openssl"];
    const double wholeOurs = median(ours.whole), wholeTheirs = median(theirs.whole);
    const double restOurs = median(rest(ours)), restTheirs = median(rest(theirs));
    if (wholeOurs > 0 && wholeTheirs > 0 && restOurs > 0 && restTheirs > 0) {
      std::printf("\nper certificate (medians of %zu and %zu repetitions, wall time, store in %s):\n",
                  ours.whole.size(), theirs.whole.size(), g.dir.c_str());
      std::printf("  key generation: library %.2f ms, OpenSSL alone %.2f ms\n", median(ours.keyGeneration),
                  median(theirs.keyGeneration));
      std::printf("  the rest:       library %.3f ms, OpenSSL alone %.3f ms\n", restOurs, restTheirs);
      std::printf("  whole:          library %.2f ms, OpenSSL alone %.2f ms, ratio %.3f (goal <= 1.10)\n", wholeOurs,
                  wholeTheirs, wholeOurs / wholeTheirs);
      std::printf("ratio of the rest library / OpenSSL: %.3f (goal <= 2.0); whole %.3f (goal <= 1.10)\n",
                  restOurs / restTheirs, wholeOurs / wholeTheirs);
    }
    status = 0;
  }
  tearDownCaTree(g);
  return status;
}
