// A started module with one context, and key material made with OpenSSL.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <vector>

#include "fake_lock.h"
#include "test_support/openssl_keys.h"
#include "zenc/qxrx.h"
#include "zenc/qxrx_test_keys.h"

namespace zenc_test {

// The complete DER element, not just the content: "1.3.14.3.2.26" gives 06 05 2B 0E 03 02 1A. The
// first i2d call only measures; the second moves p past what it wrote, which is why a copy of the
// pointer is used.
inline std::vector<uint8_t> oid(const char *text) {
  ASN1_OBJECT *obj = OBJ_txt2obj(text, 1);
  std::vector<uint8_t> der(static_cast<size_t>(i2d_ASN1_OBJECT(obj, nullptr)));
  unsigned char *p = der.data();
  i2d_ASN1_OBJECT(obj, &p);
  ASN1_OBJECT_free(obj);
  return der;
}

// A number travels in the length field, with ZENC_NUMBER_VALUE in the pointer's place to mark it.
inline ZENC_ATTRIBUTE number(uint32_t type, uint32_t value) { return {type, ZENC_NUMBER_VALUE, value, 0}; }
// The row refers to the caller's bytes without copying them, so they must outlive it. The same row
// serves as an output buffer in reads.
inline ZENC_ATTRIBUTE bytes(uint32_t type, const void *data, uint32_t length) {
  return {type, const_cast<void *>(data), length, 0};
}

class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QXRX_Hello(module_, &lock_, FakeLock::unlock), 0);
    ASSERT_EQ(QXRX_CreateContext(module_, 0, &context_), 0);
  }
  void TearDown() override { QXRX_Goodbye(module_); }

  // The key belongs to context_ and goes away with it.
  uint32_t importRsa() {
    std::vector<uint8_t> der = pkcs8(rsaKey());
    uint32_t key = 0;
    EXPECT_EQ(QXRX_TestImportPrivateKey(context_, der.data(), uint32_t(der.size()), &key), 0);
    return key;
  }

  // The handles a search finds, up to room at a time.
  std::vector<uint32_t> find(const std::vector<ZENC_ATTRIBUTE> &rows, uint32_t context = 0) {
    // Zero can stand for the fixture's own context because it is not a valid handle.
    if (context == 0) context = context_;
    std::vector<uint32_t> out;
    EXPECT_EQ(QXRX_FindObjectsInit(module_, context, rows.data(), uint32_t(rows.size())), 0);
    for (;;) {
      uint32_t handle = 0, count = 1;
      // count goes in as the room, here 1, and comes back as the number found; 0 ends the search.
      EXPECT_EQ(QXRX_FindObjects(module_, context, &handle, &count), 0);
      if (count == 0) break;
      out.push_back(handle);
    }
    return out;
  }

  const uint32_t module_ = 0x2E5C0001;
  FakeLock lock_;
  uint32_t context_ = 0;
};

}  // namespace zenc_test
