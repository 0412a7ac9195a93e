// The certificate list: adding certificates and PKCS#7 bags (DER from `openssl crl2pkcs7`,
// BER of indefinite lengths), removing by exact encoding, chain order checked with
// libcrypto, duplicates, refusals and hostile bags.
#include <gtest/gtest.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "der_fixtures.h"
#include "toolkit/certlist/cx509_list.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// Both are complete OBJECT IDENTIFIER encodings with tag and length, so they go into a SEQUENCE as
// they stand. They differ only in the last byte.
const Bytes kSignedDataType = hex("06 09 2A 86 48 86 F7 0D 01 07 02");
const Bytes kDataType = hex("06 09 2A 86 48 86 F7 0D 01 07 01");

// GoogleTest builds a new fixture object for each test, so `list` starts empty every time and the
// certificates are read afresh.
class CertListTest : public ::testing::Test {
 protected:
  Bytes root = readFixture("pkcs7/root.der");
  Bytes intermediate = readFixture("pkcs7/intermediate.der");
  Bytes leaf = readFixture("pkcs7/leaf.der");
  Bytes unrelated = readFixture("pkcs7/unrelated.der");
  CX509List list;

  // Works on the fixture's own list. Tests that loop over cases call Modify on a local CX509List
  // instead, so that no case sees what the one before it left.
  int32_t modify(const Bytes& data, uint32_t operation, uint32_t* count = nullptr) {
    return list.Modify(data.data(), static_cast<uint32_t>(data.size()), operation, count);
  }
  int32_t add(const Bytes& data) { return modify(data, CX509List::kAdd); }

  // The check is an EXPECT because GoogleTest's ASSERT macros need a function returning void. If
  // the call fails, the result is 0.
  uint32_t count() const {
    uint32_t n = 0;
    EXPECT_EQ(list.GetListInfo(&n), 0);
    return n;
  }

  // Every copy from the head on.
  std::vector<Bytes> contents() const {
    std::vector<Bytes> out;
    const uint8_t* der = nullptr;
    uint32_t length = 0;
    // The walk ends at the first index that GetCertInfo refuses. The bytes are copied out, so the
    // result stays valid when a later Modify changes the list.
    for (uint32_t i = 0; list.GetCertInfo(i, &der, &length) == 0; ++i) out.emplace_back(der, der + length);
    // Compares with the reported count, so a GetCertInfo that fails too early is not taken for the
    // end of the list.
    EXPECT_EQ(out.size(), count());
    return out;
  }

  // signedData around a certificates field, with digest algorithms, content info and
  // signer infos empty as `openssl crl2pkcs7` writes them.
  static Bytes bag(const Bytes& certificatesField, const Bytes& type = kSignedDataType,
                   const Bytes& afterCertificates = {}) {
    // The certificates field comes with its own tag, so a caller can pass a definite [0], an
    // indefinite one or nothing at all. `afterCertificates` lands where the crls field belongs,
    // before the signer infos.
    const Bytes signedData = tlv(0x30, cat({hex("02 01 01 31 00"), tlv(0x30, kDataType),
                                            certificatesField, afterCertificates, tlv(0x31, {})}));
    // The outer ContentInfo: the type, then the content inside an explicit [0]. Passing another
    // type leaves the signedData inside unchanged, so only the type can be the cause of a refusal.
    return tlv(0x30, cat({type, tlv(0xA0, signedData)}));
  }
};

// The same bytes with one text replaced (same length): the signature no longer matters here.
Bytes replaced(Bytes der, const std::string& from, const std::string& to) {
  // Only the first match is changed. The copy overwrites in place, so a longer `to` would run into
  // the bytes behind the name, and the DER lengths around the text would no longer fit.
  auto at = std::search(der.begin(), der.end(), from.begin(), from.end());
  // Without this, a fixture whose names have changed would make std::copy write at the end of the
  // buffer.
  if (at == der.end()) throw std::runtime_error("text not in fixture: " + from);
  std::copy(to.begin(), to.end(), at);
  return der;
}

