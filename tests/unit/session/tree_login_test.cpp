#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "directory_harness.h"
#include "toolkit/unicode/sec_uni.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCCreateContext;
using vriq::binding::kList_ZQCSetContextBaseDN;
using vriq::binding::kList_ZQCSetContextFlags;

// A context that has been freed reads as 0 here, so tests set nonzero flags before they compare.
uint32_t flagsOf(const VRIQ& v) { return static_cast<uint32_t>(ZQCContextFlags(static_cast<KVR_CONTEXT>(v.mContext))); }

// A client that forgets a context's flags whenever its base changes: the library must put
// them back itself.
struct ForgetfulBase {
  // setBase is static and finds the client's function through this pointer. It must be set after
  // the override is constructed and before the library changes a base.
  static inline SlotOverride* over = nullptr;
  static int32_t setBase(KVR_CONTEXT c, const KVR_UNIT* base, const KVR_UNIT* delims) {
    auto real = reinterpret_cast<decltype(&setBase)>(over->original());
    const int32_t rc = real(c, base, delims);
    // Clears the flags after the real call, through a slot that is not overridden, and still
    // returns the real result, so the library sees an ordinary success.
    clientFunction<int32_t (*)(KVR_CONTEXT, uint32_t, uint32_t)>(kList_ZQCSetContextFlags)(c, 0, 0);
    return rc;
  }
};

class TreeLoginTest : public DirectoryTest {};

TEST_F(TreeLoginTest, SetTreeNameSetsTheTypelessBaseAndKeepsTheFlags) {
  VRIQ v;
  ASSERT_EQ(v.GetCcode(), 0);
  ASSERT_EQ(ZQCSetContextFlags(static_cast<KVR_CONTEXT>(v.mContext), 0x104, 0), 0);
  // Installed after the constructor and the flags call, so that only what follows meets the
  // forgetful client.
  SlotOverride over(kList_ZQCSetContextBaseDN, reinterpret_cast<void*>(&ForgetfulBase::setBase));
  ForgetfulBase::over = &over;
  EXPECT_EQ(v.SetTreeName(kTree), 0);
  EXPECT_EQ(std::u16string(v.mTreeName), u".ACME.");
  EXPECT_EQ(baseOf(v), u".ACME.");
  // ForgetfulBase left 0 behind, so 0x104 can only be here because SetTreeName wrote the flags
  // again after the base.
  EXPECT_EQ(flagsOf(v), 0x104u);
  // Names below the base are typeless.
  EXPECT_EQ(ZQCResolveName(static_cast<KVR_CONTEXT>(v.mContext), 0x44, u"admin.ACME"), 0);
}

