/*
 * Tests the toolkit's element cache through its C calls: what it stores, what it refuses and when
 * a handle stops working. The fixture creates a cache before each test and frees it afterwards,
 * and its add helper passes zero for the four arguments that most tests don't vary. Elements are
 * read back by position, counted from 0.
 */
#include "vriqt/vriqt.h"
#include "vriq/vriq_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ToolkitCache : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VRIQT_CacheCreate(&cache_), 0); }
  void TearDown() override { VRIQT_CacheFree(cache_); }
  int32_t add(uint32_t type, const std::string &bytes) {
    return VRIQT_CacheAddElement(cache_, type, reinterpret_cast<const uint8_t *>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()), 0, 0, 0, 0);
  }
  // Starts as -1, a handle the calls refuse, until SetUp stores a real one.
  int32_t cache_ = -1;
};

}  // namespace

TEST_F(ToolkitCache, KeepsCopiesOfEveryTypeInOrder) {
  struct Case {
    uint32_t type;
    std::string bytes;
  };
  // The root holds a zero byte, so its length of 5 is given explicitly; a plain literal would stop
  // at "ro". The empty key file shows that zero length is accepted.
  const std::vector<Case> cases = {{VRIQT_CACHE_CERTIFICATE, "cert"},
                                   {VRIQT_CACHE_ROOT, std::string("ro\0ot", 5)},
                                   {VRIQT_CACHE_WRAPPED_KEY, "wrapped"},
                                   {VRIQT_CACHE_KEY_FILE, ""}};
  for (const Case &c : cases) {
    std::string caller_copy = c.bytes;
    ASSERT_EQ(add(c.type, caller_copy), 0);
    caller_copy.assign(caller_copy.size(), 'X');  // the cache must not point at the caller's bytes
  }
  for (uint32_t i = 0; i < cases.size(); ++i) {
    uint32_t type = 0, length = 0;
    const uint8_t *data = nullptr;
    ASSERT_EQ(VRIQT_CacheGetElement(cache_, i, &type, &data, &length), 0);
    EXPECT_EQ(type, cases[i].type);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), length), cases[i].bytes);
  }
  uint32_t type = 0, length = 0;
  const uint8_t *data = nullptr;
  // Four elements take positions 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(VRIQT_CacheGetElement(cache_, 4, &type, &data, &length), VRIQ_ERR_NO_DATA);
}

TEST_F(ToolkitCache, RefusesBadArguments) {
  const uint8_t byte = 1;
  EXPECT_EQ(add(2, "x"), VRIQ_ERR_BAD_PARAMETER);  // not an element type
  EXPECT_EQ(add(0, "x"), VRIQ_ERR_BAD_PARAMETER);
  // A null pointer with a nonzero length is refused, and in the next call so is a nonzero last
  // argument, though its data is valid.
  EXPECT_EQ(VRIQT_CacheAddElement(cache_, 1, nullptr, 5, 0, 0, 0, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_CacheAddElement(cache_, 1, &byte, 1, 0, 0, 0, 1), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_CacheAddElement(-1, 1, &byte, 1, 0, 0, 0, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_CacheCreate(nullptr), VRIQ_ERR_BAD_PARAMETER);
  uint32_t type, length;
  const uint8_t *data;
  EXPECT_EQ(VRIQT_CacheGetElement(cache_, 0, &type, &data, &length), VRIQ_ERR_NO_DATA);  // nothing was added
}

TEST_F(ToolkitCache, FreedCacheIsGone) {
  int32_t other = -1;
  ASSERT_EQ(VRIQT_CacheCreate(&other), 0);
  // Both caches are alive here, so their handles must differ. After the free, neither adding nor
  // freeing again may accept the old handle.
  EXPECT_NE(other, cache_);
  ASSERT_EQ(VRIQT_CacheFree(other), 0);
  const uint8_t byte = 1;
  EXPECT_EQ(VRIQT_CacheAddElement(other, 1, &byte, 1, 0, 0, 0, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_CacheFree(other), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(add(1, "still here"), 0);  // other caches are untouched
}
