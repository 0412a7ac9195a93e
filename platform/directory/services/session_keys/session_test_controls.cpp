/*
 * Exposes the session-key service to tests through plain C functions that pass keys as PKCS#8 DER.
 * Each one calls the service's own functions and returns their codes unchanged, so tests meet the
 * same results as the server. The wrap and unwrap controls hand their bytes back through deliver.
 */
#include "services/session_keys/session_test_controls.h"

#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "services/session_keys/session_key_service.h"
#include "zenc_protocol/wrap_blob.h"
#include "vriq/vriq_codes.h"

#define KVR_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// length carries the buffer's room in and the needed size out, even when the copy is refused. With
// 48 bytes to deliver and room for 16, it becomes 48 and nothing is copied; a null out simply asks
// for the size.
int32_t deliver(const uint8_t* bytes, size_t size, uint8_t* out, uint32_t* length) {
  if (length == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const uint32_t room = *length;
  *length = static_cast<uint32_t>(size);
  if (out == nullptr || size > room) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::memcpy(out, bytes, size);
  return 0;
}

}  // namespace

KVR_TEST_EXPORT int32_t KVRTestSessionKeyService(uint32_t on) {
  return on ? kvr::services::registerSessionKeyService() : kvr::services::unregisterSessionKeyService();
}

KVR_TEST_EXPORT int32_t KVRTestHasSessionKey(uint32_t connection) {
  return kvr::services::hasSessionKey(connection) ? 1 : 0;
}

KVR_TEST_EXPORT int32_t KVRTestServerWrapKey(uint32_t connection, const uint8_t* pkcs8, uint32_t length,
                                             uint8_t* blob, uint32_t* blobLength) {
  if (pkcs8 == nullptr || length == 0) return VRIQ_ERR_BAD_PARAMETER;
  const unsigned char* p = pkcs8;
  zenc_protocol::Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(length)));
  zenc_protocol::PkeyPtr key(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
  if (!key) return VRIQ_ERR_BAD_PARAMETER;
  std::vector<uint8_t> wrapped;
  int32_t rc = kvr::services::wrapKeyForConnection(connection, key.get(), wrapped);
  return rc != 0 ? rc : deliver(wrapped.data(), wrapped.size(), blob, blobLength);
}

KVR_TEST_EXPORT int32_t KVRTestServerUnwrapKey(uint32_t connection, const uint8_t* blob, uint32_t length,
                                               uint8_t* pkcs8, uint32_t* pkcs8Length) {
  zenc_protocol::PkeyPtr key;
  int32_t rc = kvr::services::unwrapKeyFromConnection(connection, blob, length, key);
  if (rc != 0) return rc;
  // Encoded anew from the parsed key, in a holder for secrets rather than a plain vector.
  const zenc_protocol::SecretBytes der = zenc_protocol::privateKeyDer(key.get());
  if (der.empty()) return VRIQ_ERR_FAILURE;
  return deliver(der.data(), der.size(), pkcs8, pkcs8Length);
}
