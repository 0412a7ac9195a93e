// A server's PKI capabilities: the server information reply of the ping with mask 0x9EF.

#include <bit>
#include <cstdlib>
#include <new>

#include "core/context/vriq.h"
#include "core/transport/vqp93.h"
#include "core/wire/wire.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kInfoMask = 0x9EF;
// "Bit 2" of the CA state word is the bit of value 2: CA state 2 reaches the third pair.
constexpr uint32_t kCaStateThirdPair = 0x2;

uint32_t minimumVersion(uint32_t infoType) { return infoType == 1 ? 0x10000 : 0x10005; }

// Reads `n` key sizes into a fresh list, low 16 bits each, in reply order.
int32_t readKeySizes(uint8_t** cursor, const uint8_t* end, uint32_t n, keySizeStruct** head) {
  keySizeStruct** tail = head;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t size = 0;
    const int32_t rc = WGetInt32(cursor, end, &size);
    if (rc != 0) return rc;
    auto* node = new (std::nothrow) keySizeStruct{size & 0xFFFF, nullptr};
    if (node == nullptr) return KVR_ERR_NO_MEMORY;
    *tail = node;
    tail = &node->next;
  }
  return 0;
}

}  // namespace

int32_t VRIQ::GetServerInfo(const char16_t* serverDN, uint32_t infoType) {
  uint32_t version = 0;
  return GetServerInfo(serverDN, infoType, &version);
}

int32_t VRIQ::GetServerInfo(const char16_t* serverDN, uint32_t infoType, uint32_t* version) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  FreeKeySizes();
  if (infoType < 1 || infoType > 3) return VRIQ_ERR_BAD_PARAMETER;

  int32_t rc = OpenCaConn(serverDN);
  uint8_t* reply = nullptr;
  if (rc == 0) {
    reply = static_cast<uint8_t*>(std::malloc(VQP_PING_REPLY_SIZE));
    if (reply == nullptr) rc = KVR_ERR_NO_MEMORY;
  }
  uint32_t length = 0;
  if (rc == 0) {
    const auto connection = static_cast<uint32_t>(mCaConn);
    rc = VXVQP93s1PingServer(connection, 1, kInfoMask, &length, reply);
    if (rc == KVR_ERR_REQUEST_FAILED) rc = VXVQP93s1PingServer(connection, 0, kInfoMask, &length, reply);
  }
  if (rc == 0) {
    // Only the bytes that arrived are read: a short reply is VRIQ_ERR_BAD_PARAMETER.
    uint8_t* c = reply;
    const uint8_t* end = reply + (length < VQP_PING_REPLY_SIZE ? length : VQP_PING_REPLY_SIZE);
    uint32_t mask = 0, serverVersion = 0, keyGeneration = 0, signing = 0, caState = 0;
    rc = WGetInt32(&c, end, &mask);
    if (rc == 0 && (mask & kInfoMask) != kInfoMask) rc = VRIQ_ERR_VERSION_MISMATCH;
    if (rc == 0) rc = WGetInt32(&c, end, &serverVersion);
    if (rc == 0 && version != nullptr) *version = serverVersion;
    if (rc == 0 && serverVersion < minimumVersion(infoType)) rc = VRIQ_ERR_VERSION_MISMATCH;
    if (rc == 0) rc = WGetInt32(&c, end, &keyGeneration);
    const auto n = static_cast<uint32_t>(std::popcount(keyGeneration));
    if (rc == 0) rc = readKeySizes(&c, end, n, &mMaxKeyEncryptKeySizes);
    if (rc == 0) rc = WGetInt32(&c, end, &signing);
    if (rc == 0) rc = readKeySizes(&c, end, n, &mMaxSigningKeySizes);
    if (rc == 0) rc = WGetInt32(&c, end, &caState);
    uint32_t from[3] = {}, to[3] = {};
    for (int i = 0; i < 3 && rc == 0; ++i) {
      rc = WGetInt32(&c, end, &from[i]);
      if (rc == 0) rc = WGetInt32(&c, end, &to[i]);
    }
    if (rc == 0) rc = readKeySizes(&c, end, n, &mMaxDataEncryptKeySizes);
    if (rc == 0) {
      mKeyGenerationAlgorithms = keyGeneration;
      mSigningAlgorithms = signing;
      mCAOperational = caState;
      // The validity pairs each type takes; a later pair taken overrides an earlier one.
      const bool take[3] = {
          infoType != 2,
          infoType == 2 || (infoType == 3 && caState != 0),
          infoType != 1 && (caState & kCaStateThirdPair) != 0,
      };
      for (int i = 0; i < 3; ++i) {
        if (!take[i]) continue;
        mMaxValidFromTime = from[i];
        mMaxValidToTime = to[i];
      }
    }
  }
  std::free(reply);
  CloseCaConn();
  if (rc != 0) FreeKeySizes();
  return rc;
}
