/*
 * Calls the PKCS#12 functions with outputs preset to misleading values, and checks that each
 * answers with its code and resets the outputs that matter to -1, null, 0 or 0xFFFFFFFF.
 */
#include "vriqt/vriqt.h"
#include "vriq/vriq_codes.h"

#include <gtest/gtest.h>

// Calls that are not filled yet answer VRIQ_ERR_UNSUPPORTED and leave no dangling outputs.
TEST(ToolkitUnfilled, AnswerUnsupportedWithEmptyOutputs) {
  int32_t handle = 5;
  EXPECT_EQ(VRIQT_PKCS12CreateContext(&handle, 1, u"pw", 0, 0), VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(handle, -1);
  // A null output is refused as a bad parameter before the unsupported answer is given.
  EXPECT_EQ(VRIQT_PKCS12CreateContext(nullptr, 1, u"pw", 0, 0), VRIQ_ERR_BAD_PARAMETER);

  const uint8_t *data = reinterpret_cast<const uint8_t *>(1);
  uint32_t length = 9;
  EXPECT_EQ(VRIQT_PKCS12Encode(1, u"nick", 2, nullptr, nullptr, nullptr, 0, &data, &length, 0, 0),
            VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);

  uint32_t key = 0, word = 0, cert_length = 0, chain_count = 0;
  const uint8_t *cert = nullptr;
  const uint8_t pfx[2] = {0x30, 0x00};
  EXPECT_EQ(VRIQT_PKCS12Decode(1, pfx, 2, &key, nullptr, nullptr, &word, &cert, &cert_length, &chain_count, 0, 0),
            VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(key, 0xFFFFFFFFu);

  // Set again because the encode call above has already cleared both, which would hide a missing
  // reset here.
  data = reinterpret_cast<const uint8_t *>(1);
  length = 9;
  EXPECT_EQ(VRIQT_PKCS12ChainElement(1, 0, 0, &data, &length, 0, 0), VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(VRIQT_PKCS12FreeContext(1), VRIQ_ERR_UNSUPPORTED);

}
