/*
 * Resolves names written in many ways and checks which entry each one reaches or which error it
 * gives. A table pairs a base name and a delimiter set with an input, and each row runs on a
 * context of its own. Further tests cover refused delimiter sets, names that are too long or
 * cannot be stored, the full name given back for an entry, and siblings whose names clash.
 */
#include "engine/provision.h"
#include "tree.h"

namespace kvr::test {
namespace {

// One row of the table below. The delimiter sets have eight characters: the third and fourth hold
// the separator, the sixth the sign between type and value, and the last the escape.
struct NameCase {
  const char16_t* base;
  const char16_t* delims;
  const char16_t* name;
  const char* expected;  // entry name relative to the root, or nullptr when refused
  int32_t code;
};

class Names : public TreeTest {};

TEST_F(Names, ResolveTypedTypelessEscapedRelativeAndCase) {
  // Stores a value with a dot in it. The escaped spelling must find it, while the unescaped one
  // splits into two parts and must not.
  ASSERT_EQ(0, tree_->addEntry("OU=PKI.O=ACME", "CN=a\\.b", "USER"));
  // With the base OU=PKI.O=ACME, the name CN=alice gets the base appended. So does O=ACME, which
  // becomes O=ACME.OU=PKI.O=ACME and is not found; with a leading dot, .O=ACME ignores the base
  // and reaches the organization.
  const NameCase cases[] = {
      {nullptr, u"11..+=*\\", u".CN=alice.OU=PKI.O=ACME.T=ACME", "CN=alice.OU=PKI.O=ACME", 0},
      {nullptr, u"11..+=*\\", u"CN=alice.OU=PKI.O=ACME", "CN=alice.OU=PKI.O=ACME", 0},
      {nullptr, u"11..+=*\\", u"CN=alice.OU=PKI.O=ACME.T=ACME", "CN=alice.OU=PKI.O=ACME", 0},
      {u".ACME.", u"01..+=*\\", u"alice.PKI.ACME", "CN=alice.OU=PKI.O=ACME", 0},
      {u".ACME.", u"01..+=*\\", u"alice.PKI.ACME.ACME.", "CN=alice.OU=PKI.O=ACME", 0},
      {u".ACME.", u"01..+=*\\", u"cn=ALICE.ou=pki.O=acme", "CN=alice.OU=PKI.O=ACME", 0},
      {u"OU=PKI.O=ACME", u"11..+=*\\", u"CN=alice", "CN=alice.OU=PKI.O=ACME", 0},
      {u"PKI.ACME", u"01..+=*\\", u"bob", "CN=bob.OU=PKI.O=ACME", 0},
      {u"OU=PKI.O=ACME", u"11..+=*\\", u".O=ACME", "O=ACME", 0},
      {nullptr, u"11..+=*\\", u"CN=a\\.b.OU=PKI.O=ACME", "CN=a\\.b.OU=PKI.O=ACME", 0},
      {nullptr, u"11..+=*\\", u".ACME.", "", 0},
      {nullptr, u"11..+=*\\", u"OU=alice.OU=PKI.O=ACME", nullptr, KVR_ERR_ENTRY_NOT_FOUND},
      {nullptr, u"11..+=*\\", u"CN=a.b.OU=PKI.O=ACME", nullptr, KVR_ERR_ENTRY_NOT_FOUND},
      {nullptr, u"11..+=*\\", u"CN=alice.OU=PKI.O=ACME.T=OTHER", nullptr, KVR_ERR_ENTRY_NOT_FOUND},
      {nullptr, u"11..+=*\\", u"CN=alice..O=ACME", nullptr, VRIQ_ERR_NAME_SYNTAX},
      {nullptr, u"11..+=*\\", u"CN=alice\\", nullptr, VRIQ_ERR_NAME_SYNTAX},
      {u"OU=PKI.O=ACME", u"11..+=*\\", u"O=ACME", nullptr, KVR_ERR_ENTRY_NOT_FOUND},
      // Another separator: a dot is then plain text in a value.
      {nullptr, u"11//+=*\\", u"CN=a.b/OU=PKI/O=ACME", "CN=a\\.b.OU=PKI.O=ACME", 0},
      {nullptr, u"11//+=*\\", u"CN=alice/OU=PKI/O=ACME/T=ACME", "CN=alice.OU=PKI.O=ACME", 0},
      // Types are plain words: stored names keep them unescaped.
      {nullptr, u"11..+=*\\", u"C\\.N=alice.OU=PKI.O=ACME", nullptr, VRIQ_ERR_NAME_SYNTAX},
      {nullptr, u"11//+=*\\", u"C.N=alice/OU=PKI/O=ACME", nullptr, VRIQ_ERR_NAME_SYNTAX},
      {nullptr, u"11..+=*\\", u"=alice.OU=PKI.O=ACME", nullptr, VRIQ_ERR_NAME_SYNTAX},
      {nullptr, u"11..+=*\\", u"CN=.OU=PKI.O=ACME", nullptr, VRIQ_ERR_NAME_SYNTAX},
      {nullptr, u"11..+=*\\", u"CN=alice+.OU=PKI.O=ACME", nullptr, VRIQ_ERR_NAME_SYNTAX},
      {nullptr, u"11..+=*\\", u"..", nullptr, VRIQ_ERR_NAME_SYNTAX},
  };
  for (const NameCase& t : cases) {
    SCOPED_TRACE(toUtf8(t.name));
    KVR_CONTEXT c = newContext(t.base, t.delims);
    ASSERT_EQ(t.code, impl::ZQCResolveName(c, 0x44, t.name));
    if (t.expected) {
      EXPECT_EQ(tree_->entryId(t.expected), currentId(c));
      // An unknown name has the id 0, so the comparison above could also hold with zero on both
      // sides.
      ASSERT_NE(0u, currentId(c));
    }
  }
}

TEST_F(Names, OddDelimiterSetsAndOverlongNamesAreRefused) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(0, impl::ZQCCreateContext(7, &c));
  contexts_.push_back(c);
  // The first set is two characters short, the second has the escape character as a separator too,
  // and the third uses the equals sign both as separator and between type and value.
  for (const char16_t* set : {u"11..+=", u"11\\.+=*\\", u"11==+=*\\"}) {
    SCOPED_TRACE(toUtf8(set));
    EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, impl::ZQCSetContextBaseDN(c, nullptr, set));
  }
  // The value alone has kMaxUnits characters, so the type and the parents push the name past the
  // limit.
  std::u16string longName = u"CN=" + std::u16string(kMaxUnits, u'a') + u".OU=PKI.O=ACME";
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, impl::ZQCResolveName(c, 0x44, longName.c_str()));
  // A name the store cannot hold as given is not created under another name.
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"OU=PKI.O=ACME"));
  KVR_CONTEXT sys = KVR_NO_CONTEXT;
  ASSERT_EQ(0, provision::systemContext(sys));
  contexts_.push_back(sys);
  ASSERT_EQ(0, impl::ZQCResolveName(sys, 0x44, u"OU=PKI.O=ACME"));
  KVR_Value cls = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, u"Object Class", u"USER");
  // The type holds an escaped dot. The create must fail outright, and the check below makes sure
  // that it did not drop the odd part and store CN=x.
  EXPECT_EQ(VRIQ_ERR_NAME_SYNTAX, impl::ZQCCreateEntry(sys, u"C\\.N=x", 1, &cls));
  EXPECT_EQ(0u, tree_->entryId("CN=x.OU=PKI.O=ACME"));
}

