#include <set>

#include "tree.h"

namespace kvr::test {
namespace {

class Reads : public TreeTest {
 protected:
  // Gives O=ACME 25 values, enough to overflow a small buffer. The grant is needed because the
  // tests read them on contexts that never log in.
  void SetUp() override {
    TreeTest::SetUp();
    for (int i = 0; i < 25; ++i) ASSERT_EQ(0, tree_->addString("O=ACME", "Description", "value number " + std::to_string(i)));
    ASSERT_EQ(0, tree_->grant("O=ACME", "Description", "[Public]", KVR_ATTR_READ));
  }
};

TEST_F(Reads, SmallBufferGivesSeveralBatchesOfEveryValue) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  std::vector<std::u16string> values;
  int batches = 0;
  ASSERT_EQ(0, readAll(c, u"Description", 300, values, &batches));
  EXPECT_GT(batches, 5);
  // Collected in a set, so the order in which values arrive does not matter.
  std::set<std::u16string> got(values.begin(), values.end());
  ASSERT_EQ(25u, got.size());
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(got.count(fromUtf8("value number " + std::to_string(i))));

  // After the read reported no values, the same request starts over.
  std::vector<std::u16string> again;
  ASSERT_EQ(0, readAll(c, u"Description", 65536, again, &batches));
  // One batch is enough for 65536 bytes. The counter held more than 5 before, so this also relies
  // on readAll setting it anew and not adding to it.
  EXPECT_EQ(1, batches);
  EXPECT_EQ(25u, again.size());
}

TEST_F(Reads, AbsentAttributeAndTooSmallBuffer) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  std::vector<std::u16string> values;
  EXPECT_EQ(KVR_ERR_ATTRIBUTE_NOT_FOUND, readAll(c, u"Surname", 548, values));
  // 48 bytes cannot hold even one value with its record. The read has to report that, since a
  // success with no values would look like the end.
  EXPECT_EQ(VRIQ_ERR_BUFFER_TOO_SMALL, readAll(c, u"Description", 48, values));
}

TEST_F(Reads, NamingValuesCarryTheirFlags) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"CN=SRV1.O=ACME"));
  const char16_t* list[] = {u"CN", u"Object Class", nullptr};
  KVR_ReadRequest req{0, list, {0, 0, 0}};
  // 512 elements of 8 bytes make the 4096 bytes passed below, and they align the records that are
  // read straight out of the buffer.
  std::vector<uint64_t> buffer(512);
  uint32_t count = 0;
  ASSERT_EQ(0, impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, 4096, 4096, buffer.data(), &count));
  ASSERT_EQ(2u, count);
  auto* recs = reinterpret_cast<const KVR_Value*>(buffer.data());
  EXPECT_EQ(u"CN", std::u16string(recs[0].attributeName));
  // CN supplies the entry's own name, so its value has the naming flag; the class value below is
  // merely present.
  EXPECT_EQ(uint32_t{KVR_VALUE_NAMING | KVR_VALUE_PRESENT}, recs[0].flags);
  EXPECT_EQ(u"SRV1", std::u16string(static_cast<const char16_t*>(recs[0].value)));
  EXPECT_EQ(uint32_t{KVR_VALUE_PRESENT}, recs[1].flags);
  // Both values were delivered by the first call. The same request now succeeds with none, which
  // is how the end of a read is told.
  EXPECT_EQ(0, impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, 4096, 4096, buffer.data(), &count));
  EXPECT_EQ(0u, count);
}

TEST_F(Reads, ReplicaValuesNameTheServer) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"CN=bob.OU=PKI.O=ACME"));
  uint32_t root = 0;
  ASSERT_EQ(0, impl::ZQCGetEntryInfo(c, KVR_INFO_PARTITION_ROOT, 4, &root));
  // The replica values sit on the partition root, so the context moves from bob's entry to the
  // root by its id.
  ASSERT_EQ(0, impl::ZQCSetContextEntryID(c, root));
  ASSERT_EQ(0, tree_->grant("O=ACME", "Replica", "[Public]", KVR_ATTR_READ));
  const char16_t* list[] = {u"Replica", nullptr};
  KVR_ReadRequest req{0, list, {0, 0, 0}};
  std::vector<uint64_t> buffer(512);
  uint32_t count = 0;
  ASSERT_EQ(0, impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, 4096, 4096, buffer.data(), &count));
  ASSERT_EQ(1u, count);
  auto* rec = reinterpret_cast<const KVR_Value*>(buffer.data());
  auto* replica = static_cast<const KVR_Replica*>(rec->value);
  EXPECT_EQ(u"CN=SRV1.O=ACME.T=ACME", std::u16string(replica->serverName));
  // The replica type is in the low byte; the mask leaves the higher bits out of the comparison.
  EXPECT_EQ(uint32_t{KVR_REPLICA_MASTER}, replica->replicaType & 0xFF);
}

