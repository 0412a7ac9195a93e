/*
 * Exercises the directory's access checks through four identities: bob without rights, alice as
 * supervisor, an anonymous connection, and carol, whose entry is deleted while she is logged in. A
 * context first resolves a name, and the create, modify, remove, read or rights call that follows
 * acts on that entry, so the order of calls matters. Grants and starting values are put in place
 * through tree_, and their effect is then observed through the client calls.
 */
#include "tree.h"

namespace kvr::test {
namespace {

class Access : public TreeTest {
 protected:
  // Moves the context to the given entry and adds one value there. A resolve error is returned
  // unchanged, before any modification is tried; on return the context stays on that entry, which
  // later calls in a test would act on.
  int32_t addDescription(KVR_CONTEXT c, const char16_t* entry, const char16_t* text) {
    int32_t rc = impl::ZQCResolveName(c, 0x44, entry);
    if (rc) return rc;
    KVR_Value r = record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Description", text);
    return impl::ZQCModifyEntry(c, 1, &r);
  }
};

TEST_F(Access, UserWithoutRightsIsRefused) {
  KVR_CONTEXT bob = loggedIn(u"CN=bob.OU=PKI.O=ACME", kBobPassword);
  EXPECT_EQ(KVR_ERR_NO_ACCESS, addDescription(bob, u"CN=alice.OU=PKI.O=ACME", u"by bob"));
  // Resolving succeeds even for bob, so the refusals that follow come from the operations
  // themselves.
  ASSERT_EQ(0, impl::ZQCResolveName(bob, 0x44, u"OU=PKI.O=ACME"));
  KVR_Value cls = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, u"Object Class", u"USER");
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCCreateEntry(bob, u"CN=carol", 1, &cls));
  ASSERT_EQ(0, impl::ZQCResolveName(bob, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCRemoveEntry(bob));
  // The value has to exist, so that the refusal below is about access and not about a missing
  // attribute.
  ASSERT_EQ(0, tree_->addString("O=ACME", "Description", "private"));
  std::vector<std::u16string> values;
  ASSERT_EQ(0, impl::ZQCResolveName(bob, 0x44, u"O=ACME"));
  EXPECT_EQ(KVR_ERR_NO_ACCESS, readAll(bob, u"Description", 4096, values));
}

TEST_F(Access, SupervisorOnAContainerIsInheritedBelowIt) {
  KVR_CONTEXT alice = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
  EXPECT_EQ(0, addDescription(alice, u"CN=bob.OU=PKI.O=ACME", u"by alice"));
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"OU=PKI.O=ACME"));
  KVR_Value cls = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, u"Object Class", u"USER");
  EXPECT_EQ(0, impl::ZQCCreateEntry(alice, u"CN=carol", 1, &cls));
  // The name without its CN= prefix denotes the entry just created, so this is a duplicate. The
  // context is still on the container, which is why no new resolve is needed between the two
  // creates.
  EXPECT_EQ(KVR_ERR_ENTRY_PRESENT, impl::ZQCCreateEntry(alice, u"carol", 1, &cls));
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"CN=carol.OU=PKI.O=ACME"));
  EXPECT_EQ(0, impl::ZQCRemoveEntry(alice));
  EXPECT_EQ(KVR_ERR_ENTRY_NOT_FOUND, impl::ZQCResolveName(alice, 0x44, u"CN=carol.OU=PKI.O=ACME"));
  // Above the grant nothing is allowed.
  EXPECT_EQ(KVR_ERR_NO_ACCESS, addDescription(alice, u".ACME.", u"root"));
}

TEST_F(Access, AnonymousReadsOnlyPublicAndChangesNothing) {
  ASSERT_EQ(0, tree_->addString("O=ACME", "Description", "open"));
  ASSERT_EQ(0, tree_->addString("O=ACME", "Telephone Number", "closed"));
  // The grant covers Description alone, so Telephone Number on the same entry stays closed. It
  // includes the write right on purpose: the anonymous modify further down is refused in spite of
  // it.
  ASSERT_EQ(0, tree_->grant("O=ACME", "Description", "[Public]", KVR_ATTR_READ | KVR_ATTR_WRITE));
  KVR_CONTEXT anon = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(anon, 0x44, u"O=ACME"));
  ASSERT_EQ(0, impl::ZQCAuthenticateConnection(anon));
  std::vector<std::u16string> values;
  ASSERT_EQ(0, readAll(anon, u"Description", 4096, values));
  EXPECT_EQ(std::vector<std::u16string>{u"open"}, values);
  EXPECT_EQ(KVR_ERR_NO_ACCESS, readAll(anon, u"Telephone Number", 4096, values));
  EXPECT_EQ(KVR_ERR_NO_ACCESS, addDescription(anon, u"O=ACME", u"anonymous"));
  uint32_t rights = 0;
  ASSERT_EQ(0, impl::ZQCGetEffectivePrivileges(anon, nullptr, u"Description", &rights));
  // The reported rights include write although the modify was just refused: an anonymous context
  // cannot change anything, whatever its effective rights say.
  EXPECT_EQ(uint32_t{KVR_ATTR_READ | KVR_ATTR_WRITE}, rights);
  // Whose rights on the entry it may not read about: the entry's ACL tells, and it is closed.
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCGetEffectivePrivileges(anon, u"CN=alice.OU=PKI.O=ACME", nullptr, &rights));
  // The variable still held the rights from the previous query, so the zero shows that a refused
  // call clears its output.
  EXPECT_EQ(0u, rights);
}

