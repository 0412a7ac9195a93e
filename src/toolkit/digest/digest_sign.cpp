/*
 * Runs digest, signing and verification as an init call followed by the operation on the same
 * provider context. Signature algorithms come from a shared table, looked up by type flag or by
 * encoded identifier, while the digest algorithm comes straight from the caller.
 * checkSignatureWithCertificate creates and destroys a context of its own; the other provider
 * functions work in the caller's. Provider errors are handed back unchanged, and basic_mmh is
 * plain arithmetic that needs no provider.
 */
#include "toolkit/digest/digest_sign.h"

#include <cstring>
#include <new>

#include "core/trace/trace.h"
#include "crypto/stubs/qxr_calls.h"
#include "toolkit/x509/signature_algorithms.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kTraceCategory = 242;

// The result borrows the row's identifier bytes and carries no parameters.
ZENC_ALGORITHM algorithmOf(const SignatureAlgorithm& row) { return {row.der, nullptr, 0}; }

// A message whose code goes along as an argument the text does not show.
void traceWithCode(const char* text, int32_t rc) {
  const char* format = text;
  TraceConvert(kTraceCategory, format, rc);
}

}  // namespace

int32_t sha1_hash_message(uint32_t context, const uint8_t* digestAlgorithm, uint32_t dataLength, const uint8_t* data,
                          uint32_t* digestLength, uint8_t* digest) {
  ZENC_ALGORITHM algorithm = {digestAlgorithm, nullptr, 0};
  int32_t rc = QXR_DigestInit(context, &algorithm);
  if (rc != 0) return rc;
  return QXR_Digest(context, data, dataLength, digest, digestLength);
}

// An unknown signature type is an error here, whereas signData falls back to a default algorithm.
int32_t signObject(uint32_t context, uint32_t signatureType, uint32_t privateKey, const uint8_t* data,
                   uint32_t dataLength, uint8_t* signature, uint32_t* signatureLength) {
  const SignatureAlgorithm* row = FindSignatureAlgorithm(signatureType);
  if (row == nullptr) return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  ZENC_ALGORITHM algorithm = algorithmOf(*row);
  int32_t rc = QXR_SignInit(context, &algorithm, privateKey);
  if (rc != 0) return rc;
  return QXR_Sign(context, data, dataLength, signature, signatureLength);
}

// Loads the certificate into a temporary context, picks the table row whose identifier equals
// signatureAlgorithm, and verifies with the certificate's public key. The provider does not
// validate the certificate itself on this path, so 0 speaks only for the signature.
int32_t checkSignatureWithCertificate(const uint8_t* certificate, uint32_t certificateLength,
                                      const uint8_t* signatureAlgorithm, const uint8_t* data, uint32_t dataLength,
                                      const uint8_t* signature, uint32_t signatureLength) {
  uint32_t context = 0;
  int32_t rc = QXR_CreateContext(0, &context);
  if (rc != 0) return rc;
  uint32_t certificateObject = 0, publicKey = 0;
  bool haveCertificate = false, haveKey = false;
  rc = QXR_LoadUnverifiedCertificate(context, certificate, certificateLength, 0, 0, &certificateObject, &publicKey);
  if (rc == 0) {
    haveCertificate = haveKey = true;
    // The identifier's own length decides how much of it is read: never past its element.
    const SignatureAlgorithm* match = nullptr;
    // Accepts an object identifier (tag 0x06) with a one-byte length. For 06 09 followed by nine
    // bytes, length becomes 2 + 9 = 11, and only a table row of 11 bytes is compared.
    if (signatureAlgorithm != nullptr && signatureAlgorithm[0] == 0x06 && signatureAlgorithm[1] < 0x80) {
      const uint32_t length = 2u + signatureAlgorithm[1];
      for (const SignatureAlgorithm& row : kSignatureAlgorithms) {
        if (length == row.derLength && std::memcmp(signatureAlgorithm, row.der, row.derLength) == 0) {
          match = &row;
          break;
        }
      }
    }
    if (match == nullptr) {
      rc = VRIQ_ERR_UNSUPPORTED_ALGORITHM;
    } else {
      ZENC_ALGORITHM algorithm = algorithmOf(*match);
      rc = QXR_VerifyInit(context, &algorithm, publicKey);
      if (rc == 0) rc = QXR_Verify(context, data, dataLength, signature, signatureLength);
    }
  }
  // Reached after success and failure alike. The results of the destroy calls are dropped so that
  // rc still tells how the verification went.
  if (haveCertificate) QXR_DestroyObject(context, certificateObject);
  if (haveKey) QXR_DestroyObject(context, publicKey);
  QXR_DestroyContext(context);
  return rc;
}

