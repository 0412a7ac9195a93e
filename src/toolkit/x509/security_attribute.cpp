// CX509: the security-attribute extension (key and process quality, class, enterprise ID).
#include <cstdio>
#include <cstring>

#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// Decodes the extension by unwrapping it level by level: each template splits one element into
// slots of mTalvor, and the next template works on one of those slots. The decoder sets state to 0
// only after every level and length check has passed, and the combined getter and the text and
// label accessors depend on that. Numbers are converted from their slots at reading time. Slots
// point into the encoding, which must therefore outlive the decoded data; the version and URI
// texts are copies.
constexpr QASN1_templateEntry nextRegisteredAttributes[] = {
    {0, 0x04, QASN1_MANDATORY}, {1, 0x01, QASN1_MANDATORY}, {2, 0x13, QASN1_MANDATORY},
    {3, 0x16, QASN1_OPTIONAL},  {4, 0, QASN1_MANDATORY},    {0, 0x30, QASN1_END}};
// The template lets all four parts be missing, but the decoder passes each to decodeInto, which
// refuses an empty slot, so in effect all four are required.
constexpr QASN1_templateEntry nextGLBExtensions[] = {
    {0, 0, QASN1_OPTIONAL}, {1, 0, QASN1_OPTIONAL}, {2, 0, QASN1_OPTIONAL}, {3, 0, QASN1_OPTIONAL},
    {0, 0x30, QASN1_END}};
// Slots 1 and 2 keep whole elements for decodeQuality to open, while 0 and 3 are read directly as
// contents octets.
constexpr QASN1_templateEntry nextKeyQuality[] = {
    {0, 0x01, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0, QASN1_MANDATORY},
    {3, 0x02, QASN1_MANDATORY}, {0, 0xA0, QASN1_END}};
constexpr QASN1_templateEntry nextCryptoProcessQuality[] = {
    {0, 0x01, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0, QASN1_MANDATORY},
    {3, 0x02, QASN1_MANDATORY}, {0, 0xA1, QASN1_END}};
