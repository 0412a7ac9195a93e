// OCSP requests from the encoder against the ones OpenSSL builds for the same certificates
// (byte for byte: DER leaves one encoding, and RSA PKCS#1 v1.5 signatures are
// deterministic), and against libcrypto's decoder.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>

#include <cstring>
#include <string>

#include "crypto/qxr_client.h"
#include "crypto/qxr_stubs.h"
#include "ocsp_fixtures.h"
#include "test_support/openssl_keys.h"
#include "toolkit/certlist/certid_work_record.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"
#include "zenc/qxrx_test_keys.h"

namespace {

// Stands for a crypto context or private key that is not given.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Used both for the leaf's extension and for the expected service locator, so the two always
// agree.
constexpr const char* kOcspUrl = "http://127.0.0.1/ocsp";

std::string printed(OCSP_REQUEST* request) {
  BIO* bio = BIO_new(BIO_s_mem());
  OCSP_REQUEST_print(bio, request, 0);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // data points into memory that the BIO owns, so the text is copied before the BIO is freed.
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

// The elements inside one constructed element, read with libcrypto's parser.
std::vector<Bytes> childrenOf(const Bytes& element) {
  // Children are returned whole, with tag and length, so a child can be passed in again to go one
  // level deeper. An empty result means either no children or octets that do not parse, which is
  // why callers check the count before they index.
  std::vector<Bytes> children;
  const unsigned char* p = element.data();
  long length = 0;
  int tag = 0, cls = 0;
  // ASN1_get_object sets bit 0x80 on error, also when the declared length exceeds the octets
  // available.
  if (ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(element.size())) & 0x80) return children;
  const unsigned char* end = p + length;
  while (p < end) {
    const unsigned char* start = p;
    long inner = 0;
    // The limit is what remains of the parent, so a child cannot reach past it. One bad child
    // discards the whole list.
    if (ASN1_get_object(&p, &inner, &tag, &cls, end - p) & 0x80) return {};
    p += inner;
    children.emplace_back(start, p);
  }
  return children;
}

// The contents octets of one element, read with libcrypto's parser.
Bytes contentsOf(const Bytes& element) {
  const unsigned char* p = element.data();
  long length = 0;
  int tag = 0, cls = 0;
  // Failure looks the same as an element without contents.
  if (ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(element.size())) & 0x80) return {};
  return Bytes(p, p + length);
}

// Offers a chain of leaf, intermediate and root with EC keys, and a separate RSA signer whose
// private key is also held by the crypto provider. OpenSSL and the encoder can therefore sign with
// the same key and be compared octet for octet.
class OcspRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QXR_Init(&word_), 0);
    ASSERT_EQ(QXR_CreateContext(0, &context_), 0);
    const Bytes der = pkcs8(rsaKey());
    // The import needs the context, and the context needs the started client, so these steps keep
    // their order. Tests pass key_ together with context_.
    ASSERT_EQ(QXRX_TestImportPrivateKey(context_, der.data(), uint32_t(der.size()), &key_), 0);
    // Self-signed with the very key imported above; with any other key the signature comparisons
    // would fail.
    signer_ = makeCertificate("OCSP Requestor", rsaKey(), nullptr, nullptr, 77);
    signerDer_ = derOf(signer_.get());
  }
  void TearDown() override { QXR_ShutdownAll(); }

  // The structure is filled by position here and in the tests below, so a change in its field
  // order must be carried through all of them. In this form no signature is possible, as context
  // and key are both absent.
  VRIQT_ENHANCED_VERIFY_OPTIONS unsignedOptions() const {
    return VRIQT_ENHANCED_VERIFY_OPTIONS{0, 0, nullptr, kNone, kNone, nullptr, 0};
  }

  // Pairs of certificate and issuer in chain order. The issuer is the next node, and the last node
  // stands as its own issuer.
  std::vector<std::pair<X509*, X509*>> chainIds() const {
    return {{leaf_.get(), inter_.get()}, {inter_.get(), root_.get()}, {root_.get(), root_.get()}};
  }

  // Members are initialized in the order they are declared: keys first, then root, intermediate
  // and leaf, each signed by the one before, then their DER. Moving a line up would use a member
  // that does not exist yet.
  KeyPtr rootKey_ = ecKey(), interKey_ = ecKey(), leafKey_ = ecKey();
  X509Ptr root_ = makeCertificate("Root", rootKey_.get(), nullptr, nullptr, 1);
  X509Ptr inter_ = makeCertificate("Intermediate", interKey_.get(), root_.get(), rootKey_.get(), 2);
  X509Ptr leaf_ = makeCertificate("Leaf", leafKey_.get(), inter_.get(), interKey_.get(), 0x1234567, kOcspUrl);
  // Chains keep pointers into these buffers, so they live in the fixture and outlast any chain a
  // test builds.
  Bytes rootDer_ = derOf(root_.get()), interDer_ = derOf(inter_.get()), leafDer_ = derOf(leaf_.get());
  X509Ptr signer_;
  Bytes signerDer_;
  uint32_t word_ = 0, context_ = 0, key_ = 0;
};

}  // namespace

