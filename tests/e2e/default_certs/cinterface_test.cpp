// The C functions of the default certificates: the caller's records one by one after the run
// for all addresses, and the records of the context by index.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cinterface/pki_interface.h"
#include "default_certs_fixture.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace default_certs {
namespace {

class DefaultCertsInterfaceTest : public DefaultCertsTest {
 protected:
  void SetUp() override {
    DefaultCertsTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(VRIQCreateContext(&h_), 0);
    ASSERT_EQ(VRIQSetTreeName(h_, vriqtest::kTree), 0);
    ASSERT_EQ(VRIQDSLogin(h_, vriqtest::kAdmin, vriqtest::kAdminPassword), 0);
  }
  void TearDown() override {
    if (h_ != 0) VRIQFreeContext(h_);
    DefaultCertsTest::TearDown();
  }
  std::vector<std::u16string> contextNames() {
    std::vector<std::u16string> out;
    for (uint32_t i = 0;; ++i) {
      VRIQ_CertificateName* r = reinterpret_cast<VRIQ_CertificateName*>(1);
      EXPECT_EQ(VRIQAdditionalCertificate(h_, i, &r), 0);
      if (r == nullptr) break;
      out.push_back(r->certificateName);
    }
    return out;
  }
  VRIQ_HANDLE h_ = 0;
};

TEST_F(DefaultCertsInterfaceTest, CallersRecordsAfterTheRunForAllAddresses) {
  const std::u16string server = addServer({{"10.9.3.1", {}, 524, {"srvc.acme.test"}}});
  char16_t ip[] = u"10.9.3.1", dns[] = u"srvc.acme.test", empty[] = u"";
  VRIQ_CertificateName neither{}, blank{}, byName{}, byAddress{};
  byAddress = {0x100, nullptr, ip, nullptr, 99, {0, 0}, &byName};
  byName = {0x200, nullptr, nullptr, dns, 99, {0, 0}, &blank};
  blank = {0, nullptr, empty, nullptr, 99, {0, 0}, &neither};
  neither = {0, nullptr, nullptr, nullptr, 99, {0, 0}, nullptr};

  struct Case {
    const char* name;
    int32_t ssl;  // what the two SSL records get
    std::vector<std::u16string> made;
  };
  // The records' SSL bits keep the SSL certificates out of the first run; the records then
  // make them, and the second time find them current.
  const Case cases[] = {
      {"first", 0, {u"IP AG 10\\.9\\.3\\.1", u"DNS AG srvc\\.acme\\.test"}},
      {"again", VRIQ_ERR_CERT_KEPT, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t count = 99;
    const uint32_t flags = 0;
    EXPECT_EQ(VRIQCreateDefaultCertificates(h_, server.c_str(), &byAddress, &count, &flags, nullptr),
              VRIQ_ERR_NAME_NOT_FOUND);
    EXPECT_EQ(byAddress.retCode, c.ssl);
    EXPECT_EQ(byName.retCode, c.ssl);
    EXPECT_EQ(blank.retCode, VRIQ_ERR_NAME_NOT_FOUND);
    EXPECT_EQ(neither.retCode, VRIQ_ERR_NAME_NOT_FOUND);
    EXPECT_EQ(count, c.made.size());
    EXPECT_EQ(contextNames(), c.made);
  }
  int32_t status = 0;
  for (const char16_t* name : {u"SSL CertificateIP", u"SSL CertificateDNS"}) {
    ASSERT_EQ(VRIQGetServerCertificateStatus(h_, server.c_str(), name, &status), 0);
    EXPECT_EQ(status, 3);
  }
}

TEST_F(DefaultCertsInterfaceTest, WithoutListTheFlagsWordOrZero) {
  const std::u16string server = addServer({{"10.9.4.1", {}, 524, {}}});
  uint32_t count = 99;
  const uint32_t skipBoth = 0x60;
  ASSERT_EQ(VRIQCreateDefaultCertificates(h_, server.c_str(), nullptr, &count, &skipBoth, nullptr), 0);
  EXPECT_EQ(contextNames(), std::vector<std::u16string>{u"IP AG 10\\.9\\.4\\.1"});
  ASSERT_EQ(VRIQCreateDefaultCertificates(h_, server.c_str(), nullptr, &count, nullptr, nullptr), 0);
  EXPECT_EQ(contextNames(), (std::vector<std::u16string>{u"SSL CertificateIP", u"SSL CertificateDNS"}));
  EXPECT_EQ(count, 2u);
}

// The run for all addresses frees the context's records first: a list that holds one of them
// (at its head or linked after a caller's record) is refused before anything runs, and the
// records stay readable.
TEST_F(DefaultCertsInterfaceTest, AListHoldingTheContextsOwnRecordsIsRefusedBeforeTheyAreFreed) {
  const std::u16string server = addServer({{"10.9.7.1", {}, 524, {"srve.acme.test"}}});
  uint32_t count = 0;
  ASSERT_EQ(VRIQCreateDefaultCertificates(h_, server.c_str(), nullptr, &count, nullptr, nullptr), 0);
  const std::vector<std::u16string> made = contextNames();
  ASSERT_EQ(made.size(), 4u);
  VRIQ_CertificateName* second = nullptr;
  ASSERT_EQ(VRIQAdditionalCertificate(h_, 1, &second), 0);
  ASSERT_NE(second, nullptr);
  char16_t ip[] = u"10.9.7.1";
  VRIQ_CertificateName callers{0x100, nullptr, ip, nullptr, 99, {0, 0}, second};
  struct Case {
    const char* name;
    VRIQ_CertificateName* list;
  };
  const Case cases[] = {{"a record of the context first", second}, {"linked after a caller's record", &callers}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    count = 99;
    EXPECT_EQ(VRIQCreateDefaultCertificates(h_, server.c_str(), c.list, &count, nullptr, nullptr),
              VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(callers.retCode, 99);
    EXPECT_EQ(contextNames(), made);
    EXPECT_EQ(second->retCode, 0);
  }
}

// A caller's record may name its address with the text of a record of the context: it is
// read before the run frees that text. Everything is current the second time, so the record
// finds its certificates kept.
TEST_F(DefaultCertsInterfaceTest, ACallersRecordNamingTheTextOfAContextRecord) {
  const std::u16string server = addServer({{"10.9.8.1", {}, 524, {}}});
  uint32_t count = 0;
  ASSERT_EQ(VRIQCreateDefaultCertificates(h_, server.c_str(), nullptr, &count, nullptr, nullptr), 0);
  ASSERT_EQ(count, 3u);
  VRIQ_CertificateName* first = nullptr;
  ASSERT_EQ(VRIQAdditionalCertificate(h_, 0, &first), 0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(std::u16string(first->IPAddress), u"10.9.8.1");
  VRIQ_CertificateName mine{0x100, nullptr, first->IPAddress, nullptr, 99, {0, 0}, nullptr};
  count = 99;
  EXPECT_EQ(VRIQCreateDefaultCertificates(h_, server.c_str(), &mine, &count, nullptr, nullptr), 0);
  EXPECT_EQ(mine.retCode, VRIQ_ERR_CERT_KEPT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(contextNames(), std::vector<std::u16string>{});
}

TEST_F(DefaultCertsInterfaceTest, HandlesThatNameNoContext) {
  VRIQ_CertificateName* r = reinterpret_cast<VRIQ_CertificateName*>(1);
  uint32_t count = 99;
  EXPECT_EQ(VRIQAdditionalCertificate(0, 0, &r), VRIQ_ERR_NULL_HANDLE);
  EXPECT_EQ(r, reinterpret_cast<VRIQ_CertificateName*>(1));
  EXPECT_EQ(VRIQCreateDefaultCertificates(0, vriqtest::kSrv1, nullptr, &count, nullptr, nullptr), VRIQ_ERR_NULL_HANDLE);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(VRIQAdditionalCertificate(h_, 0, nullptr), 0);
}

// The server DN may be the context's host text (VRIQGetHostServerDN), which the run for all
// addresses writes over when it looks up the CA's host: the records still go to the server.
TEST_F(DefaultCertsInterfaceTest, ServerNamedByTheContextsHostTextServesTheCallersRecords) {
  const std::u16string server = addServer({{"10.9.4.1", {}, 524, {}}});
  vriqtest::addDNValue(server.c_str(), UA_HOST_SERVER, server.c_str());
  const VRIQ_UNIT* host = nullptr;
  ASSERT_EQ(VRIQGetHostServerDN(h_, server.c_str(), &host), 0);
  char16_t ip[] = u"10.9.4.1";
  VRIQ_CertificateName byAddress{0x100, nullptr, ip, nullptr, 99, {0, 0}, nullptr};
  uint32_t count = 99;
  const uint32_t flags = 0;
  EXPECT_EQ(VRIQCreateDefaultCertificates(h_, host, &byAddress, &count, &flags, nullptr), 0);
  EXPECT_EQ(byAddress.retCode, 0);
  int32_t status = 0;
  ASSERT_EQ(VRIQGetServerCertificateStatus(h_, server.c_str(), u"SSL CertificateIP", &status), 0);
  EXPECT_EQ(status, 3);
}

}  // namespace
}  // namespace default_certs
