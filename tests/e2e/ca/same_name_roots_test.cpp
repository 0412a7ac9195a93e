// Trusted roots that share one subject name (a CA that renewed its key, a CA with separate
// certificate and CRL keys, self-issued certificates): the chain takes, among the roots of
// the issuer's name, the one whose key signed the certificate, whatever the order of the
// roots in the container. NIST's PKITS paths (python3-cryptography-vectors) and a
// rolled-over CA made here; `openssl verify` judges the same certificates.

#include <filesystem>
#include <string>
#include <vector>

#include "trusted_root_fixture.h"

namespace ca_e2e {
namespace {

const std::string kPkitsCerts = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/";

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Named {
  std::string name;
  std::vector<uint8_t> der;
};

class SameNameRootsTest : public TrustedRootTest {
 protected:
  static std::vector<uint8_t> pkits(const std::string& stem) { return readFile(kPkitsCerts + stem + ".crt"); }
  // A container holding the roots in the order given.
  std::u16string containerOf(const std::string& name, const std::vector<Named>& roots) {
    const std::u16string dn = container(wide(name).c_str());
    for (const Named& r : roots) EXPECT_EQ(addRoot(dn, wide(r.name).c_str(), r.der), 0) << r.name;
    return dn;
  }
  int32_t verify(const std::vector<uint8_t>& leaf, const std::u16string& dn, uint32_t* reason) {
    uint32_t w[4] = {};
    *reason = 99;
    return v_->VerifyCertificateWithTrustedRoots(leaf.data(), uint32_t(leaf.size()), dn.c_str(), nullptr, 0, &w[0],
                                                 &w[1], &w[2], &w[3], reason, nullptr);
  }
  // The chain built for the leaf, from the leaf up, as DER.
  std::vector<std::vector<uint8_t>> chain(const std::vector<uint8_t>& leaf, const std::u16string& dn, int32_t* rc) {
    uint32_t length = 0;
    *rc = v_->ConstructChainFromTrustedRoots(leaf.data(), uint32_t(leaf.size()), dn.c_str(), &length);
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t i = 0; *rc == 0 && i < length; ++i) out.push_back(chainAt(i));
    return out;
  }
};

// PKITS paths whose CA certificates share a name with another root of the container; each
// in the order the path runs and reversed. `path` runs from the leaf's issuer to the anchor.
TEST_F(SameNameRootsTest, PkitsPathsWithRootsOfOneName) {
  if (!std::filesystem::exists(kPkitsCerts + "TrustAnchorRootCertificate.crt"))
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  struct Case {
    const char* id;
    const char* leaf;
    std::vector<const char*> path;     // the chain's CA certificates, from the leaf's issuer up
    std::vector<const char*> others;   // roots of the same names that are not on the path
  } cases[] = {
      {"4.4.19", "ValidSeparateCertificateandCRLKeysTest19EE",
       {"SeparateCertificateandCRLKeysCertificateSigningCACert"},
       {"SeparateCertificateandCRLKeysCRLSigningCert"}},
      {"4.5.1", "ValidBasicSelfIssuedOldWithNewTest1EE",
       {"BasicSelfIssuedNewKeyOldWithNewCACert", "BasicSelfIssuedNewKeyCACert"}, {}},
      {"4.5.3", "ValidBasicSelfIssuedNewWithOldTest3EE",
       {"BasicSelfIssuedOldKeyNewWithOldCACert", "BasicSelfIssuedOldKeyCACert"}, {}},
      {"4.5.4", "ValidBasicSelfIssuedNewWithOldTest4EE", {"BasicSelfIssuedOldKeyCACert"},
       {"BasicSelfIssuedOldKeyNewWithOldCACert"}},
      {"4.6.15", "ValidSelfIssuedpathLenConstraintTest15EE",
       {"pathLenConstraint0SelfIssuedCACert", "pathLenConstraint0CACert"}, {}},
      {"4.6.17", "ValidSelfIssuedpathLenConstraintTest17EE",
       {"pathLenConstraint1SelfIssuedsubCACert", "pathLenConstraint1subCACert", "pathLenConstraint1SelfIssuedCACert",
        "pathLenConstraint1CACert"},
       {}},
  };
  const Named anchor{"TrustAnchorRootCertificate", pkits("TrustAnchorRootCertificate")};
  int made = 0;
  for (const Case& c : cases) {
    const std::vector<uint8_t> leaf = pkits(c.leaf);
    std::vector<Named> roots;
    for (const char* stem : c.path) roots.push_back({stem, pkits(stem)});
    for (const char* stem : c.others) roots.push_back({stem, pkits(stem)});
    std::vector<const std::vector<uint8_t>*> untrusted;
    for (const Named& r : roots) untrusted.push_back(&r.der);
    EXPECT_EQ(opensslVerify({&anchor.der}, untrusted, leaf), 0) << c.id;
    std::vector<std::vector<uint8_t>> expected = {leaf};
    for (size_t i = 0; i < c.path.size(); ++i) expected.push_back(roots[i].der);
    expected.push_back(anchor.der);
    roots.push_back(anchor);
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + (reversed ? " roots reversed" : " roots in path order"));
      std::vector<Named> ordered(roots);
      if (reversed) ordered.assign(roots.rbegin(), roots.rend());
      const std::u16string dn = containerOf("SameName-" + std::to_string(made++), ordered);
      uint32_t reason = 0;
      EXPECT_EQ(verify(leaf, dn, &reason), 0);
      EXPECT_EQ(reason, 0u);
      int32_t rc = -1;
      const std::vector<std::vector<uint8_t>> built = chain(leaf, dn, &rc);
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(built == expected) << "a chain of " << built.size() << " for " << expected.size();
    }
  }
}