constexpr QASN1_templateEntry nextQualityFirstPair[] = {{0, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
// Both numbers are read as bare contents, without their 02 header.
constexpr QASN1_templateEntry nextQualityPair[] = {
    {0, 0x02, QASN1_MANDATORY}, {1, 0x02, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry nextCertificateClass[] = {
    {0, 0x02, QASN1_MANDATORY}, {1, 0x01, QASN1_MANDATORY}, {0, 0xA2, QASN1_END}};
// Identifier 0 keeps each label whole, so the label pointers and lengths handed out include the
// element's header.
constexpr QASN1_templateEntry nextEnterpriseID[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0, QASN1_MANDATORY}, {0, 0xA3, QASN1_END}};

// Bounds the copy into uriText, which needs one more unit for the terminating zero.
constexpr uint32_t kMaxUriOctets = 1027;

// An empty slot fails before the decoder is called, which turns a missing optional part into an
// error. The slots array must have room for every slot number the template names.
bool decodeInto(const QASN1_entryBlock& from, QASN1_entryBlock* slots, const QASN1_templateEntry* fields) {
  return from.length != 0 && QASN1_decodePtrLen(from.data, from.length, slots, fields) == 0;
}

// A one-or-two-octet number; 0 for any other length.
uint16_t shortNumber(const QASN1_entryBlock& b) {
  if (b.length == 1) return b.data[0];
  // High octet first and unsigned: 01 2C gives 300, and a single FF gives 255.
  if (b.length == 2) return static_cast<uint16_t>(b.data[0] << 8 | b.data[1]);
  return 0;
}

// Only the leading octet counts: 05 gives 5, but 01 2C gives 1. An empty slot gives 0.
uint16_t firstOctet(const QASN1_entryBlock& b) { return b.length != 0 ? b.data[0] : 0; }

// One quality (key or crypto process): its compusec and crypto first pairs.
bool decodeQuality(const QASN1_entryBlock* quality, QASN1_entryBlock* compusec, QASN1_entryBlock* compusecPair,
                   QASN1_entryBlock* crypto, QASN1_entryBlock* cryptoPair) {
  // Each step opens what the step before it found, so the order matters, and && stops at the first
  // failure. Slot 1 leads to the compusec pair and slot 2 to the crypto pair.
  return decodeInto(quality[1], compusec, nextQualityFirstPair) &&
         decodeInto(*compusec, compusecPair, nextQualityPair) &&
         decodeInto(quality[2], crypto, nextQualityFirstPair) && decodeInto(*crypto, cryptoPair, nextQualityPair);
}

}  // namespace

// Fills mTalvor from the extension value. After an error some slots may be filled, but state stays
// -1 and keeps the accessors that test it from handing them out.
int32_t CX509::decode_TalvorExtension(const uint8_t* value, uint32_t length) {
  // The critical flag does not come from the value decoded here, so it is saved across the memset
  // that wipes the structure.
  const uint8_t critical = mTalvor.critical;
  std::memset(&mTalvor, 0, sizeof mTalvor);
  mTalvor.critical = critical;
  mTalvor.state = -1;
  talvorExtensionStruct& t = mTalvor;
  if (value == nullptr || length == 0 ||
      QASN1_decodePtrLen(value, length, t.registered, nextRegisteredAttributes) != 0) {
    return VRIQ_ERR_DECODE;
  }
  // The version is made from the first two octets, so 01 00 becomes 1.0; fewer than two cannot
  // supply it.
  if (t.registered[0].length < 2 || t.registered[1].length == 0) return VRIQ_ERR_DECODE;
  char version[16];
  std::snprintf(version, sizeof version, "%d.%d", t.registered[0].data[0], t.registered[0].data[1]);
  // Running up to and including strlen copies the terminating zero as well. The longest text,
  // 255.255, takes eight units with it.
  for (size_t i = 0; i <= std::strlen(version); ++i) t.versionText[i] = static_cast<char16_t>(version[i]);
  const QASN1_entryBlock& uri = t.registered[3];
  if (uri.length > kMaxUriOctets) return VRIQ_ERR_DECODE;
  // Every octet becomes one unit without any decoding. A missing URI has length 0 and ends as an
  // empty text.
  for (uint32_t i = 0; i < uri.length; ++i) t.uriText[i] = uri.data[i];
  t.uriText[uri.length] = 0;

  // The order is fixed: t.registered[4] fills t.glb, whose four slots feed the later calls.
  // Evaluation stops at the first failure, so no step reads a slot that its predecessor failed to
  // fill.
  if (!decodeInto(t.registered[4], t.glb, nextGLBExtensions) || !decodeInto(t.glb[0], t.keyQuality, nextKeyQuality) ||
      !decodeQuality(t.keyQuality, &t.kqCompusec, t.kqCompusecPair, &t.kqCrypto, t.kqCryptoPair) ||
      !decodeInto(t.glb[1], t.cryptoProcessQuality, nextCryptoProcessQuality) ||
      !decodeQuality(t.cryptoProcessQuality, &t.cpCompusec, t.cpCompusecPair, &t.cpCrypto, t.cpCryptoPair) ||
      !decodeInto(t.glb[2], t.certificateClass, nextCertificateClass) ||
      !decodeInto(t.glb[3], t.enterpriseId, nextEnterpriseID)) {
    return VRIQ_ERR_DECODE;
  }
  // BOOLEANs need a contents octet, INTEGERs at least one.
  const QASN1_entryBlock* required[] = {
      &t.keyQuality[0],          &t.keyQuality[3],        &t.cryptoProcessQuality[0], &t.cryptoProcessQuality[3],
      &t.kqCompusecPair[0],      &t.kqCompusecPair[1],    &t.kqCryptoPair[0],         &t.kqCryptoPair[1],
      &t.cpCompusecPair[0],      &t.cpCompusecPair[1],    &t.cpCryptoPair[0],         &t.cpCryptoPair[1],
      &t.certificateClass[0],    &t.certificateClass[1]};
  // GetTalvorExtensionInfo reads data[0] of both enforce slots without looking at their length, so
  // an empty one has to be caught here.
  for (const QASN1_entryBlock* b : required) {
    if (b->length == 0) return VRIQ_ERR_DECODE;
  }
  const QASN1_entryBlock* shortNumbers[] = {&t.kqCompusecPair[1], &t.keyQuality[3], &t.cpCompusecPair[1],
                                            &t.cryptoProcessQuality[3], &t.certificateClass[0]};
  // These five are read with shortNumber, which returns 0 for three octets or more; refusing them
  // keeps a large number from passing as 0. This failure returns -1, not the decode error.
  for (const QASN1_entryBlock* b : shortNumbers) {
    if (b->length > 2) return -1;
  }
  // Must remain the last step, since it opens the data to the accessors.
  t.state = 0;
  return 0;
}

// Copies the whole decoded extension out in one call. Every output pointer is required, and
// nothing is written unless all are given and the decode succeeded. The labels are stored in the
// order root, registry, enterprise, which differs from the order of the parameters.
int32_t CX509::GetTalvorExtensionInfo(const char16_t** version, const char16_t** uri, uint8_t* kqEnforce,
                                      uint16_t* kqCompusecCriteria, uint16_t* kqCompusecRating,
                                      uint16_t* kqCryptoCriteria, uint16_t* kqCryptoRating, uint16_t* kqKeyStorage,
                                      uint8_t* cpEnforce, uint16_t* cpCompusecCriteria, uint16_t* cpCompusecRating,
                                      uint16_t* cpCryptoCriteria, uint16_t* cpCryptoRating, uint16_t* cpKeyStorage,
                                      uint16_t* certificateClass, const uint8_t** rootLabel,
                                      uint32_t* rootLabelLength, const uint8_t** enterpriseLabel,
                                      uint32_t* enterpriseLabelLength, const uint8_t** registryLabel,
                                      uint32_t* registryLabelLength) const {
  const void* outputs[] = {version,          uri,           kqEnforce,          kqCompusecCriteria,
                           kqCompusecRating, kqCryptoCriteria, kqCryptoRating,  kqKeyStorage,
                           cpEnforce,        cpCompusecCriteria, cpCompusecRating, cpCryptoCriteria,
                           cpCryptoRating,   cpKeyStorage,  certificateClass,   rootLabel,
                           rootLabelLength,  enterpriseLabel, enterpriseLabelLength, registryLabel,
                           registryLabelLength};
  for (const void* p : outputs) {
    if (p == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  }
  const talvorExtensionStruct& t = mTalvor;
  if (t.state != 0) return -1;
  *version = t.versionText;
  *uri = t.uriText;
  *kqEnforce = t.keyQuality[0].data[0];
  *kqCompusecCriteria = firstOctet(t.kqCompusecPair[0]);
  *kqCompusecRating = shortNumber(t.kqCompusecPair[1]);
  *kqCryptoCriteria = firstOctet(t.kqCryptoPair[0]);
  *kqCryptoRating = firstOctet(t.kqCryptoPair[1]);
  *kqKeyStorage = shortNumber(t.keyQuality[3]);
  *cpEnforce = t.cryptoProcessQuality[0].data[0];
  *cpCompusecCriteria = firstOctet(t.cpCompusecPair[0]);
  *cpCompusecRating = shortNumber(t.cpCompusecPair[1]);
  *cpCryptoCriteria = firstOctet(t.cpCryptoPair[0]);
  *cpCryptoRating = firstOctet(t.cpCryptoPair[1]);
  *cpKeyStorage = shortNumber(t.cryptoProcessQuality[3]);
  *certificateClass = shortNumber(t.certificateClass[0]);
  *rootLabel = t.enterpriseId[0].data;
  *rootLabelLength = t.enterpriseId[0].length;
  *registryLabel = t.enterpriseId[1].data;
  *registryLabelLength = t.enterpriseId[1].length;
  *enterpriseLabel = t.enterpriseId[2].data;
  *enterpriseLabelLength = t.enterpriseId[2].length;
  // Success has two values, 1 for a critical extension and 0 for one that is not, so callers must
  // not take a non-zero result as failure; -1 means there is no decoded extension.
  return t.critical ? 1 : 0;
}

// The text lives inside mTalvor, so the pointer stays the same but its content changes with the
// next decode.
const char16_t* CX509::TalvorExtensionVersion() const { return mTalvor.state == 0 ? mTalvor.versionText : nullptr; }
const char16_t* CX509::TalvorExtensionURIReference() const { return mTalvor.state == 0 ? mTalvor.uriText : nullptr; }
// No length is returned, so a caller must take it from the label's own header or use
// GetTalvorExtensionInfo.
const uint8_t* CX509::TalvorExtensionEIDRootLabel() const {
  return mTalvor.state == 0 ? mTalvor.enterpriseId[0].data : nullptr;
}
const uint8_t* CX509::TalvorExtensionEIDRegistryLabel() const {
  return mTalvor.state == 0 ? mTalvor.enterpriseId[1].data : nullptr;
}
const uint8_t* CX509::TalvorExtensionEIDEnterpriseLabel() const {
  return mTalvor.state == 0 ? mTalvor.enterpriseId[2].data : nullptr;
}
// An empty slot also reads as 0, so a 0 from these number getters does not tell a zero from a
// missing value.
uint16_t CX509::TalvorExtensionKeyQCSRating() const { return shortNumber(mTalvor.kqCompusecPair[1]); }
uint16_t CX509::TalvorExtensionKeyQKeyStorage() const { return shortNumber(mTalvor.keyQuality[3]); }
uint16_t CX509::TalvorExtensionCryptoProCSRating() const { return shortNumber(mTalvor.cpCompusecPair[1]); }
uint16_t CX509::TalvorExtensionCryptoProKeyStorage() const { return shortNumber(mTalvor.cryptoProcessQuality[3]); }
uint16_t CX509::TalvorExtensionCertificateClass() const { return shortNumber(mTalvor.certificateClass[0]); }
