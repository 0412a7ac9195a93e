/*
 * Checks the library's entry operations on the provisioned tree, looking both at what they return
 * and at what a failure leaves in the object or in the globals. Where a return code would not show
 * what happened, a SlotOverride puts a static function into the client's table: NoNetwork counts
 * requests, FreeSpy records freed contexts and passes them on, and NamedLocal answers with a name
 * the test picks. Table entries are plain function pointers, so these keep their state in static
 * members, which a test has to set up before the calls it observes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/session/local_server.h"
#include "directory_harness.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCFreeContext;
using vriq::binding::kList_ZQCGetServerName;
using vriq::binding::kList_ZQCVQPRequest;
using vriq::binding::kList_ZQCVQPRequestEx;

class EntriesTest : public DirectoryTest {};

// The table stores void*, so the compiler does not compare these signatures with the client's;
// they must be kept equal by hand.
struct NoNetwork {
  static inline int calls = 0;
  static int32_t request(uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t*, void*) {
    ++calls;
    return KVR_ERR_REQUEST_FAILED;
  }
  static int32_t requestEx(uint32_t, uint32_t, uint32_t, const KVR_Fragment*, uint32_t, const KVR_Fragment*,
                           uint32_t*) {
    ++calls;
    return KVR_ERR_REQUEST_FAILED;
  }
};

TEST_F(EntriesTest, ServerTimeIsTheLocalClock) {
  VRIQ v;
  SlotOverride a(kList_ZQCVQPRequest, reinterpret_cast<void*>(&NoNetwork::request));
  SlotOverride b(kList_ZQCVQPRequestEx, reinterpret_cast<void*>(&NoNetwork::requestEx));
  NoNetwork::calls = 0;
  uint32_t t = 0;
  // The clock is read on both sides of the call, so the test also holds when the second changes in
  // between: with 100 before and 101 after, either value passes.
  const auto before = static_cast<uint32_t>(std::time(nullptr));
  // The name belongs to no entry and nobody is logged in, yet the call succeeds: the server name
  // is only required not to be null.
  EXPECT_EQ(v.GetServerUTCTime(u"CN=not-even-a-server", &t), 0);
  const auto after = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  EXPECT_EQ(NoNetwork::calls, 0);
  EXPECT_EQ(v.GetServerUTCTime(nullptr, &t), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v.GetServerUTCTime(kSrv1, nullptr), VRIQ_ERR_BAD_PARAMETER);
}

TEST_F(EntriesTest, DeleteObjectRefusals) {
  auto v = adminContext();
  EXPECT_EQ(v->DeleteObject(nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v->DeleteObject(u"CN=nothing-here.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
}

TEST_F(EntriesTest, HostServer) {
  auto v = adminContext();
  const char16_t* dn = nullptr;
  ASSERT_EQ(v->GetHostServerDN(kVolume, &dn), 0);
  // The result points into the object's own buffer, so a later successful call changes what an
  // earlier pointer shows.
  EXPECT_EQ(dn, v->mHostServerDN);
  EXPECT_EQ(std::u16string(dn), kSrv1Full);

  // The read was finished: a second one starts afresh and gives the same.
  dn = nullptr;
  ASSERT_EQ(v->GetHostServerDN(kVolume, &dn), 0);
  EXPECT_EQ(std::u16string(dn), kSrv1Full);

  const struct {
    const char* name;
    const char16_t* object;
    bool output;
    int32_t rc;
  } cases[] = {
      {"no object", nullptr, true, VRIQ_ERR_BAD_PARAMETER},
      {"no output", kVolume, false, VRIQ_ERR_BAD_PARAMETER},
      {"no such object", u"CN=VOL9.O=ACME", true, KVR_ERR_ENTRY_NOT_FOUND},
      {"object without a host server", kAdmin, true, KVR_ERR_ATTRIBUTE_NOT_FOUND},
      {"host server name over 255 units", u"CN=VOLL.O=ACME", true, VRIQ_ERR_BAD_PARAMETER},
  };
  // The buffer still holds SRV1's name from the reads above, so even a partial write by a failing
  // case would show. VOLL's host server name has 258 units.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char16_t* out = nullptr;
    EXPECT_EQ(v->GetHostServerDN(c.object, c.output ? &out : nullptr), c.rc);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(std::u16string(v->mHostServerDN), kSrv1Full);  // never cut, never half-written
  }
}

struct FreeSpy {
  static inline std::vector<KVR_CONTEXT> freed;
  static inline void* real = nullptr;
  static void freeContext(KVR_CONTEXT c) {
    freed.push_back(c);
    // The context is really freed as well; real must therefore be set before anything goes through
    // the spy.
    reinterpret_cast<decltype(&freeContext)>(real)(c);
  }
};

TEST_F(EntriesTest, ServerAndCaConnections) {
  struct Side {
    const char* name;
    int32_t (VRIQ::*open)(const char16_t*);
    int32_t (VRIQ::*close)();
    int32_t VRIQ::*conn;
  } sides[] = {
      {"server", &VRIQ::OpenServerConn, &VRIQ::CloseServerConn, &VRIQ::mServerConn},
      {"CA", &VRIQ::OpenCaConn, &VRIQ::CloseCaConn, &VRIQ::mCaConn},
  };
  for (const auto& s : sides) {
    SCOPED_TRACE(s.name);
    auto v = adminContext();
    // Declared after v and so destroyed first: whatever v's destructor frees goes to the client's
    // own function again.
    SlotOverride spy(kList_ZQCFreeContext, reinterpret_cast<void*>(&FreeSpy::freeContext));
    FreeSpy::real = spy.original();
    FreeSpy::freed.clear();

    // unique_ptr has no ->* operator, hence (*v). The outer parentheses are needed because a call
    // binds tighter than .* does.
    ASSERT_EQ(((*v).*s.open)(kSrv1), 0);
    const int32_t first = (*v).*s.conn;
    EXPECT_GE(first, 0);
    // A connection is a context of its own beside the main one; -1 in the field means there is
    // none.
    EXPECT_NE(first, v->mContext);
    char16_t name[258] = {};
    ASSERT_EQ(ZQCGetServerName(static_cast<KVR_CONTEXT>(first), name, sizeof name, nullptr, 0), 0);
    EXPECT_EQ(std::u16string(name), kSrv1Full);

    // Opening again does not lose the open connection.
    ASSERT_EQ(((*v).*s.open)(kSrv2), 0);
    EXPECT_EQ(FreeSpy::freed, std::vector<KVR_CONTEXT>{static_cast<KVR_CONTEXT>(first)});
    const int32_t second = (*v).*s.conn;
    EXPECT_EQ(((*v).*s.close)(), 0);
    EXPECT_EQ((*v).*s.conn, -1);
    EXPECT_EQ(FreeSpy::freed.back(), static_cast<KVR_CONTEXT>(second));
    EXPECT_EQ(((*v).*s.close)(), 0);  // closing nothing frees nothing
    EXPECT_EQ(FreeSpy::freed.size(), 2u);

    // A failed open leaves no connection behind.
    EXPECT_EQ(((*v).*s.open)(kAdmin), KVR_ERR_ENTRY_NOT_FOUND);
    EXPECT_EQ((*v).*s.conn, -1);
    EXPECT_EQ(FreeSpy::freed.size(), 3u);
    // No ready test.
    v->mContextReady = 0;
    EXPECT_EQ(((*v).*s.open)(kSrv1), 0);
    EXPECT_EQ(((*v).*s.close)(), 0);
    v->mContextReady = 1;
  }
}

struct NamedLocal {
  static inline std::u16string name;
  static int32_t getName(KVR_CONTEXT, KVR_UNIT* buffer, uint32_t size, uint32_t*, uint32_t) {
    // size is in bytes and the terminator counts: the 20 units of the name used below need (20 +
    // 1) * 2 = 42.
    if ((name.size() + 1) * 2 > size) return VRIQ_ERR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * 2);
    return 0;
  }
};

TEST_F(EntriesTest, LocalServerDefaults) {
  ASSERT_EQ(getDefaults(), 0);
  EXPECT_EQ(std::u16string(myLocalTree), u"ACME");
  // The name arrives split in two: the tree in one global, and the server without its T= part in
  // the other.
  EXPECT_EQ(std::u16string(myLocalServerDN), kSrv1);
  {
    SlotOverride named(kList_ZQCGetServerName, reinterpret_cast<void*>(&NamedLocal::getName));
    NamedLocal::name = u".CN=lonely.O=nowhere";
    ASSERT_EQ(getDefaults(), 0);
    // Without a T= part the tree becomes empty and does not keep the earlier "ACME"; the leading
    // dot is dropped from the server name.
    EXPECT_EQ(myLocalTree[0], 0);
    EXPECT_EQ(std::u16string(myLocalServerDN), u"CN=lonely.O=nowhere");
  }
  // Done outside the override's scope, so the slot is restored before the table is reset. The
  // failing call must leave the globals as the last success set them.
  Directory::instance().unbind();
  EXPECT_EQ(getDefaults(), KVR_ERR_CLIENT_NOT_BOUND);
  EXPECT_EQ(std::u16string(myLocalServerDN), u"CN=lonely.O=nowhere");
  Directory::instance().bind();
  // The globals outlive this test, so they are filled from the real client once more.
  ASSERT_EQ(getDefaults(), 0);
  EXPECT_EQ(std::u16string(myLocalTree), u"ACME");
}

}  // namespace
}  // namespace vriqtest
