// Password-based encryption, the shrouded private key, the password MAC, and which
// algorithms the provider carries.
#include <cstring>

#include "algorithms.h"
#include "context_call.h"
#include "key_material.h"
#include "pbe.h"

namespace {

// One-shot output: a null output asks for the size (0); too little room gives the size
// and QXR_ERR_BUFFER_TOO_SMALL.
int32_t handOut(const uint8_t *data, size_t length, uint8_t *output, uint32_t *outputLength) {
  // The caller's room has to be read before the next line writes the real size over it. With a
  // 20-byte MAC and *outputLength 16, the caller gets 20 back, QXR_ERR_BUFFER_TOO_SMALL, and no
  // byte of output is touched.
  const uint32_t room = *outputLength;
  *outputLength = static_cast<uint32_t>(length);
  if (output == nullptr) return 0;
  if (length > room) return QXR_ERR_BUFFER_TOO_SMALL;
  if (length != 0) std::memcpy(output, data, length);
  return 0;
}

// The algorithm's parameters, the password and the input, checked for every password-based
// call.
int32_t prepare(const ZENC_ALGORITHM *algorithm, const uint8_t *password, const uint8_t *data, uint32_t dataLength,
                uint32_t *outputLength, zenc::PbeParameters *parameters, zenc::SecretBytes *utf8) {
  // The length pointer is tested here so that handOut can dereference it without a test of its
  // own. Null data passes when dataLength is 0, which is how QXRX_pbeShroudPrivateKey calls this,
  // having no input of its own. A bad algorithm and a bad password give the same error.
  if (outputLength == nullptr || (data == nullptr && dataLength != 0) || !zenc::pbeParameters(algorithm, parameters) ||
      !zenc::passwordUtf8(password, utf8))
    return QXR_ERR_BAD_ARGUMENT;
  return 0;
}

}  // namespace

// A size query does the whole encryption as well, because handOut takes the size from the finished
// ciphertext. A caller that asks first and then fetches runs pbeCrypt twice.
extern "C" int32_t QXRX_pbeEncrypt(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                   const uint8_t *password, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                                   uint32_t *outputLength) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  zenc::PbeParameters parameters;
  zenc::SecretBytes utf8, ciphertext;
  int32_t rc = prepare(algorithm, password, data, dataLength, outputLength, &parameters, &utf8);
  if (rc == 0 && !zenc::pbeCrypt(parameters, utf8, data, dataLength, true, &ciphertext)) rc = QXR_ERR_BAD_ARGUMENT;
  // handOut runs only after prepare has succeeded, since outputLength may be null otherwise.
  return rc != 0 ? rc : handOut(ciphertext.data(), ciphertext.size(), output, outputLength);
}

extern "C" int32_t QXRX_pbeShroudPrivateKey(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                            const uint8_t *password, uint32_t privateKey, uint8_t *output,
                                            uint32_t *outputLength) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  zenc::PbeParameters parameters;
  zenc::SecretBytes utf8;
  int32_t rc = prepare(algorithm, password, nullptr, 0, outputLength, &parameters, &utf8);
  if (rc != 0) return rc;
  const zenc::Object *key = call.store().visible(context, privateKey);
  const zenc::Attribute *cls = key != nullptr ? key->find(ZENC_ATTR_CLASS) : nullptr;
  // A handle that is unknown, not visible from this context, of another class or without key
  // material gets the same error, so the caller cannot tell these cases apart. The null test on
  // cls also covers a null key.
  if (cls == nullptr || cls->number != zenc::kClassPrivateKey || !key->pkey) return QXR_ERR_BAD_ARGUMENT;
  // This is the private key in plain DER, so it stays in SecretBytes and only the encrypted form
  // reaches handOut. An empty result means the key could not be encoded.
  const zenc::SecretBytes pkcs8 = zenc::privateKeyDer(key->pkey.get());
  zenc::SecretBytes shrouded;
  if (pkcs8.empty() || !zenc::pbeCrypt(parameters, utf8, pkcs8.data(), pkcs8.size(), true, &shrouded))
    return QXR_ERR_BAD_ARGUMENT;
  return handOut(shrouded.data(), shrouded.size(), output, outputLength);
}

extern "C" int32_t QXRX_pbeSign(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                const uint8_t *password, const uint8_t *data, uint32_t dataLength, uint8_t *mac,
                                uint32_t *macLength) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  zenc::PbeParameters parameters;
  zenc::SecretBytes utf8;
  int32_t rc = prepare(algorithm, password, data, dataLength, macLength, &parameters, &utf8);
  // Holds nothing defined until pbeMac succeeds; the return below reads it only when rc is still
  // 0.
  uint8_t out[20];
  if (rc == 0 && !zenc::pbeMac(parameters, utf8, data, dataLength, out)) rc = QXR_ERR_BAD_ARGUMENT;
  return rc != 0 ? rc : handOut(out, sizeof out, mac, macLength);
}

// The answer is the return code alone: 0 when the algorithm is carried, QXR_ERR_BAD_ARGUMENT when
// it is not or when the identifier is empty.
extern "C" int32_t QXRX_GetAlgorithmInfo(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (algorithm == nullptr) return QXR_ERR_BAD_ARGUMENT;
  const std::string oid = zenc::algorithmText(algorithm->algorithmId);
  if (oid.empty()) return QXR_ERR_BAD_ARGUMENT;
  // The password-based ones only when their ciphers load.
  if (zenc::pbeNid(oid) != 0) return zenc::pbeLibrary() != nullptr ? 0 : QXR_ERR_BAD_ARGUMENT;
  // oid is a std::string, so == compares the text and not the pointers.
  for (const char *wrap : {zenc::kDefaultWrappingKeyAlgorithm, zenc::kDefaultWrapAlgorithm,
                           zenc::kSessionKeyAlgorithm, zenc::kSessionWrapAlgorithm})
    if (oid == wrap) return 0;
  return zenc::digestOf(oid) != nullptr ? 0 : QXR_ERR_BAD_ARGUMENT;
}
