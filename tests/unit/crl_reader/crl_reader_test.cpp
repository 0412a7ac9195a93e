// The directory CRL reader against the embedded directory, bound in-process.
#include "core/crl_reader/crl_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "admin/tree_fixture.h"
#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "core/session/local_server.h"
#include "engine/impl.h"
#include "kvr/zqc.h"
#include "vriq/vriq_codes.h"


namespace {

using Bytes = std::vector<uint8_t>;
using namespace vriq::binding;

// Counts the contexts the reader makes and frees, and can cut a stream read short.
struct Shims {
  static inline int created = 0;
  static inline int freed = 0;
  static inline int shortReadOn = 0;  // 1-based stream read to cut short, 0 none
  static inline int reads = 0;

  // Runs the real engine call first and counts only successes, so a context that was never made
  // does not upset the later comparison of created and freed.
  static int32_t create(uint32_t pid, KVR_CONTEXT* context) {
    const int32_t rc = kvr::impl::ZQCCreateContext(pid, context);
    if (rc == 0) ++created;
    return rc;
  }
  static void freeContext(KVR_CONTEXT context) {
    ++freed;
    kvr::impl::ZQCFreeContext(context);
  }
  // The engine does the whole read, then one byte is taken off the reported count while the status
  // stays 0, so only the count tells the reader that data is missing. Every call advances reads,
  // failed ones too, because the increment comes first in the condition. With shortReadOn at 0
  // nothing matches, since reads is at least 1 by then.
  static int32_t readStream(KVR_CONTEXT context, uint32_t offset, uint32_t size, void* buffer, uint32_t* read) {
    const int32_t rc = kvr::impl::ZQCReadStream(context, offset, size, buffer, read);
    if (++reads == shortReadOn && rc == 0 && *read > 0) --*read;
    return rc;
  }
};

// The two blobs differ in size and content, so a mixed-up order or a wrong length shows. In kArl
// the SEQUENCE covers six bytes and 0x55 follows it; the tests expect all seven back, so the
// length must come from the stored stream and not from the DER header.
const Bytes kCrl = {0x30, 0x03, 0x02, 0x01, 0x01};
const Bytes kArl = {0x30, 0x04, 0x02, 0x02, 0x01, 0x02, 0x55};

class CrlReader : public ::testing::Test {
 protected:
  // Builds the directory first, then binds the function table to the engine. The tree, its
  // organization and the server have to exist before entries and rights can refer to them.
  void SetUp() override {
    ASSERT_EQ(tree_.status(), 0);
    ASSERT_EQ(tree_.initTree("CRLTREE"), 0);
    ASSERT_EQ(tree_.addOrganization("ACME"), 0);
    ASSERT_EQ(tree_.addServer("O=ACME", "SRV1"), 0);
    ASSERT_EQ(tree_.setLocalServer("CN=SRV1.O=ACME"), 0);
    // Each entry's name tells which lists it will hold. NONE gets the same rights as the others,
    // so its failure comes from the missing attribute and not from denied access.
    for (const char* ca : {"NONE", "CRL", "ARL", "BOTH"}) {
      ASSERT_EQ(tree_.addEntry("O=ACME", std::string("CN=") + ca, "KVRPKI:Certificate Authority"), 0);
      ASSERT_EQ(tree_.grant(std::string("CN=") + ca + ".O=ACME", "[All Attributes Rights]", "[Public]",
                            KVR_ATTR_READ | KVR_ATTR_COMPARE),
                0);
    }
    ASSERT_EQ(tree_.grant("O=ACME", "[Entry Rights]", "[Public]", KVR_ENTRY_BROWSE), 0);
    ASSERT_EQ(tree_.addOctets("CN=CRL.O=ACME", "kvrpkicertificateRevocationList", kCrl), 0);
    ASSERT_EQ(tree_.addOctets("CN=ARL.O=ACME", "kvrpkiauthorityRevocationList", kArl), 0);
    ASSERT_EQ(tree_.addOctets("CN=BOTH.O=ACME", "kvrpkicertificateRevocationList", kCrl), 0);
    ASSERT_EQ(tree_.addOctets("CN=BOTH.O=ACME", "kvrpkiauthorityRevocationList", kArl), 0);

// Expands once for each function in the .def list and points its table slot at the engine's own
// implementation. The three shims below must be stored after this, or the expansion would
// overwrite them.
#define KVR_ZQC_FN(ret, name, params, args) \
  ZQCFunctionTable[slotOf(kList_##name)] = reinterpret_cast<void*>(&kvr::impl::name);
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
    ZQCFunctionTable[slotOf(kList_ZQCCreateContext)] = reinterpret_cast<void*>(&Shims::create);
    ZQCFunctionTable[slotOf(kList_ZQCFreeContext)] = reinterpret_cast<void*>(&Shims::freeContext);
    ZQCFunctionTable[slotOf(kList_ZQCReadStream)] = reinterpret_cast<void*>(&Shims::readStream);
    ZQCFunctionsLoaded = 1;
    // Static counters outlive a fixture, so each test has to start them from zero.
    Shims::created = Shims::freed = Shims::shortReadOn = Shims::reads = 0;
    const std::u16string tree = u"CRLTREE";
    // std::copy moves only the seven characters of the name; the terminator is written separately
    // at index 7.
    std::copy(tree.begin(), tree.end(), myLocalTree);
    myLocalTree[tree.size()] = 0;
  }
  // Frees whatever list the test left, which may be null, then resets the process-wide binding
  // flag, table and tree name so the next test does not inherit them.
  void TearDown() override {
    VRIQT_FreeCRLList(list_);
    ZQCFunctionsLoaded = 0;
    initZQCFunctions();
    myLocalTree[0] = 0;
  }

  // Copies the nodes into plain vectors that can be compared with ==. A null list and a list
  // without nodes both give an empty result. Also checks that each node's read position is still
  // at the start of its buffer.
  static std::vector<Bytes> lists(const crl_List* list) {
    std::vector<Bytes> out;
    if (list == nullptr) return out;
    for (const crl_ListNode* n = list->first; n != nullptr; n = n->next) {
      EXPECT_EQ(n->buffer, n->position);
      out.emplace_back(n->buffer, n->buffer + n->length);
    }
    return out;
  }

  kvr::TreeFixture tree_{":memory:"};
  crl_List* list_ = nullptr;
};

struct Case {
  const char16_t* dn;
  int32_t rc;
  std::vector<Bytes> lists;
};

// Passing KVR_NO_CONTEXT makes the reader create a context for itself. The six cases must
// therefore give six creations and six frees, including the two cases that fail.
TEST_F(CrlReader, ReadsWhatTheObjectKeepsWithAContextOfItsOwn) {
  const Case cases[] = {
      {u"CN=BOTH.O=ACME", 0, {kCrl, kArl}},
      {u"CN=CRL.O=ACME", 0, {kCrl}},
      {u"CN=ARL.O=ACME", 0, {kArl}},
      {u"CN=NONE.O=ACME", KVR_ERR_ATTRIBUTE_NOT_FOUND, {}},
      {u".CN=BOTH.O=ACME.T=CRLTREE.", 0, {kCrl, kArl}},
      {u"CN=MISSING.O=ACME", KVR_ERR_ENTRY_NOT_FOUND, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dn, c.dn + std::char_traits<char16_t>::length(c.dn)));
    // Start from a junk non-null pointer, so the null check after a failure proves that the reader
    // cleared the output itself.
    list_ = reinterpret_cast<crl_List*>(1);
    EXPECT_EQ(readCRLWithKVR(c.dn, &list_, 0, KVR_NO_CONTEXT, 0), c.rc);
    if (c.rc != 0) { EXPECT_EQ(list_, nullptr); }
    EXPECT_EQ(lists(list_), c.lists);
    VRIQT_FreeCRLList(list_);
    list_ = nullptr;
  }
  // Every context the reader made is gone again.
  EXPECT_EQ(Shims::created, static_cast<int>(std::size(cases)));
  EXPECT_EQ(Shims::freed, Shims::created);
}

TEST_F(CrlReader, UsesTheCallersContextAndLeavesItOpen) {
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  // Made directly through the engine and not through the table, so the shim counters stay at 0 and
  // any count would come from the reader.
  ASSERT_EQ(kvr::impl::ZQCCreateContext(1, &context), 0);
  ASSERT_EQ(kvr::impl::ZQCSetContextBaseDN(context, u".T=CRLTREE.", u"11..+=*\\"), 0);
  EXPECT_EQ(readCRLWithKVR(u"CN=BOTH.O=ACME", &list_, 0, context, 0), 0);
  EXPECT_EQ(lists(list_), (std::vector<Bytes>{kCrl, kArl}));
  EXPECT_EQ(Shims::created, 0);
  EXPECT_EQ(Shims::freed, 0);
  EXPECT_EQ(kvr::impl::ZQCSetContextFlags(context, 4, 0), 0);  // still usable
  // The caller still owns the context after the read, so the test frees it.
  kvr::impl::ZQCFreeContext(context);
}

// CN=BOTH has two streams, the CRL read first and the ARL second. Cutting read 1 reports 4 of 5
// bytes before anything is collected, so the list is null. Cutting read 2 reports 6 of 7 when the
// CRL is already in the list.
TEST_F(CrlReader, ShortStreamReadFails) {
  Shims::shortReadOn = 1;
  EXPECT_EQ(readCRLWithKVR(u"CN=BOTH.O=ACME", &list_, 0, KVR_NO_CONTEXT, 0), VRIQ_ERR_SHORT_STREAM);
  EXPECT_EQ(list_, nullptr);
  // The second list cut short: the first stays in the list for the toolkit to release.
  Shims::shortReadOn = 2;
  // The counter runs on across calls. Without this reset the CRL read of the next call would
  // already be number 2 and would be cut instead of the ARL.
  Shims::reads = 0;
  EXPECT_EQ(readCRLWithKVR(u"CN=BOTH.O=ACME", &list_, 0, KVR_NO_CONTEXT, 0), VRIQ_ERR_SHORT_STREAM);
  EXPECT_EQ(lists(list_), (std::vector<Bytes>{kCrl}));
  EXPECT_EQ(Shims::freed, Shims::created);
}

TEST_F(CrlReader, MissingArgumentsAndAnUnboundClient) {
  EXPECT_EQ(readCRLWithKVR(nullptr, &list_, 0, KVR_NO_CONTEXT, 0), -1);
  EXPECT_EQ(readCRLWithKVR(u"CN=BOTH.O=ACME", nullptr, 0, KVR_NO_CONTEXT, 0), -1);
  // Clearing the flag alone is enough for the not-bound result, although the table still holds its
  // pointers.
  ZQCFunctionsLoaded = 0;
  EXPECT_EQ(readCRLWithKVR(u"CN=BOTH.O=ACME", &list_, 0, KVR_NO_CONTEXT, 0), KVR_ERR_CLIENT_NOT_BOUND);
  EXPECT_EQ(list_, nullptr);
}

// Registers the reader as the toolkit's callback and goes through VRIQT_ReadCRL, whose context
// comes before the list argument, unlike in the direct call.
TEST_F(CrlReader, TheToolkitReachesItOnceSet) {
  ASSERT_EQ(VRIQT_SetReadCRL(&readCRLWithKVR), 0);
  EXPECT_EQ(VRIQT_ReadCRL(u"CN=ARL.O=ACME", KVR_NO_CONTEXT, &list_), 0);
  EXPECT_EQ(lists(list_), (std::vector<Bytes>{kArl}));
  VRIQT_FreeCRLList(list_);
  // TearDown frees list_ again, so a freed pointer must not stay here.
  list_ = nullptr;
  // A failing read leaves nothing behind in the toolkit's hands either.
  Shims::shortReadOn = Shims::reads + 1;
  // The successful read above has already been counted, so reads + 1 hits exactly the one stream
  // read of this call.
  EXPECT_EQ(VRIQT_ReadCRL(u"CN=ARL.O=ACME", KVR_NO_CONTEXT, &list_), VRIQ_ERR_SHORT_STREAM);
  EXPECT_EQ(list_, nullptr);
  VRIQT_ReleaseReadCRL();
}

}  // namespace
