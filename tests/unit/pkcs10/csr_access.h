#ifndef VRIQ_TESTS_UNIT_PKCS10_CSR_ACCESS_H
#define VRIQ_TESTS_UNIT_PKCS10_CSR_ACCESS_H

// The members of a decoded request that have no accessor.

#include "toolkit/pkcs10/pkcs10_csr.h"

struct PKCS10CSRTestAccess {
  static uint32_t version(const PKCS10CSR& c) { return c.mVersion; }
  static uint32_t keyAlgorithmType(const PKCS10CSR& c) { return c.mKeyAlgorithmType; }
  static uint32_t keySize(const PKCS10CSR& c) { return c.mKeySize; }
  static uint32_t signatureFlag(const PKCS10CSR& c) { return c.mSignatureAlgorithmFlag; }
};

#endif