TEST_F(OcspRequestTest, UnsignedRequestsEqualOpenSsls) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool withOptions;
    uint32_t requestFlags;
    size_t requests;
  };
  const Case cases[] = {
      {"three certificates, no options", 0, false, 0, 3},
      // "bit N" is the bit of value N, as in the request flags' bits 1 and 2 (0x1, 0x2).
      {"flags bit 2 (0x2): the first certificate only", 0x2, false, 0, 1},
      {"flags 0x4: every certificate", 0x4, false, 0, 3},
      {"signed asked for without a crypto context", 0, true, 1, 3},
      {"signed asked for without a key", 0, true, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain({&leafDer_, &interDer_, &rootDer_});
    VRIQT_ENHANCED_VERIFY_OPTIONS options = unsignedOptions();
    options.requestFlags = c.requestFlags;
    if (c.requestFlags == 2) options.cryptoContext = context_;  // the key stays -1
    EncodedRequest out;
    ASSERT_EQ(CX509::EncodeOCSPRequest(c.flags, c.withOptions ? &options : nullptr, chain.head(), &out.block), 0);
    std::vector<std::pair<X509*, X509*>> ids = chainIds();
    ids.resize(c.requests);
    EXPECT_EQ(out.bytes(), derOf(openSslRequest(ids).get()));
    RequestPtr decoded = decodeRequest(out.bytes());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(OCSP_request_onereq_count(decoded.get()), static_cast<int>(c.requests));
    EXPECT_EQ(OCSP_request_is_signed(decoded.get()), 0);
  }
}

// Encoding stores the issuer hashes in each node's working data, where later calls find them.
TEST_F(OcspRequestTest, CertIDRecordsStayInTheChainWithOpenSslsHashes) {
  Chain chain({&leafDer_, &interDer_, &rootDer_});
  EncodedRequest out;
  ASSERT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), &out.block), 0);
  const auto ids = chainIds();
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    const CertIDWorkRecord* record = static_cast<certChainWorkingData*>(chain.node(i)->working)->certID;
    ASSERT_NE(record, nullptr);
    OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), ids[i].first, ids[i].second);
    ASN1_OCTET_STRING *nameHash = nullptr, *keyHash = nullptr;
    // The two strings belong to id, so they are compared before it is freed.
    ASSERT_EQ(OCSP_id_get0_info(&nameHash, nullptr, &keyHash, nullptr, id), 1);
    EXPECT_EQ(record->issuerNameHashLength, 20u);
    EXPECT_EQ(record->issuerKeyHashLength, 20u);
    EXPECT_EQ(record->marker, 33u);
    EXPECT_EQ(Bytes(record->issuerNameHash, record->issuerNameHash + 20),
              Bytes(nameHash->data, nameHash->data + nameHash->length));
    EXPECT_EQ(Bytes(record->issuerKeyHash, record->issuerKeyHash + 20),
              Bytes(keyHash->data, keyHash->data + keyHash->length));
    OCSP_CERTID_free(id);
  }
  // A second request reuses the records.
  const CertIDWorkRecord* first = static_cast<certChainWorkingData*>(chain.head()->working)->certID;
  EncodedRequest again;
  ASSERT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), &again.block), 0);
  // The same address shows that the record was kept and not built again.
  EXPECT_EQ(static_cast<certChainWorkingData*>(chain.head()->working)->certID, first);
  EXPECT_EQ(again.bytes(), out.bytes());
}

