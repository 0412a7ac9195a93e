// The exchange and the operations on it.
#include <string.h>

#include <cstring>
#include <new>
#include <vector>

#include "crypto/prxdfm/prxdfm.h"
#include "crypto/secret_buffer.h"
#include "crypto/stubs/qxr_calls.h"
#include "osa/no_memory.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx.h"

using namespace vriq::prxdfm;

namespace {

using vriq::crypto::SecretBuffer;

}  // namespace

int32_t PRXDFM_GetSessionKeyGeneric(uint32_t connection, uint32_t type, uint8_t flag) {
  // Buffers A and B of the exchange.
  SecretBuffer a, b;
  const int32_t sized = vriq::noMemoryAs(QXR_ERR_NO_MEMORY, [&] {
    a = SecretBuffer(kBufferSize);
    b = SecretBuffer(kBufferSize);
    return 0;
  });
  if (sized != 0) return sized;
  uint32_t policy = 0;
  if (GetRSAPolicy(&policy) < 0) return QXR_ERR_POLICY;

  uint32_t keyLength = kBufferSize;
  int32_t rc = PRXDFMGetPublicKey(connection, connection, type, policy, a.data(), &keyLength);
  if (rc != 0) return rc;

  uint32_t messageLength = kBufferSize;
  rc = type == 0 ? PRXDFMX_GetSessionKeyMessage(0, connection, a.data(), keyLength, a.data(),
                                                &messageLength, flag)
                 : PRXDFMX_GetSessionKeyMessageGeneric(0, connection, type, a.data(), keyLength,
                                                       a.data(), &messageLength, flag);
  if (rc == QXR_ERR_KEY_MESSAGE_1459) rc = 0;
  if (rc != 0) return rc;

  uint32_t replyLength = kBufferSize;
  rc = RequestSessionKeys(connection, connection, type, policy, a.data(), messageLength, b.data(),
                          &replyLength);
  if (rc != 0) return rc;

  return type == 0 ? PRXDFMX_PutSessionKeyMessage(0, connection, b.data(), replyLength)
                   : PRXDFMX_PutSessionKeyMessageGeneric(0, connection, type, b.data(), replyLength);
}

int32_t PRXDFM_InitSessionKey(uint32_t connection) { return PRXDFM_GetSessionKeyGeneric(connection, 0, 0); }

int32_t PRXDFM_SyncSessionKey(uint32_t connection) { return PRXDFM_GetSessionKeyGeneric(connection, 0, 1); }

int32_t PRXDFM_GetSessionKey(uint32_t connection, uint32_t flag) {
  // Only the low 8 bits of flag are kept: 0x101 arrives as 1.
  return PRXDFM_GetSessionKeyGeneric(connection, 0, static_cast<uint8_t>(flag));
}

int32_t PRXDFM_InitSessionKeyGeneric(uint32_t connection, uint32_t type) {
  return PRXDFM_GetSessionKeyGeneric(connection, type, 0);
}

int32_t PRXDFM_SyncSessionKeyGeneric(uint32_t connection, uint32_t type) {
  return PRXDFM_GetSessionKeyGeneric(connection, type, 1);
}

int32_t PRXDFM_FinishSessionKey(uint32_t connection) {
  (void)PRXDFMX_FinishSessionKey(0, connection);
  return 0;
}

int32_t PRXDFM_FinishSessionKeyGeneric(uint32_t connection, uint32_t type) {
  // Unlike the plain finish, this one hands back the provider's code.
  return PRXDFMX_FinishSessionKeyGeneric(0, connection, type);
}

int32_t PRXDFM_FindSessionKey(uint32_t context, uint32_t keyId, uint32_t type, uint32_t* handle) {
  uint8_t identifier[8];
  uint32_t identifierLength = 4;
  if (type == 0) {
    std::memcpy(identifier, &keyId, 4);  // host byte order
  } else {
    // Key ID then type, low byte first on any host: keyId 0x01020304 with type 2 gives 04 03 02 01
    // 02 00 00 00.
    for (int i = 0; i < 4; ++i) {
      identifier[i] = static_cast<uint8_t>(keyId >> (8 * i));
      identifier[4 + i] = static_cast<uint8_t>(type >> (8 * i));
    }
    identifierLength = 8;
  }
  ZENC_ATTRIBUTE rows[3] = {{ZENC_ATTR_TOKEN, ZENC_NUMBER_VALUE, 1, 0},
                            {ZENC_ATTR_KEY_KIND, ZENC_NUMBER_VALUE, ZENC_KIND_SESSION, 0},
                            {ZENC_ATTR_KEY_ID, identifier, identifierLength, 0}};
  int32_t rc = QXR_FindObjectsInit(context, rows, 3);
  if (rc != 0) return rc;
  // Going in, count is the room at handle, one entry; afterwards it is tested as the number found.
  uint32_t count = 1;
  rc = QXR_FindObjects(context, handle, &count);
  if (rc != 0) return rc;
  return count == 1 ? 0 : QXR_ERR_SESSION_KEY_NOT_FOUND;
}
