// Requests from the encoder posted with sendOCSPRequest to OpenSSL's OCSP responder
// (`openssl ocsp -index`), and its answers checked with OpenSSL's OCSP functions: one good
// and one revoked certificate. The responder answers each request behind an HTTP front on
// 127.0.0.1 (its own -port listens on every interface).
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "crypto/qxr_client.h"
#include "ocsp_fixtures.h"
#include "test_support/child_process.h"
#include "test_support/loopback_peer.h"
#include "test_support/scripted_http_peer.h"
#include "toolkit/fetch/crl_fetch.h"
#include "vriq/vriq_codes.h"

namespace {

using ResponsePtr = std::unique_ptr<OCSP_RESPONSE, OsslFree<OCSP_RESPONSE_free>>;
using BasicPtr = std::unique_ptr<OCSP_BASICRESP, OsslFree<OCSP_BASICRESP_free>>;

// The index that SetUp writes lists the same serials as hexadecimal text, 1001 and 1002. A serial
// changed on one side only would make the responder answer unknown for that leaf.
constexpr long kGoodSerial = 0x1001;
constexpr long kRevokedSerial = 0x1002;

void writePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
}

// The null cipher leaves the key unencrypted, so the openssl program can load it without asking
// for a passphrase.
void writePem(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// The time form of the responder's index: YYMMDDHHMMSSZ.
std::string indexTime(time_t t) {
  // UTC, to agree with the Z at the end of the text. The result is 13 characters and a terminator,
  // which fits the 16.
  struct tm parts;
  gmtime_r(&t, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%y%m%d%H%M%SZ", &parts);
  return text;
}

// Makes a CA and two leaves in memory, and hands the openssl program only what it needs as files
// in folder_. front_ passes each posted request to respond, which runs the program once, and
// statusOf reads one certificate's status out of the reply.
class OcspResponderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QXR_Init(&word_), 0);
    // Only the CA goes to disk: it is both the issuer (-CA) and the signer of the responses
    // (-rsigner, -rkey). The responder knows the leaves solely by their serials in the index.
    writePem(folder_.file("ca.pem"), ca_.get());
    writePem(folder_.file("ca.key"), caKey_.get());
    const time_t now = std::time(nullptr);
    // The tab-separated fields are status, expiry, revocation time with reason, serial, file name
    // and subject. A valid entry still needs its empty revocation field, hence the two tabs in a
    // row. The revocation lies an hour back, and its keyCompromise is the reason the test expects
    // to read from the response.
    folder_.write("index.txt", "V\t" + indexTime(now + 86400) + "\t\t1001\tunknown\t/CN=Good Leaf\n" + "R\t" +
                                   indexTime(now + 86400) + "\t" + indexTime(now - 3600) +
                                   ",keyCompromise\t1002\tunknown\t/CN=Revoked Leaf\n");
    ASSERT_TRUE(front_.start([this](const std::string& request) { return respond(request); }));
  }
  void TearDown() override {
    front_.stop();
    QXR_ShutdownAll();
  }

  // One run of the responder over the POSTed body.
  std::string respond(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return "HTTP/1.0 400 Bad Request\r\n\r\n";
    // Skips the four characters of the blank line; everything after them is the DER request, zero
    // bytes included.
    folder_.write("req.der", request.substr(end + 4));
    const Outcome run = runProgram({"/usr/bin/openssl", "ocsp", "-index", folder_.file("index.txt"), "-rsigner",
                                    folder_.file("ca.pem"), "-rkey", folder_.file("ca.key"), "-CA",
                                    folder_.file("ca.pem"), "-reqin", folder_.file("req.der"), "-respout",
                                    folder_.file("resp.der")});
    // A failed run becomes an HTTP error, so an old resp.der from an earlier request is never
    // served in its place.
    if (run.exit_code != 0) return "HTTP/1.0 500 Internal Server Error\r\n\r\n";
    const std::string answer = readWholeFile(folder_.file("resp.der"));
    return "HTTP/1.0 200 OK\r\nContent-Type: application/ocsp-response\r\nContent-Length: " +
           std::to_string(answer.size()) + "\r\n\r\n" + answer;
  }

  // The responder's status for the certificate (issued by the CA), after checking the
  // response's signature against the CA.
  int statusOf(const Bytes& response, X509* cert, int* reason) {
    const unsigned char* p = response.data();
    ResponsePtr decoded(d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(response.size())));
    // Decoding moves p past what it read, so p at the end of the buffer shows that no bytes follow
    // the response.
    EXPECT_TRUE(decoded && p == response.data() + response.size());
    if (!decoded) return -1;
    EXPECT_EQ(OCSP_response_status(decoded.get()), OCSP_RESPONSE_STATUS_SUCCESSFUL);
    BasicPtr basic(OCSP_response_get1_basic(decoded.get()));
    if (!basic) return -1;
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca_.get());
    // No extra certificates are passed, so the signer's certificate must come with the response
    // itself, and the store holds the CA as the one trust anchor. The store takes its own
    // reference, so freeing it leaves ca_ valid.
    EXPECT_EQ(OCSP_basic_verify(basic.get(), nullptr, store, 0), 1);
    X509_STORE_free(store);
    // A null digest means SHA-1. The lookup compares whole ids, hash algorithm included, so it
    // finds an entry only if the request named the certificate by SHA-1 too.
    OCSP_CERTID* id = OCSP_cert_to_id(nullptr, cert, ca_.get());
    int status = -1;
    ASN1_GENERALIZEDTIME *revoked = nullptr, *thisUpdate = nullptr, *nextUpdate = nullptr;
    // The three times point into basic and must not be freed. A certificate missing from the
    // response gives -1, which stays distinct from the responder's own answer of unknown.
    if (OCSP_resp_find_status(basic.get(), id, &status, reason, &revoked, &thisUpdate, &nextUpdate) != 1) status = -1;
    OCSP_CERTID_free(id);
    return status;
  }

  TempFolder folder_{"vriq-ocsp"};
  // Members are built in the order declared: keys, then the CA, then the leaves it signs, then
  // their DER forms. Moving one above something it uses would read an object not yet constructed.
  KeyPtr caKey_ = ecKey(), goodKey_ = ecKey(), revokedKey_ = ecKey();
  X509Ptr ca_ = makeCertificate("OCSP Test CA", caKey_.get(), nullptr, nullptr, 1);
  X509Ptr good_ = makeCertificate("Good Leaf", goodKey_.get(), ca_.get(), caKey_.get(), kGoodSerial);
  X509Ptr revoked_ = makeCertificate("Revoked Leaf", revokedKey_.get(), ca_.get(), caKey_.get(), kRevokedSerial);
  Bytes caDer_ = derOf(ca_.get()), goodDer_ = derOf(good_.get()), revokedDer_ = derOf(revoked_.get());
  ScriptedHttpPeer front_;
  uint32_t word_ = 0;
};

}  // namespace

