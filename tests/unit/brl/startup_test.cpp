/*
 * Checks that BRL_Startup and BRL_Cleanup keep a separate count for each process id, and that a
 * cleanup without a matching startup is refused.
 */
#include "brl/brl.h"

#include <gtest/gtest.h>

TEST(BrlStartup, CountedPerProcessId) {
  const uint32_t a = 4242, b = 4343;
  ASSERT_EQ(BRL_Startup(a, 0), BRL_OK);
  ASSERT_EQ(BRL_Startup(a, 0), BRL_OK);
  ASSERT_EQ(BRL_Startup(b, 0), BRL_OK);
  EXPECT_EQ(BRL_StartupCount(a), 2u);
  EXPECT_EQ(BRL_StartupCount(b), 1u);
  EXPECT_EQ(BRL_Cleanup(a), BRL_OK);
  EXPECT_EQ(BRL_StartupCount(a), 1u);
  EXPECT_EQ(BRL_Cleanup(a), BRL_OK);
  EXPECT_EQ(BRL_StartupCount(a), 0u);
  EXPECT_EQ(BRL_Cleanup(a), BRL_ERR_NOT_STARTED);
  EXPECT_EQ(BRL_StartupCount(b), 1u);  // the other process id is untouched
  EXPECT_EQ(BRL_Cleanup(b), BRL_OK);
}

TEST(BrlStartup, RefusesUnknownFlags) {
  EXPECT_EQ(BRL_Startup(99, 1), BRL_ERR_BAD_ARGUMENT);
  // A refused startup must leave no count behind, or it would call for a cleanup.
  EXPECT_EQ(BRL_StartupCount(99), 0u);
}
