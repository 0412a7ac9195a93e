// Every C interface function of the PKI operations run with its n-th allocation failing, for
// n = 1, 2, 3, ... until a run reaches no failing allocation: each run answers a code (no
// exception leaves the function), leaves the context usable, and, in the leak build, loses
// nothing. The last run, which no failure touched, answers what the function answers on a
// good day; a search or status that answers 0 under a failing allocation answers it right.
// Rows run in the order a tree is built (CA, CRL objects, server certificates, roots, user
// certificates, PKCS#12), each on what the rows before it made. A row that makes something
// takes a fresh name per run, so that a run cut short leaves no name in use; one that adds
// to a user entry takes a fresh user, as the next run would otherwise walk one value more
// each time and never run out of allocations.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ca/default_certs/default_run.h"
#include "core/cinterface/pki_interface.h"
#include "failing_allocations.h"
#include "key_export_fixture.h"
#include "test_support/test_chain.h"
#include "vriq/vriq.h"
#include "vriq/vriq_codes.h"
#include "zenc_protocol/ossl_ptr.h"

namespace key_export_e2e {
namespace {

using vriqtest::kSrv1;
using Bytes = std::vector<uint8_t>;
namespace p = zenc_protocol;

// The CA that the first row of the tree creates; the later rows that need an authority name it by
// this DN, so the two must agree.
constexpr char16_t kCa[] = u"CN=TreeCA.CN=Security";
constexpr char16_t kPassword16[] = u"allocation pass";
constexpr uint64_t kMostRuns = 20000;  // a function allocating more than this is a finding of its own

// Puts the run number after the base in decimal, so run 3 of u"made" gives u"made3".
std::u16string numbered(const char16_t* base, int run) {
  std::u16string s = base;
  for (char ch : std::to_string(run)) s.push_back(char16_t(ch));
  return s;
}

// The rows share one set of output variables that the next call overwrites, so a result needed
// later has to be copied. A null pointer gives an empty vector.
Bytes copyOf(const uint8_t* p, uint32_t n) { return p != nullptr ? Bytes(p, p + n) : Bytes(); }

// A PKCS#10 request of a fresh RSA key, as `openssl req -new` makes one.
Bytes certificateRequest() {
  p::PkeyPtr key(EVP_RSA_gen(1024));
  p::X509ReqPtr req(X509_REQ_new());
  X509_REQ_set_pubkey(req.get(), key.get());
  X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(req.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("requested"), -1, -1, 0);
  // Signed last, since the signature covers the subject and the public key set above.
  X509_REQ_sign(req.get(), key.get(), EVP_sha256());
  // The first encoding call has no output and returns only the length.
  Bytes der(size_t(i2d_X509_REQ(req.get(), nullptr)));
  // The encoder moves the pointer it is given past the bytes it writes, so it gets a copy and not
  // the vector's own pointer.
  unsigned char* w = der.data();
  i2d_X509_REQ(req.get(), &w);
  return der;
}

// The names of the C functions of the PKI operations, as their sources define them.
std::set<std::string> pkiFunctions() {
  // The list is read from the sources at run time, so the test has to run where the source tree is
  // still at this place relative to the test data.
  const std::string src = std::string(VRIQ_TEST_DATA_DIR) + "/../../src/core/cinterface/";
  std::set<std::string> names;
  // Each pattern's one group is the function name: a line starting with "int32_t VRIQImportCAKey("
  // yields VRIQImportCAKey. The text is searched line by line, so a definition is found only when
  // its return type and name share a line.
  const std::pair<const char*, std::regex> sources[] = {
      {"pki_forwarders.def", std::regex(R"(VRIQ_PKI_FORWARD\(\w+, (VRIQ\w+),)")},
      {"pki_exports.cpp", std::regex(R"(^int32_t (VRIQ\w+)\()")},
      {"key_exports.cpp", std::regex(R"(^(?:VRIQ_EXPORT )?int32_t (VRIQ\w+)\()")},
  };
  for (const auto& [file, pattern] : sources) {
    std::ifstream in(src + file);
    // A source that has moved is reported here; otherwise its functions would just drop out of the
    // coverage check.
    EXPECT_TRUE(in.good()) << file;
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, pattern)) names.insert(m[1].str());
    }
  }
  return names;
}

