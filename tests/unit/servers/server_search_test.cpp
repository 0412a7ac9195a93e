#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "directory_harness.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCConnectToServerByName;
using vriq::binding::kList_ZQCReadToBuffer;
using vriq::binding::kList_ZQCSearchToCB;

std::vector<std::u16string> names(const serverNameStruct* n) {
  std::vector<std::u16string> out;
  for (; n != nullptr; n = n->next) out.emplace_back(n->name);
  return out;
}

class ServerSearchTest : public DirectoryTest {};

TEST_F(ServerSearchTest, ServersOfAContainer) {
  auto v = adminContext();
  ASSERT_EQ(v->FindServersInContext(kServersOU), 0);
  EXPECT_EQ(v->NumberOfServers(), 3u);
  EXPECT_EQ(v->NumberOfShortServerNames(), 3u);
  // The lists run in parallel; the PRX service object below the container is no server.
  std::set<std::u16string> pairs;
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_NE(v->ServerDN(i), nullptr);
    ASSERT_NE(v->ServerName(i), nullptr);
    pairs.insert(std::u16string(v->ServerName(i)) + u"|" + v->ServerDN(i));
  }
  EXPECT_EQ(pairs, (std::set<std::u16string>{std::u16string(u"SRV1|") + kSrv1Full,
                                            std::u16string(u"SRV2|") + kSrv2Full,
                                            std::u16string(u"SRV3|") + kSrv3Full}));
  EXPECT_EQ(v->ServerDN(3), nullptr);
  EXPECT_EQ(v->ServerName(3), nullptr);

  // A second search replaces the lists.
  EXPECT_EQ(v->FindServersInContext(kEmptyOU), KVR_ERR_VALUE_NOT_FOUND);
  EXPECT_EQ(v->NumberOfServers(), 0u);
  EXPECT_EQ(v->ServerDN(0), nullptr);
}

