#include "tree.h"

namespace kvr::test {
namespace {

class Login : public TreeTest {};

TEST_F(Login, RightAndWrongPasswords) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  char16_t name[257] = {};
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, "wrong"));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, kBobPassword.c_str()));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, ""));
  ASSERT_EQ(0, impl::ZQCLogin(c, kAlicePassword.c_str()));
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(u"CN=alice.OU=PKI.O=ACME.T=ACME", std::u16string(name));

  KVR_CONTEXT d = KVR_NO_CONTEXT;
  ASSERT_EQ(0, impl::ZQCDuplicateContext(c, &d));
  contexts_.push_back(d);
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(d, name));
  EXPECT_EQ(u"CN=alice.OU=PKI.O=ACME.T=ACME", std::u16string(name));

  ASSERT_EQ(0, impl::ZQCLogout(c));
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCGetContextIdentityName(c, name));
  // An entry without a password cannot log in.
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, "anything"));
}

TEST_F(Login, AsTheLocalServerAndTreeName) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQSLoginAsServer(c));
  char16_t name[257] = {};
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(u"CN=SRV1.O=ACME.T=ACME", std::u16string(name));
  char16_t tree[256] = {};
  ASSERT_EQ(0, impl::ZQCGetContextCompatInfo(c, tree, 0));
  EXPECT_EQ(u"ACME", std::u16string(tree));
}

TEST_F(Login, FreedContextIsUnknown) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(0, impl::ZQCCreateContext(1, &c));
  impl::ZQCFreeContext(c);
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  impl::ZQCFreeContext(KVR_NO_CONTEXT);
}

}  // namespace
}  // namespace kvr::test
