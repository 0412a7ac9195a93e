/*
 * Checks how lists of change records are applied to entries: a modify or create takes effect as a
 * whole or not at all, the operation codes fail in their own ways, and a structured value survives
 * writing, reading and removal. The fixture logs in as alice and leaves her context on bob's
 * entry, which the modify calls and values() then act on. A test that resolves another name moves
 * that target, and later reads follow it.
 */
#include "tree.h"

namespace kvr::test {
namespace {

class Changes : public TreeTest {
 protected:
  void SetUp() override {
    // The base class goes first, since tree_ is used right after it.
    TreeTest::SetUp();
    ASSERT_EQ(0, tree_->grant("O=ACME", "[All Attributes Rights]", "[Public]", KVR_ATTR_READ));
    alice_ = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
    ASSERT_EQ(0, impl::ZQCResolveName(alice_, 0x44, u"CN=bob.OU=PKI.O=ACME"));
  }
  // An absent attribute gives an empty list instead of a failure, which lets a test check that
  // nothing was stored. Any other error fails the test.
  std::vector<std::u16string> values(const char16_t* attr) {
    std::vector<std::u16string> v;
    int32_t rc = readAll(alice_, attr, 4096, v);
    EXPECT_TRUE(rc == 0 || rc == KVR_ERR_ATTRIBUTE_NOT_FOUND);
    return v;
  }
  KVR_CONTEXT alice_ = KVR_NO_CONTEXT;
};

TEST_F(Changes, FailingRecordUndoesTheWholeModify) {
  KVR_Value first = record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Description", u"one");
  ASSERT_EQ(0, impl::ZQCModifyEntry(alice_, 1, &first));
  // The first two records are valid by themselves. The third matches the stored value one because
  // case is ignored, and its failure must also take back two and boss.
  KVR_Value batch[] = {
      record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Description", u"two"),
      record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Title", u"boss"),
      record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Description", u"ONE"),  // same value, other case
  };
  EXPECT_EQ(KVR_ERR_VALUE_PRESENT, impl::ZQCModifyEntry(alice_, 3, batch));
  EXPECT_EQ(std::vector<std::u16string>{u"one"}, values(u"Description"));
  EXPECT_TRUE(values(u"Title").empty());
  // The same first two records now succeed. Had the failed call left two behind, this would end in
  // KVR_ERR_VALUE_PRESENT.
  EXPECT_EQ(0, impl::ZQCModifyEntry(alice_, 2, batch));
  EXPECT_EQ(2u, values(u"Description").size());
}

TEST_F(Changes, FailingRecordUndoesTheWholeCreate) {
  ASSERT_EQ(0, impl::ZQCResolveName(alice_, 0x44, u"OU=PKI.O=ACME"));
  // The create takes the CN value from the entry's name, so the third record tries to add an
  // attribute that already exists.
  KVR_Value records[] = {
      record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, u"Object Class", u"USER"),
      record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Description", u"new"),
      record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_STRING, u"CN", u"dave"),  // the naming value is there already
  };
  EXPECT_EQ(KVR_ERR_ATTRIBUTE_PRESENT, impl::ZQCCreateEntry(alice_, u"CN=dave", 3, records));
  EXPECT_EQ(KVR_ERR_ENTRY_NOT_FOUND, impl::ZQCResolveName(alice_, 0x44, u"CN=dave.OU=PKI.O=ACME"));
  // Back to the container, because the create below makes its entry under the current one.
  ASSERT_EQ(0, impl::ZQCResolveName(alice_, 0x44, u"OU=PKI.O=ACME"));
  EXPECT_EQ(0, impl::ZQCCreateEntry(alice_, u"CN=dave", 2, records));
  ASSERT_EQ(0, impl::ZQCResolveName(alice_, 0x44, u"CN=dave.OU=PKI.O=ACME"));
  EXPECT_EQ(std::vector<std::u16string>{u"new"}, values(u"Description"));
}