TEST_F(OcspRequestTest, RequestorNameFromUtf8TextHasUtf8StringValues) {
  Chain chain({&leafDer_, &interDer_});
  VRIQT_ENHANCED_VERIFY_OPTIONS options = unsignedOptions();
  // This bit says that requestorName is UTF-8 text to be used as the requestor name.
  options.requestFlags = 0x100;
  // The literal is split because a hex escape takes in all hex digits that follow: without the
  // break, f and e of "fer" would join \xBC.
  options.requestorName = ".CN=Pr\xC3\xBC" "fer.O=Example";
  EncodedRequest out;
  ASSERT_EQ(CX509::EncodeOCSPRequest(0, &options, chain.head(), &out.block), 0);

  // The intermediate is the last node here, so it is paired with itself although the root signed
  // it.
  RequestPtr expected = openSslRequest({{leaf_.get(), inter_.get()}, {inter_.get(), inter_.get()}});
  NamePtr name(X509_NAME_new());
  const std::string cn = "Pr\xC3\xBC" "fer";
  // Naming the string type fixes it as UTF8String; with an MBSTRING type libcrypto would choose
  // the type itself.
  X509_NAME_add_entry_by_txt(name.get(), "CN", V_ASN1_UTF8STRING, reinterpret_cast<const unsigned char*>(cn.data()),
                             int(cn.size()), -1, 0);
  X509_NAME_add_entry_by_txt(name.get(), "O", V_ASN1_UTF8STRING, reinterpret_cast<const unsigned char*>("Example"),
                             -1, -1, 0);
  // set1 copies the name, so name still owns and frees its own.
  ASSERT_EQ(OCSP_request_set1_name(expected.get(), name.get()), 1);
  EXPECT_EQ(out.bytes(), derOf(expected.get()));

  RequestPtr decoded = decodeRequest(out.bytes());
  ASSERT_TRUE(decoded);
  // The search text stops before the non-ASCII letter, whose printed form depends on the print
  // flags.
  EXPECT_NE(printed(decoded.get()).find("Requestor Name: DirName:CN = Pr"), std::string::npos);

  // Without the UTF-8 bit the text is not used.
  options.requestFlags = 0;
  EncodedRequest plain;
  ASSERT_EQ(CX509::EncodeOCSPRequest(0, &options, chain.head(), &plain.block), 0);
  EXPECT_EQ(plain.bytes(), derOf(openSslRequest({{leaf_.get(), inter_.get()}, {inter_.get(), inter_.get()}}).get()));
}

