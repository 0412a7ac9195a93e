// Issue CRL for a CA with 10,000 revoked certificates, end to end: the library's request,
// the function-93 framing, the PKI service (configuration read, revocations read from the
// store, CRL built and signed, published on the CA and the distribution point in one
// transaction, the volume's file written after the commit) and the reply. Against it, in
// wall time (the issue waits on the store's and the file's fsyncs): the floor, the
// service's own builder alone making and signing the same TBSCertList with the CA's key,
// and OpenSSL's object API building and signing the same list (X509_CRL_sign) and encoding
// it. Then the CA gets 90,000 more revocations and the issue and the floor run again at
// 100,000. The last line gives both ratios with their goals.

#include <benchmark/benchmark.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../common/bind_engine_in_process.h"
#include "../common/least_time_reporter.h"
#include "core/context/vriq.h"
#include "engine/sql.h"
#include "services/revocation/revocation_store.h"
#include "admin/tree_fixture.h"
#include "engine/impl.h"
#include "engine/store.h"
#include "engine/transaction.h"
#include "services/ca/ca_store.h"
#include "services/revocation/crl_sign.h"
#include "zenc_protocol/ossl_ptr.h"

namespace {

namespace p = zenc_protocol;

constexpr uint32_t kRevoked = 10000;
constexpr uint32_t kManyRevoked = 100000;
constexpr char kPassword[] = "bench-admin-password";
// The name must match what provision() creates: configuration CN=Main inside container CN=CRLs
// under O=ACME. Every later call that takes the configuration uses this constant.
constexpr char16_t kConfig[] = u"CN=Main.CN=CRLs.O=ACME";

constexpr char16_t kCaDn[] = u"CN=OrgCA.CN=Security";

struct Setup {
  std::string dir;
  std::unique_ptr<kvr::TreeFixture> tree;
  p::X509NamePtr issuer;  // the CA's subject
  p::PkeyPtr opensslKey;  // a key of the CA's size for OpenSSL's side
  std::vector<kvr::services::RevokedEntry> entries;
  std::unique_ptr<VRIQ> client;
  uint32_t caEntry = 0;
  p::PkeyPtr caKey;  // the CA's own key and certificate, for the floor
  p::X509Ptr caCert;
};

// The benchmark functions receive only a State, so they reach the shared objects through this
// function-local static, which is constructed on the first call.
Setup& setup() {
  static Setup s;
  return s;
}

// Zero counts as success. Returning a bool lets provision() chain calls with || or && and stop at
// the first failure, with that step's name and code on stderr.
bool check(int32_t rc, const char* what) {
  if (rc != 0) std::fprintf(stderr, "crl_issue: %s failed: %d\n", what, rc);
  return rc == 0;
}

// Revocations up to count in all, each recorded as the service records it; the same list
// kept for the sides that build it themselves.
bool addRevocations(Setup& s, uint32_t count) {
  kvr::Call call;
  kvr::Transaction tx(call.engine.db);
  if (!check(call.rc, "store") || !check(kvr::services::ensureRevocationSchema(call.engine.db), "schema"))
    return false;
  for (uint32_t i = uint32_t(s.entries.size()); i < count; ++i) {
    const uint32_t n = 0x1000000 + i * 7919;  // spread, four octets, positive, growing
    kvr::services::RevokedEntry e{{0x02, 0x04, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)},
                                  1700000000 + int64_t(i), i % 7};
    bool already = false;
    if (!check(kvr::services::recordRevocation(call.engine.db, s.caEntry, e.serial, e.revoked, e.reason, u"",
                                               already),
               "revocation"))
      return false;
    s.entries.push_back(e);
  }
  return tx.commit() == 0;
}

