#include "toolkit/pkcs10/pkcs10_csr.h"

#include <cstring>

#include "toolkit/x509/signature_algorithms.h"
#include "vriq/vriq_codes.h"

namespace {

const QASN1_templateEntry nextCertRequest[] = {
    {0, 0x00, QASN1_MANDATORY},  // certificationRequestInfo, whole
    {1, 0x30, QASN1_MANDATORY},  // signatureAlgorithm contents
    {2, 0x03, QASN1_MANDATORY},  // signature bits
    {0, 0x30, QASN1_END},
};
const QASN1_templateEntry nextCertRequestInfo[] = {
    {0, 0x02, QASN1_MANDATORY},  // version contents
    {1, 0x00, QASN1_MANDATORY},  // subject Name, whole
    {2, 0x00, QASN1_MANDATORY},  // subjectPKInfo, whole
    {3, 0xA0, QASN1_OPTIONAL},   // attributes, not read
    {0, 0x30, QASN1_END},
};
const QASN1_templateEntry nextSubjectPublicKeyInfo[] = {
    {0, 0x00, QASN1_MANDATORY},  // algorithm, whole
    {1, 0x03, QASN1_MANDATORY},  // subjectPublicKey bits
    {0, 0x30, QASN1_END},
};
const QASN1_templateEntry nextRSAPublicKey[] = {
    {0, 0x02, QASN1_MANDATORY},  // modulus contents
    {1, 0x02, QASN1_MANDATORY},  // publicExponent contents
    {0, 0x30, QASN1_END},
};

// The version INTEGER is kept by its first octet and must be shorter than this.
constexpr uint32_t kVersionLimit = 256;

// Bits of an unsigned big-endian number; 0 when it has no non-zero octet.
uint32_t bitsOf(const QASN1_entryBlock& number) {
  uint32_t i = 0;
  while (i < number.length && number.data[i] == 0) ++i;
  if (i == number.length) return 0;
  uint32_t top = 0;
  for (uint8_t v = number.data[i]; v != 0; v >>= 1) ++top;
  return 8 * (number.length - i - 1) + top;
}

}  // namespace

int32_t PKCS10CSR::DecodeCSR(const uint8_t* der, uint32_t length) {
  if (der == nullptr) return VRIQ_ERR_NOT_READY;

  QASN1_entryBlock request[3] = {};
  if (QASN1_decodePtrLen(der, length, request, nextCertRequest) != 0) return VRIQ_ERR_DECODE;

  // The AlgorithmIdentifier's contents begin with the algorithm's identifier.
  const QASN1_entryBlock& signatureAlgorithm = request[1];
  int32_t rc = QASN1_decode_OID_UnicodeLen(signatureAlgorithm.data, signatureAlgorithm.length,
                                           mSignatureAlgorithmText, QASN1_OID_TEXT_ROOM);
  if (rc != 0) return rc;
  mSignatureAlgorithmFlag = SignatureTypeFlag(
      signatureAlgorithm.data, QASN1_lengthBER(signatureAlgorithm.data, signatureAlgorithm.length));
  if (mSignatureAlgorithmFlag == 0) return VRIQ_ERR_UNSUPPORTED_ALGORITHM;

  QASN1_entryBlock info[4] = {};
  if (QASN1_decodePtrLen(request[0].data, request[0].length, info, nextCertRequestInfo) != 0)
    return VRIQ_ERR_DECODE;
  // An empty INTEGER has no first octet to keep.
  if (info[0].length == 0 || info[0].length >= kVersionLimit) return VRIQ_ERR_DECODE;
  mVersion = info[0].data[0];

  if (PKI_DecodeCertNames(info[1].data, info[1].length, mSubjectName, kCertNameRoom, nullptr) !=
      0)
    return VRIQ_ERR_DECODE;

  QASN1_entryBlock keyInfo[2] = {};
  if (QASN1_decodePtrLen(info[2].data, info[2].length, keyInfo, nextSubjectPublicKeyInfo) != 0)
    return VRIQ_ERR_DECODE;
  // The identifier is read out of the AlgorithmIdentifier, whatever form its length has.
  QASN1_entryBlock algorithm = {};
  if (keyInfo[0].data[0] != 0x30 ||
      QASN1_decodeBERPtrLen(keyInfo[0].data, keyInfo[0].length, &algorithm) != 0)
    return VRIQ_ERR_DECODE;
  rc = QASN1_decode_OID_UnicodeLen(algorithm.data, algorithm.length, mKeyAlgorithmText,
                                   QASN1_OID_TEXT_ROOM);
  if (rc != 0) return rc;
  if (QASN1_lengthBER(algorithm.data, algorithm.length) != sizeof RSAEncryption ||
      std::memcmp(algorithm.data, RSAEncryption, sizeof RSAEncryption) != 0)
    return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  mKeyAlgorithmType = kKeyAlgorithmRSA;

  QASN1_entryBlock key[2] = {};
  if (QASN1_decodePtrLen(keyInfo[1].data, keyInfo[1].length, key, nextRSAPublicKey) != 0)
    return VRIQ_ERR_DECODE;
  mModulus = key[0];
  mExponent = key[1];
  mKeySize = bitsOf(mModulus);
  return 0;
}
