// The service's readers of the issuing requests, on bytes written by hand from the layouts.

#include "ca_fixture.h"
#include "services/ca/cert_issue.h"
#include "services/ca/name_text.h"
#include "services/ca/pki_requests.h"

using namespace ca_test;
using namespace kvr::services;

namespace {

// A Create KeyPair request as the two sender versions write it.
std::vector<uint8_t> keyPair(uint32_t version, const std::u16string& name, bool padName, bool rightsServer = true) {
  Writer w;
  // Ten numbers of four bytes, so the subject starts at offset 40.
  w.u32(version).u32(1).u32(2048).u32(1).u32(7).u32(0x14).u32(4).u32(0).u32(100).u32(200);
  CertFields f;
  f.subject = u".CN=a";
  f.withList = version == 4;
  putRecords(w, f);
  w.text(u"");
  w.text(name);
  // The pad is chosen apart from the version, so a test can write each version both ways.
  if (padName) w.pad();
  if (rightsServer) w.text(u"CN=SRV1");
  return w.b;
}

TEST(PkiRequestsTest, TheCertificateNameIsReadPaddedOrNot) {
  struct Case {
    const char* name;
    uint32_t version;
    std::u16string certificateName;
    bool pad;
  };
  // An odd name of three units takes 2 + 8 = 10 bytes, and the pad adds two. An even one of two
  // units takes 2 + 6 = 8 and needs none, so padded and unpadded bytes are the same and one row
  // per version is enough.
  const Case cases[] = {
      {"version 3, odd name, no pad", 3, u"abc", false}, {"version 3, odd name, padded", 3, u"abc", true},
      {"version 4, odd name, padded", 4, u"abc", true},  {"version 4, odd name, no pad", 4, u"abc", false},
      {"version 3, even name", 3, u"ab", false},         {"version 4, even name", 4, u"ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = keyPair(c.version, c.certificateName, c.pad);
    KeyPairRequest r;
    ASSERT_EQ(0, parseKeyPairRequest(bytes.data(), bytes.size(), r));
    EXPECT_EQ(c.certificateName, r.certificateName);
    // The string after the name shows whether the pad was handled: two pad bytes taken for its
    // length would give an empty string here.
    EXPECT_EQ(u"CN=SRV1", r.rightsServer);
    EXPECT_EQ(u".CN=a", r.cert.subject);
    EXPECT_EQ(0x14u, r.publicKeyFlags);
    EXPECT_EQ(1u, r.keyPairType);
  }
  // Version 2 ends with the certificate name, so the server string stays empty and its absence is
  // no error.
  std::vector<uint8_t> v2 = keyPair(2, u"abc", false, false);
  KeyPairRequest r;
  ASSERT_EQ(0, parseKeyPairRequest(v2.data(), v2.size(), r));
  EXPECT_EQ(u"abc", r.certificateName);
  EXPECT_TRUE(r.rightsServer.empty());
}

TEST(PkiRequestsTest, MalformedRequestsAreRefused) {
  std::vector<uint8_t> good = keyPair(3, u"abc", false);
  std::vector<uint8_t> extra = good;
  extra.push_back(0);
  std::vector<uint8_t> noTerminator = good;
  // The last two bytes are the terminator of the last string; setting the lower one makes it a
  // character other than zero.
  noTerminator[noTerminator.size() - 2] = 1;
  std::vector<uint8_t> hugeRecord = good;
  // This is the third byte of a little-endian length, so the record claims at least 0xFF0000
  // bytes, far more than the request has.
  hugeRecord[62] = 0xFF;  // the key usage record's length: 40 bytes of numbers, 16 of subject, 4 of flags
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  const Case cases[] = {
      {"empty", {}, VRIQ_ERR_BAD_PARAMETER},
      {"a version alone", vqp_test::version(3), VRIQ_ERR_BAD_PARAMETER},
      {"version 1", vqp_test::version(1), VRIQ_ERR_UNSUPPORTED},
      {"version 5", vqp_test::version(5), VRIQ_ERR_UNSUPPORTED},
      {"one byte more", extra, VRIQ_ERR_BAD_PARAMETER},
      {"a string without its terminator", noTerminator, VRIQ_ERR_BAD_PARAMETER},
      {"a record longer than the request", hugeRecord, VRIQ_ERR_BAD_PARAMETER},
      {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + 50), VRIQ_ERR_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exact(c.bytes);  // a buffer of exactly its size for the sanitizers
    KeyPairRequest r;
    EXPECT_EQ(c.code, parseKeyPairRequest(exact.data(), exact.size(), r));
  }
}

TEST(PkiRequestsTest, TheKeyPairBlockOfASignRequest) {
  CertFields f;
  f.subject = u"CN=x";
  // The lengths need different pads: after the eight bytes in front, 1000 needs none, 1001 ends at
  // 1009 and needs three, and 1003 ends at 1011 and needs one.
  for (size_t length : {1000u, 1001u, 1003u}) {
    SCOPED_TRACE(length);
    // Filler is enough, as the reader only finds where the certificate request lies and doesn't
    // decode it.
    std::vector<uint8_t> csr(length, 0xAB);
    std::vector<uint8_t> bytes = signRequest(1, csr, f);
    SignRequest r;
    ASSERT_EQ(0, parseSignRequest(bytes.data(), bytes.size(), r));
    EXPECT_EQ(length, r.block.request.size);
    // The parsed request points into the caller's buffer instead of copying, so the buffer has to
    // outlive it.
    EXPECT_EQ(bytes.data() + 8, r.block.request.data);
    EXPECT_EQ(0u, r.block.second.size);
    EXPECT_TRUE(r.block.entries.empty());
    EXPECT_EQ(u"CN=x", r.cert.subject);
    EXPECT_EQ(1u, r.cert.keyUsage.flags);
  }
}

TEST(PkiRequestsTest, AltNameBlocks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    int32_t code;
    size_t names;
  };
  // Lengths count bytes, not characters: a.b is three UTF-16 units, so 6. The pad after an odd
  // value is not counted, so the registeredID says 5 and takes 6.
  const Case cases[] = {
      {"a dNSName a.b", {1, 0, 2, 0, 6, 0, 'a', 0, '.', 0, 'b', 0}, 0, 1},
      {"an iPAddress", {1, 0, 7, 0, 4, 0, 10, 1, 2, 3}, 0, 1},
      {"a registeredID of 5 bytes and its pad", {1, 0, 8, 0, 5, 0, 0x2A, 3, 4, 5, 6, 0}, 0, 1},
      {"a registeredID without its pad", {1, 0, 8, 0, 5, 0, 0x2A, 3, 4, 5, 6}, VRIQ_ERR_BAD_PARAMETER, 0},
      {"type 9", {1, 0, 9, 0, 1, 0, 0, 0}, VRIQ_ERR_UNSUPPORTED, 0},
      {"a count past the end", {2, 0, 7, 0, 4, 0, 10, 1, 2, 3}, VRIQ_ERR_BAD_PARAMETER, 0},
      {"a byte left over", {1, 0, 7, 0, 4, 0, 10, 1, 2, 3, 0}, VRIQ_ERR_BAD_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AltName> names;
    EXPECT_EQ(c.code, parseAltNameBlock({c.block.data(), c.block.size()}, names));
    // On an error the list stays empty, even where the first name was good, as with the count of
    // two.
    EXPECT_EQ(c.names, names.size());
  }
}

}  // namespace

namespace {

// The fuzz seeds are requests as the senders write them: each one reads.
TEST(PkiRequestsTest, TheFuzzSeedsRead) {
  for (int verb : {2, 3, 4}) {
    std::string folder = std::string(VRIQ_TEST_DATA_DIR) + "/fuzz/pki_request_verb" + std::to_string(verb);
    int seen = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      SCOPED_TRACE(file.path().string());
      std::vector<uint8_t> b = readBytes(file.path().string());
      // Starts as a failure, so only a parser that ran and returned 0 passes.
      int32_t rc = -1;
      CertificateFields fields;
      if (verb == 2) {
        CreateCaRequest r;
        rc = parseCreateCaRequest(b.data(), b.size(), r);
        // Copied out because the request ends with its branch, while the certificate is made after
        // it. The file's bytes live until the end of the iteration.
        fields = r.cert;
      } else if (verb == 3) {
        KeyPairRequest r;
        rc = parseKeyPairRequest(b.data(), b.size(), r);
        fields = r.cert;
      } else {
        SignRequest r;
        rc = parseSignRequest(b.data(), b.size(), r);
        fields = r.cert;
      }
      EXPECT_EQ(0, rc);
      // And each makes a certificate, so the fuzzer starts from inputs that reach every step.
      zenc_protocol::X509NamePtr subject;
      ASSERT_EQ(0, encodeDottedName(fields.subject, subject));
      // One key is made on the first pass and kept for all files and verbs. It acts as both
      // subject and issuer key, so no CA is needed.
      static EVP_PKEY* key = EVP_EC_gen("P-256");
      IssueInput in;
      in.fields = &fields;
      in.subject = subject.get();
      in.subjectKey = key;
      in.issuerKey = key;
      // Sixteen octets with the first below 0x80, so the number is positive.
      in.serial.assign(16, 0x41);
      zenc_protocol::X509Ptr cert;
      EXPECT_EQ(0, issueCertificate(in, cert));
      ++seen;
    }
    // Without this, an empty folder would pass with nothing read.
    EXPECT_GT(seen, 0) << verb;
  }
}

}  // namespace
