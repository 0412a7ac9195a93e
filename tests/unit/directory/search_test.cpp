/*
 * Runs one directory search against the tree that the fixture builds, extended by two servers and
 * a second CN value. The entry and value callbacks write into a Collected handed over as the state
 * pointer, so the test can compare both what was delivered and in which order. The same request is
 * then reused with a wider scope, and a last time with a callback that returns an error.
 */
#include "tree.h"

namespace kvr::test {
namespace {

struct Collected {
  std::vector<uint32_t> entries;
  std::vector<std::u16string> names;
};

int32_t onEntry(KVR_CONTEXT, const KVR_EntryInfo* info, void* state) {
  static_cast<Collected*>(state)->entries.push_back(info->entryId);
  return 0;
}

// Keeps only the naming value, as a server list does.
int32_t onValue(KVR_CONTEXT, const KVR_Value* v, void* state) {
  if ((v->flags & 0x1) && (v->flags & 0x4))
    static_cast<Collected*>(state)->names.push_back(std::u16string(v->attributeName) + u"=" +
                                                    static_cast<const char16_t*>(v->value));
  return 0;
}

int32_t stop(KVR_CONTEXT, const KVR_Value*, void*) { return -1251; }

class Search : public TreeTest {};

TEST_F(Search, ServersOfAContainerThroughCallbacks) {
  ASSERT_EQ(0, tree_->addServer("O=ACME", "SRV2"));
  ASSERT_EQ(0, tree_->addServer("OU=PKI.O=ACME", "DEEP"));
  // A second CN on SRV2. It is missing from the names expected below, which shows that the flag
  // test in onValue lets only the naming value through.
  ASSERT_EQ(0, tree_->addString("CN=SRV2.O=ACME", "CN", "alias"));
  // The context below is never logged in, so the search runs on what [Public] may read.
  ASSERT_EQ(0, tree_->grant("O=ACME", "[All Attributes Rights]", "[Public]", KVR_ATTR_READ));
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  const char16_t* list[] = {u"CN", nullptr};
  KVR_SearchRequest req{};
  req.kind = 1;
  req.scope = KVR_SCOPE_SUBORDINATES;
  req.sizeLimit = -1;
  req.entryInfo = KVR_INFO_ENTRY_ID;
  req.valueInfo = 3;
  req.read.attributes = list;
  // "VQP Server" is 10 characters long; record would otherwise fill in a size of 4.
  req.filter.item = record(KVR_FILTER_EQUAL, KVR_SYNTAX_CLASS, u"Object Class", u"VQP Server", 10);
  Collected got;
  ASSERT_EQ(0, impl::ZQCSearchToCB(c, &req, 65536, onEntry, onValue, 0, &got));
  EXPECT_EQ((std::vector<std::u16string>{u"CN=SRV1", u"CN=SRV2"}), got.names);
  EXPECT_EQ((std::vector<uint32_t>{tree_->entryId("CN=SRV1.O=ACME"), tree_->entryId("CN=SRV2.O=ACME")}), got.entries);

  req.scope = KVR_SCOPE_SUBTREE;
  got = Collected{};
  ASSERT_EQ(0, impl::ZQCSearchToCB(c, &req, 65536, nullptr, onValue, 0, &got));
  // SRV1 and SRV2 as before, plus DEEP one level further down in OU=PKI.
  EXPECT_EQ(3u, got.names.size());

  // The callback's own return value comes back as the result of the search.
  EXPECT_EQ(-1251, impl::ZQCSearchToCB(c, &req, 65536, nullptr, stop, 0, &got));
}

}  // namespace
}  // namespace kvr::test