// The steps build on each other: adding the attribute works while it is absent and fails once it
// holds a, and replacing discards a so that c is the sole value left.
TEST_F(Changes, OperationCodes) {
  KVR_Value add = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_STRING, u"Description", u"a");
  ASSERT_EQ(0, impl::ZQCModifyEntry(alice_, 1, &add));
  KVR_Value addAgain = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_STRING, u"Description", u"b");
  EXPECT_EQ(KVR_ERR_ATTRIBUTE_PRESENT, impl::ZQCModifyEntry(alice_, 1, &addAgain));
  KVR_Value removeMissing = record(KVR_MOD_REMOVE_VALUE, KVR_SYNTAX_STRING, u"Description", u"zzz");
  EXPECT_EQ(KVR_ERR_VALUE_NOT_FOUND, impl::ZQCModifyEntry(alice_, 1, &removeMissing));
  KVR_Value clearAbsent = record(KVR_MOD_CLEAR_ATTRIBUTE, KVR_SYNTAX_STRING, u"Title", u"");
  EXPECT_EQ(KVR_ERR_ATTRIBUTE_NOT_FOUND, impl::ZQCModifyEntry(alice_, 1, &clearAbsent));
  KVR_Value replace = record(KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_STRING, u"Description", u"c");
  ASSERT_EQ(0, impl::ZQCModifyEntry(alice_, 1, &replace));
  EXPECT_EQ(std::vector<std::u16string>{u"c"}, values(u"Description"));
  // Description holds strings, so a record with the DN syntax is rejected as a bad parameter.
  KVR_Value wrongSyntax = record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_DN, u"Description", u".O=ACME");
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, impl::ZQCModifyEntry(alice_, 1, &wrongSyntax));
}

TEST_F(Changes, StructuredValuesRoundTrip) {
  // The volume is given as O=ACME but read back below as O=ACME.T=ACME, so names inside a
  // structured value are completed with the tree name.
  KVR_Path path{3, u"O=ACME", u"\x4142\x0043"};
  KVR_Value rec = record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_PATH, u"Info", &path, 12);
  ASSERT_EQ(0, impl::ZQCModifyEntry(alice_, 1, &rec));
  EXPECT_EQ(KVR_ERR_VALUE_PRESENT, impl::ZQCModifyEntry(alice_, 1, &rec));
  const char16_t* list[] = {u"Info", nullptr};
  KVR_ReadRequest req{0, list, {0, 0, 0}};
  // 256 elements of 8 bytes make the 2048 bytes passed to the read, and the element type aligns
  // the buffer for the structures placed in it.
  std::vector<uint64_t> buffer(256);
  uint32_t count = 0;
  ASSERT_EQ(0, impl::ZQCReadToBuffer(alice_, &req, KVR_INFO_VALUES, 2048, 2048, buffer.data(), &count));
  ASSERT_EQ(1u, count);
  auto* got = static_cast<const KVR_Path*>(reinterpret_cast<const KVR_Value*>(buffer.data())->value);
  EXPECT_EQ(3u, got->nameSpace);
  EXPECT_EQ(u"O=ACME.T=ACME", std::u16string(got->volume));
  EXPECT_EQ(u"\x4142\x0043", std::u16string(got->path));
  // Removing it exactly as read.
  KVR_Path asRead = *got;
  KVR_Value remove = record(KVR_MOD_REMOVE_VALUE, KVR_SYNTAX_PATH, u"Info", &asRead, 0);
  ASSERT_EQ(0, impl::ZQCModifyEntry(alice_, 1, &remove));
  // The read in progress ends over the values it started with; the next one sees none.
  ASSERT_EQ(0, impl::ZQCReadToBuffer(alice_, &req, KVR_INFO_VALUES, 2048, 2048, buffer.data(), &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(KVR_ERR_ATTRIBUTE_NOT_FOUND, impl::ZQCReadToBuffer(alice_, &req, KVR_INFO_VALUES, 2048, 2048, buffer.data(), &count));
}

}  // namespace
}  // namespace kvr::test
