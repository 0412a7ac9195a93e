/*
 * Checks how ConnectToIPAddress turns address text and a port into a connection, and how it splits
 * the name of the server it reaches into tree and server DN. Most tests replace one client slot:
 * ConnectSpy logs each attempt and passes it on unless its type is set to fail, while NamedServer
 * replaces the name the server would give. Both keep their settings in static members, since the
 * slots take plain functions, so the fixture resets them before each test. The last test goes
 * through DSConnectToAddress with raw address bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "directory_harness.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCConnectToAddress;
using vriq::binding::kList_ZQCGetServerName;

// Records the connection attempts and lets chosen address types fail.
struct ConnectSpy {
  struct Attempt {
    uint32_t type;
    std::vector<uint8_t> address;
  };
  static inline std::vector<Attempt> attempts;
  static inline std::vector<uint32_t> failingTypes;
  // The replaced client function. A test must set it from the override's original() before it
  // connects, because connect() calls through it.
  static inline void* real = nullptr;
  static int32_t connect(KVR_CONTEXT c, uint32_t options, uint32_t type, uint32_t length, const void* address) {
    const auto* p = static_cast<const uint8_t*>(address);
    // Logged before the failure check, so refused attempts count too, and copied so that the log
    // does not depend on the caller's buffer.
    attempts.push_back({type, std::vector<uint8_t>(p, p + length)});
    // The two types fail with different codes, which lets a test tell whose failure was reported.
    for (uint32_t t : failingTypes)
      if (t == type) return type == KVR_ADDRESS_TCP ? KVR_ERR_RETRY_625 : KVR_ERR_RETRY_702;
    return reinterpret_cast<decltype(&connect)>(real)(c, options, type, length, address);
  }
};

// A server whose name is given by the test.
struct NamedServer {
  static inline std::u16string name;
  static inline int32_t rc = 0;
  static int32_t getName(KVR_CONTEXT, KVR_UNIT* buffer, uint32_t size, uint32_t*, uint32_t) {
    if (rc != 0) return rc;
    // The size is in bytes, and the name needs its terminator as well: 256 units take 514 bytes.
    if ((name.size() + 1) * 2 > size) return VRIQ_ERR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * 2);
    return 0;
  }
};

class ConnectToIPAddressTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    ConnectSpy::attempts.clear();
    ConnectSpy::failingTypes.clear();
    // The name is not reset here; each test that installs NamedServer sets its own.
    NamedServer::rc = 0;
  }
};

TEST_F(ConnectToIPAddressTest, PortZeroIsTheDefaultPortAndTheNameIsSplit) {
  VRIQ v;
  SlotOverride spy(kList_ZQCConnectToAddress, reinterpret_cast<void*>(&ConnectSpy::connect));
  ConnectSpy::real = spy.original();
  const char16_t* tree = nullptr;
  const char16_t* server = nullptr;
  ASSERT_EQ(v.ConnectToIPAddress(0x55, 0, "10.1.2.3", &tree, &server), 0);
  ASSERT_EQ(ConnectSpy::attempts.size(), 1u);
  EXPECT_EQ(ConnectSpy::attempts[0].type, static_cast<uint32_t>(KVR_ADDRESS_TCP));
  // The port comes first, high byte first: 0x020C is 524, used when the caller passes 0. The four
  // address bytes follow.
  EXPECT_EQ(ConnectSpy::attempts[0].address, (std::vector<uint8_t>{0x02, 0x0C, 10, 1, 2, 3}));
  // The results point into the context's own buffers, so they live no longer than the context, and
  // a later connect can change the text behind them.
  EXPECT_EQ(tree, v.mIPTreeName);
  EXPECT_EQ(server, v.mIPServerDN);
  EXPECT_EQ(std::u16string(tree), u"ACME");
  EXPECT_EQ(std::u16string(server), kSrv1);
  // The context's tree name and base carry a dot on both sides, while the tree handed to the
  // caller is bare.
  EXPECT_EQ(std::u16string(v.mTreeName), u".ACME.");
  EXPECT_EQ(baseOf(v), u".ACME.");
}

TEST_F(ConnectToIPAddressTest, AnotherPortReachesAnotherServer) {
  VRIQ v;
  const char16_t* server = nullptr;
  // Nothing answers for this address on port 524, so the port given by the caller must really
  // reach the client.
  EXPECT_EQ(v.ConnectToIPAddress(0, 524, "10.1.2.4", nullptr, &server), KVR_ERR_RETRY_625);
  ASSERT_EQ(v.ConnectToIPAddress(0, 1524, "10.1.2.4", nullptr, &server), 0);
  EXPECT_EQ(std::u16string(server), kSrv2);
}

TEST_F(ConnectToIPAddressTest, TheSecondAddressTypeIsTriedAndTheFirstFailureReported) {
  VRIQ v;
  SlotOverride spy(kList_ZQCConnectToAddress, reinterpret_cast<void*>(&ConnectSpy::connect));
  ConnectSpy::real = spy.original();
  ConnectSpy::failingTypes = {KVR_ADDRESS_TCP};
  EXPECT_EQ(v.ConnectToIPAddress(0, 0, "10.1.2.3", nullptr, nullptr), 0);
  ASSERT_EQ(ConnectSpy::attempts.size(), 2u);
  EXPECT_EQ(ConnectSpy::attempts[1].type, static_cast<uint32_t>(KVR_ADDRESS_UDP));
  // The second attempt differs in type only; port and address bytes are the same.
  EXPECT_EQ(ConnectSpy::attempts[1].address, ConnectSpy::attempts[0].address);

  ConnectSpy::attempts.clear();
  ConnectSpy::failingTypes = {KVR_ADDRESS_TCP, KVR_ADDRESS_UDP};
  // Both attempts fail, TCP with 625 and UDP with 702, and the caller gets the first.
  EXPECT_EQ(v.ConnectToIPAddress(0, 0, "10.1.2.3", nullptr, nullptr), KVR_ERR_RETRY_625);
  EXPECT_EQ(ConnectSpy::attempts.size(), 2u);
}

TEST_F(ConnectToIPAddressTest, AddressTextRefusals) {
  VRIQ v;
  SlotOverride spy(kList_ZQCConnectToAddress, reinterpret_cast<void*>(&ConnectSpy::connect));
  ConnectSpy::real = spy.original();
  for (const char* text : {static_cast<const char*>(nullptr), "", "not-an-address", "10.1.2.300"})
    EXPECT_EQ(v.ConnectToIPAddress(0, 0, text, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER) << (text ? text : "NULL");
  // Bad text is refused before a connection is tried, including an octet over 255.
  EXPECT_TRUE(ConnectSpy::attempts.empty());
}

TEST_F(ConnectToIPAddressTest, ANameWithoutTreeKeepsTheLastTree) {
  VRIQ v;
  ASSERT_EQ(v.ConnectToIPAddress(0, 0, "10.1.2.3", nullptr, nullptr), 0);  // tree ACME
  SlotOverride named(kList_ZQCGetServerName, reinterpret_cast<void*>(&NamedServer::getName));
  // There is no T= part here, so the whole name after the leading dot is the server DN, and the
  // tree stays what the first connect found.
  NamedServer::name = u".CN=plain.O=ACME";
  const char16_t* tree = nullptr;
  const char16_t* server = nullptr;
  ASSERT_EQ(v.ConnectToIPAddress(0, 0, "10.1.2.3", &tree, &server), 0);
  EXPECT_EQ(std::u16string(server), u"CN=plain.O=ACME");
  EXPECT_EQ(std::u16string(tree), u"ACME");
  EXPECT_EQ(std::u16string(v.mTreeName), u".ACME.");
  EXPECT_EQ(baseOf(v), u".ACME.");
}

TEST_F(ConnectToIPAddressTest, ALowerCaseTreeMarkerAndAFinalDot) {
  VRIQ v;
  SlotOverride named(kList_ZQCGetServerName, reinterpret_cast<void*>(&NamedServer::getName));
  // The name is split at the tree marker whatever its case: the part before it is the server DN,
  // and the part after it, less the final dot, is the tree.
  NamedServer::name = u".CN=SRV1.OU=Servers.O=ACME.t=ACME.";
  const char16_t* tree = nullptr;
  const char16_t* server = nullptr;
  ASSERT_EQ(v.ConnectToIPAddress(0, 0, "10.1.2.3", &tree, &server), 0);
  EXPECT_EQ(std::u16string(tree), u"ACME");
  EXPECT_EQ(std::u16string(server), kSrv1);
}

TEST_F(ConnectToIPAddressTest, AnUnreadableOrOverLongNameRestoresBaseAndFlags) {
  // Both failures come after the connection is made, when the context may already have been
  // changed for reading the name. The 256 units of the second case are one more than the longest
  // server part that is accepted.
  struct Case {
    const char* name;
    int32_t nameRc;
    std::u16string serverName;
    int32_t rc;
  } cases[] = {
      {"name not readable", KVR_ERR_ENTRY_NOT_FOUND, u"", KVR_ERR_ENTRY_NOT_FOUND},
      {"server part of 256 units", 0, u"." + std::u16string(256, u's'), VRIQ_ERR_BAD_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VRIQ v;
    // Gives the context a tree, a base and, below, flags of its own, so that there is something to
    // restore.
    ASSERT_EQ(v.SetTreeName(kTree), 0);
    const auto context = static_cast<KVR_CONTEXT>(v.mContext);
    ASSERT_EQ(ZQCSetContextFlags(context, 0x14, 0), 0);
    SlotOverride named(kList_ZQCGetServerName, reinterpret_cast<void*>(&NamedServer::getName));
    NamedServer::rc = c.nameRc;
    NamedServer::name = c.serverName;
    // Markers that show the caller's pointers are not written on failure.
    const char16_t* tree = u"untouched";
    const char16_t* server = u"untouched";
    EXPECT_EQ(v.ConnectToIPAddress(0, 0, "10.1.2.3", &tree, &server), c.rc);
    EXPECT_EQ(std::u16string(tree), u"untouched");
    EXPECT_EQ(std::u16string(server), u"untouched");
    // The context's own result buffers, in contrast, are left empty, while the tree name set
    // earlier stays.
    EXPECT_EQ(v.mIPServerDN[0], 0);
    EXPECT_EQ(v.mIPTreeName[0], 0);
    EXPECT_EQ(std::u16string(v.mTreeName), u".ACME.");
    EXPECT_EQ(baseOf(v), u".ACME.");
    EXPECT_EQ(ZQCContextFlags(context), 0x14);
  }
}

TEST_F(ConnectToIPAddressTest, TheLongestServerNameFits) {
  VRIQ v;
  SlotOverride named(kList_ZQCGetServerName, reinterpret_cast<void*>(&NamedServer::getName));
  // 255 units after the leading dot, which is not counted because it is dropped from the result.
  NamedServer::name = u"." + std::u16string(255, u's');
  const char16_t* server = nullptr;
  ASSERT_EQ(v.ConnectToIPAddress(0, 0, "10.1.2.3", nullptr, &server), 0);
  EXPECT_EQ(std::u16string(server), std::u16string(255, u's'));
}

TEST_F(ConnectToIPAddressTest, RawAddressConnectsWithoutTheReadyTest) {
  VRIQ v;
  // 0x05F4 is 1524, high byte first, the port on which SRV2 answered above.
  const uint8_t srv2[6] = {0x05, 0xF4, 10, 1, 2, 4};  // port 1524
  // Marks the context as not ready, a state in which this call must still connect; the mark is put
  // back right after it.
  v.mContextReady = 0;
  EXPECT_EQ(v.DSConnectToAddress(0, KVR_ADDRESS_TCP, sizeof srv2, srv2), 0);
  v.mContextReady = 1;
  char16_t name[258] = {};
  // Asks the client itself which server the context is now on, so the check does not rest on
  // anything VRIQ stored.
  ASSERT_EQ(ZQCGetServerName(static_cast<KVR_CONTEXT>(v.mContext), name, sizeof name, nullptr, 0), 0);
  EXPECT_EQ(std::u16string(name), kSrv2Full);
}

}  // namespace
}  // namespace vriqtest
