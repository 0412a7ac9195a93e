// Chain verification and name matching, compared with `openssl verify` over the same files.
#include "vriqt/vriqt.h"
#include "vriq/vriq_codes.h"

#include "test_support/child_process.h"
#include "test_support/test_chain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <unistd.h>

using test_chain::Cert;

namespace {

// One result in a form both sides can fill: error is openssl's error number or the toolkit's
// reason, depth the position in the chain. The zeros stand when no error is reported.
struct Verdict {
  bool ok = false;
  int error = 0;
  int depth = 0;
};

// Runs the same chain through the openssl command and through the toolkit, so that expected error
// numbers need not be written down.
class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vriqt_verifyXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { runProgram({"/bin/rm", "-rf", dir_}); }

  // `openssl verify -CAfile <last> -untrusted <middles> <first>`.
  Verdict oracle(const std::vector<const std::vector<uint8_t>*>& chain) {
    // Only the last certificate is trusted. For a chain of one, the same certificate is written as
    // both leaf and root.
    test_chain::writePem(dir_ + "/leaf.pem", {chain.front()});
    test_chain::writePem(dir_ + "/root.pem", {chain.back()});
    std::vector<std::string> argv{"/usr/bin/openssl", "verify", "-CAfile", dir_ + "/root.pem"};
    // Certificates between the first and the last are offered as untrusted helpers. Three give one
    // middle certificate; two give none, and the option is left out.
    if (chain.size() > 2) {
      std::vector<const std::vector<uint8_t>*> middle(chain.begin() + 1, chain.end() - 1);
      test_chain::writePem(dir_ + "/inter.pem", middle);
      argv.insert(argv.end(), {"-untrusted", dir_ + "/inter.pem"});
    }
    argv.push_back(dir_ + "/leaf.pem");
    Outcome o = runProgram(argv);
    Verdict v;
    v.ok = o.exit_code == 0;
    std::smatch m;
    std::string all = o.out + o.err;
    // Takes the first error line only. "error 7 at 0 depth" gives error 7 and depth 0; without
    // such a line both stay 0.
    if (std::regex_search(all, m, std::regex("error (\\d+) at (\\d+) depth"))) {
      v.error = std::atoi(m[1].str().c_str());
      v.depth = std::atoi(m[2].str().c_str());
    }
    return v;
  }

  static Verdict ours(const std::vector<const std::vector<uint8_t>*>& chain, int32_t* code) {
    // The vector has its full size from the start, so the addresses stored in next stay valid. The
    // nodes only borrow the certificate bytes, which must outlive the call.
    std::vector<VRIQ_CertChain> nodes(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
      nodes[i].der = chain[i]->data();
      nodes[i].length = static_cast<uint32_t>(chain[i]->size());
      nodes[i].next = i + 1 < chain.size() ? &nodes[i + 1] : nullptr;
    }
    // Starting at 9 shows which outputs the call really writes.
    uint32_t w[5] = {9, 9, 9, 9, 9}, reason = 9;
    *code = VRIQT_VerifyCertChain(nodes.data(), 0, &w[0], &w[1], &w[2], &w[3], &w[4], &reason, 0, nullptr, 0, 0, 0);
    // The second word is the number of certificates given, also when verification fails.
    EXPECT_EQ(w[1], chain.size());
    // The combined value is 0 only if all three words are 0.
    EXPECT_EQ(w[2] | w[3] | w[4], 0u);
    return Verdict{*code == 0, static_cast<int>(reason), static_cast<int>(w[0])};
  }

  std::string dir_;
};

