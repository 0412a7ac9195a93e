#ifndef VRIQ_TESTS_CRYPTO_CLIENT_GUARD_H
#define VRIQ_TESTS_CRYPTO_CLIENT_GUARD_H

#include <gtest/gtest.h>

#include "crypto/qxr_client.h"
#include "zenc/qxrx_test.h"

// Every test starts and ends with the client stopped and the provider starting normally.
class CryptoClientTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    QXRX_TestSetStartResult(0);
    QXR_ShutdownAll();
  }
  uint32_t word_ = 0;
};

#endif