TEST_F(Access, TheRightsOfAnotherSubjectNeedTheRightToReadTheACL) {
  KVR_CONTEXT bob = loggedIn(u"CN=bob.OU=PKI.O=ACME", kBobPassword);
  KVR_CONTEXT alice = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
  for (KVR_CONTEXT c : {bob, alice}) ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  uint32_t rights = 0;
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCGetEffectivePrivileges(bob, u"CN=alice.OU=PKI.O=ACME", nullptr, &rights));
  // Asking about oneself needs no right to the ACL, even with no rights on the entry. The answer
  // is then simply zero.
  ASSERT_EQ(0, impl::ZQCGetEffectivePrivileges(bob, u"CN=bob.OU=PKI.O=ACME", nullptr, &rights));  // his own
  EXPECT_EQ(0u, rights);
  // alice may read the ACL (supervisor): she may ask about anybody.
  ASSERT_EQ(0, impl::ZQCGetEffectivePrivileges(alice, u"CN=bob.OU=PKI.O=ACME", nullptr, &rights));
  EXPECT_EQ(0u, rights);
  // Read on the ACL attribute is all that changes; the very question bob was refused above is now
  // answered.
  ASSERT_EQ(0, tree_->grant("O=ACME", "ACL", "CN=bob.OU=PKI.O=ACME", KVR_ATTR_READ));
  ASSERT_EQ(0, impl::ZQCGetEffectivePrivileges(bob, u"CN=alice.OU=PKI.O=ACME", nullptr, &rights));
  EXPECT_TRUE(rights & KVR_ENTRY_SUPERVISOR);
}

TEST_F(Access, AContextWhoseIdentityWasRemovedHasOnlyAnonymousRights) {
  ASSERT_EQ(0, tree_->addUser("OU=PKI.O=ACME", "carol", "carol-pw"));
  // While carol's entry exists two grants cover her, one naming her and one to [Root]. Both are
  // set up so that the test can show that neither works after the removal.
  ASSERT_EQ(0, tree_->grant("OU=PKI.O=ACME", "[Entry Rights]", "CN=carol.OU=PKI.O=ACME", KVR_ENTRY_SUPERVISOR));
  ASSERT_EQ(0, tree_->grant("O=ACME", "[Entry Rights]", "[Root]", KVR_ENTRY_SUPERVISOR));
  KVR_CONTEXT carol = loggedIn(u"CN=carol.OU=PKI.O=ACME", "carol-pw");
  // Proves that the context could write before the removal, so the later refusals are due to the
  // deleted identity.
  ASSERT_EQ(0, addDescription(carol, u"CN=bob.OU=PKI.O=ACME", u"before"));
  KVR_CONTEXT alice = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"CN=carol.OU=PKI.O=ACME"));
  ASSERT_EQ(0, impl::ZQCRemoveEntry(alice));

  EXPECT_EQ(KVR_ERR_NO_ACCESS, addDescription(carol, u"CN=bob.OU=PKI.O=ACME", u"after"));  // own grant
  EXPECT_EQ(KVR_ERR_NO_ACCESS, addDescription(carol, u"O=ACME", u"after"));                // [Root]
  ASSERT_EQ(0, impl::ZQCResolveName(carol, 0x44, u"OU=PKI.O=ACME"));
  KVR_Value cls = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, u"Object Class", u"USER");
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCCreateEntry(carol, u"CN=dave", 1, &cls));
  // Starts nonzero so that the expected zero must have been written by the call.
  uint32_t rights = 1;
  ASSERT_EQ(0, impl::ZQCGetEffectivePrivileges(carol, nullptr, nullptr, &rights));
  EXPECT_EQ(0u, rights);
}

}  // namespace
}  // namespace kvr::test