// Returns null when the DER does not parse; otherwise the caller frees the result with X509_free.
// d2i_X509 moves the pointer it is given, hence the local `p`.
X509* parse(const Bytes& der) {
  const uint8_t* p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

TEST_F(CertListTest, AddOneKeepsDuplicatesNewestAtTheHead) {
  // 99 is a count the test cannot produce, so the checks show that Modify wrote its output.
  uint32_t n = 99;
  ASSERT_EQ(modify(leaf, CX509List::kAdd, &n), 0);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(modify(leaf, CX509List::kAdd, &n), 0);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(add(root), 0);
  EXPECT_EQ(contents(), (std::vector<Bytes>{root, leaf, leaf}));
  // The copies are the list's own.
  const uint8_t* der = nullptr;
  // The length output may be null when only the pointer is wanted.
  ASSERT_EQ(list.GetCertInfo(0, &der, nullptr), 0);
  EXPECT_NE(der, root.data());
  // Three entries have indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(list.GetCertInfo(3, nullptr, nullptr), VRIQ_ERR_NO_CERT_LIST);
  EXPECT_EQ(list.GetListInfo(nullptr), 0);
}

TEST_F(CertListTest, EmptyList) {
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(list.GetCertInfo(0, nullptr, nullptr), VRIQ_ERR_NO_CERT_LIST);
  uint32_t n = 99;
  // Clearing and ordering need no data, and an empty list counts as ordered: the call gives 0, not
  // VRIQ_ERR_CHAIN_INCOMPLETE.
  EXPECT_EQ(list.Modify(nullptr, 0, CX509List::kOrder | CX509List::kClear, &n), 0);
  EXPECT_EQ(n, 0u);
}

TEST_F(CertListTest, BagsAgreeWithLibcryptoAndGoToTheHeadInReverse) {
  const Bytes der = readFixture("pkcs7/chain-der.p7b");
  const Bytes ber = readFixture("pkcs7/chain-ber.p7b");
  for (const Bytes* bagData : {&der, &ber}) {
    SCOPED_TRACE(bagData == &der ? "DER bag" : "BER bag of indefinite lengths");
    // libcrypto's reading of the bag: its certificates in bag order.
    const uint8_t* p = bagData->data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(bagData->size()));
    ASSERT_NE(p7, nullptr);
    ASSERT_TRUE(PKCS7_type_is_signed(p7));
    std::vector<Bytes> inBag;
    const STACK_OF(X509)* certs = p7->d.sign->cert;
    for (int i = 0; i < sk_X509_num(certs); ++i) {
      unsigned char* out = nullptr;
      const int n = i2d_X509(sk_X509_value(certs, i), &out);
      inBag.emplace_back(out, out + n);
      // i2d_X509 allocates the buffer itself because `out` was null, so each round has to release
      // it.
      OPENSSL_free(out);
    }
    // `certs` belongs to `p7`, so it may be released only after the loop has copied every
    // certificate.
    PKCS7_free(p7);
    // The expected list below depends on this order in both fixture files.
    ASSERT_EQ(inBag, (std::vector<Bytes>{root, intermediate, leaf}));

    CX509List fresh;
    // A certificate already in the list shows that the bag goes in front of it, not behind: 1 + 3
    // gives the count of 4.
    ASSERT_EQ(fresh.Modify(unrelated.data(), unrelated.size(), CX509List::kAdd, nullptr), 0);
    uint32_t n = 0;
    ASSERT_EQ(fresh.Modify(bagData->data(), bagData->size(), CX509List::kAdd, &n), 0);
    EXPECT_EQ(n, 4u);
    // Each certificate of the bag is put at the head in turn, so root, intermediate, leaf ends as
    // leaf, intermediate, root, with the earlier certificate last.
    std::vector<Bytes> expected(inBag.rbegin(), inBag.rend());
    expected.push_back(unrelated);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint8_t* copy = nullptr;
      uint32_t length = 0;
      ASSERT_EQ(fresh.GetCertInfo(i, &copy, &length), 0);
      EXPECT_EQ(Bytes(copy, copy + length), expected[i]) << i;
    }
  }
}

TEST_F(CertListTest, ClearThenAdd) {
  ASSERT_EQ(add(root), 0);
  ASSERT_EQ(add(intermediate), 0);
  uint32_t n = 0;
  // The clear comes before the add within one call: two certificates go, one comes, and the count
  // is 1. The other order would leave 0.
  ASSERT_EQ(modify(leaf, CX509List::kClear | CX509List::kAdd, &n), 0);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(contents(), std::vector<Bytes>{leaf});
  ASSERT_EQ(list.Modify(nullptr, 0, CX509List::kClear, &n), 0);
  EXPECT_EQ(n, 0u);
}

