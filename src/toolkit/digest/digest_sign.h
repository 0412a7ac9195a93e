#ifndef VRIQ_TOOLKIT_DIGEST_DIGEST_SIGN_H
#define VRIQ_TOOLKIT_DIGEST_DIGEST_SIGN_H

// Digests and signatures through the crypto client, with the provider's algorithm chosen
// from a signature-type flag or a DER algorithm identifier; the provider's default
// wrapping key; the MMH hash.

#include <cstdint>

struct DataBlock {
  uint32_t length;
  uint8_t* data;
};

int32_t sha1_hash_message(uint32_t context, const uint8_t* digestAlgorithm, uint32_t dataLength, const uint8_t* data,
                          uint32_t* digestLength, uint8_t* digest);
int32_t signObject(uint32_t context, uint32_t signatureType, uint32_t privateKey, const uint8_t* data,
                   uint32_t dataLength, uint8_t* signature, uint32_t* signatureLength);
// 0 when the signature verifies with the certificate's public key.
int32_t checkSignatureWithCertificate(const uint8_t* certificate, uint32_t certificateLength,
                                      const uint8_t* signatureAlgorithm, const uint8_t* data, uint32_t dataLength,
                                      const uint8_t* signature, uint32_t signatureLength);
// Fills the signature block, allocating its buffer (new[]) when its pointer is null.
int32_t signData(uint32_t context, uint32_t signatureType, const DataBlock* data, uint32_t privateKey,
                 DataBlock* signature);
int32_t getWrappingKey(uint32_t context, uint32_t* key);
uint32_t basic_mmh(const uint32_t key[8], const uint32_t message[8]);

namespace vriq::digest {

// No default wrapping key in the provider.
constexpr int32_t kNoWrappingKey = -1447;

}  // namespace vriq::digest

#endif
