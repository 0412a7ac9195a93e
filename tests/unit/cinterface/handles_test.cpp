/*
 * Feeds handles that name no context to the calls listed in allCalls() and expects
 * VRIQ_ERR_NULL_HANDLE from them, then follows contexts through creation, use and release.
 * allCalls() supplies a table of names and callables, so one loop can try a bad handle on the
 * whole list and report the pair that failed. A context has to be created before its handle is
 * used, and once VRIQFreeContext has run the same handle must be refused. The remaining tests
 * cover creation without a bound client, the version number and several threads working at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "directory_harness.h"
#include "vriq/vriq.h"

namespace vriqtest {
namespace {

// Every function of the frame that takes a handle, called with all other arguments valid.
std::vector<std::pair<const char*, std::function<int32_t(VRIQ_HANDLE)>>> allCalls() {
  // These are static because the callables are used after this function has returned, and because
  // a lambda can name a static without capturing it. The calls share them and overwrite each
  // other's results, so only return codes mean anything here.
  static const VRIQ_UNIT* out;
  static uint32_t word;
  static uint16_t half;
  static const uint8_t* bytes;
  return {
      {"SetDefaultDSContactServerDN", [](VRIQ_HANDLE h) { return VRIQSetDefaultDSContactServerDN(h, kSrv1); }},
      {"GetDefaultDSContactServerDN", [](VRIQ_HANDLE h) { return VRIQGetDefaultDSContactServerDN(h, &out); }},
      {"SetTreeName", [](VRIQ_HANDLE h) { return VRIQSetTreeName(h, kTree); }},
      {"DSLogin", [](VRIQ_HANDLE h) { return VRIQDSLogin(h, kAdmin, kAdminPassword); }},
      {"SetIdentity", [](VRIQ_HANDLE h) { return VRIQSetIdentity(h, 1); }},
      {"DSLogout", [](VRIQ_HANDLE h) { return VRIQDSLogout(h); }},
      {"DSConnectToAddress", [](VRIQ_HANDLE h) {
         static const uint8_t a[6] = {2, 12, 10, 1, 2, 3};
         return VRIQDSConnectToAddress(h, 0, 9, 6, a);
       }},
      {"ConnectToIPAddress", [](VRIQ_HANDLE h) { return VRIQConnectToIPAddress(h, 0, 0, "10.1.2.3", &out, &out); }},
      {"DSLoginAsServer", [](VRIQ_HANDLE h) { return VRIQDSLoginAsServer(h); }},
      {"DeleteDSObject", [](VRIQ_HANDLE h) { return VRIQDeleteDSObject(h, kVolume); }},
      {"DeleteObject", [](VRIQ_HANDLE h) { return VRIQDeleteObject(h, kVolume); }},
      {"GetServerUTCTime", [](VRIQ_HANDLE h) { return VRIQGetServerUTCTime(h, kSrv1, &word); }},
      {"GetHostServerDN", [](VRIQ_HANDLE h) { return VRIQGetHostServerDN(h, kVolume, &out); }},
      {"FindKeyGenServersForUser", [](VRIQ_HANDLE h) { return VRIQFindKeyGenServersForUser(h, kAdmin, &word); }},
      {"FindServersInContext", [](VRIQ_HANDLE h) { return VRIQFindServersInContext(h, kServersOU, &word); }},
      {"ServerNames", [](VRIQ_HANDLE h) { return VRIQServerNames(h, 0, &out, &out); }},
      {"GetPRXServiceName", [](VRIQ_HANDLE h) { return VRIQGetPRXServiceName(h, kSrv1, &out); }},
      {"GetServerInfo", [](VRIQ_HANDLE h) {
         // The eight outputs all land in the same word; that is enough because the values are not
         // looked at.
         return VRIQGetServerInfo(h, kSrv1, 1, &word, &word, &word, &word, &word, &word, &word, &word);
       }},
      {"GetAlgorithmInfo", [](VRIQ_HANDLE h) { return VRIQGetAlgorithmInfo(h, 1, &word, &word, &word); }},
      {"GetServerIPAndDNSInfo", [](VRIQ_HANDLE h) { return VRIQGetServerIPAndDNSInfo(h, kSrv1, &word); }},
      {"GetServerIPAddress", [](VRIQ_HANDLE h) { return VRIQGetServerIPAddress(h, 0, &half, &bytes, &out, &half); }},
      {"GetServerDNSName", [](VRIQ_HANDLE h) { return VRIQGetServerDNSName(h, 0, &out); }},
      {"CSRInfo", [](VRIQ_HANDLE h) { return VRIQCSRInfo(h, &word, &bytes); }},
      {"CertInfo", [](VRIQ_HANDLE h) { return VRIQCertInfo(h, &word, &bytes); }},
      {"ChainCertInfo", [](VRIQ_HANDLE h) { return VRIQChainCertInfo(h, 0, &word, &bytes); }},
      {"AdditionalRootsInfo", [](VRIQ_HANDLE h) { return VRIQAdditionalRootsInfo(h, 0, &word, &bytes); }},
  };
}

class HandlesTest : public DirectoryTest {};

// One context stays live while the other handles are tried. It shows that a refused handle neither
// reached nor released a neighbour.
TEST_F(HandlesTest, HandlesThatNameNoContextAnswerNullHandle) {
  VRIQ_HANDLE live = 0, freed = 0;
  ASSERT_EQ(VRIQCreateContext(&live), 0);
  ASSERT_EQ(VRIQCreateContext(&freed), 0);
  VRIQFreeContext(freed);
  // 0x300000 is 3 << 20, so adding it leaves the 20 index bits of the live handle alone and moves
  // only its generation, by 3. A lookup that compared the index alone would accept that row.
  const struct {
    const char* name;
    VRIQ_HANDLE handle;
  } handles[] = {
      {"NULL", 0},
      {"failed creation", VRIQ_FAILED_HANDLE},
      {"freed", freed},
      {"never issued", live + 0x300000},      // another generation of a live cell
      {"never issued index", 0x000FFFFE},     // a cell that does not exist
      {"top bit set", static_cast<VRIQ_HANDLE>(0x80000001u)},
  };
  for (const auto& h : handles) {
    // Both names go into the message, since the same line runs for every pairing of handle and
    // call.
    for (const auto& [name, call] : allCalls()) EXPECT_EQ(call(h.handle), VRIQ_ERR_NULL_HANDLE) << h.name << ": " << name;
  }
  // The live one still answers, and freeing the others did not touch it.
  EXPECT_EQ(VRIQSetTreeName(live, kTree), 0);
  // No result of VRIQFreeContext is looked at, so the only evidence that these three did no harm
  // is that the live handle still answers afterwards.
  VRIQFreeContext(0);
  VRIQFreeContext(VRIQ_FAILED_HANDLE);
  VRIQFreeContext(freed);
  EXPECT_EQ(VRIQSetTreeName(live, kTree), 0);
  VRIQFreeContext(live);
  EXPECT_EQ(VRIQSetTreeName(live, kTree), VRIQ_ERR_NULL_HANDLE);
}

// Each context is freed before the next is created, which is when a registry would be most tempted
// to hand out the same number. insert().second turns false on the first repeat.
TEST_F(HandlesTest, HandlesAreNeverZeroOrMinusOneAndNotReusedAsTheyWere) {
  std::set<VRIQ_HANDLE> seen;
  for (int round = 0; round < 50; ++round) {
    VRIQ_HANDLE h = 0;
    ASSERT_EQ(VRIQCreateContext(&h), 0);
    EXPECT_GT(h, 0);
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " came back after being freed";
    VRIQFreeContext(h);
  }
}

// The handle starts as 12345 so that a failed creation has to be seen writing VRIQ_FAILED_HANDLE
// over it.
TEST_F(HandlesTest, CreationWhileTheClientIsUnbound) {
  Directory::instance().unbind();
  VRIQ_HANDLE h = 12345;
  EXPECT_EQ(VRIQCreateContext(&h), KVR_ERR_CLIENT_NOT_BOUND);
  EXPECT_EQ(h, VRIQ_FAILED_HANDLE);
  VRIQFreeContext(h);  // does nothing
  EXPECT_EQ(VRIQSetTreeName(h, kTree), VRIQ_ERR_NULL_HANDLE);
  // The client is still unbound here, so this answer also shows that the null pointer is noticed
  // before the missing client.
  EXPECT_EQ(VRIQCreateContext(nullptr), VRIQ_ERR_BAD_PARAMETER);
}

// Read byte by byte, 0x30100 is 03, 01, 00, which stands for 3.1.0.
TEST_F(HandlesTest, VersionInfo) {
  uint32_t version = 0;
  EXPECT_EQ(VRIQVersionInfo(&version), 0);
  EXPECT_EQ(version, 0x30100u);
}

// Six threads make 20 contexts each, 120 in total. They only count failures, and the main thread
// asserts on the sum.
TEST_F(HandlesTest, ContextsOnSeveralThreads) {
  constexpr int kThreads = 6;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 20; ++i) {
        VRIQ_HANDLE h = 0;
        if (VRIQCreateContext(&h) != 0) {
          ++failures;
          // A failed creation leaves no context behind, so there is nothing to use or free in this
          // turn.
          continue;
        }
        uint32_t time = 0;
        if (VRIQSetTreeName(h, kTree) != 0 || VRIQGetServerUTCTime(h, kSrv1, &time) != 0) ++failures;
        VRIQFreeContext(h);
        // Other threads may be creating contexts at this moment; even so, the handle just freed
        // must not lead to one of theirs.
        if (VRIQSetTreeName(h, kTree) != VRIQ_ERR_NULL_HANDLE) ++failures;
      }
    });
  }
  // The count is complete only after every join, and destroying a thread that was not joined would
  // end the process.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vriqtest

