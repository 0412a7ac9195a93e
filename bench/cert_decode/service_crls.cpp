/*
 * Produces real CRLs for the decoding benchmark by forking a child that builds a throwaway
 * directory tree, creates a CA, records revocations and issues one CRL per requested count. The
 * steps depend on each other: the tree must exist before the login, the CA before its CRL
 * configuration, and both before the first revocation. The child streams the results through a
 * pipe and exits, while the parent rebuilds them and reaps it. The outcome is all or nothing, so a
 * failure at any step gives the caller an empty vector.
 */
#include "service_crls.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../common/bind_engine_in_process.h"
#include "admin/tree_fixture.h"
#include "core/context/vriq.h"
#include "engine/impl.h"
#include "engine/store.h"
#include "engine/transaction.h"
#include "services/revocation/revocation_store.h"

namespace {

constexpr char kPassword[] = "bench-admin-password";
constexpr char16_t kServer[] = u"CN=SRV1.OU=Servers.O=ACME";
constexpr char16_t kCaDn[] = u"CN=OrgCA.CN=Security";
constexpr char16_t kConfig[] = u"CN=Main.CN=CRLs.O=ACME";

// Turning the code into a bool lets callers chain steps with &&, so the first failure prints its
// line and the later steps never run.
bool check(int32_t rc, const char* what) {
  if (rc != 0) std::fprintf(stderr, "cert_decode: service CRLs: %s failed: %d\n", what, rc);
  return rc == 0;
}

bool provisionTree(kvr::TreeFixture& t) {
  const std::string srv = "CN=SRV1.OU=Servers.O=ACME", admin = "CN=admin.O=ACME";
  t.setPasswordIterations(kvr::TreeFixture::kTestPasswordIterations);
  return check(t.status(), "store") && check(t.initTree("ACME"), "tree") && check(t.addOrganization("ACME"), "O") &&
         check(t.addContainer("O=ACME", "Servers"), "OU") && check(t.addServer("OU=Servers.O=ACME", "SRV1"), "server") &&
         check(t.setLocalServer(srv), "local server") && check(t.addUser("O=ACME", "admin", kPassword), "admin") &&
         check(t.grant("O=ACME", "[Entry Rights]", admin, KVR_ENTRY_SUPERVISOR), "grant") &&
         check(t.grant("O=ACME", "[All Attributes Rights]", admin, KVR_ATTR_SUPERVISOR), "grant") &&
         check(t.addEntry("O=ACME", "CN=VOL1", "Volume"), "volume") &&
         check(t.addSecurityContainer(admin, srv), "Security container");
}

bool makeCaAndConfiguration(VRIQ& v) {
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  const char16_t* caDN = nullptr;
  return check(v.GetCcode(), "context") && check(v.SetTreeName(u"ACME"), "tree name") &&
         check(v.DSLogin(u"CN=admin.O=ACME", kPassword), "login") &&
         check(v.CreateOrganizationalCA(kServer, u"OrgCA", 1, 2048, u"CN=OrgCA.O=ACME", 8, 0x100, now - 3600,
                                        now + 3650u * 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &caDN, 0),
               "CA") &&
         check(v.CreatePKIContainer(0, u"CN=CRLs", u"O=ACME", 1, kCaDn), "container") &&
         check(v.CreateCRLConfiguration(0, u"CN=Main", u"CN=CRLs.O=ACME", kServer), "configuration") &&
         check(v.CreateCRLDistributionPoint(0, u"CN=DP", u"CN=CRLs.O=ACME", kConfig), "distribution point") &&
         check(v.SetCRLFileName(kConfig, 0, u"CN=VOL1.O=ACME", u"crl/main.crl"), "file name") &&
         check(v.SetCertificateAuthorityDN(kConfig, kCaDn), "CA DN");
}

// Serial i as the service makes them: 16 octets, the first in 0x40..0x7F; here from a
// counter through a mixing step rather than the random source, so runs compare.
std::vector<uint8_t> serialOf(uint32_t i) {
  std::vector<uint8_t> der = {0x02, 0x10};
  // i + 1 keeps the seed for i = 0 from being zero, which the shifts and multiplications below
  // would leave at zero for all 16 octets.
  uint64_t x = 0x9E3779B97F4A7C15ull * (i + 1);
  for (int k = 0; k < 16; ++k) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    der.push_back(static_cast<uint8_t>(x >> 56));
  }
  // der[2] is the first content octet, after tag and length. Clearing the top bit keeps the
  // INTEGER positive and setting 0x40 keeps the octet non-zero, so 16 octets is the minimal DER
  // form: 0xC5 becomes 0x45, 0x03 becomes 0x43.
  der[2] = static_cast<uint8_t>((der[2] & 0x7F) | 0x40);
  return der;
}