TEST_F(TreeLoginTest, SetTreeNameRefusals) {
  VRIQ v;
  EXPECT_EQ(v.SetTreeName(nullptr), VRIQ_ERR_BAD_PARAMETER);
  ASSERT_EQ(v.SetTreeName(kTree), 0);
  // "." + name + "." must fit the 256-unit buffer: 253 units do, 254 are refused whole.
  const std::u16string fits(253, u'x'), tooLong(254, u'x');
  EXPECT_EQ(v.SetTreeName(tooLong.c_str()), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(std::u16string(v.mTreeName), u".ACME.");
  EXPECT_NE(v.SetTreeName(fits.c_str()), VRIQ_ERR_BAD_PARAMETER);  // no such tree, but not refused
  // Unlike a refused name, one that fits is stored even though the tree does not exist: 1 + 253 +
  // 1 = 255 units, and the terminator fills the buffer.
  EXPECT_EQ(SEC_unilen(v.mTreeName), 255u);
}

TEST_F(TreeLoginTest, LoginWithRightAndWrongPasswords) {
  struct Case {
    const char* name;
    const char16_t* user;
    const char* password;
    int32_t rc;
  } cases[] = {
      {"right password", kAdmin, kAdminPassword, 0},
      {"wrong password", kAdmin, "not-the-password", KVR_ERR_FAILED_AUTHENTICATION},
      {"empty password", kAdmin, "", KVR_ERR_FAILED_AUTHENTICATION},
      {"unknown user", u"CN=nobody.O=ACME", kAdminPassword, KVR_ERR_ENTRY_NOT_FOUND},
      {"no user", nullptr, kAdminPassword, VRIQ_ERR_BAD_PARAMETER},
      {"no password", kAdmin, nullptr, VRIQ_ERR_BAD_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context for each case, so the identity from the successful login cannot be mistaken
    // for a later one's.
    VRIQ v;
    ASSERT_EQ(v.SetTreeName(kTree), 0);
    EXPECT_EQ(v.DSLogin(c.user, c.password), c.rc);
    char16_t identity[257] = {};
    // The client is asked who is logged in, because a failed login must also leave no identity
    // behind. With nobody logged in the call itself fails.
    const int32_t who = ZQCGetContextIdentityName(static_cast<KVR_CONTEXT>(v.mContext), identity);
    if (c.rc == 0) {
      EXPECT_EQ(who, 0);
      EXPECT_EQ(std::u16string(identity), u"CN=admin.O=ACME.T=ACME");
    } else {
      EXPECT_NE(who, 0);
    }
  }
}

TEST_F(TreeLoginTest, LogoutDropsTheIdentityAndKeepsBaseAndFlags) {
  ASSERT_EQ(Directory::instance().tree().addEntry("O=ACME", "CN=Doomed" + std::to_string(getpid()), "Volume"), 0);
  // The same name in UTF-16 for the library, the digits widened one by one; it must match the
  // narrow name given to the fixture above. The test deletes the entry at its end, so the shared
  // tree is left as it was.
  const std::u16string doomed = u"CN=Doomed" + [] {
    std::string s = std::to_string(getpid());
    return std::u16string(s.begin(), s.end());
  }() + u".O=ACME";
  auto v = adminContext();
  ASSERT_EQ(ZQCSetContextFlags(static_cast<KVR_CONTEXT>(v->mContext), 0x24, 0), 0);
  const int32_t before = v->mContext;
  EXPECT_EQ(v->DSLogout(), 0);
  EXPECT_EQ(v->mContextReady, 1u);
  // Logging out replaces the context, so a number saved before it is stale. Base and flags belong
  // to a context and have to be set again on the new one.
  EXPECT_NE(v->mContext, before);
  EXPECT_EQ(baseOf(*v), u".ACME.");
  EXPECT_EQ(flagsOf(*v), 0x24u);
  EXPECT_EQ(v->DeleteObject(doomed.c_str()), KVR_ERR_NO_ACCESS);  // anonymous now
  ASSERT_EQ(v->DSLogin(kAdmin, kAdminPassword), 0);
  // The same call with the same name succeeds after the login, so the refusal above was due to the
  // missing identity. The third call shows that the entry is really gone.
  EXPECT_EQ(v->DeleteObject(doomed.c_str()), 0);
  EXPECT_EQ(v->DeleteObject(doomed.c_str()), KVR_ERR_ENTRY_NOT_FOUND);
}

// Each function takes the place of one client call that logout depends on. As they go in through
// void*, their parameters must match the client's exactly.
struct FailingClient {
  static int32_t create(uint32_t, KVR_CONTEXT* c) {
    *c = KVR_NO_CONTEXT;
    return KVR_ERR_NO_MEMORY;
  }
  static int32_t flags(KVR_CONTEXT, uint32_t, uint32_t) { return KVR_ERR_NO_ACCESS; }
  static int32_t base(KVR_CONTEXT, const KVR_UNIT*, const KVR_UNIT*) { return KVR_ERR_ENTRY_NOT_FOUND; }
};

// Every operation that tests readiness, called on a context that is not ready.
void expectNotReady(VRIQ& v) {
  const char16_t* out = nullptr;
  uint32_t word = 0;
  uint16_t half = 0;
  const uint8_t* bytes = nullptr;
  // The operations run while this array is being initialised, in the order listed; the loop below
  // only compares the codes. SetTreeName, DSLogin and DSLogout are among them, so none of these
  // brings the context back.
  const struct {
    const char* name;
    int32_t rc;
  } calls[] = {
      {"SetDefaultDSContactServerDN", v.SetDefaultDSContactServerDN(kSrv1)},
      {"GetDefaultDSContactServerDN", v.GetDefaultDSContactServerDN(&out)},
      {"SetTreeName", v.SetTreeName(kTree)},
      {"SetIdentity", v.SetIdentity(1)},
      {"DSLogin", v.DSLogin(kAdmin, kAdminPassword)},
      {"DSLogout", v.DSLogout()},
      {"DSLoginAsServer", v.DSLoginAsServer()},
      {"ConnectToIPAddress", v.ConnectToIPAddress(0, 0, "10.1.2.3", &out, &out)},
      {"GetServerUTCTime", v.GetServerUTCTime(kSrv1, &word)},
      {"DeleteObject", v.DeleteObject(kVolume)},
      {"GetHostServerDN", v.GetHostServerDN(kVolume, &out)},
      {"GetServerInfo", v.GetServerInfo(kSrv1, 1, &word)},
      {"GetServerInfo (no version)", v.GetServerInfo(kSrv1, 1)},
      {"GetMaxKeyEncryptKeySize", v.GetMaxKeyEncryptKeySize(1, &word)},
      {"GetMaxSigningKeySize", v.GetMaxSigningKeySize(1, &word)},
      {"GetMaxDataEncryptKeySize", v.GetMaxDataEncryptKeySize(1, &word)},
      {"FindServersInContext", v.FindServersInContext(kServersOU)},
      {"FindKeyGenServersForUser", v.FindKeyGenServersForUser(kAdmin)},
      {"GetPRXServiceName", v.GetPRXServiceName(kSrv1, &out)},
      {"GetServerIPAndDNSInfo", v.GetServerIPAndDNSInfo(kSrv1, &word)},
      {"GetServerIPAddress", v.GetServerIPAddress(0, &half, &bytes, &out, &half)},
      {"GetServerDNSName", v.GetServerDNSName(0, &out)},
  };
  for (const auto& c : calls) EXPECT_EQ(c.rc, VRIQ_ERR_NOT_READY) << c.name;
}

TEST_F(TreeLoginTest, FailedRecreationAtLogoutLeavesTheContextNotReady) {
  struct Case {
    const char* name;
    int list;
    void* fn;
    int32_t rc;
  } cases[] = {
      {"no new context", kList_ZQCCreateContext, reinterpret_cast<void*>(&FailingClient::create), KVR_ERR_NO_MEMORY},
      {"flags refused", kList_ZQCSetContextFlags, reinterpret_cast<void*>(&FailingClient::flags), KVR_ERR_NO_ACCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = adminContext();
    {
      SlotOverride fail(c.list, c.fn);
      EXPECT_EQ(v->DSLogout(), c.rc);
    }
    EXPECT_EQ(v->mContextReady, 0u);
    if (c.list == kList_ZQCCreateContext) { EXPECT_EQ(v->mContext, -1); }
    expectNotReady(*v);
  }
}

// A missing base is milder than missing flags: the error is reported, but the context stays usable
// and a later SetTreeName can supply the base.
TEST_F(TreeLoginTest, LogoutWhoseBaseCannotBeSetStaysReady) {
  auto v = adminContext();
  {
    SlotOverride fail(kList_ZQCSetContextBaseDN, reinterpret_cast<void*>(&FailingClient::base));
    EXPECT_EQ(v->DSLogout(), KVR_ERR_ENTRY_NOT_FOUND);
  }
  EXPECT_EQ(v->mContextReady, 1u);
  EXPECT_EQ(v->SetTreeName(kTree), 0);
}

TEST_F(TreeLoginTest, SetIdentityTakesTheCallersIdentityAndTree) {
  // This context is made directly with the client, without a VRIQ object, so the test owns it and
  // frees it at the end.
  KVR_CONTEXT caller = KVR_NO_CONTEXT;
  ASSERT_EQ(ZQCCreateContext(static_cast<uint32_t>(getpid()), &caller), 0);
  ASSERT_EQ(ZQCSetContextBaseDN(caller, u".ACME.", u"01..+=*\\"), 0);
  // ZQCLogin is given no user: it logs in as the entry resolved just before, so this order
  // matters.
  ASSERT_EQ(ZQCResolveName(caller, 0x44, kAdmin), 0);
  ASSERT_EQ(ZQCLogin(caller, kAdminPassword), 0);

  VRIQ v;
  // Set on v's own context and not on the caller's, to tell apart what SetIdentity takes over
  // (identity and tree) from what it keeps (flags).
  ASSERT_EQ(ZQCSetContextFlags(static_cast<KVR_CONTEXT>(v.mContext), 0x44, 0), 0);
  const int32_t own = v.mContext;
  EXPECT_EQ(v.SetIdentity(caller), 0);
  EXPECT_NE(v.mContext, own);
  // The result is a third context, neither v's old one nor the caller's, so the caller's remains
  // its own to free.
  EXPECT_NE(v.mContext, static_cast<int32_t>(caller));
  EXPECT_EQ(std::u16string(v.mTreeName), u".ACME.");
  EXPECT_EQ(flagsOf(v), 0x44u);
  char16_t identity[257] = {};
  EXPECT_EQ(ZQCGetContextIdentityName(static_cast<KVR_CONTEXT>(v.mContext), identity), 0);
  EXPECT_EQ(std::u16string(identity), u"CN=admin.O=ACME.T=ACME");
  // The old context is gone.
  EXPECT_EQ(ZQCContextFlags(static_cast<KVR_CONTEXT>(own)), 0);

  // A context that is not there changes nothing.
  const int32_t current = v.mContext;
  EXPECT_NE(v.SetIdentity(0x7FFFFF00u), 0);
  EXPECT_EQ(v.mContext, current);
  EXPECT_EQ(v.mContextReady, 1u);
  ZQCFreeContext(caller);
}

TEST_F(TreeLoginTest, DefaultContactServer) {
  VRIQ v;
  const char16_t* dn = nullptr;
  EXPECT_EQ(v.SetDefaultDSContactServerDN(nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v.GetDefaultDSContactServerDN(nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v.SetDefaultDSContactServerDN(kSrv1), 0);
  ASSERT_EQ(v.GetDefaultDSContactServerDN(&dn), 0);
  // The pointer leads into the object, so the next set changes what it shows.
  EXPECT_EQ(dn, v.mDefaultDSReplicaServerDN);
  EXPECT_EQ(std::u16string(dn), kSrv1);
  // Over-long names are refused, never cut.
  const std::u16string longest(255, u'n'), tooLong(256, u'n');
  EXPECT_EQ(v.SetDefaultDSContactServerDN(tooLong.c_str()), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(std::u16string(v.mDefaultDSReplicaServerDN), kSrv1);
  EXPECT_EQ(v.SetDefaultDSContactServerDN(longest.c_str()), 0);
  EXPECT_EQ(std::u16string(v.mDefaultDSReplicaServerDN), longest);
  // An empty name is not refused as null is; it clears the default.
  EXPECT_EQ(v.SetDefaultDSContactServerDN(u""), 0);
  EXPECT_EQ(v.mDefaultDSReplicaServerDN[0], 0);
}

TEST_F(TreeLoginTest, LoginAsServerTakesTheLocalServersIdentity) {
  VRIQ v;
  ASSERT_EQ(v.SetTreeName(kTree), 0);
  // Removed first, so that a value inherited from the environment cannot make the first attempt
  // succeed.
  unsetenv("KVR_SERVER_KEY_FILE");
  EXPECT_EQ(v.DSLoginAsServer(), KVR_ERR_NO_ACCESS);  // a stand-alone client needs the credential
  setenv("KVR_SERVER_KEY_FILE", Directory::instance().serverKeyFile().c_str(), 1);
  EXPECT_EQ(v.DSLoginAsServer(), 0);
  // The environment belongs to the whole process, so the variable is dropped right after use and
  // later tests start without it.
  unsetenv("KVR_SERVER_KEY_FILE");
  char16_t identity[257] = {};
  EXPECT_EQ(ZQCGetContextIdentityName(static_cast<KVR_CONTEXT>(v.mContext), identity), 0);
  // SRV1, because the Directory constructor made it the local server; the call itself names no
  // server.
  EXPECT_EQ(std::u16string(identity), kSrv1Full);
}

}  // namespace
}  // namespace vriqtest
