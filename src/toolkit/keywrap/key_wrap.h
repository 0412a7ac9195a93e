#ifndef VRIQ_TOOLKIT_KEYWRAP_KEY_WRAP_H
#define VRIQ_TOOLKIT_KEYWRAP_KEY_WRAP_H

// Private keys travel to and from the PKI server only wrapped. Wrap modes (low 8 bits):
// 1 under the session key of the connection (key ID = the connection), 2 under the
// provider's default wrapping key, 0 (unwrap only) under a key of the provider named by
// an identifier block (u32 length in host order, then the bytes).

#include <cstdint>

int32_t pkis_WrapZencKey(uint32_t context, uint32_t keyId, uint32_t key, const char16_t* ivSeed, uint32_t unused,
                         uint32_t* wrappedLength, uint8_t* output, uint8_t mode);
int32_t pkis_UnwrapZencKey(uint32_t context, uint32_t keyId, const uint8_t* identifierBlock, uint32_t wrappedLength,
                           const uint8_t* wrapped, uint32_t* key, uint8_t mode);

namespace vriq::keywrap {

// The longest identifier of a mode-0 block.
constexpr uint32_t kMaxIdentifier = 1024;

}  // namespace vriq::keywrap

#endif