// Revocations [from, to) of the CA, in one transaction; reason 0 (unspecified, which the CRL
// leaves out) on one in ten.
bool revoke(uint32_t caEntry, uint32_t from, uint32_t to) {
  static constexpr uint32_t kReasons[] = {1, 4, 5, 3, 0, 1, 4, 5, 3, 2};
  kvr::Call call;
  kvr::Transaction tx(call.engine.db);
  if (!check(call.rc, "store") || !check(kvr::services::ensureRevocationSchema(call.engine.db), "schema")) return false;
  for (uint32_t i = from; i < to; ++i) {
    bool already = false;
    if (!check(kvr::services::recordRevocation(call.engine.db, caEntry, serialOf(i), 1700000000 + int64_t(i),
                                               kReasons[i % 10], u"", already),
               "revocation")) {
      return false;
    }
  }
  return check(tx.commit(), "commit");
}

// The CRL file the service wrote below the volumes' root.
Der publishedCrl(const std::string& volumes) {
  // With an error_code, opening a folder that does not exist gives an end iterator instead of an
  // exception, so the function falls through to the empty result, which issueHere treats as a
  // failure.
  std::error_code ec;
  for (const auto& f : std::filesystem::recursive_directory_iterator(volumes, ec)) {
    if (f.is_regular_file() && f.path().filename() == "main.crl") {
      std::ifstream in(f.path(), std::ios::binary);
      return Der(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return {};
}

std::vector<ServiceCrl> issueHere(const std::vector<uint32_t>& counts) {
  std::string dir = (std::filesystem::temp_directory_path() / "vriq-decode-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return {};
  // Set before the fixture and the engine are used; as this runs in the child, the parent's
  // environment stays unchanged.
  setenv("KVR_TREE_DB", (dir + "/tree.db").c_str(), 1);
  setenv("KVR_VOLUME_ROOT", (dir + "/volumes").c_str(), 1);
  std::vector<ServiceCrl> out;
  {
    // The inner block destroys the context and then the fixture before remove_all deletes the
    // folder holding their store.
    kvr::TreeFixture tree(dir + "/tree.db");
    bool ok = provisionTree(tree);
    bindEngineInProcess();
    auto v = std::make_unique<VRIQ>();
    ok = ok && makeCaAndConfiguration(*v);
    const uint32_t caEntry = ok ? tree.entryId("CN=OrgCA.CN=Security") : 0;
    uint32_t done = 0;
    for (uint32_t count : counts) {
      if (!ok) break;
      // Counts are cumulative, so only the difference is added: for {1000, 10000} the first pass
      // revokes [0, 1000) and the second [1000, 10000). Each CRL is read back before the next
      // issue, because all are published under the same file name.
      ok = revoke(caEntry, done, count) && check(v->IssueCRL(kConfig, 0), "Issue CRL");
      done = count;
      if (!ok) break;
      out.push_back({count, publishedCrl(dir + "/volumes")});
      ok = check(out.back().der.empty() ? -1 : 0, "reading the published CRL");
    }
    if (!ok) out.clear();
  }
  std::filesystem::remove_all(dir);
  return out;
}

// write may accept only part of the data, so the loop advances until all of it is sent; n = 0
// succeeds without a call.
bool writeAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// A return of 0 from read means the writer closed early, which counts as failure because the
// record is incomplete.
bool readAll(int fd, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = read(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

// In a child process, so that the tree, the engine, the service and what they set up in
// OpenSSL stay out of the process that times the decoders; the CRLs come back through a
// pipe (count, then per CRL its revocations, its size and its octets).
std::vector<ServiceCrl> IssueServiceCrls(const std::vector<uint32_t>& counts) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  // Empties the stdio buffers before fork; otherwise the child would inherit pending output and
  // print it a second time at its own flush.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (child == 0) {
    close(fds[0]);
    const std::vector<ServiceCrl> made = issueHere(counts);
    bool ok = true;
    // A failed issueHere arrives as n = 0 with exit status 0, which the parent turns into an empty
    // result.
    const uint32_t n = static_cast<uint32_t>(made.size());
    ok = writeAll(fds[1], &n, sizeof n);
    for (const ServiceCrl& c : made) {
      const uint64_t size = c.der.size();
      ok = ok && writeAll(fds[1], &c.revocations, sizeof c.revocations) && writeAll(fds[1], &size, sizeof size) &&
           writeAll(fds[1], c.der.data(), c.der.size());
    }
    close(fds[1]);
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent, hence the
    // explicit flush before it.
    _exit(ok ? 0 : 1);
  }
  // While the parent held a write end, its reads would never see end of file if the child died.
  close(fds[1]);
  std::vector<ServiceCrl> out;
  uint32_t n = 0;
  // Reading comes before waitpid because a CRL can exceed the pipe's capacity: the child would
  // block in write while the parent waited for it to exit.
  bool ok = readAll(fds[0], &n, sizeof n) && n <= counts.size();
  for (uint32_t i = 0; ok && i < n; ++i) {
    ServiceCrl c{};
    uint64_t size = 0;
    // The size is bounded below 4 GiB before it is used for the allocation.
    ok = readAll(fds[0], &c.revocations, sizeof c.revocations) && readAll(fds[0], &size, sizeof size) &&
         size < (uint64_t{1} << 32);
    if (ok) {
      c.der.resize(size);
      ok = readAll(fds[0], c.der.data(), c.der.size());
    }
    if (ok) out.push_back(std::move(c));
  }
  // Closed before waiting, so that if reading stopped early, a child still writing fails instead
  // of blocking forever on a full pipe.
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}
