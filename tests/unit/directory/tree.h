/*
 * Provides the fixtures that the directory tests derive from. Each test gets a newly built tree,
 * in memory or in a file, and the client contexts it opens are collected in one list and freed at
 * teardown. The helpers open a context, log a user in, build a filter or change record and read an
 * attribute in batches; they report a failed client call through the test framework or, for the
 * batched read, as a return code.
 */
#ifndef KVR_TESTS_TREE_H
#define KVR_TESTS_TREE_H

// A small tree in a private store, and helpers around the client functions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/tree_fixture.h"
#include "engine/provision.h"
#include "engine/impl.h"
#include "engine/text.h"

namespace kvr::test {



// Test-only secrets of the two users.
inline const std::string kAlicePassword = "alice-test-secret";
inline const std::string kBobPassword = "bob-test-secret";

// The tree is O=ACME with SRV1, which has two addresses, and OU=PKI with alice and bob. Only alice
// gets a grant here, supervisor over the entry O=ACME; bob has none.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { build(":memory:"); }

  // Parents come before children, and the server and alice exist before a later call names them. A
  // failed ASSERT leaves only this function, so a SetUp should call it as its last step.
  void build(const std::string& path) {
    tree_ = std::make_unique<TreeFixture>(path);
    ASSERT_EQ(0, tree_->status());
    tree_->setPasswordIterations(TreeFixture::kTestPasswordIterations);
    ASSERT_EQ(0, tree_->initTree("ACME"));
    ASSERT_EQ(0, tree_->addOrganization("ACME"));
    ASSERT_EQ(0, tree_->addContainer("O=ACME", "PKI"));
    ASSERT_EQ(0, tree_->addServer("O=ACME", "SRV1"));
    ASSERT_EQ(0, tree_->addServerAddress("CN=SRV1.O=ACME", "10.1.2.3", 524, 10, {"srv1.acme.test"}));
    ASSERT_EQ(0, tree_->addServerAddress("CN=SRV1.O=ACME", "10.1.2.4", 524, 20, {"srv1b.acme.test", "alt.acme.test"}));
    ASSERT_EQ(0, tree_->setLocalServer("CN=SRV1.O=ACME"));
    ASSERT_EQ(0, tree_->addUser("OU=PKI.O=ACME", "alice", kAlicePassword));
    ASSERT_EQ(0, tree_->addUser("OU=PKI.O=ACME", "bob", kBobPassword));
    ASSERT_EQ(0, tree_->grant("O=ACME", "[Entry Rights]", "CN=alice.OU=PKI.O=ACME", KVR_ENTRY_SUPERVISOR));
    ASSERT_EQ(0, tree_->addReplica("O=ACME", "CN=SRV1.O=ACME", KVR_REPLICA_MASTER));
  }

  void TearDown() override {
    for (KVR_CONTEXT c : contexts_) impl::ZQCFreeContext(c);
  }

  // The context is recorded for TearDown, so callers do not free it. EXPECT is used because ASSERT
  // cannot return from a function that has a result.
  KVR_CONTEXT newContext(const char16_t* base = nullptr, const char16_t* delims = u"11..+=*\\") {
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    EXPECT_EQ(0, impl::ZQCCreateContext(7, &c));
    EXPECT_EQ(0, impl::ZQCSetContextBaseDN(c, base, delims));
    contexts_.push_back(c);
    return c;
  }

  KVR_CONTEXT loggedIn(const char16_t* user, const std::string& password) {
    KVR_CONTEXT c = newContext();
    EXPECT_EQ(0, impl::ZQCResolveName(c, 0x44, user));
    EXPECT_EQ(0, impl::ZQCLogin(c, password.c_str()));
    EXPECT_EQ(0, impl::ZQCAuthenticateConnection(c));
    return c;
  }

  static uint32_t currentId(KVR_CONTEXT c) {
    uint32_t id = 0;
    EXPECT_EQ(0, impl::ZQCGetEntryInfo(c, KVR_INFO_ENTRY_ID, 4, &id));
    return id;
  }

  // Stores the two pointers as they are, so the name and the value must outlive the record. The
  // default size of 4 fits a 32-bit value; other callers pass their own.
  static KVR_Value record(uint32_t op, uint32_t syntax, const char16_t* attr, const void* value, uint32_t size = 4) {
    KVR_Value r{};
    r.operation = op;
    r.syntax = syntax;
    r.valueSize = size;
    r.attributeName = attr;
    r.value = value;
    return r;
  }

  // Every value of one attribute, read in batches through a buffer of the given size.
  static int32_t readAll(KVR_CONTEXT c, const char16_t* attr, uint32_t bufferSize, std::vector<std::u16string>& out,
                         int* batches = nullptr) {
    const char16_t* list[] = {attr, nullptr};
    // Kept outside the loop because each round passes the same request again. Reading ends at the
    // first round with a count of 0, which is not counted as a batch.
    KVR_ReadRequest req{0, list, {0, 0, 0}};
    // 64-bit elements align the records read through the cast below. The size is never below the
    // one asked for: 100 bytes give 100 / 8 + 1 = 13 elements, or 104 bytes.
    std::vector<uint64_t> buffer(bufferSize / 8 + 1);
    out.clear();
    int n = 0;
    for (;;) {
      uint32_t count = 0;
      int32_t rc = impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, bufferSize, bufferSize, buffer.data(), &count);
      // On an error, out keeps the values of the earlier batches and batches is left unset.
      if (rc) return rc;
      if (count == 0) break;
      ++n;
      auto* recs = reinterpret_cast<const KVR_Value*>(buffer.data());
      auto* lo = reinterpret_cast<const uint8_t*>(buffer.data());
      for (uint32_t i = 0; i < count; ++i) {
        auto* v = static_cast<const uint8_t*>(recs[i].value);
        EXPECT_TRUE(v >= lo && v < lo + bufferSize) << "value outside the caller's buffer";
        // Copies the text, since the next round overwrites the buffer it points into.
        out.push_back(static_cast<const char16_t*>(recs[i].value));
      }
    }
    if (batches) *batches = n;
    return 0;
  }

  std::unique_ptr<TreeFixture> tree_;
  std::vector<KVR_CONTEXT> contexts_;
};

// The same tree in a store file of its own (dir_/tree.db), in a folder removed afterwards.
class FileTreeTest : public TreeTest {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/kvr-tree-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    build(dir_ + "/tree.db");
  }
  // The order matters: contexts go first, then the fixture, then the engine opens an in-memory
  // store, and only after that is the folder with tree.db deleted.
  void TearDown() override {
    TreeTest::TearDown();
    tree_.reset();
    provision::openStore(":memory:");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

}  // namespace kvr::test

#endif