bool provision(Setup& s) {
  s.dir = (std::filesystem::temp_directory_path() / "vriq-crl-bench-XXXXXX").string();
  if (mkdtemp(s.dir.data()) == nullptr) return false;
  setenv("KVR_TREE_DB", (s.dir + "/tree.db").c_str(), 1);
  setenv("KVR_VOLUME_ROOT", (s.dir + "/volumes").c_str(), 1);
  s.tree = std::make_unique<kvr::TreeFixture>(s.dir + "/tree.db");
  kvr::TreeFixture& t = *s.tree;
  const std::string srv = "CN=SRV1.OU=Servers.O=ACME", admin = "CN=admin.O=ACME";
  if (!check(t.status(), "store") || !check(t.initTree("ACME"), "tree") || !check(t.addOrganization("ACME"), "O") ||
      !check(t.addContainer("O=ACME", "Servers"), "OU") || !check(t.addServer("OU=Servers.O=ACME", "SRV1"), "server") ||
      !check(t.setLocalServer(srv), "local server") || !check(t.addUser("O=ACME", "admin", kPassword), "admin") ||
      !check(t.grant("O=ACME", "[Entry Rights]", admin, KVR_ENTRY_SUPERVISOR), "grant") ||
      !check(t.grant("O=ACME", "[All Attributes Rights]", admin, KVR_ATTR_SUPERVISOR), "grant") ||
      !check(t.addEntry("O=ACME", "CN=VOL1", "Volume"), "volume") ||
      !check(t.addSecurityContainer(admin, srv), "Security container"))
    return false;
  bindEngineInProcess();
  s.client = std::make_unique<VRIQ>();
  VRIQ& v = *s.client;
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  const char16_t* caDN = nullptr;
  if (!check(v.GetCcode(), "context") || !check(v.SetTreeName(u"ACME"), "tree name") ||
      !check(v.DSLogin(u"CN=admin.O=ACME", kPassword), "login") ||
      !check(v.CreateOrganizationalCA(u"CN=SRV1.OU=Servers.O=ACME", u"OrgCA", 1, 2048, u"CN=OrgCA.O=ACME", 8, 0x100,
                                      now - 3600, now + 3650u * 86400, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &caDN, 0),
             "CA"))
    return false;
  s.issuer.reset(X509_NAME_new());
  X509_NAME_add_entry_by_txt(s.issuer.get(), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("OrgCA"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(s.issuer.get(), "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1,
                             -1, 0);
  s.opensslKey.reset(EVP_RSA_gen(2048));
  s.caEntry = t.entryId("CN=OrgCA.CN=Security");
  if (!check(kvr::services::loadCaKeyAndCertificate(s.caEntry, s.caKey, s.caCert), "CA key") ||
      !addRevocations(s, kRevoked))
    return false;
  return check(v.CreatePKIContainer(0, u"CN=CRLs", u"O=ACME", 1, kCaDn), "container") &&
         check(v.CreateCRLConfiguration(0, u"CN=Main", u"CN=CRLs.O=ACME", u"CN=SRV1.OU=Servers.O=ACME"), "config") &&
         check(v.CreateCRLDistributionPoint(0, u"CN=DP", u"CN=CRLs.O=ACME", kConfig), "point") &&
         check(v.SetCRLFileName(kConfig, 0, u"CN=VOL1.O=ACME", u"crl/main.crl"), "file name") &&
         check(v.SetCertificateAuthorityDN(kConfig, kCaDn), "CA DN") &&
         check(v.IssueCRL(kConfig, 0), "first issue");
}

// What OpenSSL alone does for the same list: the entries with their reason codes, the CRL
// number, the signature, the encoding.
std::vector<uint8_t> opensslCrl(const Setup& s, uint32_t number) {
  p::X509CrlPtr crl(X509_CRL_new());
  // Version 2 is required because the list carries extensions.
  X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2);
  X509_CRL_set_issuer_name(crl.get(), s.issuer.get());
  const time_t now = std::time(nullptr);
  p::Asn1TimePtr last(ASN1_TIME_set(nullptr, now)), next(ASN1_TIME_set(nullptr, now + 86400));
  X509_CRL_set1_lastUpdate(crl.get(), last.get());
  X509_CRL_set1_nextUpdate(crl.get(), next.get());
  for (const auto& e : s.entries) {
    // d2i moves the pointer it is given past the parsed bytes, so it works on a copy.
    const unsigned char* q = e.serial.data();
    p::Asn1IntegerPtr serial(d2i_ASN1_INTEGER(nullptr, &q, long(e.serial.size())));
    p::Asn1TimePtr when(ASN1_TIME_set(nullptr, time_t(e.revoked)));
    // The setters copy the serial and date, so those are freed on each pass, while r itself is
    // handed over to the CRL by X509_CRL_add0_revoked and must not be freed here.
    X509_REVOKED* r = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(r, serial.get());
    X509_REVOKED_set_revocationDate(r, when.get());
    // Reason 0 gets no extension. With reasons cycling through 0 to 6, 1,429 of the 10,000 entries
    // go without one.
    if (e.reason != 0) {
      p::Asn1EnumeratedPtr code(ASN1_ENUMERATED_new());
      ASN1_ENUMERATED_set(code.get(), long(e.reason));
      X509_REVOKED_add1_ext_i2d(r, NID_crl_reason, code.get(), 0, 0);
    }
    X509_CRL_add0_revoked(crl.get(), r);
  }
  p::Asn1IntegerPtr n(ASN1_INTEGER_new());
  ASN1_INTEGER_set_uint64(n.get(), number);
  X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, n.get(), 0, 0);
  // Signing comes after the entries and the CRL number, since the signature covers them all.
  X509_CRL_sign(crl.get(), s.opensslKey.get(), EVP_sha256());
  // The first i2d call only measures the encoding; the second writes it through w, which OpenSSL
  // advances.
  std::vector<uint8_t> der(size_t(i2d_X509_CRL(crl.get(), nullptr)));
  unsigned char* w = der.data();
  i2d_X509_CRL(crl.get(), &w);
  return der;
}

