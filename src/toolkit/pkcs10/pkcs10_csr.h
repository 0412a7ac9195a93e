#ifndef VRIQ_TOOLKIT_PKCS10_PKCS10_CSR_H
#define VRIQ_TOOLKIT_PKCS10_PKCS10_CSR_H

// A decoded PKCS#10 certificate request with an RSA key, signed with one of the signature
// algorithms certificates know. The object keeps no copy of the request: the modulus and
// exponent point into the caller's data, which must outlive their use. The accessors are
// meaningful only after a successful DecodeCSR; after an error the members hold what was
// decoded so far. One thread at a time per object.

#include <cstdint>

#include "toolkit/asn1/qasn1.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/oid/oid_text.h"

class PKCS10CSR {
 public:
  static constexpr uint32_t kKeyAlgorithmRSA = 1;

  PKCS10CSR() = default;
  ~PKCS10CSR() = default;
  PKCS10CSR(const PKCS10CSR&) = delete;
  PKCS10CSR& operator=(const PKCS10CSR&) = delete;

  // 0; VRIQ_ERR_NOT_READY for null data; VRIQ_ERR_DECODE for a malformed request;
  // VRIQ_ERR_UNSUPPORTED_ALGORITHM for a signature algorithm outside the known six or a key
  // other than RSA; VRIQ_ERR_BUFFER_TOO_SMALL or VRIQ_ERR_DECODE from an object identifier
  // without text form.
  int32_t DecodeCSR(const uint8_t* der, uint32_t length);

  const char16_t* GetSubjectName() const { return mSubjectName; }
  const char16_t* GetKeyAlgorithmOID() const { return mKeyAlgorithmText; }
  const QASN1_entryBlock* GetKeyModulus() const { return &mModulus; }
  const QASN1_entryBlock* GetKeyExponent() const { return &mExponent; }
  const char16_t* GetSignatureAlgorithmOID() const { return mSignatureAlgorithmText; }

 private:
  friend struct PKCS10CSRTestAccess;

  // Cleared at construction so that an accessor before any decode reads empty texts.
  uint32_t mVersion = 0;
  char16_t mSubjectName[kCertNameRoom] = {};
  uint32_t mKeyAlgorithmType = 0;
  char16_t mKeyAlgorithmText[QASN1_OID_TEXT_ROOM] = {};
  QASN1_entryBlock mModulus = {};
  QASN1_entryBlock mExponent = {};
  uint32_t mKeySize = 0;
  uint32_t mSignatureAlgorithmFlag = 0;
  char16_t mSignatureAlgorithmText[QASN1_OID_TEXT_ROOM] = {};
};

#endif
