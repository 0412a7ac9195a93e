// Objects, their attributes and the contexts that own them.
#include "provider_fixture.h"

using namespace zenc_test;

// The key belongs to no single context: a search from either one finds exactly one object and
// returns the same handle, and the context that found it may not destroy it.
TEST_F(ProviderTest, DefaultWrappingKeyIsFoundFromEveryContext) {
  uint32_t other = 0;
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &other), 0);
  const std::vector<ZENC_ATTRIBUTE> rows = {number(12, 1), number(10, 6)};
  std::vector<uint32_t> here = find(rows), there = find(rows, other);
  ASSERT_EQ(here.size(), 1u);
  EXPECT_EQ(here, there);

  uint8_t algorithm[128];
  ZENC_ATTRIBUTE read[] = {bytes(ZENC_ATTR_ALGORITHM_ID, algorithm, sizeof algorithm), number(10, 0)};
  ASSERT_EQ(QXRX_GetAttributeValue(module_, context_, here[0], read, 2), 0);
  // The read replaced the room of 128 bytes in length with the size of the value, which is then
  // the full DER identifier.
  EXPECT_EQ(std::vector<uint8_t>(algorithm, algorithm + read[0].length), oid("2.16.840.1.555555.1.2.8.22"));
  // A number comes back in the length field itself, so the 0 put there for the read has become 6.
  EXPECT_EQ(read[1].length, 6u);
  // Not a context's to destroy.
  EXPECT_EQ(QXRX_DestroyObject(module_, context_, here[0]), QXR_ERR_BAD_ARGUMENT);
}

// The two keys have the same secret and differ only in their key ID, so dropping that row from the
// search must find both, in the order they were made.
TEST_F(ProviderTest, SearchMatchesEveryRowAndSeesOnlyTheContextsOwnObjects) {
  const uint8_t secret[32] = {1, 2, 3};
  const uint8_t idA[] = {0xA1, 0xA2}, idB[] = {0xB1, 0xB2};
  std::vector<ZENC_ATTRIBUTE> attrsA = {number(12, 1), number(10, 4), bytes(ZENC_ATTR_KEY_ID, idA, 2)};
  std::vector<ZENC_ATTRIBUTE> attrsB = {number(12, 1), number(10, 4), bytes(ZENC_ATTR_KEY_ID, idB, 2)};
  uint32_t a = 0, b = 0, other = 0;
  ASSERT_EQ(QXRX_TestImportSecretKey(context_, secret, attrsA.data(), 3, &a), 0);
  ASSERT_EQ(QXRX_TestImportSecretKey(context_, secret, attrsB.data(), 3, &b), 0);
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &other), 0);

  struct Case {
    std::vector<ZENC_ATTRIBUTE> rows;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {attrsA, {a}},
      {attrsB, {b}},
      {{number(12, 1), number(10, 4)}, {a, b}},
      {{number(10, 5)}, {}},
      {{bytes(ZENC_ATTR_KEY_ID, idA, 1)}, {}},  // a prefix is not the value
  };
  for (const Case &c : cases) EXPECT_EQ(find(c.rows), c.expected);
  // The same rows find nothing from a second context of the same module.
  EXPECT_TRUE(find(attrsA, other).empty());

  // Destroying the context drops what it made.
  const uint32_t before = QXRX_TestObjectCount();
  ASSERT_EQ(QXRX_DestroyContext(module_, context_), 0);
  // Exactly the two imported keys go; the process-wide objects and the other context stay.
  EXPECT_EQ(QXRX_TestObjectCount(), before - 2);
  // Gives the fixture a valid context again, since the old handle is dead.
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &context_), 0);
}

// A buffer that is too small fails the call but still reports the size: the identifier takes 11
// bytes, a tag, a length and nine octets, against a room of 4. An attribute the object lacks is a
// bad argument instead.
TEST_F(ProviderTest, AttributeReadReportsTheRoomNeeded) {
  uint32_t key = importRsa();
  uint8_t small[4];
  ZENC_ATTRIBUTE read[] = {bytes(ZENC_ATTR_ALGORITHM_ID, small, sizeof small)};
  EXPECT_EQ(QXRX_GetAttributeValue(module_, context_, key, read, 1), QXR_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(read[0].length, oid("1.2.840.113549.1.1.1").size());
  ZENC_ATTRIBUTE missing[] = {number(0x12345, 0)};
  EXPECT_EQ(QXRX_GetAttributeValue(module_, context_, key, missing, 1), QXR_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QXRX_DestroyObject(module_, context_, key), 0);
  EXPECT_EQ(QXRX_DestroyObject(module_, context_, key), QXR_ERR_BAD_ARGUMENT);
}

// Two independent draws of 32 bytes agree with a chance of 1 in 2^256, so equal buffers mean they
// were not filled.
TEST_F(ProviderTest, RandomBytesFillTheBuffer) {
  uint8_t a[32] = {}, b[32] = {};
  ASSERT_EQ(QXRX_GetRandom(module_, context_, a, sizeof a), 0);
  ASSERT_EQ(QXRX_GetRandom(module_, context_, b, sizeof b), 0);
  EXPECT_NE(std::vector<uint8_t>(a, a + 32), std::vector<uint8_t>(b, b + 32));
}