TEST_F(VerifyTest, VerdictsMatchOpensslVerify) {
  Cert root = test_chain::make("Root", nullptr, true);
  Cert inter = test_chain::make("Inter", &root, true);
  Cert leaf = test_chain::make("Leaf", &inter, false);
  // The two numbers are offsets from now: this window closed 3600 before now, while the next
  // certificate's opens 3600 after it.
  Cert expired = test_chain::make("Old", &inter, false, -7200, -3600, 2);
  Cert early = test_chain::make("Early", &inter, false, 3600, 7200, 3);
  std::vector<uint8_t> tampered = leaf.der;
  // The signature is the last field of a certificate, so flipping one bit there leaves the
  // structure readable and makes only the signature check fail.
  tampered[tampered.size() - 3] ^= 0x01;  // inside the signature value
  // Two CAs that issue each other, neither self-signed.
  test_chain::KeyRef keyA = test_chain::newKey();
  test_chain::KeyRef keyB = test_chain::newKey();
  // a0 exists only to issue b and is not part of the chain. The later a has the same name and key
  // but is issued by b, so b's signature also checks against a, and the two form a loop.
  Cert a0 = test_chain::make("A", nullptr, true, -60, 86400, 10, keyA);
  Cert b = test_chain::make("B", &a0, true, -60, 86400, 11, keyB);
  Cert a = test_chain::make("A", &b, true, -60, 86400, 12, keyA);
  Cert leafA = test_chain::make("LeafA", &a, false, -60, 86400, 13);
  Cert otherRoot = test_chain::make("Root", nullptr, true, -60, 86400, 14);  // same name, other key

  struct Case {
    const char* name;
    std::vector<const std::vector<uint8_t>*> chain;
    bool ok;
  } cases[] = {
      {"good chain", {&leaf.der, &inter.der, &root.der}, true},
      {"root alone", {&root.der}, true},
      {"tampered leaf signature", {&tampered, &inter.der, &root.der}, false},
      {"expired leaf", {&expired.der, &inter.der, &root.der}, false},
      {"not yet valid leaf", {&early.der, &inter.der, &root.der}, false},
      {"missing intermediate", {&leaf.der, &root.der}, false},
      {"cyclic CAs without a self-signed end", {&leafA.der, &a.der, &b.der}, false},
      {"root of the same name, other key", {&leaf.der, &inter.der, &otherRoot.der}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t code = 0;
    Verdict mine = ours(c.chain, &code);
    Verdict theirs = oracle(c.chain);
    // The table's expectation is tested against openssl first, so a mistake in the table is not
    // blamed on the toolkit.
    EXPECT_EQ(theirs.ok, c.ok);
    EXPECT_EQ(mine.ok, theirs.ok);
    EXPECT_EQ(code, c.ok ? 0 : VRIQ_ERR_VERIFY_FAILED);
    // This also holds for good chains: openssl's side stays 0, so the toolkit must report reason 0
    // and depth 0.
    EXPECT_EQ(mine.error, theirs.error);
    EXPECT_EQ(mine.depth, theirs.depth);
  }
}

TEST_F(VerifyTest, RefusesWhatIsNotAChain) {
  Cert root = test_chain::make("Root", nullptr, true);
  uint32_t w[5], reason;
  EXPECT_EQ(VRIQT_VerifyCertChain(nullptr, 0, &w[0], &w[1], &w[2], &w[3], &w[4], &reason, 0, nullptr, 0, 0, 0),
            VRIQ_ERR_BAD_PARAMETER);

  // The certificate itself is intact, but one byte follows it. The node's length must match the
  // DER exactly.
  std::vector<uint8_t> trailing = root.der;
  trailing.push_back(0);
  VRIQ_CertChain bad{};
  bad.der = trailing.data();
  bad.length = static_cast<uint32_t>(trailing.size());
  EXPECT_EQ(VRIQT_VerifyCertChain(&bad, 0, &w[0], &w[1], &w[2], &w[3], &w[4], &reason, 0, nullptr, 0, 0, 0),
            VRIQ_ERR_DECODE);

  // A node list that loops back on itself ends instead of running forever.
  VRIQ_CertChain loop{};
  loop.der = root.der.data();
  loop.length = static_cast<uint32_t>(root.der.size());
  loop.next = &loop;
  EXPECT_EQ(VRIQT_VerifyCertChain(&loop, 0, &w[0], &w[1], &w[2], &w[3], &w[4], &reason, 0, nullptr, 0, 0, 0),
            VRIQ_ERR_BAD_PARAMETER);
  // Null outputs are allowed.
  VRIQ_CertChain one{};
  one.der = root.der.data();
  one.length = static_cast<uint32_t>(root.der.size());
  EXPECT_EQ(VRIQT_VerifyCertChain(&one, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0),
            0);
}

// Names compare as DER names (libcrypto's canonical form), not as text.
TEST_F(VerifyTest, IssuerSubjectMatchComparesDerNames) {
  Cert root = test_chain::make("Root", nullptr, true);
  Cert inter = test_chain::make("Inter", &root, true);
  Cert leaf = test_chain::make("Leaf", &inter, false);
  // Compares the first certificate's subject with the second one's issuer, so the order of the
  // arguments matters.
  auto match = [](const Cert& issuer, const Cert& subject) {
    return VRIQT_VerifyIssuerSubjectNameMatch(issuer.der.data(), uint32_t(issuer.der.size()), subject.der.data(),
                                              uint32_t(subject.der.size()));
  };
  EXPECT_EQ(match(inter, leaf), 0);
  EXPECT_EQ(match(root, inter), 0);
  EXPECT_EQ(match(root, root), 0);
  // The root issued the intermediate and not the leaf, so being further up the same chain is not
  // enough.
  EXPECT_EQ(match(root, leaf), VRIQ_ERR_VERIFY_FAILED);
  EXPECT_EQ(match(leaf, inter), VRIQ_ERR_VERIFY_FAILED);
  // Case differs in the text: libcrypto's canonical compare treats it as the same name.
  Cert upper = test_chain::make("LEAF", &inter, false);
  // The last argument sets the issuer name directly, without an issuing certificate. upper never
  // signed child, so a match shows that only names are compared.
  Cert child = test_chain::make("x", nullptr, false, -60, 86400, 5, test_chain::KeyRef(), "leaf");
  EXPECT_EQ(match(upper, child), 0);
  // The header is consistent, a sequence of one byte, but its content is no certificate.
  const uint8_t junk[3] = {0x30, 0x01, 0x00};
  EXPECT_EQ(VRIQT_VerifyIssuerSubjectNameMatch(junk, 3, leaf.der.data(), uint32_t(leaf.der.size())),
            VRIQ_ERR_DECODE);
}

}  // namespace
