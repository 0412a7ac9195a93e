// The DN split, the PEM body cutter and PKCS#7 bags from `openssl crl2pkcs7`, ordered from
// the leaf to the root.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ca/roots/dn_split.h"
#include "core/context/vriq.h"
#include "toolkit/certlist/cert_node.h"
#include "test_support/child_process.h"
#include "test_support/test_chain.h"
#include "vriq/vriq_codes.h"

using test_chain::Cert;

namespace {

// The result is 0 when a parent remains and 1 when the name was the last component, a trailing dot
// included. A backslash takes the next character with it, so an escaped dot does not split, while
// after an escaped backslash the dot does. Escapes are kept in the output as they came.
TEST(ObjectNameFromDN, SplitsAtTheFirstUnescapedDot) {
  struct Case {
    const char* name;
    std::u16string dn, first, parent;
    int32_t result;
  } cases[] = {
      {"two parts", u"CN=Root.O=ACME", u"CN=Root", u"O=ACME", 0},
      {"three parts", u"CN=R.CN=Roots.O=ACME", u"CN=R", u"CN=Roots.O=ACME", 0},
      {"one component", u"CN=Root", u"CN=Root", u"", 1},
      {"trailing dot", u"CN=Root.", u"CN=Root", u"", 1},
      {"escaped dot stays in the name", u"CN=a\\.b.O=ACME", u"CN=a\\.b", u"O=ACME", 0},
      {"escaped backslash then dot", u"CN=a\\\\.O=ACME", u"CN=a\\\\", u"O=ACME", 0},
      {"backslash at the end", u"CN=a\\", u"CN=a\\", u"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name buffer is left unset, so the call has to terminate it itself. The parent starts as
    // zeros and reads as empty even if a call with no parent leaves it alone.
    char16_t name[256], parent[256] = {};
    EXPECT_EQ(VRIQGetObjectNameFromDN(c.dn.c_str(), name, 256, parent, 256), c.result);
    EXPECT_EQ(std::u16string(name), c.first);
    EXPECT_EQ(std::u16string(parent), c.parent);
  }
  // Four units cannot hold CN=Root, which needs seven and a terminator.
  char16_t small[4], parent[256];
  EXPECT_EQ(VRIQGetObjectNameFromDN(u"CN=Root.O=A", small, 4, parent, 256), VRIQ_ERR_BUFFER_TOO_SMALL);
  // Here the name fits and only the parent, O=ACME, is too long for its three units, so both
  // buffers are checked.
  char16_t name[256], tiny[3];
  EXPECT_EQ(VRIQGetObjectNameFromDN(u"CN=R.O=ACME", name, 256, tiny, 3), VRIQ_ERR_BUFFER_TOO_SMALL);
  // A caller that wants only the name may pass no parent buffer. The result still says that a
  // parent exists.
  EXPECT_EQ(VRIQGetObjectNameFromDN(u"CN=R.O=ACME", name, 256, nullptr, 0), 0);
}

// The body runs from the line feed after the begin line to the line break before the end line.
// Without an end line it runs to the end of the input and keeps its last line feed. A begin line
// that never ends gives an empty body, but a begin marker that is itself cut short counts as plain
// text.
TEST(StripExtras, FindsTheBase64Body) {
  struct Case {
    const char* name;
    std::string text, body;
  } cases[] = {
      {"LF", "-----BEGIN CERTIFICATE-----\nQUJD\nREVG\n-----END CERTIFICATE-----\n", "QUJD\nREVG"},
      {"CRLF", "-----BEGIN CERTIFICATE-----\r\nQUJD\r\nREVG\r\n-----END CERTIFICATE-----\r\n", "QUJD\r\nREVG"},
      {"text before the armor", "Bag Attributes\n-----BEGIN PKCS7-----\nQUJD\n-----END PKCS7-----", "QUJD"},
      {"no armor", "QUJDREVG", "QUJDREVG"},
      {"no end line", "-----BEGIN X-----\nQUJD\n", "QUJD\n"},
      {"begin without a line feed", "-----BEGIN CERTIFICATE-----QUJD", ""},
      {"begin cut short", "-----BEG", "-----BEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* start = nullptr;
    // Preset to a value no case expects, so a length left unwritten fails.
    uint32_t length = 99;
    const auto* data = reinterpret_cast<const uint8_t*>(c.text.data());
    stripExtras(data, &start, &length, uint32_t(c.text.size()));
    // Fatal, because the range checks below would otherwise do arithmetic on a null pointer.
    ASSERT_NE(start, nullptr);
    // The result is a view into the input and not a copy, so it is valid only as long as the text.
    // Even an empty body has to lie inside the input or at its end.
    EXPECT_GE(start, data);
    EXPECT_LE(start + length, data + c.text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), length), c.body);
  }
}

// An empty input (a vector's null data) is an empty body; the sanitizer build catches a
// pointer formed from it.
TEST(StripExtras, EmptyInputIsAnEmptyBody) {
  // A non-null address that is never read, so the null found afterwards must have been written by
  // the call.
  const uint8_t* start = reinterpret_cast<const uint8_t*>(1);
  uint32_t length = 99;
  stripExtras(nullptr, &start, &length, 0);
  EXPECT_EQ(start, nullptr);
  EXPECT_EQ(length, 0u);
}

// Gives each test its own directory, where the command-line tool turns PEM files into bags, so the
// parser is fed by an independent encoder. The tests then compare what the VRIQ object holds with
// the DER they started from.
class BagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/vriq_bagXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { runProgram({"/bin/rm", "-rf", dir_}); }