TEST_F(ServerSearchTest, SearchRefusals) {
  auto v = adminContext();
  EXPECT_EQ(v->FindServersInContext(nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v->FindServersInContext(u"OU=Nowhere.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
  // More servers than the search state holds: refused rather than cut.
  EXPECT_EQ(v->FindServersInContext(kCrowdedOU), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v->NumberOfServers(), 0u);
  // A server whose full DN does not fit a node.
  const std::u16string longOU = u"OU=" + std::u16string(kLongOUName.begin(), kLongOUName.end()) + u".O=ACME";
  EXPECT_EQ(v->FindServersInContext(longOU.c_str()), VRIQ_ERR_BAD_PARAMETER);
}

// The filter the search hands the directory client, kept as it was given.
struct SearchSpy {
  static inline std::u16string value;
  static inline uint32_t valueSize = 0;
  static inline void* real = nullptr;
  static int32_t search(KVR_CONTEXT c, const KVR_SearchRequest* request, uint32_t bufferSize,
                        KVR_EntryCallback entry, KVR_ValueCallback value_, uint32_t reserved, void* state) {
    value = static_cast<const char16_t*>(request->filter.item.value);
    valueSize = request->filter.item.valueSize;
    return reinterpret_cast<decltype(&search)>(real)(c, request, bufferSize, entry, value_, reserved, state);
  }
};

TEST_F(ServerSearchTest, ClassFilterGivesTheClassLengthInUnitsWithoutTheTerminator) {
  auto v = adminContext();
  SlotOverride spy(kList_ZQCSearchToCB, reinterpret_cast<void*>(&SearchSpy::search));
  SearchSpy::real = spy.original();
  ASSERT_EQ(v->FindServersInContext(kServersOU), 0);
  EXPECT_EQ(SearchSpy::value, u"VQP Server");
  EXPECT_EQ(SearchSpy::valueSize, 10u);  // V, Q, P, blank, S, e, r, v, e, r
}

TEST_F(ServerSearchTest, KeyGenerationServersFromReplicaTypes) {
  auto v = adminContext();
  ASSERT_EQ(v->FindKeyGenServersForUser(kAdmin), 0);
  // Master and secondary replicas only, in the order the directory gives them.
  std::vector<std::u16string> dns = names(v->mServerDNs), shorts = names(v->mShortServerNames);
  EXPECT_EQ(std::set<std::u16string>(dns.begin(), dns.end()), (std::set<std::u16string>{kSrv1Full, kSrv2Full}));
  ASSERT_EQ(shorts.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(shorts[i], dns[i].substr(3, 4));  // CN=SRVn.
  EXPECT_EQ(v->NumberOfServers(), 2u);
  EXPECT_EQ(v->NumberOfShortServerNames(), 2u);

  // A partition with read-only and subordinate-reference replicas only.
  EXPECT_EQ(v->FindKeyGenServersForUser(kReadOnlyUser), KVR_ERR_VALUE_NOT_FOUND);
  EXPECT_EQ(v->NumberOfServers(), 0u);
  EXPECT_EQ(v->FindKeyGenServersForUser(nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v->FindKeyGenServersForUser(u"CN=nobody.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
}

// The client's reads handed out one record at a time, to see the reads go on and finish.
struct OneAtATime {
  static inline void* real = nullptr;
  static inline int reads = 0;
  static inline int32_t failAt = 0;  // read number that fails, 0 for none
  static inline std::vector<uint8_t> batch;  // the client's records; their pointers point here
  static inline uint32_t next = 0, count = 0;
  static void reset() {
    reads = 0;
    failAt = 0;
    next = count = 0;
  }
  static int32_t read(KVR_CONTEXT c, const KVR_ReadRequest* r, uint32_t info, uint32_t max, uint32_t size,
                      void* buffer, uint32_t* out) {
    ++reads;
    *out = 0;
    if (reads == failAt) return KVR_ERR_RETRY_702;
    if (next == count) {
      batch.assign(65536, 0);
      next = 0;
      const int32_t rc = reinterpret_cast<decltype(&read)>(real)(c, r, info, max, 65536, batch.data(), &count);
      if (rc != 0 || count == 0) return rc;
    }
    std::memcpy(buffer, batch.data() + next * sizeof(KVR_Value), sizeof(KVR_Value));
    ++next;
    *out = 1;
    return 0;
  }
};

TEST_F(ServerSearchTest, ReplicasAcrossSeveralReads) {
  auto v = adminContext();
  SlotOverride batches(kList_ZQCReadToBuffer, reinterpret_cast<void*>(&OneAtATime::read));
  OneAtATime::real = batches.original();
  OneAtATime::reset();
  ASSERT_EQ(v->FindKeyGenServersForUser(kAdmin), 0);
  EXPECT_EQ(v->NumberOfServers(), 2u);
  EXPECT_EQ(OneAtATime::reads, 4);  // three records, then the end of the read

  OneAtATime::reset();
  OneAtATime::failAt = 2;
  EXPECT_EQ(v->FindKeyGenServersForUser(kAdmin), KVR_ERR_RETRY_702);
  EXPECT_EQ(v->NumberOfServers(), 1u);  // what came before the failure stays
}

struct ConnectSpy {
  static inline std::vector<std::u16string> servers;
  static inline void* real = nullptr;
  static int32_t connect(KVR_CONTEXT c, const KVR_UNIT* name) {
    servers.emplace_back(name);
    return reinterpret_cast<decltype(&connect)>(real)(c, name);
  }
};

TEST_F(ServerSearchTest, PRXServiceName) {
  auto v = adminContext();
  SlotOverride spy(kList_ZQCConnectToServerByName, reinterpret_cast<void*>(&ConnectSpy::connect));
  ConnectSpy::real = spy.original();
  ConnectSpy::servers.clear();
  const char16_t* dn = nullptr;
  ASSERT_EQ(v->GetPRXServiceName(kSrv1, &dn), 0);
  EXPECT_EQ(dn, v->mPRXServiceDN);
  EXPECT_EQ(std::u16string(dn), u"CN=SRV1 PRX.OU=Servers.O=ACME.T=ACME");
  EXPECT_TRUE(ConnectSpy::servers.empty());

  // With a default contact server the context goes there first.
  ASSERT_EQ(v->SetDefaultDSContactServerDN(kSrv2), 0);
  ASSERT_EQ(v->GetPRXServiceName(kSrv1, &dn), 0);
  EXPECT_EQ(ConnectSpy::servers, std::vector<std::u16string>{kSrv2});

  const char16_t* out = nullptr;
  EXPECT_EQ(v->GetPRXServiceName(nullptr, &out), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v->GetPRXServiceName(kSrv1, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v->GetPRXServiceName(kSrv3, &out), KVR_ERR_ATTRIBUTE_NOT_FOUND);
  EXPECT_EQ(v->GetPRXServiceName(kSrv2, &out), VRIQ_ERR_BAD_PARAMETER);  // a name over 255 units
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(std::u16string(v->mPRXServiceDN), u"CN=SRV1 PRX.OU=Servers.O=ACME.T=ACME");
}

}  // namespace
}  // namespace vriqtest
