// NIST's PKITS paths (python3-cryptography-vectors) verified against trusted-root
// containers: the trust anchor and the path's CA certificates go into a container of their
// own, the end entity is verified against it, and the verdict must be the one the PKITS
// document states for the test, and the one `openssl verify` gives for the same path;
// where the library's chain walk differs (names matched as text), the table says so.
//
// Sections taken: the rules libcrypto's default verification applies (signatures, validity,
// name chaining, basic constraints, key usage, unknown critical extensions). Left out:
// - revocation (4.4, 4.14, 4.15, and 4.7.4/4.7.5): the toolkit checks no CRL by default;
// - policies (4.8 to 4.12): no policy set or inhibit flags are handed to the toolkit;
// - self-issued CA certificates of 4.5: their paths put roots of one name in the container,
//   which same_name_roots_test.cpp takes with the order of the roots varied;
// - 4.1.5, DSA parameters inherited from the issuer: libcrypto does not inherit them;
// - name constraints (4.13): not taken yet.

#include <filesystem>
#include <string>
#include <vector>

#include "trusted_root_fixture.h"

namespace ca_e2e {
namespace {

const std::string kPkitsCerts = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/";
constexpr const char* kTrustAnchor = "TrustAnchorRootCertificate";

struct PkitsCase {
  const char* id;    // the PKITS test number
  bool valid;        // the outcome the PKITS document states
  const char* leaf;  // certificate file stems
  std::vector<const char*> path;  // the CA certificates from the leaf's issuer up
  // Set where the library refuses a path PKITS and openssl accept: the chain walk matches
  // an issuer to a root's subject by their text (case-insensitive), so names that differ
  // only in the white space that name comparison folds find no root (reason 17).
  const char* textOnlyMatch = nullptr;
};

const PkitsCase kCases[] = {
    // 4.1 Signature verification
    {"4.1.1", true, "ValidCertificatePathTest1EE", {"GoodCACert"}},
    {"4.1.2", false, "InvalidCASignatureTest2EE", {"BadSignedCACert"}},
    {"4.1.3", false, "InvalidEESignatureTest3EE", {"GoodCACert"}},
    {"4.1.4", true, "ValidDSASignaturesTest4EE", {"DSACACert"}},
    {"4.1.6", false, "InvalidDSASignatureTest6EE", {"DSACACert"}},
    // 4.2 Validity periods
    {"4.2.1", false, "InvalidCAnotBeforeDateTest1EE", {"BadnotBeforeDateCACert"}},
    {"4.2.2", false, "InvalidEEnotBeforeDateTest2EE", {"GoodCACert"}},
    {"4.2.3", true, "Validpre2000UTCnotBeforeDateTest3EE", {"GoodCACert"}},
    {"4.2.4", true, "ValidGeneralizedTimenotBeforeDateTest4EE", {"GoodCACert"}},
    {"4.2.5", false, "InvalidCAnotAfterDateTest5EE", {"BadnotAfterDateCACert"}},
    {"4.2.6", false, "InvalidEEnotAfterDateTest6EE", {"GoodCACert"}},
    {"4.2.7", false, "Invalidpre2000UTCEEnotAfterDateTest7EE", {"GoodCACert"}},
    {"4.2.8", true, "ValidGeneralizedTimenotAfterDateTest8EE", {"GoodCACert"}},
    // 4.3 Verifying name chaining
    {"4.3.1", false, "InvalidNameChainingTest1EE", {"GoodCACert"}},
    {"4.3.2", false, "InvalidNameChainingOrderTest2EE", {"NameOrderingCACert"}},
    {"4.3.3", true, "ValidNameChainingWhitespaceTest3EE", {"GoodCACert"}, "inner blanks"},
    {"4.3.4", true, "ValidNameChainingWhitespaceTest4EE", {"GoodCACert"}, "leading and trailing blanks"},
    {"4.3.5", true, "ValidNameChainingCapitalizationTest5EE", {"GoodCACert"}},
    {"4.3.6", true, "ValidNameUIDsTest6EE", {"UIDCACert"}},
    {"4.3.7", true, "ValidRFC3280MandatoryAttributeTypesTest7EE", {"RFC3280MandatoryAttributeTypesCACert"}},
    {"4.3.8", true, "ValidRFC3280OptionalAttributeTypesTest8EE", {"RFC3280OptionalAttributeTypesCACert"}},
    {"4.3.9", true, "ValidUTF8StringEncodedNamesTest9EE", {"UTF8StringEncodedNamesCACert"}},
    {"4.3.10", true, "ValidRolloverfromPrintableStringtoUTF8StringTest10EE",
     {"RolloverfromPrintableStringtoUTF8StringCACert"}},
    {"4.3.11", true, "ValidUTF8StringCaseInsensitiveMatchTest11EE", {"UTF8StringCaseInsensitiveMatchCACert"},
     "blanks besides the case"},
    // 4.6 Basic constraints
    {"4.6.1", false, "InvalidMissingbasicConstraintsTest1EE", {"MissingbasicConstraintsCACert"}},
    {"4.6.2", false, "InvalidcAFalseTest2EE", {"basicConstraintsCriticalcAFalseCACert"}},
    {"4.6.3", false, "InvalidcAFalseTest3EE", {"basicConstraintsNotCriticalcAFalseCACert"}},
    {"4.6.4", true, "ValidbasicConstraintsNotCriticalTest4EE", {"basicConstraintsNotCriticalCACert"}},
    {"4.6.5", false, "InvalidpathLenConstraintTest5EE", {"pathLenConstraint0subCACert", "pathLenConstraint0CACert"}},
    {"4.6.6", false, "InvalidpathLenConstraintTest6EE", {"pathLenConstraint0subCACert", "pathLenConstraint0CACert"}},
    {"4.6.7", true, "ValidpathLenConstraintTest7EE", {"pathLenConstraint0CACert"}},
    {"4.6.8", true, "ValidpathLenConstraintTest8EE", {"pathLenConstraint0CACert"}},
    {"4.6.9", false, "InvalidpathLenConstraintTest9EE",
     {"pathLenConstraint6subsubCA00Cert", "pathLenConstraint6subCA0Cert", "pathLenConstraint6CACert"}},
    {"4.6.10", false, "InvalidpathLenConstraintTest10EE",
     {"pathLenConstraint6subsubCA00Cert", "pathLenConstraint6subCA0Cert", "pathLenConstraint6CACert"}},
    {"4.6.11", false, "InvalidpathLenConstraintTest11EE",
     {"pathLenConstraint6subsubsubCA11XCert", "pathLenConstraint6subsubCA11Cert", "pathLenConstraint6subCA1Cert",
      "pathLenConstraint6CACert"}},
    {"4.6.12", false, "InvalidpathLenConstraintTest12EE",
     {"pathLenConstraint6subsubsubCA11XCert", "pathLenConstraint6subsubCA11Cert", "pathLenConstraint6subCA1Cert",
      "pathLenConstraint6CACert"}},
    {"4.6.13", true, "ValidpathLenConstraintTest13EE",
     {"pathLenConstraint6subsubsubCA41XCert", "pathLenConstraint6subsubCA41Cert", "pathLenConstraint6subCA4Cert",
      "pathLenConstraint6CACert"}},
    {"4.6.14", true, "ValidpathLenConstraintTest14EE",
     {"pathLenConstraint6subsubsubCA41XCert", "pathLenConstraint6subsubCA41Cert", "pathLenConstraint6subCA4Cert",
      "pathLenConstraint6CACert"}},
    {"4.6.15", true, "ValidSelfIssuedpathLenConstraintTest15EE",
     {"pathLenConstraint0SelfIssuedCACert", "pathLenConstraint0CACert"}},
    {"4.6.16", false, "InvalidSelfIssuedpathLenConstraintTest16EE",
     {"pathLenConstraint0subCA2Cert", "pathLenConstraint0SelfIssuedCACert", "pathLenConstraint0CACert"}},
    {"4.6.17", true, "ValidSelfIssuedpathLenConstraintTest17EE",
     {"pathLenConstraint1SelfIssuedsubCACert", "pathLenConstraint1subCACert", "pathLenConstraint1SelfIssuedCACert",
      "pathLenConstraint1CACert"}},
    // 4.7 Key usage
    {"4.7.1", false, "InvalidkeyUsageCriticalkeyCertSignFalseTest1EE", {"keyUsageCriticalkeyCertSignFalseCACert"}},
    {"4.7.2", false, "InvalidkeyUsageNotCriticalkeyCertSignFalseTest2EE",
     {"keyUsageNotCriticalkeyCertSignFalseCACert"}},
    {"4.7.3", true, "ValidkeyUsageNotCriticalTest3EE", {"keyUsageNotCriticalCACert"}},
    // 4.16 Private certificate extensions
    {"4.16.1", true, "ValidUnknownNotCriticalCertificateExtensionTest1EE", {}},
    {"4.16.2", false, "InvalidUnknownCriticalCertificateExtensionTest2EE", {}},
};

// The reason the library gives when no container root continues the chain.
constexpr uint32_t kReasonChainIncomplete = 17;

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(TrustedRootTest, PkitsPathsGiveTheDocumentedVerdicts) {
  if (!std::filesystem::exists(kPkitsCerts + kTrustAnchor + ".crt"))
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  const std::vector<uint8_t> anchor = readFile(kPkitsCerts + kTrustAnchor + ".crt");
  for (const PkitsCase& c : kCases) {
    SCOPED_TRACE(c.id);
    std::string id = c.id;
    for (char& ch : id)
      if (ch == '.') ch = '-';
    const std::u16string containerDN = container(wide("PKITS-" + id).c_str());
    ASSERT_EQ(addRoot(containerDN, wide(kTrustAnchor).c_str(), anchor), 0);
    std::vector<std::vector<uint8_t>> path;
    for (const char* stem : c.path) {
      path.push_back(readFile(kPkitsCerts + stem + ".crt"));
      ASSERT_EQ(addRoot(containerDN, wide(stem).c_str(), path.back()), 0) << stem;
    }
    const std::vector<uint8_t> leaf = readFile(kPkitsCerts + c.leaf + ".crt");

    std::vector<const std::vector<uint8_t>*> untrusted;
    for (const std::vector<uint8_t>& der : path) untrusted.push_back(&der);
    const int oracle = opensslVerify({&anchor}, untrusted, leaf);
    EXPECT_EQ(oracle == 0, c.valid) << "openssl verify error " << oracle;

    uint32_t w[4] = {}, reason = 99;
    const int32_t rc = v_->VerifyCertificateWithTrustedRoots(leaf.data(), uint32_t(leaf.size()), containerDN.c_str(),
                                                             nullptr, 0, &w[0], &w[1], &w[2], &w[3], &reason, nullptr);
    const bool accepted = c.valid && c.textOnlyMatch == nullptr;
    EXPECT_EQ(rc, accepted ? 0 : VRIQ_ERR_VERIFY_FAILED);
    if (c.textOnlyMatch != nullptr) {
      EXPECT_EQ(reason, kReasonChainIncomplete) << c.textOnlyMatch;
      continue;
    }
    // A chain the library completed fails for the rule libcrypto names; one it could not
    // complete is the name-chaining case, where openssl finds no issuer either.
    if (reason == kReasonChainIncomplete) {
      EXPECT_EQ(oracle, 20);
    } else {
      EXPECT_EQ(int(reason), oracle);
    }
    if (rc == 0) {
      EXPECT_EQ(w[1], uint32_t(c.path.size() + 2)) << "chain length";
    }
  }
}

}  // namespace
}  // namespace ca_e2e
