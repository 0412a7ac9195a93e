// A context that is not ready refuses every CA operation that tests readiness; the lists
// these operations fill are released with their nodes (the sanitizer build sees a leak or
// a double release).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "core/context/vriq.h"
#include "vriq/vriq_codes.h"

namespace {

// Wrapping each call in a lambda lets operations with different signatures share one table. The
// lambdas capture the locals by reference, so those must be declared before the table and outlive
// it. Many arguments are null or made up; the one code expected for all rows shows that readiness
// decides the answer.
TEST(NotReadyContext, EveryOperationAnswersNotReady) {
  VRIQ v;  // no directory client bound: construction fails, the context is not ready
  ASSERT_EQ(v.mContextReady, 0u);
  const uint8_t csr[4] = {0x30, 0x02, 0x05, 0x00};
  const char16_t* out = nullptr;
  uint32_t count = 0;
  int32_t status = 0;
  const uint8_t* bytes = nullptr;
  // Has exactly the 256 units of room that the SetRightsForServer call announces.
  char16_t name[256];
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  } cases[] = {
      {"FindOrganizationalCA", [&] { return v.FindOrganizationalCA(&out); }},
      {"GetCAInfo", [&] { return v.GetCAInfo(u"CN=CA", &count); }},
      {"CreateCAObject", [&] { return v.CreateCAObject(u"CA", u"CN=Security", u"CN=S", u"CN=Security"); }},
      {"CreateOrganizationalCA",
       [&] {
         return v.CreateOrganizationalCA(u"CN=S", u"CA", 1, 2048, u"CN=CA", 8, 0, 1, 2, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, &out, 0);
       }},
      {"CreateUser", [&] { return v.CreateUser(u"u", u"O=x"); }},
      {"GenerateCertificateFromCSR",
       [&] {
         return v.GenerateCertificateFromCSR(u"CN=S", csr, 4, nullptr, 8, 0, 1, 2, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
       }},
      {"CreatePRXServiceObject", [&] { return v.CreatePRXServiceObject(u"S", u"O=x"); }},
      {"GetKMOCertificateName", [&] { return v.GetKMOCertificateName(u"CN=a - S", &out); }},
      {"ReadKMONames", [&] { return v.ReadKMONames(u"CN=S", &count, nullptr); }},
      {"ServerCertificateName", [&] { return v.ServerCertificateName(0, &out); }},
      {"GetServerCertificateStatus", [&] { return v.GetServerCertificateStatus(u"CN=S", u"a", &status); }},
      {"GetKMOStatus", [&] { return v.GetKMOStatus(u"CN=a - S", &status); }},
      {"VRIQGetServerKMOInfo",
       [&] {
         return v.VRIQGetServerKMOInfo(0xFFFFFFFF, u"CN=S", u"a", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
       }},
      {"VRIQGetWrappedServerKey", [&] { return v.VRIQGetWrappedServerKey(u"CN=S", u"a", &count, &bytes); }},
      {"SetRightsForServer", [&] { return v.SetRightsForServer(u"CN=S", 256, name); }},
      {"CreateServerCertificate",
       [&] {
         return v.CreateServerCertificate(u"CN=S", nullptr, u"a", 1, 2048, nullptr, 8, 0, 1, 2, 0, 0, nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), VRIQ_ERR_NOT_READY);
  }
  // These two do not test readiness.
  EXPECT_EQ(v.CRLConfigurationDN(0, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  // Here the refusal carries the code the client wrappers give while nothing is bound, not a VRIQ
  // code.
  EXPECT_EQ(v.ObjectExists(u"CN=S"), KVR_ERR_CLIENT_NOT_BOUND);
}

// Makes a heap copy that a list node can own, terminator included: a one-character text takes two
// units, 4 bytes. The context releases these strings with their nodes, so malloc here, and new for
// the nodes, must match the way it frees them.
char16_t* text(const char16_t* s) {
  const size_t n = std::char_traits<char16_t>::length(s);
  auto* p = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  std::memcpy(p, s, (n + 1) * sizeof(char16_t));
  return p;
}

// Covers both ways the lists are released: first through the Free methods on a live context, then
// through the destructor. The expectations see only the list heads and the counter; a leaked or
// twice-freed node shows up only under a sanitizer.
TEST(ContextLists, ReleasedWithTheirNodes) {
  auto v = std::make_unique<VRIQ>();
  for (int i = 0; i < 3; ++i) {
    // Each new node takes the current head as its successor, so three rounds leave a list of three
    // with the newest first.
    v->mKMONames = new kmoNameStruct{text(u"CN=a - S.O=x"), text(u"a"), v->mKMONames};
    auto* crl = new crlConfigurationDNStruct{};
    crl->next = v->mCRLConfigurations;
    v->mCRLConfigurations = crl;
    // The nodes are linked in by hand, so the counter has to be raised by hand as well.
    ++v->mNumberOfCRLConfigurations;
    auto* chain = new VRIQ_CertChain{};
    chain->next = v->mCertChain;
    v->mCertChain = chain;
  }
  v->FreeKMONames();
  // The head must be null after the release; a stale pointer would let the destructor free the
  // same nodes again.
  EXPECT_EQ(v->mKMONames, nullptr);
  v->FreeCRLConfigurations();
  EXPECT_EQ(v->mCRLConfigurations, nullptr);
  EXPECT_EQ(v->mNumberOfCRLConfigurations, 0u);
  v->FreeCertChain();
  EXPECT_EQ(v->mCertChain, nullptr);
  // Filled again and left to the destructor.
  v->mKMONames = new kmoNameStruct{text(u"CN=b - S"), text(u"b"), nullptr};
  // The counter stays 0 although the list now holds a node, so a release that went by the count
  // would leak it.
  v->mCRLConfigurations = new crlConfigurationDNStruct{};
  v->mCertChain = new VRIQ_CertChain{};
  // Destroys the context at this point, which has to release the three lists just filled.
  v.reset();
}

}  // namespace