TEST_F(OcspResponderTest, GoodAndRevokedCertificatesAsTheResponderAnswers) {
  struct Case {
    const char* name;
    const Bytes* leafDer;
    X509* leaf;
    int status;
  };
  const Case cases[] = {
      {"good", &goodDer_, good_.get(), V_OCSP_CERTSTATUS_GOOD},
      {"revoked", &revokedDer_, revoked_.get(), V_OCSP_CERTSTATUS_REVOKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain({c.leafDer, &caDer_});
    EncodedRequest request;
    ASSERT_EQ(CX509::EncodeOCSPRequest(0, nullptr, chain.head(), &request.block), 0);
    uint8_t* response = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(sendOCSPRequest(front_.url("/").c_str(), request.block.length, request.block.data, &response, &length),
              0);
    // The reply buffer belongs to the caller, so it is copied and then released with free.
    const Bytes answer(response, response + length);
    std::free(response);
    const std::string posted = front_.requests().back();
    // The body is the tail of the posted text, so comparing the last block.length bytes leaves the
    // HTTP headers out.
    EXPECT_EQ(Bytes(posted.end() - request.block.length, posted.end()), request.bytes());

    // Starts at a value that is no reason code; -1 would not do, since OpenSSL uses it for a
    // missing reason.
    int reason = -2;
    EXPECT_EQ(statusOf(answer, c.leaf, &reason), c.status);
    if (c.status == V_OCSP_CERTSTATUS_REVOKED) {
      EXPECT_EQ(reason, OCSP_REVOKED_STATUS_KEYCOMPROMISE);
    }
    // The CA's own request: not in the responder's index.
    EXPECT_EQ(statusOf(answer, ca_.get(), &reason), V_OCSP_CERTSTATUS_UNKNOWN);
  }
}