void BM_IssueCRL(benchmark::State& state) {
  VRIQ& v = *setup().client;
  for (auto _ : state) {
    if (v.IssueCRL(kConfig, 0) != 0) state.SkipWithError("IssueCRL failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(setup().entries.size()));
}

// The service's builder alone: the same TBSCertList, signed with the CA's key.
void BM_BuilderAlone(benchmark::State& state) {
  Setup& s = setup();
  uint32_t number = 1;
  for (auto _ : state) {
    const auto now = static_cast<int64_t>(std::time(nullptr));
    const kvr::services::CrlContents contents{++number, now, now + 86400, &s.entries};
    std::vector<uint8_t> der;
    if (kvr::services::signCrl(s.caCert.get(), s.caKey.get(), contents, der) != 0)
      state.SkipWithError("signCrl failed");
    benchmark::DoNotOptimize(der.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(s.entries.size()));
}

void BM_OpenSSL(benchmark::State& state) {
  uint32_t number = 1;
  for (auto _ : state) benchmark::DoNotOptimize(opensslCrl(setup(), ++number));
  state.SetItemsProcessed(state.iterations() * int64_t(setup().entries.size()));
}

constexpr int kRepetitions = 5;

// The least wall time per iteration of each benchmark over its repetitions.
class WallTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
        const double ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1 : 1e-6);
        auto it = milliseconds.find(run.run_name.function_name);
        if (it == milliseconds.end() || ms < it->second) milliseconds[run.run_name.function_name] = ms;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double of(const std::string& name) const {
    auto it = milliseconds.find(name);
    return it == milliseconds.end() ? 0 : it->second;
  }
  std::map<std::string, double> milliseconds;
};

void add(const char* name, void (*fn)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  initializeInterleaved(argc, argv);
  Setup& s = setup();
  bool ready = provision(s);
  if (ready) {
    WallTimeReporter few, many;
    add("BM_IssueCRL/10000", BM_IssueCRL);
    add("BM_BuilderAlone/10000", BM_BuilderAlone);
    add("BM_OpenSSL/10000", BM_OpenSSL);
    benchmark::RunSpecifiedBenchmarks(&few);
    benchmark::ClearRegisteredBenchmarks();
    ready = addRevocations(s, kManyRevoked) && check(s.client->IssueCRL(kConfig, 0), "issue at 100,000");
    if (ready) {
      add("BM_IssueCRL/100000", BM_IssueCRL);
      add("BM_BuilderAlone/100000", BM_BuilderAlone);
      benchmark::RunSpecifiedBenchmarks(&many);
    }
    const double ours = few.of("BM_IssueCRL/10000"), floor = few.of("BM_BuilderAlone/10000"),
                 theirs = few.of("BM_OpenSSL/10000"), oursMany = many.of("BM_IssueCRL/100000"),
                 floorMany = many.of("BM_BuilderAlone/100000");
    if (ours > 0 && floor > 0 && theirs > 0 && oursMany > 0 && floorMany > 0) {
      std::printf("\nIssue CRL, least wall time of %d repetitions:\n", kRepetitions);
      std::printf("  %6u entries: end to end %.2f ms, builder alone %.2f ms, OpenSSL's object API %.2f ms\n",
                  kRevoked, ours, floor, theirs);
      std::printf("  %6u entries: end to end %.2f ms, builder alone %.2f ms\n", kManyRevoked, oursMany, floorMany);
      std::printf("End to end / builder alone at %u: %.2f (goal <= 2); %u / %u entries: %.2f (goal <= 11); "
                  "end to end / OpenSSL's object API: %.2f\n",
                  kRevoked, ours / floor, kManyRevoked, kRevoked, oursMany / ours, ours / theirs);
    }
  }
  s.client.reset();
  s.caKey.reset();
  s.caCert.reset();
  s.tree.reset();
  std::filesystem::remove_all(s.dir);
  return ready ? 0 : 1;
}
