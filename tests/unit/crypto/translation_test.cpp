/*
 * Checks that a provider's start failure reaches the client under a translated code, both from
 * _TranslateTreloErr called directly and from QXR_Init when the start result is preset to the same
 * value. The parameter pairs drive both checks: -2 must come out as QXR_ERR_START_1499, while
 * codes without a mapping, such as -3 and -7, come out as they went in.
 */
#include <gtest/gtest.h>

#include "client_guard.h"
#include "vriq/vriq_codes.h"

namespace {

struct StartCase {
  int32_t provider;
  int32_t client;
};

class Translation : public CryptoClientTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(Translation, ProviderStartFailureBecomesTheClientCode) {
  const StartCase c = GetParam();
  EXPECT_EQ(_TranslateTreloErr(c.provider), c.client);
  QXRX_TestSetStartResult(c.provider);
  EXPECT_EQ(QXR_Init(&word_), c.client);
  // A failed start leaves both globals at zero, so nothing looks half initialized afterwards.
  EXPECT_EQ(qxrInitialized.load(), 0u);
  EXPECT_EQ(hModule.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(StartResults, Translation,
                         ::testing::Values(StartCase{-6, QXR_ERR_BUFFER_TOO_SMALL},
                                           StartCase{-5, QXR_ERR_BAD_ARGUMENT},
                                           StartCase{-4, QXR_ERR_BAD_ARGUMENT},
                                           StartCase{-3, -3},
                                           StartCase{-2, QXR_ERR_START_1499},
                                           StartCase{-1, QXR_ERR_START_1497},
                                           StartCase{QXR_ERR_NO_MEMORY, QXR_ERR_NO_MEMORY},
                                           StartCase{-7, -7}));

TEST(TranslationTable, SuccessAndOtherCodesPassUnchanged) {
  for (int32_t v : {0, 1, -1496, -1400, -1253}) EXPECT_EQ(_TranslateTreloErr(v), v);
}

}  // namespace