// SRV1 holds O=ACME; OU=Remote lives on SRV2 only, OU=SubRef on SRV2 with a subordinate
// reference (no copy) on SRV1: SRV1 sees entries there as external references, backlinked
// when a "Back Link" value names it.
TEST_F(Reads, EntryFlagsShowTheExternalReferencesOfTheContextsServer) {
  ASSERT_EQ(0, tree_->addServer("O=ACME", "SRV2"));
  ASSERT_EQ(0, tree_->addServerAddress("CN=SRV2.O=ACME", "10.1.2.9", 524, 10, {}));
  ASSERT_EQ(0, tree_->addContainer("O=ACME", "Remote"));
  ASSERT_EQ(0, tree_->addReplica("OU=Remote.O=ACME", "CN=SRV2.O=ACME", KVR_REPLICA_MASTER));
  ASSERT_EQ(0, tree_->addContainer("OU=Remote.O=ACME", "Linked"));
  ASSERT_EQ(0, tree_->addContainer("O=ACME", "SubRef"));
  ASSERT_EQ(0, tree_->addReplica("OU=SubRef.O=ACME", "CN=SRV2.O=ACME", KVR_REPLICA_MASTER));
  ASSERT_EQ(0, tree_->addReplica("OU=SubRef.O=ACME", "CN=SRV1.O=ACME", KVR_REPLICA_SUBORDINATE_REFERENCE));
  KVR_CONTEXT alice = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"OU=Linked.OU=Remote.O=ACME"));
  const char16_t srv1[] = u"CN=SRV1.O=ACME";
  const KVR_Value link = record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_DN, u"Back Link", srv1, sizeof srv1);
  ASSERT_EQ(0, impl::ZQCModifyEntry(alice, 1, &link));

  constexpr uint32_t alive = KVR_ENTRY_FLAG_ALIVE, root = KVR_ENTRY_FLAG_PARTITION_ROOT;
  constexpr uint32_t ref = KVR_ENTRY_FLAG_REFERENCE, linked = KVR_ENTRY_FLAG_BACKLINKED;
  struct Case {
    const char* name;
    const char16_t* server;  // connected to, or NULL for the local server (SRV1)
    const char16_t* entry;
    uint32_t flags;
  } cases[] = {
      {"replica held", nullptr, u"CN=bob.OU=PKI.O=ACME", alive},
      {"partition root held", nullptr, u"O=ACME", alive | root},
      {"no replica", nullptr, u"OU=Remote.O=ACME", alive | root | ref},
      {"no replica, backlinked", nullptr, u"OU=Linked.OU=Remote.O=ACME", alive | ref | linked},
      {"subordinate reference only", nullptr, u"OU=SubRef.O=ACME", alive | root | ref},
      {"held by the connected server", u"CN=SRV2.O=ACME", u"OU=Linked.OU=Remote.O=ACME", alive},
      {"not held by the connected server", u"CN=SRV2.O=ACME", u"CN=bob.OU=PKI.O=ACME", alive | ref},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVR_CONTEXT ctx = newContext();
    if (c.server != nullptr) { ASSERT_EQ(0, impl::ZQCConnectToServerByName(ctx, c.server)); }
    ASSERT_EQ(0, impl::ZQCResolveName(ctx, 0x44, c.entry));
    uint32_t flags = 0;
    ASSERT_EQ(0, impl::ZQCGetEntryInfo(ctx, KVR_INFO_ENTRY_FLAGS, 4, &flags));
    EXPECT_EQ(flags, c.flags);
  }
}