TEST_F(CertListTest, RemoveTakesOnlyTheExactEncodingFirstFromTheHead) {
  ASSERT_EQ(add(leaf), 0);
  ASSERT_EQ(add(root), 0);
  ASSERT_EQ(add(leaf), 0);
  // Three near misses. `changed` has the leaf's length and differs in its last byte alone, so
  // comparing lengths or leading bytes would not be enough to tell them apart.
  Bytes longer = cat({leaf, Bytes{0x00}});
  Bytes shorter(leaf.begin(), leaf.end() - 1);
  Bytes changed = leaf;
  changed.back() ^= 1;
  for (const Bytes* other : {&longer, &shorter, &changed}) {
    uint32_t n = 0;
    EXPECT_EQ(modify(*other, CX509List::kRemove, &n), VRIQ_ERR_NO_CERT_LIST);
    // A remove that finds nothing still writes the count, unlike an operation refused for its
    // parameters.
    EXPECT_EQ(n, 3u);
  }
  uint32_t n = 0;
  ASSERT_EQ(modify(leaf, CX509List::kRemove, &n), 0);
  EXPECT_EQ(n, 2u);
  // The list was leaf, root, leaf. Taking the copy nearest the head leaves root, leaf; taking the
  // other would leave leaf, root.
  EXPECT_EQ(contents(), (std::vector<Bytes>{root, leaf}));
  ASSERT_EQ(modify(root, CX509List::kRemove), 0);
  ASSERT_EQ(modify(leaf, CX509List::kRemove), 0);
  EXPECT_EQ(modify(leaf, CX509List::kRemove), VRIQ_ERR_NO_CERT_LIST);
  EXPECT_EQ(count(), 0u);
}

TEST_F(CertListTest, EveryOrderOfTheChainSortsLeafToRoot) {
  std::vector<const Bytes*> adds = {&root, &intermediate, &leaf};
  // std::next_permutation returns false after the highest order, so only a sorted start reaches
  // all 3! = 6 orders. The pointers are what is sorted, not the certificates.
  std::sort(adds.begin(), adds.end());
  do {
    CX509List l;
    for (const Bytes* c : adds) ASSERT_EQ(l.Modify(c->data(), c->size(), CX509List::kAdd, nullptr), 0);
    uint32_t n = 0;
    ASSERT_EQ(l.Modify(nullptr, 0, CX509List::kOrder, &n), 0);
    EXPECT_EQ(n, 3u);
    std::vector<X509*> chain;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint8_t* der = nullptr;
      uint32_t length = 0;
      ASSERT_EQ(l.GetCertInfo(i, &der, &length), 0);
      chain.push_back(parse(Bytes(der, der + length)));
      ASSERT_NE(chain.back(), nullptr);
    }
    // Each certificate is followed by its issuer, as libcrypto sees it; the root ends it.
    EXPECT_EQ(X509_check_issued(chain[1], chain[0]), X509_V_OK);
    EXPECT_EQ(X509_check_issued(chain[2], chain[1]), X509_V_OK);
    // The root is its own issuer, which is what marks the end of the chain.
    EXPECT_EQ(X509_check_issued(chain[2], chain[2]), X509_V_OK);
    // The opposite direction has to fail, or the checks above would also accept a reversed chain.
    EXPECT_NE(X509_check_issued(chain[0], chain[1]), X509_V_OK);
    for (X509* x : chain) X509_free(x);
  } while (std::next_permutation(adds.begin(), adds.end()));
}

TEST_F(CertListTest, OrderAfterAddingABag) {
  ASSERT_EQ(add(root), 0);
  uint32_t n = 0;
  // Ordering runs after the add: the bag's leaf, intermediate and root, then the first root,
  // which follows its twin as its issuer.
  ASSERT_EQ(modify(readFixture("pkcs7/chain-der.p7b"), CX509List::kAdd | CX509List::kOrder, &n), 0);
  // One root added by hand and three certificates from the bag.
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(contents(), (std::vector<Bytes>{leaf, intermediate, root, root}));
}

