// The provider stubs refuse before start-up and pass through after it.
#include <functional>
#include <string>
#include <utility>

#include "crypto/qxr_client.h"
#include "crypto/qxr_stubs.h"
#include "crypto/stubs/qxr_calls.h"
#include "vriq/vriq_codes.h"

#include <gtest/gtest.h>

namespace {

using Call = std::pair<std::string, std::function<int32_t()>>;

std::vector<Call> calls(uint32_t& context, uint32_t& word, uint8_t*& buffer) {
  return {
      {"GetPolicyInfo", [&] { return QXR_GetPolicyInfo(7, 0x440000, &word, &word, &word, buffer, &word); }},
      {"GetRandom", [&] { return QXR_GetRandom(context, buffer, 16); }},
      {"FindObjectsInit", [&] { return QXR_FindObjectsInit(context, nullptr, 0); }},
      {"FindObjects", [&] {
         word = 1;
         return QXR_FindObjects(context, &word, &word);
       }},
      {"DestroyObject", [&] { return QXR_DestroyObject(context, 12345); }},
      {"UnwrapKey", [&] { return QXR_UnwrapKey(context, 12345, buffer, 8, &word); }},
      {"Encrypt", [&] { return QXR_Encrypt(context, buffer, 8, buffer, &word); }},
      {"SSL_CalcMAC", [&] { return SSL_CalcMAC(context, 1, buffer, 0x17, buffer, 4, buffer); }},
  };
}

}  // namespace

TEST(CryptoStubs, RefuseWhileStoppedAndPassThroughWhenStarted) {
  QXR_ShutdownAll();
  uint32_t context = 1, word = 0;
  uint8_t storage[64] = {};
  uint8_t* buffer = storage;
  for (const Call& c : calls(context, word, buffer)) EXPECT_EQ(c.second(), QXR_ERR_NOT_INITIALIZED) << c.first;
  EXPECT_EQ(QXR_GetModuleInfo(), -1400);

  uint32_t pointerWord = 0;
  ASSERT_EQ(QXR_Init(&pointerWord), 0);
  ASSERT_EQ(QXR_CreateContext(0, &context), 0);
  // What the provider answers, unchanged: real results for the filled calls, its error for the rest.
  const int32_t expected[] = {0, 0, 0, 0, QXR_ERR_BAD_ARGUMENT, QXR_ERR_BAD_ARGUMENT, QXR_ERR_BAD_ARGUMENT,
                              QXR_ERR_BAD_ARGUMENT};
  size_t i = 0;
  for (const Call& c : calls(context, word, buffer)) EXPECT_EQ(c.second(), expected[i++]) << c.first;
  EXPECT_EQ(QXR_GetModuleInfo(), -1400);
  // The call lock is free after every call: a second round passes too.
  EXPECT_EQ(QXR_GetRandom(context, buffer, 8), 0);
  EXPECT_EQ(QXR_DestroyContext(context), 0);
  QXR_ShutdownAll();
  EXPECT_EQ(QXR_GetRandom(context, buffer, 8), QXR_ERR_NOT_INITIALIZED);
}