TEST_F(Reads, StreamOverAnOctetAttribute) {
  std::vector<uint8_t> list(1000);
  // The pattern repeats after 256 bytes, and 600 is no multiple of that. Byte 600 is 4200 mod 256
  // = 104 while byte 0 is 0, so a second read that began at the wrong offset would show.
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(0, tree_->addOctets("OU=PKI.O=ACME", "kvrpkicertificateRevocationList", list));
  ASSERT_EQ(0, tree_->grant("OU=PKI.O=ACME", "kvrpkicertificateRevocationList", "[Public]", KVR_ATTR_READ));
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"OU=PKI.O=ACME"));
  uint32_t size = 0;
  // An attribute without a value fails at the open, not at the first read.
  EXPECT_EQ(KVR_ERR_ATTRIBUTE_NOT_FOUND, impl::ZQCOpenStream(c, u"kvrpkiauthorityRevocationList", KVR_STREAM_READ, &size));
  ASSERT_EQ(0, impl::ZQCOpenStream(c, u"kvrpkicertificateRevocationList", KVR_STREAM_READ, &size));
  ASSERT_EQ(1000u, size);
  std::vector<uint8_t> got(1000);
  uint32_t n = 0;
  ASSERT_EQ(0, impl::ZQCReadStream(c, 0, 600, got.data(), &n));
  EXPECT_EQ(600u, n);
  // Asks for 600 bytes where 400 are left. The buffer also has just 400 bytes of room there, so
  // the read must stop at the end of the stream.
  ASSERT_EQ(0, impl::ZQCReadStream(c, 600, 600, got.data() + 600, &n));
  EXPECT_EQ(400u, n);
  EXPECT_EQ(list, got);
  EXPECT_EQ(0, impl::ZQCCloseStream(c));
  // Once closed, the context has no stream to read from.
  EXPECT_NE(0, impl::ZQCReadStream(c, 0, 10, got.data(), &n));
}

// Leaves a read and a stream half done, logs out, and checks that neither goes on with alice's
// rights.
TEST_F(Reads, LogoutEndsAReadAndAStreamInProgress) {
  // Values only alice may read (her grant on O=ACME); nothing of them is public.
  ASSERT_EQ(0, tree_->addString("OU=PKI.O=ACME", "Telephone Number", "private 1"));
  ASSERT_EQ(0, tree_->addString("OU=PKI.O=ACME", "Telephone Number", "private 2"));
  ASSERT_EQ(0, tree_->addOctets("OU=PKI.O=ACME", "kvrpkicertificateRevocationList", std::vector<uint8_t>(1000, 7)));
  KVR_CONTEXT c = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"OU=PKI.O=ACME"));

  const char16_t* list[] = {u"Telephone Number", nullptr};
  KVR_ReadRequest req{0, list, {0, 0, 0}};
  // 20 elements of 8 bytes are the 160 bytes given as the buffer's size.
  std::vector<uint64_t> buffer(20);
  uint32_t count = 0;
  ASSERT_EQ(0, impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, 150, 160, buffer.data(), &count));
  // The second value is still to come, so the read is truly in progress when the logout happens.
  ASSERT_EQ(1u, count);  // one value per batch in 150 bytes
  uint32_t size = 0;
  ASSERT_EQ(0, impl::ZQCOpenStream(c, u"kvrpkicertificateRevocationList", KVR_STREAM_READ, &size));
  std::vector<uint8_t> got(1000);
  uint32_t n = 0;
  ASSERT_EQ(0, impl::ZQCReadStream(c, 0, 100, got.data(), &n));

  ASSERT_EQ(0, impl::ZQCLogout(c));
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, 150, 160, buffer.data(), &count));
  // The refused call must also reset the count. It was 1 before, and a caller trusting it would
  // take the old record in the buffer for a new one.
  EXPECT_EQ(0u, count);
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCReadStream(c, 100, 100, got.data(), &n));
  EXPECT_EQ(0u, n);
  // Closing still succeeds after the logout, although reading from the stream is refused.
  EXPECT_EQ(0, impl::ZQCCloseStream(c));
  // Asked again, the read starts over with the rights the context has now: none.
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, 150, 160, buffer.data(), &count));
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCOpenStream(c, u"kvrpkicertificateRevocationList", KVR_STREAM_READ, &size));
}

}  // namespace
}  // namespace kvr::test
