/*
 * Builds the nested DER of a PKCS#12 container from the inside out: each step returns a complete
 * element in a byte vector of its own, and the next step places it in a slot of a larger template.
 * Bags from makeCertSafe and makeKeySafe go into contents for makeContentInfo, and makePfx adds
 * the outermost layer. Nothing here encrypts or computes a MAC, so ciphertext, shrouded key and
 * MAC arrive finished. The functions share no mutable state; order matters only because an inner
 * element's length must be known before its wrapper is encoded.
 */
#include "user/pfx/pfx_encoding.h"

#include <cstddef>
#include <new>

namespace vriq::pfx {

namespace {

using Row = QASN1_templateEntry;

// 1.2.840.113549.1.7.n and 1.2.840.113549.1.12.10.1.n: the last arc is the type.
constexpr uint8_t kContentTypePrefix[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};
// The length byte already counts the arc that typeOid appends: 0x0B is 11, while only 10 content
// bytes stand here. Used without that last byte, the OID would swallow the first byte of whatever
// follows it.
constexpr uint8_t kBagTypePrefix[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01};
constexpr uint8_t kLocalKeyId[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x15};
constexpr uint8_t kFriendlyName[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x14};
constexpr uint8_t kX509Certificate[] = {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16, 0x01};
constexpr uint8_t kSha1[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};

// A slot borrows the bytes and copies nothing, so the vector behind it has to live until encode
// returns. That is why the steps below keep intermediate results in named locals.
QASN1_entryBlock block(const Bytes& b) { return {b.data(), static_cast<uint32_t>(b.size())}; }
QASN1_entryBlock block(const uint8_t* p, size_t n) { return {p, static_cast<uint32_t>(n)}; }

// The engine refuses only slots without data, which these steps never build; such a
// refusal is reported like the allocation it stands for.
Bytes encode(const QASN1_entryBlock* slots, const Row* fields) {
  uint32_t size = 0;
  if (QASN1_encode(slots, nullptr, &size, fields) != 0) throw std::bad_alloc();
  Bytes out(size);
  // Both passes must agree on the size; a shorter second result would leave unwritten zero bytes
  // at the end of the element.
  if (QASN1_encode(slots, out.data(), &size, fields) != 0 || size != out.size()) throw std::bad_alloc();
  return out;
}

// Type 6 on kContentTypePrefix gives 06 09 2A 86 48 86 F7 0D 01 07 06. The type is written as a
// single byte, which is a valid arc only below 128.
Bytes typeOid(const uint8_t* prefix, size_t prefixLength, uint8_t type) {
  Bytes oid(prefix, prefix + prefixLength);
  oid.push_back(type);
  return oid;
}

// SEQUENCE { OID, SET { value } }
Bytes attribute(const uint8_t* oid, size_t oidLength, const Bytes& value) {
  // Identifier 0 in a row marks a slot that is already a whole element, header included, as the
  // OID constants are; a nonzero identifier puts a new header around the slot's bytes.
  static constexpr Row kAttribute[] = {{0, 0, QASN1_MANDATORY}, {1, 0x31, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  const QASN1_entryBlock slots[] = {block(oid, oidLength), block(value)};
  return encode(slots, kAttribute);
}

}  // namespace

ZENC_ALGORITHM pbeAlgorithm(const uint8_t* oid, PbeParameterBlock* parameters, const uint8_t* salt,
                            uint32_t saltLength, uint32_t iterations) {
  parameters->count = 2;
  // An entry's second field has two meanings: for the salt it is the byte length of the data, for
  // the iterations it is the number itself and there is no data. The salt is referenced, not
  // copied, so it must outlive the algorithm as the block does.
  parameters->entries[0] = ZENC_PARAMETER_DATA{kParamSalt, saltLength, const_cast<uint8_t*>(salt)};
  parameters->entries[1] = ZENC_PARAMETER_DATA{kParamIterations, iterations, nullptr};
  return ZENC_ALGORITHM{oid, reinterpret_cast<const ZENC_PARAMETER_BLOCK*>(parameters),
                        static_cast<uint32_t>(sizeof(PbeParameterBlock))};
}

const ZENC_PARAMETER_DATA* findParameter(const ZENC_ALGORITHM& algorithm, uint32_t type) {
  const size_t head = offsetof(PbeParameterBlock, entries);
  if (algorithm.parameters == nullptr || algorithm.parametersLength < head) return nullptr;
  // The walk is bounded by the bytes present as well as by the stated count. With a head of 8
  // bytes and entries of 16, a length of 40 leaves room for two entries and 39 for one, even if
  // count says 5.
  const size_t room = (algorithm.parametersLength - head) / sizeof(ZENC_PARAMETER_DATA);
  const uint32_t count = algorithm.parameters->count;
  for (uint32_t i = 0; i < count && i < room; ++i) {
    if (algorithm.parameters->entries[i].type == type) return &algorithm.parameters->entries[i];
  }
  return nullptr;
}

Bytes element(uint8_t identifier, const uint8_t* contents, uint32_t length) {
  const QASN1_entryBlock slot = block(contents, length);
  uint32_t size = 0;
  if (QASN1_encodeBER(&slot, &identifier, nullptr, &size) != 0) throw std::bad_alloc();
  Bytes out(size);
  if (QASN1_encodeBER(&slot, &identifier, out.data(), &size) != 0 || size != out.size()) throw std::bad_alloc();
  return out;
}

Bytes makeSequence(std::initializer_list<const Bytes*> blocks) {
  Bytes contents;
  for (const Bytes* b : blocks) contents.insert(contents.end(), b->begin(), b->end());
  return element(0x30, contents);
}

Bytes makeSequence(const std::vector<Bytes>& blocks) {
  Bytes contents;
  for (const Bytes& b : blocks) contents.insert(contents.end(), b.begin(), b.end());
  return element(0x30, contents);
}

Bytes makePKCS12Alg(const ZENC_ALGORITHM& algorithm) {
  // PBEParameter ::= SEQUENCE { salt OCTET STRING, iterations INTEGER }
  static constexpr Row kParameters[] = {{0, 0x04, QASN1_MANDATORY}, {1, 0x02, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  // AlgorithmIdentifier ::= SEQUENCE { algorithm OID, parameters }
  static constexpr Row kAlgorithm[] = {{0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  const ZENC_PARAMETER_DATA* salt = findParameter(algorithm, kParamSalt);
  const ZENC_PARAMETER_DATA* iterations = findParameter(algorithm, kParamIterations);
  // A missing salt or iteration count leaves by the same exception as a failed allocation, so
  // callers cannot tell the two apart.
  if (salt == nullptr || iterations == nullptr) throw std::bad_alloc();
  // Five bytes are room for any 32-bit value plus the leading zero that keeps an INTEGER positive
  // when its top bit is set. The usual short case is smaller: 2000 is 07 D0.
  uint8_t count[5];
  uint32_t countLength = sizeof count;
  QASN1_Integer2BER(iterations->value, count, &countLength, 1);
  const QASN1_entryBlock parameterSlots[] = {block(static_cast<const uint8_t*>(salt->data), salt->value),
                                             block(count, countLength)};
  const Bytes parameters = encode(parameterSlots, kParameters);
  // The identifier carries no separate length; it is read from the OID's own header, so
  // algorithmId must point at a whole element starting with its 06 tag.
  const QASN1_entryBlock slots[] = {block(algorithm.algorithmId, QASN1_computeLengthBER(algorithm.algorithmId)),
                                    block(parameters)};
  return encode(slots, kAlgorithm);
}

Bytes makeContentInfo(const ZENC_ALGORITHM* algorithm, const Bytes& contents) {
  // ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT ANY }
  static constexpr Row kContentInfo[] = {{0, 0, QASN1_MANDATORY}, {1, 0xA0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  const Bytes data = typeOid(kContentTypePrefix, sizeof kContentTypePrefix, kContentData);
  if (algorithm == nullptr) {
    const Bytes octets = element(0x04, contents);
    const QASN1_entryBlock slots[] = {block(data), block(octets)};
    return encode(slots, kContentInfo);
  }
  // EncryptedContentInfo ::= SEQUENCE { contentType, algorithm, [0] IMPLICIT OCTET STRING }
  static constexpr Row kEncryptedContent[] = {
      {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0x80, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  // EncryptedData ::= SEQUENCE { version INTEGER 0, encryptedContentInfo }
  static constexpr Row kEncryptedData[] = {{0, 0x02, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  const Bytes alg = makePKCS12Alg(*algorithm);
  // The contents must already be ciphertext made with this algorithm's salt and iterations, since
  // a reader derives its key from the values written here. The inner type stays data because it
  // names what decryption yields. Tag 0x80 replaces the OCTET STRING tag, so the bytes go in bare,
  // unlike the plain branch, which wraps them first.
  const QASN1_entryBlock contentSlots[] = {block(data), block(alg), block(contents)};
  const Bytes encryptedContent = encode(contentSlots, kEncryptedContent);
  static constexpr uint8_t kVersion0[] = {0x00};
  const QASN1_entryBlock dataSlots[] = {block(kVersion0, 1), block(encryptedContent)};
  const Bytes encryptedData = encode(dataSlots, kEncryptedData);
  const Bytes type = typeOid(kContentTypePrefix, sizeof kContentTypePrefix, kContentEncrypted);
  const QASN1_entryBlock slots[] = {block(type), block(encryptedData)};
  return encode(slots, kContentInfo);
}

Bytes makeSafe(uint8_t bagType, const Bytes& value, const Bytes& keyId, const Bytes& name) {
  // SafeBag ::= SEQUENCE { bagId OID, bagValue [0] EXPLICIT, bagAttributes SET OPTIONAL }
  static constexpr Row kSafeBag[] = {
      {0, 0, QASN1_MANDATORY}, {1, 0xA0, QASN1_MANDATORY}, {2, 0x31, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};
  // Attributes are joined end to end so that one SET header covers both. With neither present the
  // slot stays empty and its optional row drops the SET altogether.
  Bytes attributes;
  if (!keyId.empty()) {
    const Bytes a = attribute(kLocalKeyId, sizeof kLocalKeyId, element(0x04, keyId));
    attributes.insert(attributes.end(), a.begin(), a.end());
  }
  if (!name.empty()) {
    const Bytes a = attribute(kFriendlyName, sizeof kFriendlyName, element(0x1E, name));
    attributes.insert(attributes.end(), a.begin(), a.end());
  }
  const Bytes type = typeOid(kBagTypePrefix, sizeof kBagTypePrefix, bagType);
  const QASN1_entryBlock slots[] = {block(type), block(value), block(attributes)};
  return encode(slots, kSafeBag);
}

// The result is a bare SafeBag, while makeKeySafe returns its bag already inside a SEQUENCE.
// Certificate bags therefore still need makeSequence around them to form SafeContents.
Bytes makeCertSafe(const uint8_t* der, uint32_t length, const Bytes& keyId, const Bytes& name) {
  // CertBag ::= SEQUENCE { certId OID, certValue [0] EXPLICIT OCTET STRING }
  static constexpr Row kCertBag[] = {{0, 0, QASN1_MANDATORY}, {1, 0xA0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  const Bytes octets = element(0x04, der, length);
  const QASN1_entryBlock slots[] = {block(kX509Certificate, sizeof kX509Certificate), block(octets)};
  return makeSafe(kBagCertificate, encode(slots, kCertBag), keyId, name);
}

Bytes makeKeySafe(const ZENC_ALGORITHM& algorithm, const Bytes& shrouded, const Bytes& keyId, const Bytes& name) {
  // EncryptedPrivateKeyInfo ::= SEQUENCE { encryptionAlgorithm, encryptedData OCTET STRING }
  static constexpr Row kShrouded[] = {{0, 0, QASN1_MANDATORY}, {1, 0x04, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  const Bytes alg = makePKCS12Alg(algorithm);
  const QASN1_entryBlock slots[] = {block(alg), block(shrouded)};
  const Bytes bag = makeSafe(kBagShroudedKey, encode(slots, kShrouded), keyId, name);
  return makeSequence({&bag});
}

Bytes makePfx(const Bytes& authSafe, const Bytes& mac, const Bytes& macSalt) {
  // DigestInfo ::= SEQUENCE { SEQUENCE { OID sha1 } (no parameters), digest OCTET STRING }
  static constexpr Row kDigestInfo[] = {{0, 0x30, QASN1_MANDATORY}, {1, 0x04, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  // MacData ::= SEQUENCE { mac DigestInfo, macSalt OCTET STRING } (iterations: default 1)
  static constexpr Row kMacData[] = {{0, 0, QASN1_MANDATORY}, {1, 0x04, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  // PFX ::= SEQUENCE { version INTEGER, authSafe ContentInfo, macData }
  static constexpr Row kPfx[] = {
      {0, 0x02, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
  // For a 20-byte MAC the algorithm SEQUENCE takes 9 bytes and the digest 22, so DigestInfo is 30
  // 1F and 31 bytes. An 8-byte salt adds 10 more, making MacData 30 2B and 43 bytes.
  const QASN1_entryBlock digestSlots[] = {block(kSha1, sizeof kSha1), block(mac)};
  const Bytes digestInfo = encode(digestSlots, kDigestInfo);
  const QASN1_entryBlock macSlots[] = {block(digestInfo), block(macSalt)};
  // Because the iteration count is left out, readers assume 1; the MAC passed in must have been
  // derived with that count or verification fails.
  const Bytes macData = encode(macSlots, kMacData);
  static constexpr uint8_t kVersion3[] = {0x03};
  const QASN1_entryBlock slots[] = {block(kVersion3, 1), block(authSafe), block(macData)};
  return encode(slots, kPfx);
}

// Null text gives an empty result, which makes makeSafe omit the friendlyName. An empty string is
// different: it gives the two bytes 00 00, and the attribute is written.
Bytes bmpString(const char16_t* text) {
  Bytes out;
  if (text == nullptr) return out;
  size_t n = 0;
  while (text[n] != 0) ++n;
  out.reserve((n + 1) * 2);
  // The bound includes n so that the terminator is written too: "AB" becomes 00 41 00 42 00 00.
  for (size_t i = 0; i <= n; ++i) {
    out.push_back(static_cast<uint8_t>(text[i] >> 8));
    out.push_back(static_cast<uint8_t>(text[i] & 0xFF));
  }
  return out;
}

}  // namespace vriq::pfx