TEST_F(Names, FullNameIsTypedWithTheTree) {
  KVR_CONTEXT c = newContext(u".ACME.", u"01..+=*\\");
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"alice.pki.acme"));
  // The result starts with a pointer to the text, so 64-bit elements give the buffer the alignment
  // that pointer needs.
  std::vector<uint64_t> buffer(64);
  ASSERT_EQ(0, impl::ZQCGetEntryInfo(c, KVR_INFO_FULL_NAME, buffer.size() * 8, buffer.data()));
  const char16_t* name = *reinterpret_cast<const char16_t* const*>(buffer.data());
  EXPECT_EQ(u"CN=alice.OU=PKI.O=ACME.T=ACME", std::u16string(name));
  // The name has 29 UTF-16 units, 58 bytes before its terminator, so 16 bytes cannot hold it.
  EXPECT_EQ(VRIQ_ERR_BUFFER_TOO_SMALL, impl::ZQCGetEntryInfo(c, KVR_INFO_FULL_NAME, 16, buffer.data()));

  uint32_t root = 0;
  // Alice's container OU=PKI is no partition of its own, so the root found is O=ACME above it.
  ASSERT_EQ(0, impl::ZQCGetEntryInfo(c, KVR_INFO_PARTITION_ROOT, 4, &root));
  EXPECT_EQ(tree_->entryId("O=ACME"), root);
}

// The second name has another type as well, and still collides with CN=alice: siblings are
// compared by value without regard to type or case. Resolving is stricter, as the table above
// finds no OU=alice.
TEST_F(Names, SiblingsDifferingOnlyInCaseCollide) {
  EXPECT_EQ(KVR_ERR_ENTRY_PRESENT, tree_->addEntry("OU=PKI.O=ACME", "CN=ALICE", "USER"));
  EXPECT_EQ(KVR_ERR_ENTRY_PRESENT, tree_->addEntry("OU=PKI.O=ACME", "OU=alice", "Organizational Unit"));
}

}  // namespace
}  // namespace kvr::test
