#ifndef VRIQ_USER_CERTS_USER_CRITERIA_H
#define VRIQ_USER_CERTS_USER_CRITERIA_H

// Search criteria of FindUserCertificates; a null pointer or a 0 number leaves a criterion
// out (the serial length counts only with a serial, the key-usage bits only with the test
// flag).

#include <cstdint>

#include "toolkit/x509/cx509.h"

namespace vriq::user {

struct CertCriteria {
  const uint8_t* serial;
  uint32_t serialLength;
  uint32_t keyAlgorithm;
  uint32_t minKeySize;
  uint32_t maxKeySize;
  uint32_t keyUsageTest;
  uint32_t keyUsage;  // low 16 bits: first bit-string octet high, second low
  const char16_t* issuerDN;
  const char16_t* subjectDN;
  int32_t time;
  uint32_t vendorID;  // applied to records only
  uint32_t status;    // likewise
};

// Every given certificate criterion holds for the decoded certificate.
[[nodiscard]] bool meetsCriteria(CX509& x509, const CertCriteria& c);

// The key-usage test on a DER BIT STRING of valueLength bytes: equality of the bit octets
// with the given bits under the mask of the unused bits.
[[nodiscard]] bool keyUsageMatches(const uint8_t* value, uint32_t valueLength, uint32_t bits);

}  // namespace vriq::user

#endif