class AllocationFailureTest : public KeyExportTest {
 protected:
  struct Row {
    // Arguments go by position: name, prepare, call, want, done, ok. A row with an ok but no done
    // must still write {} for done, or its check would run only once after the last run instead of
    // after every answer of 0.
    Row(std::string n, std::function<void(int)> p, std::function<int32_t()> c, int32_t w,
        std::function<void()> d = {}, std::function<void()> o = {})
        : name(std::move(n)), prepare(std::move(p)), call(std::move(c)), want(w), done(std::move(d)),
          ok(std::move(o)) {}
    std::string name;                      // the C function, then what this row does
    std::function<void(int run)> prepare;  // before each run, counted by nobody; may be empty
    std::function<int32_t()> call;         // the run: allocates nothing of the test's own
    int32_t want;                          // the code of the last run
    std::function<void()> done;            // after the last run, reads what it left; may be empty
    std::function<void()> ok;              // what every run that answered 0 must have left; may be empty
  };

  void SetUp() override {
    KeyExportTest::SetUp();
    // A skip in the base only marks the test and returns, so without this check the set-up below
    // would still go on.
    if (IsSkipped()) return;
    volumes_ = (std::filesystem::temp_directory_path() / "vriq-alloc-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string itself, so volumes_ afterwards holds the
    // real directory name that TearDown removes.
    ASSERT_NE(mkdtemp(volumes_.data()), nullptr);
    setenv("KVR_VOLUME_ROOT", (volumes_ + "/volumes").c_str(), 1);
    h_ = adminHandle();
    // Replaced by a function that returns at once, since one row goes through many runs and would
    // otherwise wait in each of them. TearDown puts the default back, as the setting outlives this
    // fixture.
    vriq::ca::setStoreWait([](uint32_t) {});  // the default certificates' waits for the store
  }
  void TearDown() override {
    vriq::ca::setStoreWait(nullptr);
    // Still empty when SetUp stopped at a skip, and then there is nothing to remove.
    if (!volumes_.empty()) std::filesystem::remove_all(volumes_);
    KeyExportTest::TearDown();
  }

  // n = 1, 2, ... until a run reaches no failing allocation.
  void run(const Row& row, const std::vector<VRIQ_HANDLE>& contexts) {
    SCOPED_TRACE(row.name);
    // The first word is the function's name, so "VRIQCreateTrustedRoot from PEM" counts for
    // VRIQCreateTrustedRoot. For a name without a space, find answers npos and substr takes the
    // whole name.
    covered_.insert(row.name.substr(0, row.name.find(' ')));
    // For a function that makes 3 allocations, runs 1 to 3 each lose one of them and run 4 reaches
    // no failing one, so the loop ends there after comparing the answer with want.
    for (uint64_t n = 1;; ++n) {
      // Ends a row whose allocation count keeps growing from run to run, which would otherwise
      // loop forever.
      if (n > kMostRuns) {
        ADD_FAILURE() << "still allocating after " << kMostRuns << " runs";
        return;
      }
      // Fits an int, as n is at most kMostRuns here.
      const int at = static_cast<int>(n);
      if (row.prepare) row.prepare(at);
      int32_t rc = 0;
      bool crossed = false;
      // Armed after prepare and directly before the call, so the count starts with the function's
      // own allocations.
      failing_allocations::arm(n);
      try {
        rc = row.call();
      } catch (...) {
        // Only noted here, because reporting it would allocate while the failure is still armed.
        crossed = true;
      }
      // Has to come before the checks below, which allocate for their messages. The answer tells
      // whether the n-th allocation was reached, and that decides if this was the last run.
      const bool failed = failing_allocations::disarm();
      // Codes are 0 or negative, so a positive answer is wrong whichever allocation failed.
      EXPECT_LE(rc, 0) << "allocation " << n << (failed ? " failing" : " not reached") << ": not a code";
      // Also runs when an allocation did fail: a function may get over the loss and answer 0, but
      // then its result has to be right.
      if (!crossed && rc == 0 && row.ok) {
        SCOPED_TRACE("answered 0 with allocation " + std::to_string(n) + (failed ? " failing" : " not reached"));
        row.ok();
      }
      if (crossed) {
        ADD_FAILURE() << "an exception left the function with allocation " << n << " failing";
        // Gives up on this row only. The failure is not fatal, so runAll goes on with the next
        // row.
        return;
      }
      if (!failed) {
        EXPECT_EQ(rc, row.want) << "after " << n - 1 << " runs with a failing allocation";
        // Skipped on a wrong answer, as the outputs that done copies would then mean nothing.
        if (rc == row.want && row.done) row.done();
        return;
      }
      // Usable: the contexts still reach the directory.
      for (VRIQ_HANDLE c : contexts)
        ASSERT_EQ(VRIQDSObjectExists(c, kSrv1), 0) << "allocation " << n << " failing, answered " << rc;
    }
  }
  void runAll(const std::vector<Row>& rows, const std::vector<VRIQ_HANDLE>& contexts) {
    for (const Row& r : rows) {
      run(r, contexts);
      // A fatal assertion leaves only the function or lambda it stands in, so it has to be asked
      // for here. Going on would run later rows on objects that were never made.
      if (HasFatalFailure()) return;
    }
  }

  VRIQ_HANDLE h_ = VRIQ_FAILED_HANDLE;
  std::string volumes_;
  // Filled by run and compared at the end of the test with the names pkiFunctions finds.
  std::set<std::string> covered_;
};

TEST_F(AllocationFailureTest, EveryPkiFunctionAnswersACodeAndLosesNothingWhenAnyOneAllocationFails) {
  // The lambdas below capture by reference, so the handle and the output variables have to stay in
  // scope until runAll has finished.
  const VRIQ_HANDLE h = h_;
  const uint32_t now = now_;
  const VRIQ_UNIT* text = nullptr;
  const VRIQ_UNIT* text2 = nullptr;
  const uint8_t* bytes = nullptr;
  // Shared by many rows. A value here lasts only until the next call that writes it, which is why
  // ok and done read it straight after their own row.
  uint32_t word = 0, word2 = 0, w[8] = {};
  const VRIQ_UNIT* t[4] = {};
  const uint8_t* b[2] = {};
  int32_t status = 0;
  VRIQ_CertificateName* record = nullptr;
  // Names and data of the runs, made before each run; the names a row makes are kept for
  // the rows after it.
  std::u16string name, crlContainer, config, serverName, kmo, roots, rootDN, user, other, nickname;
  Bytes data, serverCert, caCert, issued, csr = certificateRequest();
  const auto fresh = [](const char16_t* base, int n) { return numbered(base, n); };

  // The CA, the CRL objects, server key material, issuing and revocation, default
  // certificates, trusted roots.
  const std::vector<Row> tree = {
      {"VRIQCreateOrganizationalCA", {},
       [&] {
         // The first row, because the CRL, certificate and revocation rows all work under this CA.
         return VRIQCreateOrganizationalCA(h, kSrv1, u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", 8, 0, now - 3600,
                                           now + 365 * 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &text, 0);
       },
       0, {}},
      {"VRIQFindOrganizationalCA", {}, [&] { return VRIQFindOrganizationalCA(h, &text); }, 0, {}},
      {"VRIQCreateUser", [&](int n) { name = fresh(u"made", n); },
       [&] { return VRIQCreateUser(h, name.c_str(), u"O=ACME"); }, 0, {}},
      {"VRIQCreatePKIContainer",
       [&](int n) {
         name = fresh(u"CN=CRLs", n);
         // Assigned anew in each run, and only the last run is sure to have made its object. If
         // that is run 13, the rows below work in CN=CRLs13.O=ACME.
         crlContainer = name + u".O=ACME";
       },
       [&] { return VRIQCreatePKIContainer(h, 0, name.c_str(), u"O=ACME", 1, kCa); }, 0, {}},
      {"VRIQCreateCRLConfiguration",
       [&](int n) {
         name = fresh(u"CN=Main", n);
         // Built on the container the row before left, so the order of the two rows matters.
         config = name + u"." + crlContainer;
       },
       [&] { return VRIQCreateCRLConfiguration(h, 0, name.c_str(), crlContainer.c_str(), kSrv1); }, 0, {}},
      {"VRIQCreateCRLDistributionPoint", [&](int n) { name = fresh(u"CN=DP", n); },
       [&] { return VRIQCreateCRLDistributionPoint(h, 0, name.c_str(), crlContainer.c_str(), config.c_str()); }, 0,
       {}},
      {"VRIQSetCRLFileName", {},
       [&] { return VRIQSetCRLFileName(h, config.c_str(), 0, vriqtest::kVolume, u"crl\\main.crl"); }, 0, {}},
      {"VRIQSetNextIssueTime", {}, [&] { return VRIQSetNextIssueTime(h, config.c_str(), now + 3600); }, 0, {}},
      {"VRIQSetTimeInterval", {}, [&] { return VRIQSetTimeInterval(h, config.c_str(), 12, 3600); }, 0, {}},
      {"VRIQSetDistributionPoints", {},
       [&] { return VRIQSetDistributionPoints(h, config.c_str(), 2, u"http://crl.acme.test/main.crl"); }, 0, {}},
      {"VRIQSetCertificateAuthorityDN", {}, [&] { return VRIQSetCertificateAuthorityDN(h, config.c_str(), kCa); }, 0,
       {}},
      {"VRIQSetDistributionPointDNList", {},
       [&] { return VRIQSetDistributionPointDNList(h, kCa, 2, 1, config.c_str(), nullptr); }, 0, {}},
      {"VRIQGetCRLConfigurationInfo", {},
       [&] {
         // What the rows before set (times and numbers come with the first issue).
         return VRIQGetCRLConfigurationInfo(h, config.c_str(), nullptr, nullptr, nullptr, nullptr, &w[0], &w[1], &w[2],
                                            &w[3], &t[0], &t[1], &word, &t[2], &t[3]);
       },
       0, {}, [&] { EXPECT_EQ(word, 1u); }},
      {"VRIQCRLDistributionPoint", {}, [&] { return VRIQCRLDistributionPoint(h, 0, &text); }, 0, {}},
      {"VRIQGetCAInfo", {}, [&] { return VRIQGetCAInfo(h, kCa, &word, nullptr, nullptr, nullptr); }, 0, {},
       [&] { EXPECT_EQ(word, 1u); }},
      {"VRIQCRLConfigurationDN", {}, [&] { return VRIQCRLConfigurationDN(h, 0, &word, &text, &text2); }, 0, {}},
      {"VRIQIssueCRL", {}, [&] { return VRIQIssueCRL(h, config.c_str(), 0); }, 0, {}},
      {"VRIQCreatePRXServiceObject", {}, [&] { return VRIQCreatePRXServiceObject(h, u"SRV1", u"OU=Servers.O=ACME"); },
       0, {}},
      {"VRIQCreateServerCertificate",
       [&](int n) {
         // Run 5 gives the name "Alloc Server 5" and the object CN=Alloc Server 5 -
         // SRV1.OU=Servers.O=ACME. Both are kept for the status, export and key handle rows, so no
         // row between may change them.
         serverName = fresh(u"Alloc Server ", n);
         kmo = u"CN=" + serverName + u" - SRV1.OU=Servers.O=ACME";
       },
       [&] {
         return VRIQCreateServerCertificate(h, kSrv1, nullptr, serverName.c_str(), 1, 2048, u"CN=alloc.acme.test.O=ACME",
                                            8, 0, now - 60, now + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
       },
       0, {}},
      // Key, chain and certificate: 3.
      {"VRIQGetServerCertificateStatus", {},
       [&] { return VRIQGetServerCertificateStatus(h, kSrv1, serverName.c_str(), &status); }, 0, {},
       [&] { EXPECT_EQ(status, 3); }},
      {"VRIQGetKMOCertificateName", {}, [&] { return VRIQGetKMOCertificateName(h, kmo.c_str(), &text); }, 0, {}},
      {"VRIQDSObjectExists", {}, [&] { return VRIQDSObjectExists(h, kSrv1); }, 0, {}},
      {"VRIQFindServerCertificateNames", {}, [&] { return VRIQFindServerCertificateNames(h, kSrv1, &word); }, 0, {}},
      {"VRIQServerCertificateName", {}, [&] { return VRIQServerCertificateName(h, 0, &text); }, 0, {}},
      {"VRIQGetServerKMOInfo", {},
       [&] {
         return VRIQGetServerKMOInfo(h, 0xFFFFFFFF, kSrv1, serverName.c_str(), 0, &word, &bytes, &word2, &w[0], &w[1],
                                     &b[0], &w[2], &w[3], &b[1]);
       },
       0, {}},
      {"VRIQGetWrappedServerKey", {},
       [&] { return VRIQGetWrappedServerKey(h, kSrv1, serverName.c_str(), &word, &bytes); }, 0, {}},
      {"VRIQGetCACertificates", {},
       [&] { return VRIQGetCACertificates(h, kCa, 0x10, nullptr, nullptr, &word, &bytes, nullptr, nullptr); }, 0,
       [&] { caCert = copyOf(bytes, word); }},
      {"VRIQGetServerCertificates", {},
       [&] { return VRIQGetServerCertificates(h, kSrv1, serverName.c_str(), 0x01, &word, &bytes, nullptr, nullptr); },
       0, [&] { serverCert = copyOf(bytes, word); }},
      {"VRIQStoreServerCertificates", {},
       [&] {
         // Stores back the certificate that the row before fetched, so it belongs to the key
         // already held under this name.
         return VRIQStoreServerCertificates(h, kSrv1, serverName.c_str(), 0x01, 0, serverCert.data(),
                                            uint32_t(serverCert.size()));
       },
       0, {}},
      {"VRIQCertificateList",
       [&](int) {
         // The list is made in the first run and used again in the later ones, which spares an
         // openssl process per run. This relies on no earlier row having filled data.
         if (!data.empty()) return;
         const Outcome o = openssl({"crl2pkcs7", "-nocrl", "-outform", "DER", "-certfile",
                                    pemFile("chain.pem", {&serverCert, &caCert})});
         // Leaves only this lambda; the call still runs, and runAll then stops after the row.
         ASSERT_EQ(o.exit_code, 0) << o.err;
         data.assign(o.out.begin(), o.out.end());
       },
       [&] { return VRIQCertificateList(h, data.data(), uint32_t(data.size()), 1 | 2 | 16, &word); }, 0, {}},
      {"VRIQStoreServerCertificatesFromCertificateList", {},
       [&] { return VRIQStoreServerCertificatesFromCertificateList(h, kSrv1, serverName.c_str(), 0, 0); }, 0, {}},
      {"VRIQGenerateCertificateFromCSR", {},
       [&] {
         // The request was made once, before the rows, so creating its key is not counted.
         return VRIQGenerateCertificateFromCSR(h, kSrv1, csr.data(), uint32_t(csr.size()), u"CN=requested.O=ACME", 8, 0,
                                               now - 60, now + 86400, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       0,
       [&] {
         // Runs after the failure is disarmed, so it can make another interface call. The copy is
         // what the revocation row hands in.
         ASSERT_EQ(VRIQCertInfo(h, &word, &bytes), 0);
         issued = copyOf(bytes, word);
       }},
      {"VRIQRevokeCertificate", {},
       [&] {
         // Works on the certificate from the request and not on the server's own, which later rows
         // still verify and export.
         return VRIQRevokeCertificate(h, kCa, 0, issued.data(), uint32_t(issued.size()), 1, 0, 0, u"lost", nullptr,
                                      nullptr, nullptr, nullptr, &word, nullptr);
       },
       0, {}},
      {"VRIQCreateDefaultCertificates", {},
       [&] { return VRIQCreateDefaultCertificates(h, kSrv1, nullptr, &word, nullptr, nullptr); }, 0, {}},
      {"VRIQAdditionalCertificate", {}, [&] { return VRIQAdditionalCertificate(h, 0, &record); }, 0, {}},
      {"VRIQCreateTrustedRootContainer",
       [&](int n) {
         // The container and the root's name inside it are set together, so both create rows and
         // the search use the container of the last run.
         roots = fresh(u"CN=Alloc Roots ", n) + u".O=ACME";
         rootDN = u"CN=Tree CA." + roots;
       },
       [&] { return VRIQCreateTrustedRootContainer(h, roots.c_str()); }, 0, {}},
      {"VRIQCreateTrustedRoot from DER", {},
       [&] { return VRIQCreateTrustedRoot(h, rootDN.c_str(), caCert.data(), uint32_t(caCert.size())); }, 0, {}},
      {"VRIQCreateTrustedRoot from PEM",
       [&](int) {
         // The CA certificate is written out as PEM and read back as text, so the same certificate
         // is tried in both encodings.
         std::ifstream in(pemFile("root.pem", {&caCert}));
         std::stringstream pem;
         pem << in.rdbuf();
         const std::string s = pem.str();
         data.assign(s.begin(), s.end());
         // A second name in the same container, next to "Tree CA" from the DER row; this is why
         // the search that follows expects exactly 2 roots.
         name = u"CN=Tree CA PEM." + roots;
       },
       [&] { return VRIQCreateTrustedRoot(h, name.c_str(), data.data(), uint32_t(data.size())); }, 0, {}},
      {"VRIQFindTrustedRootsInContext", {}, [&] { return VRIQFindTrustedRootsInContext(h, roots.c_str(), &word); }, 0,
       {}, [&] { EXPECT_EQ(word, 2u); }},
      {"VRIQGetTrustedRootInfo", {},
       [&] { return VRIQGetTrustedRootInfo(h, 0, &text, &text2, nullptr, nullptr, &bytes, &word); }, 0, {}},
      {"VRIQVerifyCertificateWithTrustedRoots", {},
       [&] {
         // Checks the server certificate against the container that the two rows above filled with
         // its issuer.
         return VRIQVerifyCertificateWithTrustedRoots(h, serverCert.data(), uint32_t(serverCert.size()), roots.c_str(),
                                                      nullptr, 0, nullptr, nullptr, nullptr, nullptr, &word, nullptr);
       },
       0, {}},
  };
  runAll(tree, {h});
  // The user rows need the CA and the server certificate, so they do not start on a broken tree.
  ASSERT_FALSE(HasFatalFailure());

  // User certificates, made and stored, found, deleted; PKCS#12 out and in; key handles.
  const bool failedBefore = HasFailure();
  user = newUserWithCertificate(u"Mail");
  // The helper gives back only a name, so its failure shows as a change in HasFailure. Comparing
  // with the earlier state keeps a failed tree row from stopping the test here.
  ASSERT_EQ(HasFailure(), failedBefore);
  // A second context, opened for the user, because the user key export and key handle rows are
  // called as the owner and not as the administrator.
  const VRIQ_HANDLE owner = userHandle(user);
  // One key serves all stored certificates, so a run does not pay for making a new one.
  test_chain::KeyRef storedKey(EVP_RSA_gen(2048), EVP_PKEY_free);
  const auto storedCertificate = [&](int n) {
    return test_chain::make("stored", nullptr, false, -60, 86400, n, storedKey).der;
  };
  // Filled by the export rows and read by the import rows, which therefore have to stand after
  // them.
  Bytes userPfx, serverPfx, caPfx;
  const std::vector<Row> users = {
      {"VRIQCreateUserCertificate",
       [&](int n) {
         // A new user as well as a new nickname. The last pair is kept, and the search by nickname
         // expects to find exactly one certificate under it.
         other = newUser();
         nickname = fresh(u"Alloc Nick ", n);
       },
       [&] {
         return VRIQCreateUserCertificate(h, kSrv1, nullptr, other.c_str(), nickname.c_str(), 1, 2048, u"CN=u.O=ACME", 8,
                                          0, now - 60, now + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
       },
       0, {}},
      {"VRIQFindUserCertificates", {},
       [&] {
         return VRIQFindUserCertificates(h, user.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0,
                                         0, nullptr, nullptr, nullptr, nullptr, &word);
       },
       0, {}, [&] { EXPECT_EQ(word, 1u); }},
      {"VRIQFindUserCertificates by nickname", {},
       [&] {
         // Depends on other and nickname from the create row, so a row that sets either of them
         // must not be put between the two.
         return VRIQFindUserCertificates(h, other.c_str(), nickname.c_str(), nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                         0, 0, 0, nullptr, nullptr, nullptr, nullptr, &word);
       },
       0, {}, [&] { EXPECT_EQ(word, 1u); }},
      {"VRIQUserCertInfo", {},
       [&] { return VRIQUserCertInfo(h, 0, &text, &word, &bytes, &word2, nullptr, nullptr, &w[0]); }, 0, {}},
      {"VRIQReadAllNickNames", {}, [&] { return VRIQReadAllNickNames(h, user.c_str(), &word); }, 0, {},
       [&] { EXPECT_EQ(word, 1u); }},
      {"VRIQNickName", {}, [&] { return VRIQNickName(h, 0, &text); }, 0, {}},
      {"VRIQStoreUserCertificate adding",
       [&](int n) {
         other = newUser();
         // Each storing row numbers its certificates from its own start. With at most 20000 runs
         // this one uses 1001 to 21000 and the next ranges begin at 100001 and 200001, so no
         // number comes up twice.
         data = storedCertificate(1000 + n);
       },
       [&] {
         return VRIQStoreUserCertificate(h, other.c_str(), u"Stored", kSrv1, 0, data.data(), uint32_t(data.size()), 5,
                                         nullptr, 0);
       },
       0, {}},
      {"VRIQStoreUserCertificate replacing",
       [&](int n) {
         other = newUser();
         data = storedCertificate(100000 + n);
         // Stored before the failure is armed, so each run has a certificate under the nickname to
         // replace.
         ASSERT_EQ(VRIQStoreUserCertificate(h, other.c_str(), u"Stored", kSrv1, 0, data.data(), uint32_t(data.size()),
                                            5, nullptr, 0),
                   0);
         // A different certificate under the same nickname. The call passes 1 where the adding
         // calls pass 0.
         data = storedCertificate(200000 + n);
       },
       [&] {
         return VRIQStoreUserCertificate(h, other.c_str(), u"Stored", kSrv1, 1, data.data(), uint32_t(data.size()), 0,
                                         nullptr, 0);
       },
       0, {}},
      {"VRIQDeleteUserCertificate by nickname",
       [&](int n) {
         // A deletion that worked leaves nothing for the next run, so each run gets its own user
         // with a certificate just stored.
         other = newUser();
         data = storedCertificate(300000 + n);
         ASSERT_EQ(VRIQStoreUserCertificate(h, other.c_str(), u"Gone", kSrv1, 0, data.data(), uint32_t(data.size()),
                                            5, nullptr, 0),
                   0);
       },
       [&] { return VRIQDeleteUserCertificate(h, other.c_str(), u"Gone", 0, nullptr, 0); }, 0, {}},
      {"VRIQDeleteUserCertificate by certificate",
       [&](int n) {
         // data keeps the stored bytes, and the call passes the same ones to say which certificate
         // is meant.
         other = newUser();
         data = storedCertificate(400000 + n);
         ASSERT_EQ(VRIQStoreUserCertificate(h, other.c_str(), u"Dropped", kSrv1, 0, data.data(),
                                            uint32_t(data.size()), 5, nullptr, 0),
                   0);
       },
       [&] { return VRIQDeleteUserCertificate(h, other.c_str(), u"", 0, data.data(), uint32_t(data.size())); }, 0, {}},
      {"VRIQExportUserKey", {}, [&] { return VRIQExportUserKey(owner, u"Mail", kPassword16, 0, &word, &bytes); }, 0,
       [&] { userPfx = copyOf(bytes, word); }},
      {"VRIQExportServerKey", {},
       [&] { return VRIQExportServerKey(h, kSrv1, serverName.c_str(), kPassword16, 0, &word, &bytes); }, 0,
       [&] { serverPfx = copyOf(bytes, word); }},
      {"VRIQExportCAKey", {}, [&] { return VRIQExportCAKey(h, u"TreeCA", kPassword16, 0x01, &word, &bytes); }, 0,
       [&] { caPfx = copyOf(bytes, word); }},
      {"VRIQImportUserKey", [&](int) { other = newUser(); },
       [&] {
         // Reads back what the export row wrote, so both rows must use the same password.
         return VRIQImportUserKey(h, other.c_str(), u"Imported", kPassword16, 0, uint32_t(userPfx.size()),
                                  userPfx.data());
       },
       0, {}},
      {"VRIQImportServerKey", [&](int n) { name = fresh(u"Imported Server ", n); },
       [&] {
         // Goes in under a new name, beside the server certificate it was exported from.
         return VRIQImportServerKey(h, kSrv1, name.c_str(), kPassword16, 0, uint32_t(serverPfx.size()),
                                    serverPfx.data());
       },
       0, {}},
      {"VRIQImportCAKey", {},
       [&] { return VRIQImportCAKey(h, kSrv1, u"TreeCA", kPassword16, 0, uint32_t(caPfx.size()), caPfx.data()); }, 0,
       {}},
      {"VRIQGetHandleToUserKey", {}, [&] { return VRIQGetHandleToUserKey(owner, u"Mail", crypto_, &word); }, 0, {}},
      {"VRIQGetHandleToServerKey", {},
       [&] { return VRIQGetHandleToServerKey(h, kSrv1, serverName.c_str(), crypto_, &word); }, 0, {}},
  };
  // Both contexts are tried after each failing run, since a call on one of them must not disturb
  // the other.
  runAll(users, {h, owner});

  const std::set<std::string> all = pkiFunctions();
  // Guards the comparison below: if the patterns stopped matching, the set would be empty and the
  // loop would pass without checking anything.
  EXPECT_GT(all.size(), 50u);
  // A function added to the sources fails the test until it gets a row. covered_ is a set, so a
  // function with several rows still counts as 1.
  for (const std::string& f : all) EXPECT_EQ(covered_.count(f), 1u) << f << " has no row";
}

}  // namespace
}  // namespace key_export_e2e
