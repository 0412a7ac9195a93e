// Largest key sizes by algorithm bit, from the lists of the last server information read.
// Each list has one node per set bit of mKeyGenerationAlgorithms, from bit 0 upwards.

#include "core/context/vriq.h"
#include "vriq/vriq_codes.h"

namespace {

int32_t sizeFor(const VRIQ& v, const keySizeStruct* head, uint32_t algorithm, uint32_t* size) {
  if (v.mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (size == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // No bit at all names no algorithm.
  if (algorithm == 0 || (algorithm & ~v.mKeyGenerationAlgorithms) != 0 || head == nullptr)
    return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  uint32_t highest = 31;
  while ((algorithm >> highest) == 0) --highest;
  const keySizeStruct* node = head;
  for (uint32_t bit = 0; bit < highest; ++bit) {
    if ((v.mKeyGenerationAlgorithms >> bit & 1) == 0) continue;
    node = node->next;
    if (node == nullptr) return KVR_ERR_REQUEST_FAILED;
  }
  *size = node->maxKeySize;
  return 0;
}

}  // namespace

int32_t VRIQ::GetMaxKeyEncryptKeySize(uint32_t algorithm, uint32_t* size) {
  return sizeFor(*this, mMaxKeyEncryptKeySizes, algorithm, size);
}

int32_t VRIQ::GetMaxSigningKeySize(uint32_t algorithm, uint32_t* size) {
  return sizeFor(*this, mMaxSigningKeySizes, algorithm, size);
}

int32_t VRIQ::GetMaxDataEncryptKeySize(uint32_t algorithm, uint32_t* size) {
  return sizeFor(*this, mMaxDataEncryptKeySizes, algorithm, size);
}
