/*
 * Splits a certificate into its signed part, algorithm and signature bits, then has the crypto
 * provider verify them with the issuer's public key. Parsing comes first, so a malformed
 * certificate is answered without starting the provider.
 */
#include "ca/roots/issuer_key.h"

#include "core/context/crypto_start.h"
#include "crypto/stubs/qxr_calls.h"
#include "toolkit/asn1/qasn1.h"

namespace vriq::ca {

namespace {

// Certificate ::= SEQUENCE { tbsCertificate (whole), signatureAlgorithm (whole),
// signatureValue BIT STRING (its bits) }.
constexpr QASN1_templateEntry kSignedParts[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0x03, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
// AlgorithmIdentifier ::= SEQUENCE { algorithm OBJECT IDENTIFIER (whole), parameters ANY OPTIONAL }.
constexpr QASN1_templateEntry kAlgorithmParts[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

}  // namespace

IssuerKey issuerKeyOf(uint32_t* moduleId, const uint8_t* issuer, uint32_t issuerLength, const uint8_t* certificate,
                      uint32_t length) {
  QASN1_entryBlock parts[3] = {};
  QASN1_entryBlock algorithm[2] = {};
  if (QASN1_decodePtrLen(certificate, length, parts, kSignedParts) != 0) return IssuerKey::kUnknown;
  if (QASN1_decodePtrLen(parts[1].data, parts[1].length, algorithm, kAlgorithmParts) != 0) return IssuerKey::kUnknown;
  // The algorithm must be an OBJECT IDENTIFIER (tag 0x06) with at least its tag and length bytes,
  // since it is passed on whole.
  if (algorithm[0].length < 2 || algorithm[0].data[0] != 0x06) return IssuerKey::kUnknown;
  if (startCryptoClientIfNeeded(moduleId) != 0) return IssuerKey::kUnknown;
  uint32_t context = 0;
  if (QXR_CreateContext(0, &context) != 0) return IssuerKey::kUnknown;
  // Stays kUnknown unless the verification itself runs, so a failed load or init is not taken for
  // a bad signature.
  IssuerKey result = IssuerKey::kUnknown;
  uint32_t certificateObject = 0, publicKey = 0;
  if (QXR_LoadUnverifiedCertificate(context, issuer, issuerLength, 0, 0, &certificateObject, &publicKey) == 0) {
    ZENC_ALGORITHM signature = {algorithm[0].data, nullptr, 0};
    if (QXR_VerifyInit(context, &signature, publicKey) == 0) {
      result = QXR_Verify(context, parts[0].data, parts[0].length, parts[2].data, parts[2].length) == 0
                   ? IssuerKey::kSigned
                   : IssuerKey::kNotSigned;
    }
    // Both objects exist once the load succeeds, so they are destroyed even when QXR_VerifyInit
    // fails, and before their context.
    QXR_DestroyObject(context, certificateObject);
    QXR_DestroyObject(context, publicKey);
  }
  QXR_DestroyContext(context);
  return result;
}

}  // namespace vriq::ca
