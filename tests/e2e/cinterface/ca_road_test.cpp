// The CA and server-certificate operations through a handle: what the C functions hand
// back is what the directory holds, and the issued certificate verifies with openssl.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ca_fixture.h"
#include "core/cinterface/pki_interface.h"
#include "test_support/child_process.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

// Walks one CA and one server certificate through the C functions and compares each answer with
// the attribute values read straight from the directory. The organizational CA is found or created
// first, because the server certificate is issued by it. Retrieval calls leave names and chains in
// the handle's context, and the calls that take an index read them from there, so each index read
// must follow its search. At the end openssl confirms that the issued certificate verifies under
// the CA.
constexpr char16_t kCa[] = u"CN=TreeCA.CN=Security";
constexpr char16_t kKmo[] = u"CN=Through C - SRV1.OU=Servers.O=ACME";

class CaRoadTest : public CaTest {
 protected:
  void SetUp() override {
    CaTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked before a
    // handle is asked for.
    if (!IsSkipped()) h_ = adminHandle();
  }
  VRIQ_HANDLE h_ = 0;
};

// Copies an output pair into a vector; a null pointer gives an empty vector whatever the length
// says.
std::vector<uint8_t> bytes(const uint8_t* p, uint32_t n) {
  return p != nullptr ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

TEST_F(CaRoadTest, CaServerCertificateAndRetrieval) {
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const VRIQ_UNIT* ca = nullptr;
  // The directory may already hold a CA, so one is created only when none is found. Either branch
  // leaves its name in ca.
  if (VRIQFindOrganizationalCA(h_, &ca) != 0) {
    ASSERT_EQ(VRIQCreateOrganizationalCA(h_, kSrv1, u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", 8, 0, now - 3600,
                                         now + 365 * 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &ca,
                                         0),
              0);
  }
  ASSERT_NE(ca, nullptr);
  ASSERT_EQ(VRIQDSObjectExists(h_, kCa), 0);
  ASSERT_EQ(VRIQCreatePRXServiceObject(h_, u"SRV1", u"OU=Servers.O=ACME"), 0);
  // The name and the server together give the object's name: "Through C" for SRV1 is stored as
  // kKmo, "Through C - SRV1", beside the server.
  ASSERT_EQ(VRIQCreateServerCertificate(h_, kSrv1, nullptr, u"Through C", 1, 2048, u"CN=c.acme.test.O=ACME", 8, 0,
                                        now - 60, now + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);

  // The server's certificate names stay in the context.
  uint32_t count = 0;
  ASSERT_EQ(VRIQFindServerCertificateNames(h_, kSrv1, &count), 0);
  // Other certificates may exist for this server, so the name is looked for among all entries and
  // not at a fixed index.
  bool listed = false;
  for (uint32_t i = 0; i < count; ++i) {
    const VRIQ_UNIT* name = nullptr;
    ASSERT_EQ(VRIQServerCertificateName(h_, i, &name), 0);
    listed = listed || std::u16string(name) == u"Through C";
  }
  EXPECT_TRUE(listed);
  const VRIQ_UNIT* name = nullptr;
  ASSERT_EQ(VRIQGetKMOCertificateName(h_, kKmo, &name), 0);
  EXPECT_EQ(std::u16string(name), u"Through C");
  int32_t status = -1;
  EXPECT_EQ(VRIQGetServerCertificateStatus(h_, kSrv1, u"Through C", &status), 0);

  // The CA's self-signed certificate, as stored on the CA object.
  const auto caCert = octets(kCa, u"KVRPKI:Public Key Certificate").at(0);
  // The sevens show that the call really writes: with 0x10 only the self-signed pair is filled,
  // and the object size and chain count are set to 0.
  uint32_t objectSize = 7, selfSize = 0, chain = 7, root = 7;
  const uint8_t* object = nullptr;
  const uint8_t* self = nullptr;
  ASSERT_EQ(VRIQGetCACertificates(h_, kCa, 0x10, &objectSize, &object, &selfSize, &self, &chain, &root), 0);
  EXPECT_EQ(bytes(self, selfSize), caCert);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(objectSize, 0u);
  EXPECT_EQ(chain, 0u);

  // The key material object's certificate, issued by that CA.
  const auto kmoCert = octets(kKmo, u"KVRPKI:Public Key Certificate").at(0);
  // The name is given in lower case on purpose: the lookup must ignore case.
  ASSERT_EQ(VRIQGetServerCertificates(h_, kSrv1, u"through c", 0x01, &objectSize, &object, nullptr, nullptr), 0);
  const auto leaf = bytes(object, objectSize);
  EXPECT_EQ(leaf, kmoCert);
  const std::string caDer = writeFile("ca.der", caCert), leafDer = writeFile("leaf.der", leaf);
  // The certificates are converted because the -CAfile option works with PEM.
  const std::string caPem = dir_ + "/ca.pem", leafPem = dir_ + "/leaf.pem";
  ASSERT_EQ(runProgram({kOpenSSL, "x509", "-inform", "DER", "-in", caDer, "-out", caPem}).exit_code, 0);
  ASSERT_EQ(runProgram({kOpenSSL, "x509", "-inform", "DER", "-in", leafDer, "-out", leafPem}).exit_code, 0);
  EXPECT_EQ(runProgram({kOpenSSL, "verify", "-CAfile", caPem, leafPem}).exit_code, 0);

  // Its chain: the CA at position 0, which is the root.
  ASSERT_EQ(VRIQGetServerCertificates(h_, kSrv1, u"Through C", 0x02, nullptr, nullptr, &chain, &root), 0);
  EXPECT_EQ(chain, 1u);
  EXPECT_EQ(root, 0u);
  uint32_t size = 0;
  const uint8_t* first = nullptr;
  // Reads the chain that the preceding call left in the context, so the two must stay in this
  // order.
  ASSERT_EQ(VRIQChainCertInfo(h_, 0, &size, &first), 0);
  EXPECT_EQ(bytes(first, size), caCert);
}

}  // namespace
}  // namespace ca_e2e