// A CA that renewed its key under the same name: certificates signed with either key
// verify whatever the order of its two certificates among the roots, and one signed by a
// key of neither is refused, as openssl refuses it.
TEST_F(SameNameRootsTest, RolledOverCaVerifiesUnderEitherKey) {
  auto rsa = [] { return test_chain::KeyRef(EVP_RSA_gen(2048), EVP_PKEY_free); };
  const test_chain::Cert root = test_chain::make("Rollover Root", nullptr, true, -60, 86400, 1, rsa());
  const test_chain::Cert oldCa = test_chain::make("Rollover CA", &root, true, -60, 86400, 2, rsa());
  const test_chain::Cert newCa = test_chain::make("Rollover CA", &root, true, -60, 86400, 3, rsa());
  const test_chain::Cert stranger = test_chain::make("Rollover CA", &root, true, -60, 86400, 4, rsa());
  const test_chain::Cert underOld = test_chain::make("Old Key Leaf", &oldCa, false, -60, 86400, 5);
  const test_chain::Cert underNew = test_chain::make("New Key Leaf", &newCa, false, -60, 86400, 6);
  const test_chain::Cert forged = test_chain::make("Forged Leaf", &stranger, false, -60, 86400, 7);
  const Named r{"root", root.der}, o{"old", oldCa.der}, n{"new", newCa.der};
  struct Case {
    const char* name;
    std::vector<Named> roots;
  } orders[] = {
      {"old key first", {r, o, n}},
      {"new key first", {n, o, r}},
  };
  int made = 0;
  for (const Case& c : orders) {
    SCOPED_TRACE(c.name);
    const std::u16string dn = containerOf("Rollover-" + std::to_string(made++), c.roots);
    for (const test_chain::Cert* leaf : {&underOld, &underNew}) {
      const std::vector<uint8_t>& issuer = leaf == &underOld ? oldCa.der : newCa.der;
      EXPECT_EQ(opensslVerify({&root.der}, {&issuer}, leaf->der), 0);
      uint32_t reason = 0;
      EXPECT_EQ(verify(leaf->der, dn, &reason), 0);
      int32_t rc = -1;
      const std::vector<std::vector<uint8_t>> expected = {leaf->der, issuer, root.der};
      const std::vector<std::vector<uint8_t>> built = chain(leaf->der, dn, &rc);
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(built == expected) << "a chain of " << built.size();
    }
    // Neither key signed it: refused, for the reason openssl gives.
    const int oracle = opensslVerify({&root.der}, {&oldCa.der, &newCa.der}, forged.der);
    EXPECT_NE(oracle, 0);
    uint32_t reason = 0;
    EXPECT_EQ(verify(forged.der, dn, &reason), VRIQ_ERR_VERIFY_FAILED);
    EXPECT_EQ(int(reason), oracle);
  }
}

}  // namespace
}  // namespace ca_e2e
