// Trusted-root containers against the embedded directory: roots from DER, PEM with CR LF
// and PKCS#7 bags; verification verdicts next to `openssl verify`; chains built from the
// roots; validity texts next to `openssl x509 -startdate -enddate`.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <regex>

#include "test_support/child_process.h"
#include "test_support/test_chain.h"
#include "trusted_root_fixture.h"

#include "kvr/zqc.h"

using test_chain::Cert;

namespace ca_e2e {
namespace {

// The stored form: year, month, day, hour and second, from openssl's "notBefore=Mon DD HH:MM:SS YYYY GMT".
std::u16string storedText(const std::string& line) {
  // Zero-initialised because strptime fills just the fields its format names. The line
  // "notBefore=Jan  5 07:08:09 2024 GMT" gives "2024010507" from strftime, ten characters, and
  // "09" is written over the terminator at offset 10. The result is the twelve characters
  // "202401050709"; the minutes do not appear in it.
  struct tm t {};
  const char* at = std::strchr(line.c_str(), '=');
  EXPECT_NE(strptime(at + 1, "%b %d %H:%M:%S %Y GMT", &t), nullptr) << line;
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H", &t);
  std::snprintf(text + 10, sizeof text - 10, "%02d", t.tm_sec);
  return std::u16string(text, text + 12);
}

// Loads one container from three encodings and reads it back twice, through the search and through
// the container's list attribute. Repeated and failing additions are mixed in, so the count of 3
// also shows that they leave nothing behind.
TEST_F(TrustedRootTest, RootsFromDerPemAndBags) {
  Cert root1 = test_chain::make("Root One", nullptr, true);
  Cert root2 = test_chain::make("Root Two", nullptr, true);
  Cert root3 = test_chain::make("Root Three", nullptr, true);
  Cert inter = test_chain::make("Inter", &root3, true);
  Cert leaf = test_chain::make("Leaf", &inter, false);
  const std::u16string c = container(u"Roots1");
  EXPECT_EQ(v_->CreateTrustedRootContainer(c.c_str()), 0);  // already there

  EXPECT_EQ(addRoot(c, u"R1", root1.der), 0);
  EXPECT_EQ(addRoot(c, u"R1", root1.der), 0);  // already there: still 0
  EXPECT_EQ(addRoot(c, u"R2", pem({&root2.der}, true)), 0);
  // The root sits between the leaf and the intermediate in this bag, and the stored bytes must
  // equal root3.der below, so the choice goes by the certificate and not by its position.
  EXPECT_EQ(addRoot(c, u"R3", pemBag({&leaf.der, &root3.der, &inter.der})), 0);
  // Neither certificate here is self-signed, so the bag has no root to take.
  EXPECT_EQ(addRoot(c, u"NoRoot", pemBag({&leaf.der, &inter.der})), VRIQ_ERR_CERT_MISSING);
  const std::vector<uint8_t> junk = {'n', 'o', 'p', 'e'};
  EXPECT_NE(addRoot(c, u"Junk", junk), 0);

  uint32_t count = 0;
  ASSERT_EQ(v_->FindTrustedRootsInContext(c.c_str(), &count), 0);
  ASSERT_EQ(count, 3u);
  std::map<std::u16string, std::vector<uint8_t>> stored;
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t *name, *nb, *na, *subject;
    const uint8_t* der = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(v_->GetTrustedRootInfo(i, &name, &nb, &na, &subject, &der, &length), 0);
    // Copied and keyed by name, so the later comparisons do not depend on the order in which the
    // search returns the roots.
    stored[name] = std::vector<uint8_t>(der, der + length);
    std::string path = writeFile("r.der", stored[name]);
    Outcome dates = runProgram({kOpenSSL, "x509", "-inform", "DER", "-in", path, "-noout", "-startdate", "-enddate"});
    ASSERT_EQ(dates.exit_code, 0);
    SCOPED_TRACE(dates.out);
    EXPECT_EQ(std::u16string(nb), storedText(dates.lines().at(0)));
    EXPECT_EQ(std::u16string(na), storedText(dates.lines().at(1)));
    EXPECT_NE(std::u16string(subject).find(u"Root"), std::u16string::npos);
  }
  EXPECT_EQ(stored[u"R1"], root1.der);
  EXPECT_EQ(stored[u"R2"], root2.der);
  EXPECT_EQ(stored[u"R3"], root3.der);
  // With three roots found, index 3 is the first one past the end.
  EXPECT_EQ(v_->GetTrustedRootInfo(count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);

  const std::vector<std::u16string> listed = names(c.c_str(), u"kvrpkiTrustedRootList");
  // The directory keeps DN values as full names; the reread adds nothing twice.
  EXPECT_EQ(listed.size(), 3u);
  for (const char16_t* r : {u"CN=R1.", u"CN=R2.", u"CN=R3."})
    EXPECT_NE(std::find(listed.begin(), listed.end(), std::u16string(r) + c + u".T=ACME"), listed.end()) << vriqtest::utf8(r);
}

// A root whose name holds a dot is listed in the container under its name with the dot
// escaped, so that the listed DN names that root and not an entry a level below; the
// listing happens with the container made current again after the search.
TEST_F(TrustedRootTest, RootNameWithADotIsListedEscaped) {
  Cert root = test_chain::make("Dotted Root", nullptr, true);
  const std::u16string c = container(u"Roots Dotted");
  // The name given is root\.one: the backslash keeps this dot inside the name, while the dot that
  // addRoot puts after it separates the name from the container.
  ASSERT_EQ(addRoot(c, u"root\\.one", root.der), 0);
  uint32_t count = 0;
  ASSERT_EQ(v_->FindTrustedRootsInContext(c.c_str(), &count), 0);
  ASSERT_EQ(count, 1u);
  const char16_t* name = nullptr;
  ASSERT_EQ(v_->GetTrustedRootInfo(0, &name, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::u16string(name), u"root.one");
  const std::vector<std::u16string> listed = names(c.c_str(), u"kvrpkiTrustedRootList");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], u"CN=root\\.one." + c + u".T=ACME");
  EXPECT_EQ(v_->ObjectExists((u"CN=root\\.one." + c).c_str()), 0);
}

TEST_F(TrustedRootTest, VerdictsNextToOpensslVerify) {
  Cert root = test_chain::make("Root", nullptr, true);
  Cert inter = test_chain::make("Inter", &root, true);
  Cert leaf = test_chain::make("Leaf", &inter, false);
  // Both validity offsets are negative, so the certificate ran out before the test began.
  Cert expired = test_chain::make("Old", &inter, false, -7200, -3600, 7);
  std::vector<uint8_t> tampered = leaf.der;
  // An X.509 certificate ends with its signature value, so flipping a bit near the end leaves the
  // signed content as it was and spoils just the signature.
  tampered[tampered.size() - 3] ^= 0x01;
  test_chain::KeyRef keyA = test_chain::newKey();
  test_chain::KeyRef keyB = test_chain::newKey();
  // Builds a loop: a0 signs b, b signs a, and a carries a0's name and key, so b also verifies
  // under a. a0 is not added to a container; with a and b alone, the path from leafA runs A, B, A,
  // B without meeting a self-signed certificate.
  Cert a0 = test_chain::make("A", nullptr, true, -60, 86400, 10, keyA);
  Cert b = test_chain::make("B", &a0, true, -60, 86400, 11, keyB);
  Cert a = test_chain::make("A", &b, true, -60, 86400, 12, keyA);
  Cert leafA = test_chain::make("LeafA", &a, false, -60, 86400, 13);
  // Self-signed certificates that are not the container's roots, one under the root's name.
  Cert stranger = test_chain::make("Stranger", nullptr, true, -60, 86400, 14);
  Cert impostor = test_chain::make("Root", nullptr, true, -60, 86400, 15);

  const std::u16string full = container(u"Roots2");
  ASSERT_EQ(addRoot(full, u"Root", root.der), 0);
  ASSERT_EQ(addRoot(full, u"Inter", inter.der), 0);
  const std::u16string rootOnly = container(u"Roots3");
  ASSERT_EQ(addRoot(rootOnly, u"Root", root.der), 0);
  const std::u16string cyclic = container(u"Roots4");
  ASSERT_EQ(addRoot(cyclic, u"A", a.der), 0);
  ASSERT_EQ(addRoot(cyclic, u"B", b.der), 0);
  const std::u16string empty = container(u"Roots5");

  // The two result columns differ where the checkers number a failure differently: a missing
  // intermediate is 20 for openssl and 17 here, a self-signed outsider 18 and 17. An oracle of -2
  // marks rows for which openssl is not run; it cannot be confused with the -1 that opensslVerify
  // returns when it finds no error number.
  struct Case {
    const char* name;
    const std::vector<uint8_t>* cert;
    const std::u16string* containerDN;
    int oracle;       // what openssl verify says for the same roots and intermediates
    uint32_t reason;  // ours
  } cases[] = {
      {"good chain", &leaf.der, &full, 0, 0},
      {"tampered signature", &tampered, &full, 7, 7},
      {"expired", &expired.der, &full, 10, 10},
      {"missing intermediate", &leaf.der, &rootOnly, 20, 17},
      {"cyclic roots", &leafA.der, &cyclic, -2, 17},
      {"no roots", &leaf.der, &empty, -2, 17},
      {"the trusted root itself", &root.der, &rootOnly, 0, 0},
      {"self-signed stranger", &stranger.der, &rootOnly, 18, 17},
      {"self-signed impostor under the root's name", &impostor.der, &rootOnly, 18, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // reason starts at 99 so that the 0 expected of a good chain has to be written by the call.
    uint32_t w[4] = {9, 9, 9, 9}, reason = 99;
    const int32_t rc = v_->VerifyCertificateWithTrustedRoots(c.cert->data(), uint32_t(c.cert->size()),
                                                             c.containerDN->c_str(), nullptr, 0, &w[0], &w[1], &w[2],
                                                             &w[3], &reason, nullptr);
    EXPECT_EQ(rc, c.reason == 0 ? 0 : VRIQ_ERR_VERIFY_FAILED);
    EXPECT_EQ(reason, c.reason);
    // Compares addresses, so a case must point at full or rootOnly itself for openssl to be run.
    // The container full holds root and inter alike, but openssl gets inter as an untrusted
    // intermediate.
    if (c.containerDN == &full) {
      EXPECT_EQ(opensslVerify({&root.der}, {&inter.der}, *c.cert), c.oracle);
    } else if (c.containerDN == &rootOnly) {
      EXPECT_EQ(opensslVerify({&root.der}, {}, *c.cert), c.oracle);
    }
  }
  uint32_t reason = 0;
  EXPECT_EQ(v_->VerifyCertificateWithTrustedRoots(leaf.der.data(), uint32_t(leaf.der.size()), u"CN=Nowhere.O=ACME",
                                                  nullptr, 0, nullptr, nullptr, nullptr, nullptr, &reason, nullptr),
            VRIQ_ERR_VERIFY_FAILED);
  // A container that does not exist gives the same reason as one that lacks the issuer.
  EXPECT_EQ(reason, 17u);
  const uint8_t junk[3] = {1, 2, 3};
  EXPECT_EQ(v_->VerifyCertificateWithTrustedRoots(junk, 3, full.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                                  nullptr, &reason, nullptr),
            VRIQ_ERR_VERIFY_FAILED);
  // Bytes that are not a certificate get a reason of their own, although the container is a good
  // one.
  EXPECT_EQ(reason, 2u);
}

TEST_F(TrustedRootTest, ChainsBuiltFromTheRoots) {
  Cert root = test_chain::make("Root", nullptr, true);
  Cert inter = test_chain::make("Inter", &root, true);
  Cert leaf = test_chain::make("Leaf", &inter, false);
  const std::u16string c = container(u"Roots6");
  ASSERT_EQ(addRoot(c, u"Root", root.der), 0);
  ASSERT_EQ(addRoot(c, u"Inter", inter.der), 0);

  uint32_t length = 0;
  // The chain is kept in the context and read by index, leaf first and root last, so chainAt must
  // follow the construction it belongs to.
  ASSERT_EQ(v_->ConstructChainFromTrustedRoots(leaf.der.data(), uint32_t(leaf.der.size()), c.c_str(), &length), 0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(chainAt(0), leaf.der);
  EXPECT_EQ(chainAt(1), inter.der);
  EXPECT_EQ(chainAt(2), root.der);
  const uint8_t* der = nullptr;
  EXPECT_EQ(v_->GetTrustedRootChainInfo(3, &der, &length), VRIQ_ERR_NO_CERT_LIST);

  // A self-signed certificate is its own end: the chain holds it once, and the new list takes the
  // place of the three entries above.
  ASSERT_EQ(v_->ConstructChainFromTrustedRoots(root.der.data(), uint32_t(root.der.size()), c.c_str(), &length), 0);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(chainAt(0), root.der);

  // The issuer name is Nobody, which no certificate in the container bears, so the search for an
  // issuer stops at the first step.
  Cert orphan = test_chain::make("Orphan", nullptr, false, -60, 86400, 5, test_chain::KeyRef(), "Nobody");
  EXPECT_EQ(v_->ConstructChainFromTrustedRoots(orphan.der.data(), uint32_t(orphan.der.size()), c.c_str(), &length),
            VRIQ_ERR_CHAIN_INCOMPLETE);

  test_chain::KeyRef keyA = test_chain::newKey();
  test_chain::KeyRef keyB = test_chain::newKey();
  Cert a0 = test_chain::make("A", nullptr, true, -60, 86400, 10, keyA);
  Cert b = test_chain::make("B", &a0, true, -60, 86400, 11, keyB);
  Cert a = test_chain::make("A", &b, true, -60, 86400, 12, keyA);
  Cert leafA = test_chain::make("LeafA", &a, false, -60, 86400, 13);
  const std::u16string cyclic = container(u"Roots7");
  ASSERT_EQ(addRoot(cyclic, u"A", a.der), 0);
  ASSERT_EQ(addRoot(cyclic, u"B", b.der), 0);
  // Same loop as in the verdict test: the construction has to end with an error and not go round
  // between A and B for ever.
  EXPECT_EQ(v_->ConstructChainFromTrustedRoots(leafA.der.data(), uint32_t(leafA.der.size()), cyclic.c_str(), &length),
            VRIQ_ERR_CHAIN_INCOMPLETE);
  const std::u16string empty = container(u"Roots8");
  // An empty container is told apart from one that lacks the issuer: the result is
  // VRIQ_ERR_VERIFY_FAILED and not VRIQ_ERR_CHAIN_INCOMPLETE.
  EXPECT_EQ(v_->ConstructChainFromTrustedRoots(leaf.der.data(), uint32_t(leaf.der.size()), empty.c_str(), &length),
            VRIQ_ERR_VERIFY_FAILED);
}

}  // namespace
}  // namespace ca_e2e
