/*
 * Checks how a context reaches a server by address, by referral or by name, and what the
 * connection then reports about itself. The address table is sized, fetched and sorted by cost,
 * and its cheapest entry is used to connect. After connecting, the tests ask for the server's
 * name, its full record and the identity logged in on the connection.
 */
#include "engine/vqp_link.h"
#include "tree.h"

namespace kvr::test {
namespace {

class Connections : public TreeTest {};

TEST_F(Connections, TableSortedByCostConnectsByAddress) {
  ASSERT_EQ(0, tree_->addServer("OU=PKI.O=ACME", "SRV2"));
  ASSERT_EQ(0, tree_->addServerAddress("CN=SRV2.OU=PKI.O=ACME", "10.9.9.9", 524, 1, {}));
  uint32_t needed = 0, count = 0;
  // The call with size 0 and no buffer only reports the bytes needed and the entry count.
  ASSERT_EQ(0, impl::ZQCGetConnTblAddresses(0, &needed, &count, nullptr));
  ASSERT_EQ(3u, count);
  // Rounds up to whole 8-byte elements: 100 bytes would give 13 elements, or 104 bytes. This also
  // aligns the entries.
  std::vector<uint64_t> buffer(needed / 8 + 1);
  ASSERT_EQ(0, impl::ZQCGetConnTblAddresses(needed, &needed, &count, buffer.data()));
  auto* table = reinterpret_cast<KVR_ConnTableEntry*>(buffer.data());
  ASSERT_EQ(0, impl::ZQCAdjustCostsAndSort(count, table));
  // SRV2 was added last with cost 1, so its place at the front comes from the sort.
  EXPECT_EQ((std::vector<uint32_t>{1, 10, 20}), (std::vector<uint32_t>{table[0].cost, table[1].cost, table[2].cost}));
  ASSERT_EQ(6u, table[0].length);
  // The port comes first, high byte first: 524 is 2 * 256 + 12, hence 0x02, 0x0C. The four address
  // bytes follow.
  EXPECT_EQ((std::vector<uint8_t>{0x02, 0x0C, 10, 9, 9, 9}), std::vector<uint8_t>(table[0].address, table[0].address + 6));

  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCConnectToAddress(c, 0, table[0].addressType, table[0].length, table[0].address));
  char16_t name[257] = {};
  ASSERT_EQ(0, impl::ZQCGetServerName(c, name, sizeof name, nullptr, 0));
  EXPECT_EQ(u"CN=SRV2.OU=PKI.O=ACME.T=ACME", std::u16string(name));
  // Same port, but an address the test gave to no server.
  const uint8_t nobody[6] = {0x02, 0x0C, 192, 0, 2, 1};
  EXPECT_NE(0, impl::ZQCConnectToAddress(c, 0, KVR_ADDRESS_TCP, 6, nobody));
}

TEST_F(Connections, ByNameReferralAndTheServerRecord) {
  KVR_CONTEXT c = newContext(u".ACME.", u"01..+=*\\");
  ASSERT_EQ(0, impl::ZQCConnectToReferral(c, nullptr, 0));
  char16_t name[257] = {};
  uint32_t id = 0;
  ASSERT_EQ(0, impl::ZQCGetServerName(c, name, sizeof name, &id, 0));
  EXPECT_EQ(u"CN=SRV1.O=ACME.T=ACME", std::u16string(name));
  EXPECT_EQ(tree_->entryId("CN=SRV1.O=ACME"), id);
  EXPECT_EQ(VRIQ_ERR_BUFFER_TOO_SMALL, impl::ZQCGetServerName(c, name, 10, nullptr, 0));
  // The name belongs to a user, and connecting to it is reported as an entry not found.
  EXPECT_EQ(KVR_ERR_ENTRY_NOT_FOUND, impl::ZQCConnectToServerByName(c, u"alice.PKI.ACME"));
  ASSERT_EQ(0, impl::ZQCConnectToServerByName(c, u"SRV1.ACME"));

  ServerRecord server;
  ASSERT_EQ(0, serverOfConnection(c, server));
  EXPECT_EQ(u"CN=SRV1.O=ACME.T=ACME", server.dn);
  ASSERT_EQ(2u, server.addresses.size());
  EXPECT_EQ((std::vector<uint8_t>{10, 1, 2, 4}), server.addresses[1].bytes);
  EXPECT_EQ((std::vector<std::u16string>{u"srv1b.acme.test", u"alt.acme.test"}), server.addresses[1].dnsNames);

  // Starts as true so that the expected false must come from the call.
  bool authenticated = true;
  uint32_t who = 1;
  ASSERT_EQ(0, identityOfConnection(c, authenticated, who));
  EXPECT_FALSE(authenticated);
  KVR_CONTEXT alice = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
  ASSERT_EQ(0, identityOfConnection(alice, authenticated, who));
  EXPECT_TRUE(authenticated);
  EXPECT_EQ(tree_->entryId("CN=alice.OU=PKI.O=ACME"), who);
}

}  // namespace
}  // namespace kvr::test
