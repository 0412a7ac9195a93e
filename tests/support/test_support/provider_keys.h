#ifndef VRIQ_TEST_SUPPORT_PROVIDER_KEYS_H
#define VRIQ_TEST_SUPPORT_PROVIDER_KEYS_H

// Private keys out of the crypto provider's store, through its test entry points.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zenc/qxrx_test_keys.h"

// The key's PKCS#8 DER as the provider holds it; a failed export is a test failure.
inline std::vector<uint8_t> exportPrivateKey(uint32_t context, uint32_t key) {
  std::vector<uint8_t> der(8192);
  uint32_t length = uint32_t(der.size());
  EXPECT_EQ(QXRX_TestExportPrivateKey(context, key, der.data(), &length), 0);
  der.resize(length);
  return der;
}

#endif
