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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/ca_tree_bench.h"
#include "../common/least_time_reporter.h"

namespace {

// Used for the request's key and passed to setUpCaTree, so one constant sets the key size for the
// whole comparison.
constexpr int kKeyBits = 2048;
const char16_t* const kServer = kCaTreeServer;

// Adds the encoded request to the shared CA tree, so both sides verify and issue from identical
// bytes.
struct Setup : CaTree {
  std::vector<uint8_t> csr;
};

Setup g;

// extendedKeyUsage serverAuth, as a further extension.
const uint8_t kEku[] = {0x30, 0x13, 0x06, 0x03, 0x55, 0x1D, 0x25, 0x04, 0x0C, 0x30, 0x0A,
                        0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
// Bits count from the most significant one: 0xA0 is 1010 0000, so bits 0 and 2 are set.
const uint8_t kUsage[2] = {0xA0, 0x00};  // digitalSignature, keyEncipherment
const char16_t kDns[] = u"www.acme.test";
const uint8_t kIp[4] = {10, 1, 2, 3};

// Builds a self-signed request for a fresh key and returns its DER. The key is dropped afterwards,
// since issuing needs only the public half inside the request.
std::vector<uint8_t> makeRequest() {
  EVP_PKEY* key = EVP_RSA_gen(kKeyBits);
  X509_REQ* req = X509_REQ_new();
  // This points into the request, so the entries added below change it in place and it is not
  // freed separately.
  X509_NAME* name = X509_REQ_get_subject_name(req);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("www.acme.test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1, -1, 0);
  X509_REQ_set_pubkey(req, key);
  X509_REQ_sign(req, key, EVP_sha256());
  // A null pointer makes i2d allocate the buffer, which OPENSSL_free releases. If encoding fails,
  // the returned vector is empty.
  unsigned char* der = nullptr;
  const int n = i2d_X509_REQ(req, &der);
  std::vector<uint8_t> out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  X509_REQ_free(req);
  EVP_PKEY_free(key);
  return out;
}

// The shared tree and CAs, and the request issued from.
bool setUp() {
  CaTreeOptions o{"issue", "vriq-issue-XXXXXX", kKeyBits};
  o.onDisk = true;  // the fsync of each serial block is part of what a user waits for
  if (!setUpCaTree(g, o)) return false;
  g.csr = makeRequest();
  return true;
}

bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  const bool ok = ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// What the service does, with OpenSSL alone: verify the request, issue, encode, decode.
bool issueWithOpenSSL() {
  const unsigned char* p = g.csr.data();
  X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(g.csr.size()));
  EVP_PKEY* key = req != nullptr ? X509_REQ_get_pubkey(req) : nullptr;
  bool ok = key != nullptr && X509_REQ_verify(req, key) == 1;
  X509* cert = X509_new();
  if (ok) {
    startOpenSslCertificate(g, cert, key);
    X509_set_subject_name(cert, X509_REQ_get_subject_name(req));
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, g.caCert, cert, nullptr, nullptr, 0);
    // The service's order: key usage, key identifiers, alternative names, the further ones.
    ok = addExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         addKeyIdentifiers(g, cert) && addExtension(cert, &ctx, NID_subject_alt_name, "DNS:www.acme.test,IP:10.1.2.3") &&
         addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth") && X509_sign(cert, g.caKey, EVP_sha256()) > 0;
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
  // Types 2 and 7 are the GeneralName numbers for a DNS name and an IP address. Lengths are in
  // bytes: kDns has 13 characters plus a terminator, 28 bytes, so 26 are passed.
  const VRIQ_AltName names[] = {{2, sizeof kDns - 2, reinterpret_cast<const uint8_t*>(kDns)}, {7, 4, kIp}};
  const VRIQ_ExtAltNames alt{0, 2, names};
  const VRIQ_ASN1_Extensions eku{0, sizeof kEku, kEku, nullptr};
  VRIQ& v = *g.context;
  if (v.GenerateCertificateFromCSR(kServer, g.csr.data(), static_cast<uint32_t>(g.csr.size()), nullptr, 8, 0, g.from,
                                   g.to, &keyUsage, nullptr, &alt, nullptr, &eku) != 0)
    return false;
  // The certificate is read from the context right after the call that produced it; q is a
  // separate pointer because d2i advances it.
  const unsigned char* q = v.Cert();
  X509* decoded = d2i_X509(nullptr, &q, static_cast<long>(v.CertSize()));
  const bool ok = decoded != nullptr;
  X509_free(decoded);
  return ok;
}

// The least wall time per iteration of each benchmark, beside the least CPU time.
class WallTimeReporter : public SummaryReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const double ns = run.GetAdjustedRealTime() * 1e3;  // from the benchmarks' unit, microseconds
        auto [it, added] = wall.emplace(run.run_name.function_name, ns);
        if (!added && ns < it->second) it->second = ns;
      }
    }
    SummaryReporter::ReportRuns(runs);
  }
  std::map<std::string, double> wall;
};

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
    WallTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double cpuOurs = reporter.nanoseconds["BM_library"], cpuTheirs = reporter.nanoseconds["BM_openssl"];
    const double ours = reporter.wall["BM_library"], theirs = reporter.wall["BM_openssl"];
    if (ours > 0 && theirs > 0 && cpuOurs > 0 && cpuTheirs > 0) {
      std::printf("\nper certificate (least of %d, store on disk in %s):\n", kRepetitions, buildFolder().c_str());
      std::printf("  CPU time:  library %.1f us, OpenSSL alone %.1f us, ratio %.3f\n", cpuOurs / 1e3,
                  cpuTheirs / 1e3, cpuOurs / cpuTheirs);
      std::printf("  wall time: library %.1f us, OpenSSL alone %.1f us\n", ours / 1e3, theirs / 1e3);
      std::printf("wall-time ratio library / OpenSSL: %.3f (goal <= 1.25)\n", ours / theirs);
    }
    status = 0;
  }
  tearDownCaTree(g);
  return status;
}
