// Wrapping a private key under a wrapping key of the provider, and back.
#include <cstring>

#include "algorithms.h"
#include "context_call.h"
#include "key_material.h"
#include "zenc_protocol/wrap_blob.h"

namespace {

// The selector a wrapping key's algorithm wraps with; 0 for a key that does not wrap.
uint32_t selectorOf(const zenc::Object &key) {
  const zenc::Attribute *a = key.find(ZENC_ATTR_ALGORITHM_ID);
  // The identifier must be stored as bytes, and the secret must have exactly 32 of them; any other
  // key counts as one that does not wrap.
  if (a == nullptr || a->isNumber || key.secret.size() != 32) return 0;
  std::string oid = zenc::oidText(a->bytes.data(), a->bytes.size());
  if (oid == zenc::kDefaultWrappingKeyAlgorithm) return zenc::kDefaultWrapSelector;
  if (oid == zenc::kSessionKeyAlgorithm) return zenc::kSessionWrapSelector;
  return 0;
}

// Every selector but the default one gives the session algorithm, even 0, so the caller must rule
// out 0 first, as QXRX_WrapKey does.
const char *wrapAlgorithmOf(uint32_t selector) {
  return selector == zenc::kDefaultWrapSelector ? zenc::kDefaultWrapAlgorithm : zenc::kSessionWrapAlgorithm;
}

// The 8-byte IV of the parameter block; null when there is none.
const uint8_t *ivOf(const ZENC_ALGORITHM &algorithm) {
  const ZENC_PARAMETER_BLOCK *block = algorithm.parameters;
  // The length must cover at least the 4-byte count, and this test also keeps the subtraction
  // below from wrapping around.
  if (block == nullptr || algorithm.parametersLength < 4) return nullptr;
  // The block's length counts 12 bytes per entry (three 32-bit words), whatever the width of
  // the pointer in memory.
  const uint64_t room = (uint64_t(algorithm.parametersLength) - 4) / 12;
  // The count is checked against the declared length before any entry is read. With a
  // parametersLength of 28, (28 - 4) / 12 leaves room for 2 entries, so a count of 3 is refused.
  if (block->count > room) return nullptr;
  for (uint32_t i = 0; i < block->count; ++i) {
    const ZENC_PARAMETER_DATA &p = block->entries[i];
    // The first fitting entry wins. An IV entry with another length or no data is passed over, and
    // the search goes on.
    if (p.type == ZENC_PARAM_IV && p.value == 8 && p.data != nullptr) return static_cast<const uint8_t *>(p.data);
  }
  return nullptr;
}

}  // namespace

// Encodes the subject key as DER and wraps it with the wrapper's 32-byte secret. Both keys must be
// visible to the context, and the subject must hold an asymmetric key.
extern "C" int32_t QXRX_WrapKey(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                uint32_t selector, uint32_t reserved, uint32_t wrappingKey, uint32_t key,
                                uint8_t *output, uint32_t *outputLength) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (algorithm == nullptr || outputLength == nullptr) return QXR_ERR_BAD_ARGUMENT;
  const zenc::Object *wrapper = call.store().visible(context, wrappingKey);
  const zenc::Object *subject = call.store().visible(context, key);
  if (wrapper == nullptr || subject == nullptr || !subject->pkey) return QXR_ERR_BAD_ARGUMENT;
  const uint32_t keySelector = selectorOf(*wrapper);
  // The wrapping key's own algorithm decides; the caller's selector and algorithm identifier must
  // both agree with it. Testing for 0 first keeps wrapAlgorithmOf to selectors that have an
  // algorithm.
  if (keySelector == 0 || selector != keySelector ||
      zenc::algorithmText(algorithm->algorithmId) != wrapAlgorithmOf(keySelector))
    return QXR_ERR_BAD_ARGUMENT;
  const uint8_t *iv = ivOf(*algorithm);
  if (iv == nullptr) return QXR_ERR_BAD_ARGUMENT;

  const zenc::SecretBytes der = zenc::privateKeyDer(subject->pkey.get());
  if (der.empty()) return QXR_ERR_BAD_ARGUMENT;
  std::vector<uint8_t> blob;
  if (zenc_protocol::wrapDer(wrapper->secret.data(), static_cast<uint8_t>(selector), iv, der, blob) != 0) return QXR_ERR_1418;
  // The size is known only once the blob exists, so a size query does the whole wrapping and then
  // answers QXR_ERR_BUFFER_TOO_SMALL with the length.
  const uint32_t room = *outputLength;
  *outputLength = static_cast<uint32_t>(blob.size());
  if (output == nullptr || blob.size() > room) return QXR_ERR_BUFFER_TOO_SMALL;
  std::memcpy(output, blob.data(), blob.size());
  return 0;
}

// Reverses QXRX_WrapKey. The caller names no algorithm or IV: the selector follows from the
// wrapping key, and the recovered key becomes a new object of this context.
extern "C" int32_t QXRX_UnwrapKey(uint32_t module, uint32_t context, uint32_t wrappingKey,
                                  const uint8_t *wrapped, uint32_t wrappedLength, uint32_t *key) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (key == nullptr || (wrapped == nullptr && wrappedLength != 0)) return QXR_ERR_BAD_ARGUMENT;
  const zenc::Object *wrapper = call.store().visible(context, wrappingKey);
  if (wrapper == nullptr) return QXR_ERR_BAD_ARGUMENT;
  const uint32_t selector = selectorOf(*wrapper);
  if (selector == 0) return QXR_ERR_BAD_ARGUMENT;
  zenc::SecretBytes der;
  if (zenc_protocol::unwrapDer(wrapper->secret.data(), static_cast<uint8_t>(selector), wrapped, wrappedLength,
                      der) != 0)
    return QXR_ERR_1418;
  zenc::PkeyPtr pkey = zenc::privateKeyFromDer(der.data(), der.size());
  // Bytes that unwrap but do not parse as a private key get the same code as a failed unwrapping.
  if (!pkey) return QXR_ERR_1418;
  // Building and storing the object can throw, and an exception must not leave a function with C
  // linkage. Whatever is thrown is reported as lack of memory.
  try {
    return call.store().add(zenc::keyObject(std::move(pkey), true, context), key);
  } catch (...) {
    return QXR_ERR_NO_MEMORY;
  }
}