// Compares signed requests as a whole, including the certificates they carry, for one and for two
// signer certificates.
TEST_F(OcspRequestTest, SignedRequestEqualsOpenSslsAndVerifies) {
  Bytes extraDer = rootDer_;
  struct Case {
    const char* name;
    uint32_t requestFlags;
    bool extraCertificate;
  };
  const Case cases[] = {{"bit 1, the signer alone", 1, false}, {"bit 2, signer and one more", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain({&leafDer_, &interDer_});
    // The signer's certificate comes first, as OpenSSL also writes it ahead of the additional
    // ones.
    std::vector<const Bytes*> signerList = {&signerDer_};
    if (c.extraCertificate) signerList.push_back(&extraDer);
    CertList signers(signerList);
    VRIQT_ENHANCED_VERIFY_OPTIONS options{0, c.requestFlags, nullptr, context_, key_, signers.head(), 0};
    EncodedRequest out;
    ASSERT_EQ(CX509::EncodeOCSPRequest(0, &options, chain.head(), &out.block), 0);

    RequestPtr expected = openSslRequest({{leaf_.get(), inter_.get()}, {inter_.get(), inter_.get()}});
    STACK_OF(X509)* more = sk_X509_new_null();
    // The stack only borrows root_, so sk_X509_free below releases the stack and not the
    // certificate.
    if (c.extraCertificate) sk_X509_push(more, root_.get());
    // Besides signing, this call sets the requestor name to the signer's subject. The encoder must
    // therefore take the name from the first signer certificate for the octets to match.
    ASSERT_EQ(OCSP_request_sign(expected.get(), signer_.get(), rsaKey(), EVP_sha1(), more, 0), 1);
    sk_X509_free(more);
    EXPECT_EQ(out.bytes(), derOf(expected.get()));

    RequestPtr decoded = decodeRequest(out.bytes());
    ASSERT_TRUE(decoded);
    X509_STORE* store = X509_STORE_new();
    // OCSP_NOVERIFY skips the chain check, so an empty store is enough. The signer is found among
    // the request's own certificates, and its key must fit the signature.
    EXPECT_EQ(OCSP_request_verify(decoded.get(), nullptr, store, OCSP_NOVERIFY), 1);
    X509_STORE_free(store);
  }
}

// A context and a key are enough for signing. With no signer certificate there is nothing to embed
// and no subject to use as the requestor name, so the structure is taken apart by hand instead of
// being compared with a request that OpenSSL signed.
TEST_F(OcspRequestTest, SignedRequestWithoutSignerCertificatesHasNoCerts) {
  Chain chain({&leafDer_, &interDer_});
  VRIQT_ENHANCED_VERIFY_OPTIONS options{0, 1, nullptr, context_, key_, nullptr, 0};
  EncodedRequest out;
  ASSERT_EQ(CX509::EncodeOCSPRequest(0, &options, chain.head(), &out.block), 0);
  RequestPtr decoded = decodeRequest(out.bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(OCSP_request_is_signed(decoded.get()), 1);

  // OCSPRequest { tbsRequest, [0] { Signature { algorithm, signature } } }
  const std::vector<Bytes> top = childrenOf(out.bytes());
  ASSERT_EQ(top.size(), 2u);
  const std::vector<Bytes> wrapper = childrenOf(top[1]);
  ASSERT_EQ(wrapper.size(), 1u);
  const std::vector<Bytes> signature = childrenOf(wrapper[0]);
  ASSERT_EQ(signature.size(), 2u);  // no certs
  // The tbsRequest holds the request list alone: no version, no requestor name.
  const std::vector<Bytes> tbs = childrenOf(top[0]);
  ASSERT_EQ(tbs.size(), 1u);
  const Bytes unsignedDer = derOf(openSslRequest({{leaf_.get(), inter_.get()}, {inter_.get(), inter_.get()}}).get());
  // Goes from OCSPRequest to tbsRequest to the request list, so the complete lists are compared.
  EXPECT_EQ(tbs[0], childrenOf(childrenOf(unsignedDer)[0])[0]);

  // The signature is RSA-SHA1 over the tbsRequest with the requestor's key.
  const Bytes bits = contentsOf(signature[1]);
  ASSERT_FALSE(bits.empty());
  // The first octet of a BIT STRING counts unused bits and is not part of the signature, hence the
  // + 1 below.
  ASSERT_EQ(bits.front(), 0);  // no unused bits
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestVerifyInit(md, nullptr, EVP_sha1(), nullptr, rsaKey()), 1);
  // The signature covers the whole encoding of tbsRequest, so top[0] is passed with its tag and
  // length.
  EXPECT_EQ(EVP_DigestVerify(md, bits.data() + 1, bits.size() - 1, top[0].data(), top[0].size()), 1);
  EVP_MD_CTX_free(md);
}

// The extension appears when three things hold together: flag 0x10000 in the options, request flag
// 1 or 2, and a non-zero last word. Each negative case takes away one of them.
TEST_F(OcspRequestTest, ServiceLocatorForCertificatesWithAuthorityInfoAccess) {
  struct Case {
    const char* name;
    uint32_t flags, requestFlags, serviceLocator;
    bool expected;
  };
  const Case cases[] = {
      {"asked for, request flag 1", 0x10000, 1, 1, true},
      {"asked for, request flag 2", 0x10000, 2, 5, true},
      {"word 6 zero", 0x10000, 1, 0, false},
      {"flag 0x10000 missing", 0, 1, 1, false},
      {"not a signed request", 0x10000, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain({&leafDer_, &interDer_, &rootDer_});
    // No context or key is given, so the result is unsigned even where a signature is asked for;
    // asking is enough for the service locator. The 0x10000 flag travels in the options, while the
    // flags argument of the call stays 0.
    VRIQT_ENHANCED_VERIFY_OPTIONS options{c.flags, c.requestFlags, nullptr, kNone, kNone, nullptr, c.serviceLocator};
    EncodedRequest out;
    ASSERT_EQ(CX509::EncodeOCSPRequest(0, &options, chain.head(), &out.block), 0);

    RequestPtr expected(OCSP_REQUEST_new());
    for (const auto& [cert, issuer] : chainIds()) {
      OCSP_ONEREQ* one = OCSP_request_add0_id(expected.get(), OCSP_cert_to_id(EVP_sha1(), cert, issuer));
      if (c.expected && cert == leaf_.get()) {  // only the leaf has the extension
        // The URL list ends with a null pointer.
        const char* urls[] = {kOcspUrl, nullptr};
        X509_EXTENSION* ext = OCSP_url_svcloc_new(X509_get_issuer_name(cert), urls);
        ASSERT_NE(ext, nullptr);
        // The extension is copied into the entry, so ext is still freed here.
        OCSP_ONEREQ_add_ext(one, ext, -1);
        X509_EXTENSION_free(ext);
      }
    }
    EXPECT_EQ(out.bytes(), derOf(expected.get()));
    EXPECT_TRUE(decodeRequest(out.bytes()));
  }
}

TEST_F(OcspRequestTest, LongRequestListIsOneSequence) {
  constexpr size_t kNodes = 40;
  // The same leaf fills 39 nodes and the intermediate closes the list. The encoder takes the next
  // node as issuer without regard to who really signed, so repeated leaves are valid input.
  std::vector<const Bytes*> ders(kNodes, &leafDer_);
  ders.back() = &interDer_;
  Chain chain(ders);
  EncodedRequest out;
  ASSERT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), &out.block), 0);
  // Keeps the test meaningful if the fixtures change: the list must stay large.
  EXPECT_GT(out.block.length, 2048u);
  // 38 leaves are followed by another leaf, the 39th by the intermediate, and the intermediate by
  // nothing: 38 + 1 + 1 = 40 requests.
  std::vector<std::pair<X509*, X509*>> ids(kNodes - 2, {leaf_.get(), leaf_.get()});
  ids.push_back({leaf_.get(), inter_.get()});
  ids.push_back({inter_.get(), inter_.get()});
  EXPECT_EQ(out.bytes(), derOf(openSslRequest(ids).get()));
}