// Ordering needs a single line in which each certificate is issued by the next. Two copies of the
// leaf cannot both stand in it, since neither issued the other, whereas two copies of a root can,
// because a root issues itself.
TEST_F(CertListTest, IncompleteChains) {
  struct Case {
    const char* name;
    std::vector<const Bytes*> adds;  // in order; the last ends at the head
  } cases[] = {
      {"an unrelated certificate", {&root, &intermediate, &leaf, &unrelated}},
      {"a missing intermediate", {&root, &leaf}},
      {"a second leaf", {&root, &intermediate, &leaf, &leaf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CX509List l;
    for (const Bytes* b : c.adds) ASSERT_EQ(l.Modify(b->data(), b->size(), CX509List::kAdd, nullptr), 0);
    uint32_t n = 0;
    // The count is written although the ordering fails.
    EXPECT_EQ(l.Modify(nullptr, 0, CX509List::kOrder, &n), VRIQ_ERR_CHAIN_INCOMPLETE);
    EXPECT_EQ(n, c.adds.size());  // nothing is lost
  }
}

TEST_F(CertListTest, NamesDifferingInCaseStillLink) {
  // The leaf names its issuer in capitals, the intermediate names the root in small letters.
  const Bytes shoutingLeaf = replaced(leaf, "Chain Intermediate", "CHAIN INTERMEDIATE");
  const Bytes quietIntermediate = replaced(intermediate, "Chain Root", "chain root");
  CX509 check;
  ASSERT_EQ(check.Decode(shoutingLeaf.data(), shoutingLeaf.size()), 0);
  // Proves that the replacement hit the issuer name and that the capitals survive decoding, so the
  // link below really has to ignore case.
  ASSERT_NE(std::u16string(check.GetIssuerName()).find(u"CN=CHAIN INTERMEDIATE"), std::u16string::npos);
  ASSERT_EQ(add(root), 0);
  ASSERT_EQ(add(shoutingLeaf), 0);
  // Before ordering, the list reads intermediate, leaf, root from the head, so the expected order
  // can only come from matching the names.
  ASSERT_EQ(add(quietIntermediate), 0);
  ASSERT_EQ(list.Modify(nullptr, 0, CX509List::kOrder, nullptr), 0);
  EXPECT_EQ(contents(), (std::vector<Bytes>{shoutingLeaf, quietIntermediate, root}));
}

TEST_F(CertListTest, RefusedOperationsChangeNothing) {
  ASSERT_EQ(add(root), 0);
  struct Case {
    const char* name;
    const uint8_t* data;
    uint32_t operation;
  } cases[] = {
      {"add and remove", leaf.data(), CX509List::kAdd | CX509List::kRemove},
      {"clear, add and remove", leaf.data(), CX509List::kClear | CX509List::kAdd | CX509List::kRemove},
      {"add without data", nullptr, CX509List::kAdd},
      {"clear and add without data", nullptr, CX509List::kClear | CX509List::kAdd},
      {"remove without data", nullptr, CX509List::kRemove},
  };
  // The parameters are checked before anything is done: even the cases with kClear leave the root
  // in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t n = 77;
    // The length is the leaf's in every case, so where the data is null, the pointer alone is the
    // reason for the refusal.
    EXPECT_EQ(list.Modify(c.data, static_cast<uint32_t>(leaf.size()), c.operation, &n),
              VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(n, 77u);  // not written
    EXPECT_EQ(contents(), std::vector<Bytes>{root});
  }
}

TEST_F(CertListTest, BadBagsAndCertificates) {
  // It has the outer tag of a certificate but holds only an INTEGER, so it gets past a check of
  // the tag and fails in decoding.
  const Bytes notACertificate = tlv(0x30, hex("02 01 00"));
  struct Case {
    const char* name;
    Bytes data;
    int32_t rc;
    std::vector<Bytes> left;  // the list afterwards, from the head; it held the unrelated one
  };
  const std::vector<Bytes> before = {unrelated};
  Case cases[] = {
      {"content type data", bag(tlv(0xA0, leaf), kDataType), VRIQ_ERR_DECODE, before},
      {"no certificates field", bag({}), VRIQ_ERR_DECODE, before},
      {"crls but no certificates", bag({}, kSignedDataType, tlv(0xA1, {})), VRIQ_ERR_DECODE, before},
      {"content not signedData", tlv(0x30, cat({kSignedDataType, tlv(0xA0, tlv(0x30, hex("04 00")))})),
       VRIQ_ERR_DECODE, before},
      {"an INTEGER among the certificates", bag(tlv(0xA0, cat({root, hex("02 01 00"), leaf}))),
       VRIQ_ERR_DECODE, {root, unrelated}},
      {"a SEQUENCE that is no certificate", bag(tlv(0xA0, cat({root, notACertificate, leaf}))),
       VRIQ_ERR_DECODE, {root, unrelated}},
      {"end-of-contents in a definite field", bag(tlv(0xA0, cat({root, hex("00 00"), leaf}))),
       VRIQ_ERR_DECODE, {root, unrelated}},
      {"a certificate cut short", bag(tlv(0xA0, cat({root, Bytes(leaf.begin(), leaf.end() - 1)}))),
       VRIQ_ERR_DECODE, {root, unrelated}},
      {"one certificate that does not decode", notACertificate, VRIQ_ERR_DECODE, before},
      {"one certificate given too short", Bytes(leaf.begin(), leaf.end() - 1), VRIQ_ERR_DECODE, before},
  };
  // Certificates are added one by one as the bag is read. A bad element ends the reading, but
  // those before it stay, so the root is left at the head while the leaf behind the bad element
  // never arrives.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CX509List l;
    ASSERT_EQ(l.Modify(unrelated.data(), unrelated.size(), CX509List::kAdd, nullptr), 0);
    uint32_t n = 0;
    // kOrder is asked for as well, yet the add's error comes back: root and unrelated form no
    // chain, so ordering them would have given VRIQ_ERR_CHAIN_INCOMPLETE instead.
    EXPECT_EQ(l.Modify(c.data.data(), c.data.size(), CX509List::kAdd | CX509List::kOrder, &n), c.rc);
    EXPECT_EQ(n, c.left.size());
    for (uint32_t i = 0; i < c.left.size(); ++i) {
      const uint8_t* der = nullptr;
      uint32_t length = 0;
      ASSERT_EQ(l.GetCertInfo(i, &der, &length), 0);
      EXPECT_EQ(Bytes(der, der + length), c.left[i]) << i;
    }
  }
}

TEST_F(CertListTest, BagShapesThatDecode) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"crls after the certificates", bag(tlv(0xA0, cat({leaf, root})), kSignedDataType, tlv(0xA1, {}))},
      {"indefinite certificates field in a definite bag", bag(indefinite(0xA0, cat({leaf, root})))},
      {"empty certificates field", bag(tlv(0xA0, {}))},
      {"empty indefinite certificates field", bag(indefinite(0xA0, {}))},
  };
  // A certificates field that is present but empty is accepted and adds nothing, whereas a bag
  // without the field is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CX509List l;
    uint32_t n = 0;
    EXPECT_EQ(l.Modify(c.data.data(), c.data.size(), CX509List::kAdd, &n), 0);
    // The expected count hangs on the case name: names that begin with "empty" expect 0, the
    // others 2. Keep this in mind when renaming or adding a case.
    EXPECT_EQ(n, std::string(c.name).find("empty") == 0 ? 0u : 2u);
  }
}

TEST_F(CertListTest, EveryTruncationOfABagIsRefusedAndAddsNothing) {
  for (const char* file : {"pkcs7/chain-der.p7b", "pkcs7/chain-ber.p7b"}) {
    const Bytes full = readFixture(file);
    for (uint32_t size = 0; size < full.size(); ++size) {
      const Bytes cut(full.begin(), full.begin() + size);
      CX509List l;
      uint32_t n = 99;
      // data() of an empty vector may be null, which would be refused as missing data. Passing the
      // full bag's pointer with size 0 tests the length instead.
      const int32_t rc = l.Modify(cut.empty() ? full.data() : cut.data(), size, CX509List::kAdd, &n);
      ASSERT_NE(rc, 0) << file << " " << size;
      // Even a cut behind a complete certificate adds nothing, unlike a bad element in a bag of
      // full length, where the earlier certificates stay.
      ASSERT_EQ(n, 0u) << file << " " << size;
    }
  }
}

}  // namespace
