#ifndef VRIQ_USER_PFX_PFX_ENCODING_H
#define VRIQ_USER_PFX_PFX_ENCODING_H

// Encoding steps of the PFX builder, each a template of the ASN.1 engine written in two
// passes (size, then the write). Allocation failures throw std::bad_alloc, which the
// operations turn into VRIQ_ERR_NO_MEMORY.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "toolkit/asn1/qasn1.h"
#include "zenc/qxrx.h"

namespace vriq::pfx {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kParamSalt = ZENC_PARAM_SALT;
constexpr uint32_t kParamIterations = ZENC_PARAM_ITERATIONS;

// {count 2; salt; iteration count}: the block a password-based call takes.
struct PbeParameterBlock {
  uint32_t count;
  ZENC_PARAMETER_DATA entries[2];
};

// The algorithm with its parameters; the block must outlive it.
ZENC_ALGORITHM pbeAlgorithm(const uint8_t* oid, PbeParameterBlock* block, const uint8_t* salt, uint32_t saltLength,
                            uint32_t iterations);

// A whole element of one identifier around the contents.
Bytes element(uint8_t identifier, const uint8_t* contents, uint32_t length);
inline Bytes element(uint8_t identifier, const Bytes& contents) {
  return element(identifier, contents.data(), static_cast<uint32_t>(contents.size()));
}
// SEQUENCE around the blocks one after another; empty ones are skipped.
Bytes makeSequence(std::initializer_list<const Bytes*> blocks);
Bytes makeSequence(const std::vector<Bytes>& blocks);
// SEQUENCE { OID, SEQUENCE { OCTET STRING salt, INTEGER iterations } }.
Bytes makePKCS12Alg(const ZENC_ALGORITHM& algorithm);
// The parameter of a type in the algorithm's block, or null.
const ZENC_PARAMETER_DATA* findParameter(const ZENC_ALGORITHM& algorithm, uint32_t type);
// Without an algorithm: SEQUENCE { OID data, [0] { OCTET STRING contents } }. With one:
// SEQUENCE { OID encryptedData, [0] { SEQUENCE { INTEGER 0, SEQUENCE { OID data,
// algorithm, [0] contents (the ciphertext) } } } }.
constexpr uint8_t kContentData = 1;
constexpr uint8_t kContentEncrypted = 6;
Bytes makeContentInfo(const ZENC_ALGORITHM* algorithm, const Bytes& contents);
// SafeBag of a bag type (last arc of 1.2.840.113549.1.12.10.1) with localKeyID when
// keyId is not empty and friendlyName when name (a BMPString value) is not empty.
Bytes makeSafe(uint8_t bagType, const Bytes& value, const Bytes& keyId, const Bytes& name);
// certBag of a DER certificate as a SafeBag.
Bytes makeCertSafe(const uint8_t* der, uint32_t length, const Bytes& keyId, const Bytes& name);
// pkcs8ShroudedKeyBag of a shrouded key as SafeContents.
Bytes makeKeySafe(const ZENC_ALGORITHM& algorithm, const Bytes& shrouded, const Bytes& keyId, const Bytes& name);
// PFX { INTEGER 3, authSafe, macData { DigestInfo { { SHA-1 }, mac }, salt } }.
Bytes makePfx(const Bytes& authSafe, const Bytes& mac, const Bytes& macSalt);

constexpr uint8_t kBagShroudedKey = 2;
constexpr uint8_t kBagCertificate = 3;

// 16-bit text as a BMPString value: units high byte first, the zero unit included.
Bytes bmpString(const char16_t* text);

}  // namespace vriq::pfx

#endif