TEST_F(OcspRequestTest, FailuresLeaveTheOutputEmpty) {
  Chain chain({&leafDer_, &interDer_});
  // 4 + 600 = 604 characters, well over the limit.
  const std::string longName = ".CN=" + std::string(600, 'a');
  struct Case {
    const char* name;
    const char* requestorName;
    uint32_t requestFlags;
    uint32_t privateKey;
    int32_t expected;
  };
  // \xC3 opens a two-octet character, but the parenthesis after it is no continuation octet. The
  // last case is valid UTF-8 and fails only when the name is parsed.
  const Case cases[] = {
      {"malformed UTF-8", ".CN=\xC3(", 0x100, kNone, VRIQ_ERR_BAD_PARAMETER},
      {"a name longer than 514 characters", longName.c_str(), 0x100, kNone, VRIQ_ERR_BUFFER_TOO_SMALL},
      {"a name without its leading dot", "CN=x", 0x100, kNone, VRIQ_ERR_NAME_SYNTAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VRIQT_ENHANCED_VERIFY_OPTIONS options{0, c.requestFlags, c.requestorName, kNone, c.privateKey, nullptr, 0};
    uint8_t stale = 0;
    // The block starts out pointing at a local variable, so the encoder has to overwrite it
    // without freeing what it finds there.
    QASN1_entryBlock out{&stale, 1};
    EXPECT_EQ(CX509::EncodeOCSPRequest(0, &options, chain.head(), &out), c.expected);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.length, 0u);
  }

  // A key the provider does not hold: its code comes back unchanged.
  VRIQT_ENHANCED_VERIFY_OPTIONS badKey{0, 1, nullptr, context_, key_ + 1000, nullptr, 0};
  QASN1_entryBlock out{};
  const int32_t rc = CX509::EncodeOCSPRequest(0, &badKey, chain.head(), &out);
  // Only the range is checked, because the exact code is the provider's own.
  EXPECT_LE(rc, -1400);
  EXPECT_GE(rc, -1500);
  EXPECT_EQ(out.data, nullptr);
}

TEST_F(OcspRequestTest, RefusesMissingChainOutputOrCertificates) {
  QASN1_entryBlock out{};
  EXPECT_EQ(CX509::EncodeOCSPRequest(0, nullptr, nullptr, &out), VRIQ_ERR_CERT_MISSING);
  Chain chain({&leafDer_, &interDer_});
  EXPECT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), nullptr), VRIQ_ERR_BAD_PARAMETER);

  // The issuer's node without its decoded certificate, then the first node without one.
  auto* second = static_cast<certChainWorkingData*>(chain.node(1)->working);
  // Kept so that it can go back into the node before the working data is released; otherwise
  // nothing would free it.
  CX509* kept = second->certificate;
  second->certificate = nullptr;
  EXPECT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), &out), VRIQ_ERR_FAILURE);
  EXPECT_EQ(out.data, nullptr);
  // Flag 4 limits the output to the first certificate, but its request still needs the issuer's
  // decoded certificate from the second node.
  EXPECT_EQ(CX509::EncodeOCSPRequest(4, nullptr, chain.head(), &out), VRIQ_ERR_FAILURE);
  second->certificate = kept;
  // Drops the working data and leaves the nodes linked, so the next call meets a first node
  // without a decoded certificate.
  free_InternalData(chain.head());
  EXPECT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), &out), VRIQ_ERR_FAILURE);
  EXPECT_EQ(out.data, nullptr);
}

TEST_F(OcspRequestTest, StoppedCryptoClientIsReported) {
  Chain chain({&leafDer_, &interDer_});
  // Stopped only after the chain is built, so the failure comes from the encoder. Even an unsigned
  // request needs the client. TearDown shuts it down a second time.
  QXR_ShutdownAll();
  QASN1_entryBlock out{};
  EXPECT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), &out), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(out.data, nullptr);
}
