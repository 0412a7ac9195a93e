/*
 * Wraps and unwraps a key under a wrapping key that is looked up by mode. Mode 0 searches by an
 * identifier block and only unwraps, mode 1 searches by key id, and mode 2 takes the default
 * wrapping key. Both entry points check the mode, call findWrappingKey, turn an empty search into
 * an error and then call the provider, whose other codes pass through nearly unchanged. Wrapping
 * also derives the wrap algorithm from the wrapping key's own algorithm.
 */
#include "toolkit/keywrap/key_wrap.h"

#include <cstring>

#include "crypto/stubs/qxr_calls.h"
#include "toolkit/keywrap/key_iv.h"
#include "vriq/vriq_codes.h"

namespace {

// DER OBJECT IDENTIFIERs under the maker arc: 06 0B 60 86 48 01 A1 F4 23 01 02 08 <last arc>.
struct WrapRow {
  uint8_t keyArc;
  uint8_t wrapArc;
  uint32_t selector;
};
// Pairs the last arc of a wrapping key's algorithm with that of its wrap algorithm: a key ending
// in 22 is used with 23 and selector 2.
const WrapRow kWraps[] = {{22, 23, 2}, {26, 27, 3}};
// The length byte 0x0B counts 11 octets, ten here and the last arc, so an identifier takes 2 + 11
// = 13 bytes.
constexpr uint8_t kMakerPrefix[12] = {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0xA1, 0xF4, 0x23, 0x01, 0x02, 0x08};
constexpr uint32_t kIdLength = 13;

void makeOid(uint8_t arc, uint8_t out[kIdLength]) {
  std::memcpy(out, kMakerPrefix, sizeof kMakerPrefix);
  out[12] = arc;
}

// Indexed by mode, so the order is fixed and callers must refuse modes above 2 first.
const uint32_t kKinds[] = {ZENC_KIND_LOCAL, ZENC_KIND_SESSION, ZENC_KIND_DEFAULT_WRAPPING_KEY};

// Finds the wrapping key of the mode: 0 and *found (0 when there is none), or the
// provider's code.
int32_t findWrappingKey(uint32_t context, uint8_t mode, uint32_t keyId, const uint8_t* identifier,
                        uint32_t identifierLength, uint32_t* found, uint32_t* count) {
  ZENC_ATTRIBUTE rows[3] = {{ZENC_ATTR_TOKEN, ZENC_NUMBER_VALUE, 1, 0},
                            {ZENC_ATTR_KEY_KIND, ZENC_NUMBER_VALUE, kKinds[mode], 0},
                            {ZENC_ATTR_KEY_ID, nullptr, 0, 0}};
  // Declared outside the branch because rows keeps a pointer to it until the search has been
  // started.
  uint8_t id[4];
  if (mode == 1) {
    std::memcpy(id, &keyId, 4);  // host byte order
    rows[2].value = id;
    rows[2].length = 4;
  } else if (mode == 0) {
    rows[2].value = const_cast<uint8_t*>(identifier);
    rows[2].length = identifierLength;
  }
  // Mode 2 has no id to match, so its empty third row is left out.
  int32_t rc = QXR_FindObjectsInit(context, rows, mode == 2 ? 2 : 3);
  if (rc != 0) return rc;
  *count = 1;
  return QXR_FindObjects(context, found, count);
}

int32_t missingKey(uint8_t mode) { return mode == 1 ? VRIQ_ERR_SESSION_KEY_STALE : VRIQ_ERR_WRAPPING_KEY_NOT_FOUND; }

}  // namespace

// keyId and ivSeed matter in mode 1 only, and unused is not read.
int32_t pkis_WrapZencKey(uint32_t context, uint32_t keyId, uint32_t key, const char16_t* ivSeed, uint32_t unused,
                         uint32_t* wrappedLength, uint8_t* output, uint8_t mode) {
  if (mode == 0) return VRIQ_ERR_UNSUPPORTED;
  if (mode > 2) return VRIQ_ERR_FAILURE;
  uint32_t wrappingKey = 0, count = 0;
  int32_t rc = findWrappingKey(context, mode, keyId, nullptr, 0, &wrappingKey, &count);
  if (rc != 0) return rc;
  if (count == 0) return missingKey(mode);

  uint8_t iv[8];
  if (mode == 1)
    _ss_InitializeKeyIV(ivSeed, iv);
  else
    std::memcpy(iv, vriq::keywrap::kMode2IV, 8);

  uint8_t algorithm[128];
  // length goes in as the room in the buffer and is read below as the size of the identifier.
  ZENC_ATTRIBUTE read = {ZENC_ATTR_ALGORITHM_ID, algorithm, sizeof algorithm, 0};
  rc = QXR_GetAttributeValue(context, wrappingKey, &read, 1);
  if (rc != 0) return rc;

  const WrapRow* wrap = nullptr;
  for (const WrapRow& row : kWraps) {
    uint8_t expected[kIdLength];
    makeOid(row.keyArc, expected);
    // The length is compared first, so only 13-byte identifiers have their bytes examined.
    if (read.length == kIdLength && std::memcmp(algorithm, expected, kIdLength) == 0) wrap = &row;
  }
  if (wrap == nullptr) return VRIQ_ERR_WRAP_ALGORITHM;

  uint8_t wrapOid[kIdLength];
  makeOid(wrap->wrapArc, wrapOid);
  // One parameter: the IV (its length counts 12 bytes per entry).
  struct {
    uint32_t count;
    ZENC_PARAMETER_DATA entry;
  } parameters = {1, {ZENC_PARAM_IV, 8, iv}};
  // 16 is 4 bytes for the count plus 12 for the one entry; a second entry would make it 28.
  ZENC_ALGORITHM zencAlgorithm = {wrapOid, reinterpret_cast<const ZENC_PARAMETER_BLOCK*>(&parameters), 16};
  return QXR_WrapKey(context, &zencAlgorithm, wrap->selector, 0, wrappingKey, key, output, wrappedLength);
}

int32_t pkis_UnwrapZencKey(uint32_t context, uint32_t keyId, const uint8_t* identifierBlock, uint32_t wrappedLength,
                           const uint8_t* wrapped, uint32_t* key, uint8_t mode) {
  if (mode > 2) return VRIQ_ERR_FAILURE;
  const uint8_t* identifier = nullptr;
  uint32_t identifierLength = 0;
  if (mode == 0) {
    if (identifierBlock == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    // The block is a 4-byte length in host byte order followed by the identifier. memcpy avoids
    // any alignment demand. No block size is passed, so the caller must supply as many bytes as
    // the prefix states.
    std::memcpy(&identifierLength, identifierBlock, 4);
    if (identifierLength > vriq::keywrap::kMaxIdentifier) return VRIQ_ERR_BAD_PARAMETER;
    identifier = identifierBlock + 4;
  }
  uint32_t wrappingKey = 0, count = 0;
  int32_t rc = findWrappingKey(context, mode, keyId, identifier, identifierLength, &wrappingKey, &count);
  if (rc != 0) return rc;
  if (count == 0) return missingKey(mode);
  rc = QXR_UnwrapKey(context, wrappingKey, wrapped, wrappedLength, key);
  // In mode 1 this code is reported like a missing session key, so the caller has one case to
  // handle; in other modes it is returned as is.
  if (mode == 1 && rc == QXR_ERR_1418) return VRIQ_ERR_SESSION_KEY_STALE;
  return rc;
}
