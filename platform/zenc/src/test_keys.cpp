// Test controls for key material (zenc/qxrx_test_keys.h).
#include <cstring>
#include <mutex>

#include "key_material.h"
#include "objects.h"
#include "zenc/qxrx_test_keys.h"

// Parses the DER key and stores it as an object of the given context. The handle goes to *key.
extern "C" int32_t QXRX_TestImportPrivateKey(uint32_t context, const uint8_t *der, uint32_t length, uint32_t *key) {
  zenc::Store &store = zenc::Store::instance();
  // The lock is held to the end, so the context cannot go away between its check and the
  // insertion.
  std::lock_guard<std::mutex> g(store.mutex);
  if (store.context(context) == nullptr || key == nullptr) return QXR_ERR_BAD_ARGUMENT;
  zenc::PkeyPtr pkey = zenc::privateKeyFromDer(der, length);
  if (!pkey) return QXR_ERR_BAD_ARGUMENT;
  return store.add(zenc::keyObject(std::move(pkey), true, context), key);
}

// Builds a secret key object by hand: class first, then the caller's attributes, then the secret.
// The array bound in the parameter is not enforced by the language, so the caller must really
// supply 32 bytes.
extern "C" int32_t QXRX_TestImportSecretKey(uint32_t context, const uint8_t secret[32],
                                            const ZENC_ATTRIBUTE *attributes, uint32_t count, uint32_t *key) {
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> g(store.mutex);
  if (store.context(context) == nullptr || key == nullptr || secret == nullptr || (count && !attributes))
    return QXR_ERR_BAD_ARGUMENT;
  zenc::Object o;
  o.owner = context;
  o.setNumber(ZENC_ATTR_CLASS, zenc::kClassSecretKey);
  for (uint32_t i = 0; i < count; ++i) {
    // ZENC_NUMBER_VALUE in the pointer field marks a number, which then sits in the length field
    // itself. Otherwise the pointer leads to that many bytes.
    if (attributes[i].value == ZENC_NUMBER_VALUE)
      o.setNumber(attributes[i].type, attributes[i].length);
    else
      o.setBytes(attributes[i].type, static_cast<const uint8_t *>(attributes[i].value), attributes[i].length);
  }
  o.secret = zenc::SecretBytes(secret, 32);
  return store.add(std::move(o), key);
}

// Writes the private key's DER form to the caller's buffer. A null der gives the needed length
// together with QXR_ERR_BUFFER_TOO_SMALL.
extern "C" int32_t QXRX_TestExportPrivateKey(uint32_t context, uint32_t key, uint8_t *der, uint32_t *length) {
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> g(store.mutex);
  const zenc::Object *o = store.visible(context, key);
  if (o == nullptr || !o->pkey || length == nullptr) return QXR_ERR_BAD_ARGUMENT;
  const zenc::SecretBytes bytes = zenc::privateKeyDer(o->pkey.get());
  if (bytes.empty()) return QXR_ERR_BAD_ARGUMENT;
  // Saved first, because *length brings in the room and takes back the size.
  const uint32_t room = *length;
  *length = static_cast<uint32_t>(bytes.size());
  int32_t rc = 0;
  if (der == nullptr || bytes.size() > room)
    rc = QXR_ERR_BUFFER_TOO_SMALL;
  else
    std::memcpy(der, bytes.data(), bytes.size());
  return rc;
}

// Counts without regard to a context, so a test can compare the number before and after a sequence
// of calls.
extern "C" uint32_t QXRX_TestObjectCount(void) {
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> g(store.mutex);
  return static_cast<uint32_t>(store.objects().size());
}