  // DER of `openssl crl2pkcs7 -nocrl -certfile` over the certificates in this order.
  std::vector<uint8_t> bag(const std::vector<const std::vector<uint8_t>*>& certs) {
    // Both file names are reused by every call, so a bag is returned as bytes and a later call
    // cannot change it.
    test_chain::writePem(dir_ + "/in.pem", certs);
    Outcome o = runProgram({"/usr/bin/openssl", "crl2pkcs7", "-nocrl", "-certfile", dir_ + "/in.pem", "-outform",
                            "DER", "-out", dir_ + "/bag.der"});
    // Non-fatal, since a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(o.exit_code, 0) << o.err;
    std::string s = read_file(dir_ + "/bag.der");
    return std::vector<uint8_t>(s.begin(), s.end());
  }

  // Walks the linked nodes and copies their DER, so order and content are compared by value while
  // the nodes stay with the object.
  static std::vector<std::vector<uint8_t>> list(const VRIQ& v) {
    std::vector<std::vector<uint8_t>> out;
    for (const certNodeStruct* n = v.mPKCS7Certs; n != nullptr; n = n->next)
      out.emplace_back(n->der, n->der + n->length);
    return out;
  }
  std::string dir_;
};

// The three certificates form one chain, and whatever order they enter in, the list must come out
// leaf first. Having no root is still a success; it shows only in mPKCS7Root being null.
TEST_F(BagTest, OrdersFromLeafToRoot) {
  Cert root = test_chain::make("Root", nullptr, true);
  Cert inter = test_chain::make("Inter", &root, true);
  Cert leaf = test_chain::make("Leaf", &inter, false);
  Cert other = test_chain::make("Elsewhere", nullptr, true);
  using L = std::vector<std::vector<uint8_t>>;
  struct Case {
    const char* name;
    std::vector<const std::vector<uint8_t>*> in;
    int32_t rc;
    L out;
    bool rooted;
  } cases[] = {
      {"leaf inter root", {&leaf.der, &inter.der, &root.der}, 0, {leaf.der, inter.der, root.der}, true},
      {"root leaf inter", {&root.der, &leaf.der, &inter.der}, 0, {leaf.der, inter.der, root.der}, true},
      {"inter root leaf", {&inter.der, &root.der, &leaf.der}, 0, {leaf.der, inter.der, root.der}, true},
      {"leaf and inter without root", {&inter.der, &leaf.der}, 0, {leaf.der, inter.der}, false},
      {"root alone", {&root.der}, 0, {root.der}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so no list from the case before can satisfy the checks.
    VRIQ v;
    std::vector<uint8_t> b = bag(c.in);
    ASSERT_EQ(v.HandlePKCS7SignedData(b.data(), uint32_t(b.size()), 1), c.rc);
    EXPECT_EQ(list(v), c.out);
    EXPECT_EQ(v.mNumberOfPKCS7Certs, c.out.size());
    uint32_t size = 0;
    // The size field counts the DER bytes of the listed certificates only, without the bag around
    // them.
    for (const auto& d : c.out) size += uint32_t(d.size());
    EXPECT_EQ(v.mPKCS7CertsSize, size);
    if (c.rooted) {
      ASSERT_NE(v.mPKCS7Root, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(v.mPKCS7Root->der, v.mPKCS7Root->der + v.mPKCS7Root->length), root.der);
    } else {
      EXPECT_EQ(v.mPKCS7Root, nullptr);
    }
  }
  // An unrelated certificate joins at neither end: the ordering stops.
  VRIQ v;
  // The leaf, intermediate and root would form a full chain on their own, so the extra certificate
  // alone causes the refusal.
  std::vector<uint8_t> b = bag({&leaf.der, &other.der, &inter.der, &root.der});
  EXPECT_EQ(v.HandlePKCS7SignedData(b.data(), uint32_t(b.size()), 1), VRIQ_ERR_CHAIN_INCOMPLETE);
  // The part of the chain that could be joined is not kept: a failed call leaves no certificates
  // and no root.
  EXPECT_EQ(v.mNumberOfPKCS7Certs, 0u);
  EXPECT_EQ(v.mPKCS7Root, nullptr);
  // The next bag replaces the list (the sanitizer build sees the old nodes go).
  b = bag({&root.der});
  // Uses the same object as the failed call, so a failure must not stop a later bag from loading.
  EXPECT_EQ(v.HandlePKCS7SignedData(b.data(), uint32_t(b.size()), 1), 0);
  EXPECT_EQ(v.mNumberOfPKCS7Certs, 1u);
}

// Each case spoils one thing: the content type, the outer form, the certificates field, the length
// or the switch value. After every refusal the object must hold no certificates.
TEST_F(BagTest, RefusesWhatIsNoCertificateBag) {
  Cert root = test_chain::make("Root", nullptr, true);
  std::vector<uint8_t> good = bag({&root.der});
  // 06 09 ... 07 02 -> 07 04 (signed-and-enveloped data), the length unchanged.
  std::vector<uint8_t> enveloped = good;
  const uint8_t oid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
  // The first match is the outer content type, which stands at the front of the bag, so the change
  // below touches the type of the bag and not its contents.
  auto at = std::search(enveloped.begin(), enveloped.end(), std::begin(oid), std::end(oid));
  // Checked before the write, as the iterator would otherwise point past the data.
  ASSERT_NE(at, enveloped.end());
  at[10] = 0x04;
  // A bag whose certificates field is there but empty (built by hand).
  const std::vector<uint8_t> empty = {0x30, 0x25, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07,
                                      0x02, 0xA0, 0x18, 0x30, 0x16, 0x02, 0x01, 0x01, 0x31, 0x00, 0x30, 0x0B,
                                      0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01, 0xA0,
                                      0x00, 0x31, 0x00};
  // The last case uses the unchanged bag. A bag with the root alone loads with switch value 1, so
  // only the 0 makes the difference there.
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t switchValue;
    int32_t rc;
  } cases[] = {
      {"signed-and-enveloped type", enveloped, 1, VRIQ_ERR_DECODE},
      {"a certificate, not a bag", root.der, 1, VRIQ_ERR_DECODE},
      {"empty certificates field", empty, 1, VRIQ_ERR_DECODE},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20), 1, VRIQ_ERR_DECODE},
      {"storage without a one-certificate chain", good, 0, VRIQ_ERR_CERT_MISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VRIQ v;
    EXPECT_EQ(v.HandlePKCS7SignedData(c.data.data(), uint32_t(c.data.size()), c.switchValue), c.rc);
    EXPECT_EQ(v.mNumberOfPKCS7Certs, 0u);
    EXPECT_EQ(v.mPKCS7Root, nullptr);
  }
}

}  // namespace
