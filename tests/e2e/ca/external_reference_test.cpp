// Trusted roots read inside the host through the server's external reference of a
// container. The context talks to SRV1, which holds a replica of O=ACME but none of
// OU=Remote (its only replica is on SRV2): containers there are external references on
// SRV1, backlinked when a "Back Link" value names SRV1.

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/binding/zqc_table.h"
#include "core/startup/start_state.h"
#include "test_support/test_chain.h"
#include "trusted_root_fixture.h"

#include "kvr/zqc.h"

using test_chain::Cert;

namespace ca_e2e {
namespace {

// Global because the trace callback is a plain function with nowhere to carry a pointer to the
// test. Tests clear it just before the call they examine, or lines from the setup would match too.
std::vector<std::string> gTraced;

// Lines with a 16-bit argument (%U) are kept as their format.
int32_t recordTrace(uint32_t, uint32_t, const char* format, va_list args) {
  // vsnprintf has no such conversion and would lose its place in the argument list. "Reading %U --
  // " is therefore stored unformatted, and a test below counts it in that form.
  if (std::string(format).find("%U") != std::string::npos) {
    gTraced.emplace_back(format);
    return 1;
  }
  // Longer lines are cut to 1023 characters, so a text to be looked for has to lie within that
  // part.
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  gTraced.emplace_back(line);
  return 1;
}

bool traced(const std::string& text) {
  for (const std::string& line : gTraced)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The library as it runs inside the host, for one scope.
struct HostMode {
  // The flag holds for the whole process. The destructor clears it even when an ASSERT leaves the
  // scope early, but it stores 0 and not the former value, so these scopes must not be nested.
  HostMode() { inMobin.store(1); }
  ~HostMode() { inMobin.store(0); }
};

void provisionRemotePartition() {
  static const bool done = [] {
    kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
    // The container has to exist before it can get its replica on SRV2. The || stops at the first
    // failure, and the run is then aborted.
    if (t.addContainer("O=ACME", "Remote") != 0 ||
        t.addReplica("OU=Remote.O=ACME", "CN=SRV2.OU=Servers.O=ACME", KVR_REPLICA_MASTER) != 0)
      std::abort();
    return true;
  }();
  (void)done;
}

class ExternalReferenceTest : public TrustedRootTest {
 protected:
  void SetUp() override {
    TrustedRootTest::SetUp();
    if (IsSkipped()) return;
    provisionRemotePartition();
    savedTrace_ = ZQCFunctionTable[kZQSVTraceExSlot].load();
    // From here the library's trace calls reach recordTrace. The slot holds an untyped pointer, so
    // the compiler cannot check that recordTrace has the signature the library calls it with.
    ZQCFunctionTable[kZQSVTraceExSlot].store(reinterpret_cast<void*>(&recordTrace));
    gTraced.clear();
  }
  void TearDown() override {
    ZQCFunctionTable[kZQSVTraceExSlot].store(savedTrace_);
    TrustedRootTest::TearDown();
  }

  // A container below `parent` holding the root and the intermediate.
  std::u16string rootsIn(const char16_t* name, const char16_t* parent) {
    // For example, "Linked" below "OU=Remote.O=ACME" gives "CN=Linked.OU=Remote.O=ACME".
    const std::u16string dn = std::u16string(u"CN=") + name + u"." + parent;
    EXPECT_EQ(v_->CreateTrustedRootContainer(dn.c_str()), 0);
    // The root goes in before the intermediate; the first test expects the container's list in
    // this order.
    EXPECT_EQ(addRoot(dn, u"Root", root_.der), 0);
    EXPECT_EQ(addRoot(dn, u"Inter", inter_.der), 0);
    return dn;
  }
  void backlink(const std::u16string& entry) { vriqtest::addDNValue(entry.c_str(), u"Back Link", vriqtest::kSrv1); }
  // Without this time the read through the reference ends with -603 even for a backlinked
  // container, as the NeverUpdated case shows.
  void markUpdated(const std::u16string& entry) {
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    ASSERT_EQ(ZQCDuplicateContext(static_cast<KVR_CONTEXT>(v_->mContext), &c), 0);
    ASSERT_EQ(ZQCResolveName(c, 0x44, entry.c_str()), 0);
    const uint32_t when = 1767225600;
    KVR_Value r{};
    r.operation = KVR_MOD_ADD_VALUE;
    r.syntax = KVR_SYNTAX_TIME;
    r.valueSize = sizeof when;
    r.attributeName = u"ExtRefLastUpdatedTime";
    r.value = &when;
    EXPECT_EQ(ZQCModifyEntry(c, 1, &r), 0);
    ZQCFreeContext(c);
  }
  int32_t verifyLeaf(const std::u16string& containerDN) {
    // Starts at a value that is not expected back, so a 0 afterwards must have been written by the
    // call.
    uint32_t reason = 99;
    const int32_t rc = v_->VerifyCertificateWithTrustedRoots(leaf_.der.data(), uint32_t(leaf_.der.size()),
                                                             containerDN.c_str(), nullptr, 0, nullptr, nullptr,
                                                             nullptr, nullptr, &reason, nullptr);
    EXPECT_EQ(reason, 0u);
    return rc;
  }
  // The name of the first root read: the root object's DN from the list, its CN from the search.
  std::u16string firstRootName() {
    // Called after verifyLeaf, this tells which way the roots were read: a full DN means the
    // reference, plain "Root" means the search.
    const char16_t* name = nullptr;
    EXPECT_EQ(v_->GetTrustedRootInfo(0, &name, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    return name != nullptr ? name : u"";
  }

  // Members are initialised in the order they are declared, and each certificate takes its issuer
  // by address. Moving leaf_ above inter_ would hand it an issuer that does not exist yet.
  Cert root_ = test_chain::make("Ext Root", nullptr, true);
  Cert inter_ = test_chain::make("Ext Inter", &root_, true);
  Cert leaf_ = test_chain::make("Ext Leaf", &inter_, false);
  void* savedTrace_ = nullptr;
};

TEST_F(ExternalReferenceTest, BacklinkedReferenceGivesTheListedRoots) {
  const std::u16string c = rootsIn(u"Linked", u"OU=Remote.O=ACME");
  backlink(c);
  markUpdated(c);

  uint32_t count = 0;
  // Drops what the setup traced, so the count of "Reading" lines below covers this one call.
  gTraced.clear();
  ASSERT_EQ(v_->FindTrustedRootsInContextUsingExternalReference(c.c_str(), &count), 0);
  EXPECT_TRUE(traced("Entering FindTrustedRootsInContextUsingExternalReference"));
  EXPECT_TRUE(traced("Exiting FindTrustedRootsInContextUsingExternalReference 0"));
  ASSERT_EQ(count, 2u);
  const std::vector<std::u16string> listed = names(c.c_str(), u"kvrpkiTrustedRootList");
  ASSERT_EQ(listed.size(), 2u);
  struct Read {
    std::u16string notBefore, notAfter, subject;
  };
  // Keyed by the certificate bytes, because the two ways of reading need not return the roots in
  // the same order.
  std::map<std::vector<uint8_t>, std::u16string> nameOf;
  std::map<std::vector<uint8_t>, Read> texts;
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t *name, *nb, *na, *subject;
    const uint8_t* der = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(v_->GetTrustedRootInfo(i, &name, &nb, &na, &subject, &der, &length), 0);
    const std::vector<uint8_t> bytes(der, der + length);
    nameOf[bytes] = name;
    // The texts are copied into strings here, before the next search fills the context anew.
    texts[bytes] = {nb, na, subject};
  }
  EXPECT_EQ(std::count(gTraced.begin(), gTraced.end(), "Reading %U -- "), 2);
  EXPECT_EQ(nameOf[root_.der], listed[0]);
  EXPECT_EQ(nameOf[inter_.der], listed[1]);
  EXPECT_NE(listed[0].find(u"CN=Root.CN=Linked.OU=Remote.O=ACME"), std::u16string::npos);

  // The same texts as the search reads from the root objects.
  ASSERT_EQ(v_->FindTrustedRootsInContext(c.c_str(), &count), 0);
  ASSERT_EQ(count, 2u);
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t *nb, *na, *subject;
    const uint8_t* der = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(v_->GetTrustedRootInfo(i, nullptr, &nb, &na, &subject, &der, &length), 0);
    // An unknown certificate gives an empty Read, so the comparisons below fail instead of passing
    // unnoticed.
    const Read& r = texts[std::vector<uint8_t>(der, der + length)];
    EXPECT_EQ(r.notBefore, nb);
    EXPECT_EQ(r.notAfter, na);
    EXPECT_EQ(r.subject, subject);
  }

  // Inside the host, verification reads the reference; outside it, the search.
  {
    HostMode host;
    EXPECT_EQ(verifyLeaf(c), 0);
    EXPECT_EQ(firstRootName(), listed[0]);
  }
  // The block above has ended and host mode with it, so the same call now takes the search.
  EXPECT_EQ(verifyLeaf(c), 0);
  EXPECT_EQ(firstRootName(), u"Root");
}

TEST_F(ExternalReferenceTest, NoUsableReferenceFallsBackToTheSearch) {
  const std::u16string local = rootsIn(u"LocalCopy", u"O=ACME");
  const std::u16string unlinked = rootsIn(u"Unlinked", u"OU=Remote.O=ACME");
  markUpdated(unlinked);
  const std::u16string stale = rootsIn(u"NeverUpdated", u"OU=Remote.O=ACME");
  backlink(stale);
  // Each container lacks one condition: the first has a replica on SRV1, the second has no back
  // link, the third has no update time. All hold the same two certificates, so the search can
  // still verify the leaf.
  struct Case {
    const char* name;
    const std::u16string* container;
    int32_t rc;
    const char* trace;
  } cases[] = {
      {"local replica", &local, VRIQ_ERR_NO_DATA, "We have a local replica so exit with -1251"},
      {"not backlinked", &unlinked, VRIQ_ERR_NO_DATA, "The external reference is not backlinked -1251"},
      {"no ExtRefLastUpdatedTime", &stale, KVR_ERR_ATTRIBUTE_NOT_FOUND,
       "Exiting FindTrustedRootsInContextUsingExternalReference -603"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gTraced.clear();
    // A failed read must leave the caller's count alone, hence a start value that no result would
    // give.
    uint32_t count = 77;
    EXPECT_EQ(v_->FindTrustedRootsInContextUsingExternalReference(c.container->c_str(), &count), c.rc);
    EXPECT_EQ(count, 77u);
    EXPECT_TRUE(traced(c.trace));
    // The failed call leaves no roots in the context either: index 0 is already past the end.
    EXPECT_EQ(v_->GetTrustedRootInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);

    // Lasts to the end of the loop body, so the next case starts outside the host again. The trace
    // is cleared once more so that a match proves verification tried the reference before it fell
    // back.
    HostMode host;
    gTraced.clear();
    EXPECT_EQ(verifyLeaf(*c.container), 0);
    EXPECT_TRUE(traced(c.trace));
    EXPECT_EQ(firstRootName(), u"Root");
  }
}

TEST_F(ExternalReferenceTest, BadArgumentsAndMissingContainer) {
  uint32_t count = 0;
  EXPECT_EQ(v_->FindTrustedRootsInContextUsingExternalReference(nullptr, &count), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->FindTrustedRootsInContextUsingExternalReference(u"CN=Linked.OU=Remote.O=ACME", nullptr),
            VRIQ_ERR_BAD_PARAMETER);
  gTraced.clear();
  EXPECT_EQ(v_->FindTrustedRootsInContextUsingExternalReference(u"CN=Nowhere.OU=Remote.O=ACME", &count),
            KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_TRUE(traced("ZQCNameToID -601"));
  // Neither the reference nor the search finds this container. Verification reports that as a
  // failed check with reason 17, not as the -601 the direct call gives.
  HostMode host;
  uint32_t reason = 0;
  EXPECT_EQ(v_->VerifyCertificateWithTrustedRoots(leaf_.der.data(), uint32_t(leaf_.der.size()),
                                                  u"CN=Nowhere.OU=Remote.O=ACME", nullptr, 0, nullptr, nullptr,
                                                  nullptr, nullptr, &reason, nullptr),
            VRIQ_ERR_VERIFY_FAILED);
  EXPECT_EQ(reason, 17u);
}

}  // namespace
}  // namespace ca_e2e