// Signs in two steps: a call without a buffer asks for the size, then a second call writes the
// signature. The second call relies on the size query leaving the signing operation active.
int32_t signData(uint32_t context, uint32_t signatureType, const DataBlock* data, uint32_t privateKey,
                 DataBlock* signature) {
  TraceConvert(kTraceCategory, "Entering signData()....\n");
  // 0xFFFFFFFF is also what getWrappingKey stores before its search, so a key that was never found
  // is refused.
  if (signature == nullptr || privateKey == 0xFFFFFFFFu) return VRIQ_ERR_FAILURE;
  const SignatureAlgorithm* row = FindSignatureAlgorithm(signatureType);
  // Any type missing from the table is signed as SHA-1 with RSA.
  if (row == nullptr) row = FindSignatureAlgorithm(kSignatureSha1WithRsa);
  ZENC_ALGORITHM algorithm = algorithmOf(*row);
  const uint8_t* bytes = data ? data->data : nullptr;
  const uint32_t length = data ? data->length : 0;
  // The size query overwrites the block's length; a buffer the caller brought keeps its room,
  // so the signature never runs past it.
  const uint32_t room = signature->length;
  int32_t rc = QXR_SignInit(context, &algorithm, privateKey);
  if (rc != 0) {
    traceWithCode("signData: Unable to initialize QXR to sign the CSR\n", rc);
  } else if ((rc = QXR_Sign(context, bytes, length, nullptr, &signature->length)) != 0) {
    traceWithCode("signData: Unable to sign the CSR\n", rc);
  } else {
    if (signature->data != nullptr) {
      // With a caller's buffer of 512 bytes and a signature of 256, the query leaves 256 here; 512
      // is put back as the room, and the second call sets the final length.
      signature->length = room;
    } else {
      signature->data = new (std::nothrow) uint8_t[signature->length];
      if (signature->data == nullptr) {
        TraceConvert(kTraceCategory, "signData: Unable to allocate memory for signed hash\n");
        rc = VRIQ_ERR_NO_MEMORY;
      }
    }
    if (rc == 0 && (rc = QXR_Sign(context, bytes, length, signature->data, &signature->length)) != 0)
      traceWithCode("signData: Unable to sign the CSR\n", rc);
  }
  TraceConvert(kTraceCategory, "signData() completed.  rc = %d\n", rc);
  return rc;
}

int32_t getWrappingKey(uint32_t context, uint32_t* key) {
  TraceConvert(kTraceCategory, "Entering getWrappingKey...\n");
  *key = 0xFFFFFFFFu;
  ZENC_ATTRIBUTE rows[2] = {{ZENC_ATTR_TOKEN, ZENC_NUMBER_VALUE, 1, 0},
                            {ZENC_ATTR_KEY_KIND, ZENC_NUMBER_VALUE, ZENC_KIND_DEFAULT_WRAPPING_KEY, 0}};
  int32_t rc = QXR_FindObjectsInit(context, rows, 2);
  // Goes in as room for one handle and comes back as the number found. A search that succeeds with
  // no match therefore leaves rc at 0, and the count has to be tested separately.
  uint32_t count = 1;
  if (rc == 0) rc = QXR_FindObjects(context, key, &count);
  if (rc == 0 && count == 0) rc = vriq::digest::kNoWrappingKey;
  TraceConvert(kTraceCategory, "getWrappingKey: ccode = %d\n", rc);
  return rc;
}

// Sums the eight products and reduces the sum modulo 2^32 + 15 = 4294967311. With key[0] = 2^31,
// message[0] = 4 and zeros elsewhere, the sum is 2^33 and the result 2^33 - 4294967311 =
// 4294967281.
uint32_t basic_mmh(const uint32_t key[8], const uint32_t message[8]) {
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) sum += uint64_t(key[i]) * message[i];  // modulo 2^64
  const uint64_t p = (uint64_t(1) << 32) + 15;
  // The remainder can reach 2^32 + 14, one bit too wide, so the cast folds 2^32 through 2^32 + 14
  // onto 0 through 14.
  return static_cast<uint32_t>(sum % p);
}
