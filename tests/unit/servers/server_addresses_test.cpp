/*
 * Queues address replies in FakePki, has GetServerIPAndDNSInfo parse them into the context, and
 * reads the stored list back. The calls depend on their order: the fetch fills the list,
 * GetServerIPAddress selects one address, and GetServerDNSName then reads the names of that
 * selection. An index past the end of the list clears the selection. The fetch must also leave
 * mServerConn at -1, so the server connection does not stay open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_harness.h"
#include "fake_pki.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCVQPRequestEx;

const std::vector<uint8_t> kV4 = {10, 1, 2, 3};
const std::vector<uint8_t> kV6 = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0x01};

struct Address {
  std::vector<uint8_t> bytes;
  std::vector<std::u16string> dnsNames;
};

// Builds the reply payload: a 32-bit version, a 16-bit address count, then for each address its
// byte count and bytes and its name count and names. A name is a 16-bit unit count, the units and
// a 16-bit zero.
std::vector<uint8_t> reply(const std::vector<Address>& addresses, uint32_t version = 0) {
  LittleEndian w;
  w.u32(version).u16(static_cast<uint16_t>(addresses.size()));
  for (const Address& a : addresses) {
    w.u16(static_cast<uint16_t>(a.bytes.size()));
    for (uint8_t b : a.bytes) w.u8(b);
    w.u16(static_cast<uint16_t>(a.dnsNames.size()));
    // An address without names still carries one empty name, a zero length and a zero terminator,
    // after its count of 0. Such an IPv4 entry takes 2 + 4 + 2 + 4 = 12 bytes.
    if (a.dnsNames.empty()) w.u16(0).u16(0);
    for (const auto& n : a.dnsNames) w.text(n);
  }
  return w.bytes;
}

class ServerAddressesTest : public FakePkiTest {};

TEST_F(ServerAddressesTest, TwoAddressesIndexZeroIsTheLastOfTheReply) {
  FakePki::answers.push_back({0, reply({{kV4, {u"srv1.acme.test"}}, {kV6, {u"srv1-v6.acme.test", u"alt.acme.test"}}})});
  uint32_t count = 0;
  ASSERT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(v_->mServerConn, -1);

  // The request: verb 14 on the server connection, payload one u32 0.
  ASSERT_EQ(FakePki::requests.size(), 1u);
  const std::vector<uint8_t>& packet = FakePki::requests[0];
  // The payload follows 33 bytes of headers, and the verb is the byte at index 25 within them.
  ASSERT_EQ(packet.size(), 33u + 4u);
  EXPECT_EQ(packet[25], 14);
  EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 33, packet.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

  uint16_t length = 0, names = 0;
  const uint8_t* bytes = nullptr;
  const char16_t* text = nullptr;
  const char16_t* dns = nullptr;
  ASSERT_EQ(v_->GetServerIPAddress(0, &length, &bytes, &text, &names), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), kV6);
  // The 16-byte address is written one byte per group, in hexadecimal without leading zeros, so
  // 0x0a becomes "a" and zero groups are not shortened. The 4-byte address further down is written
  // in decimal with dots.
  EXPECT_EQ(std::u16string(text), u"fe:80:0:0:0:0:0:0:0:0:0:0:0:0:a:1");
  ASSERT_EQ(names, 2);
  // The list of addresses is reversed, but the names within an address keep the order of the
  // reply.
  ASSERT_EQ(v_->GetServerDNSName(1, &dns), 0);
  EXPECT_EQ(std::u16string(dns), u"alt.acme.test");
  EXPECT_EQ(v_->GetServerDNSName(2, &dns), VRIQ_ERR_BAD_PARAMETER);

  ASSERT_EQ(v_->GetServerIPAddress(1, &length, &bytes, &text, &names), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), kV4);
  EXPECT_EQ(std::u16string(text), u"10.1.2.3");
  ASSERT_EQ(names, 1);
  ASSERT_EQ(v_->GetServerDNSName(0, &dns), 0);
  EXPECT_EQ(std::u16string(dns), u"srv1.acme.test");

  // Past the end nothing is selected any more.
  EXPECT_EQ(v_->GetServerIPAddress(2, &length, &bytes, &text, &names), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->GetServerDNSName(0, &dns), VRIQ_ERR_NO_DATA);
  // Outputs are optional.
  EXPECT_EQ(v_->GetServerIPAddress(1, nullptr, nullptr, nullptr, nullptr), 0);
  // An address was selected just before, so this refusal is due to the null output and not to a
  // missing selection.
  EXPECT_EQ(v_->GetServerDNSName(0, nullptr), VRIQ_ERR_BAD_PARAMETER);
}

TEST_F(ServerAddressesTest, AnAddressWithoutDnsNames) {
  FakePki::answers.push_back({0, reply({{kV4, {}}})});
  uint32_t count = 0;
  ASSERT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), 0);
  ASSERT_EQ(count, 1u);
  uint16_t names = 9;
  ASSERT_EQ(v_->GetServerIPAddress(0, nullptr, nullptr, nullptr, &names), 0);
  EXPECT_EQ(names, 0);
  const char16_t* dns = nullptr;
  // An address is selected but has no name 0, which gives a bad parameter; VRIQ_ERR_NO_DATA is the
  // answer when nothing is selected.
  EXPECT_EQ(v_->GetServerDNSName(0, &dns), VRIQ_ERR_BAD_PARAMETER);
}

// A list that was never fetched and one fetched with zero addresses behave alike: the fetch itself
// succeeds with a count of 0, and selecting an address reports that there is no data.
TEST_F(ServerAddressesTest, NoAddressesYet) {
  uint16_t length = 0;
  EXPECT_EQ(v_->GetServerIPAddress(0, &length, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  const char16_t* dns = nullptr;
  EXPECT_EQ(v_->GetServerDNSName(0, &dns), VRIQ_ERR_NO_DATA);
  FakePki::answers.push_back({0, reply({})});
  uint32_t count = 5;
  ASSERT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(v_->GetServerIPAddress(0, &length, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
}

TEST_F(ServerAddressesTest, EveryShortReplyIsRefused) {
  // The three entries take 24, 24 and 40 bytes after the 6-byte start, 94 in all, so cuts of 0 to
  // 93 bytes end inside each kind of field, including the empty name of the second address.
  const std::vector<uint8_t> whole = reply({{kV4, {u"a.test"}}, {kV6, {}}, {kV4, {u"b.test", u"c.test"}}});
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    FakePki::answers.push_back({0, std::vector<uint8_t>(whole.begin(), whole.begin() + cut)});
    uint32_t count = 77;
    EXPECT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), VRIQ_ERR_BAD_PARAMETER);
    // The caller's count is written only on success.
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(v_->mServerConn, -1);
  }
  // The uncut reply is accepted, so the missing bytes were the reason for the refusals above.
  FakePki::answers.push_back({0, whole});
  uint32_t count = 0;
  EXPECT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), 0);
  EXPECT_EQ(count, 3u);
}

TEST_F(ServerAddressesTest, RepliesBeyondTheRecordLimits) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    int32_t rc;
  } cases[] = {
      {"other version", reply({{kV4, {}}}, 1), VRIQ_ERR_VERSION_MISMATCH},
      {"address of 33 bytes", reply({{std::vector<uint8_t>(33, 1), {}}}), VRIQ_ERR_BAD_PARAMETER},
      {"text over 63 units", reply({{std::vector<uint8_t>(22, 0xab), {}}}), VRIQ_ERR_BAD_PARAMETER},
      {"text of 63 units", reply({{std::vector<uint8_t>(21, 0xab), {}}}), 0},
      {"DNS name of 256 units", reply({{kV4, {std::u16string(256, u'd')}}}), VRIQ_ERR_BAD_PARAMETER},
      {"DNS name of 255 units", reply({{kV4, {std::u16string(255, u'd')}}}), 0},
      {"service refuses", {}, KVR_ERR_NO_ACCESS},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the last case fails with a code from the service. The others are answered with 0, so
    // their errors come from checking the payload.
    FakePki::answers.push_back({c.rc == KVR_ERR_NO_ACCESS ? KVR_ERR_NO_ACCESS : 0, c.payload});
    uint32_t count = 0;
    EXPECT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), c.rc);
    if (c.rc == 0) {
      const char16_t* text = nullptr;
      ASSERT_EQ(v_->GetServerIPAddress(0, nullptr, nullptr, &text, nullptr), 0);
      EXPECT_LE(std::char_traits<char16_t>::length(text), 63u);
    }
  }
}

// The two null arguments and the entry that is not a server are refused before a request is sent,
// which the empty record confirms.
TEST_F(ServerAddressesTest, Refusals) {
  uint32_t count = 0;
  EXPECT_EQ(v_->GetServerIPAndDNSInfo(nullptr, &count), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->GetServerIPAndDNSInfo(kAdmin, &count), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_TRUE(FakePki::requests.empty());
}

}  // namespace
}  // namespace vriqtest
