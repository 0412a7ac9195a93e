#ifndef VRIQ_VRIQ_RECORDS_H
#define VRIQ_VRIQ_RECORDS_H

/* Extension arguments of the certificate-issuing operations (organizational CA, server and
 * user certificates, certificates from requests). The caller owns them; the library only
 * reads them. Their flags belong to the PKI service and travel unchanged. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Key usage, basic constraints or the security attribute. A key-usage value is empty or
 * two bytes of X.509 key-usage bits in bit-string order (0x06 0x00: keyCertSign and
 * cRLSign). */
typedef struct VRIQ_Extension {
  uint32_t flags;
  uint32_t length;
  const uint8_t* data;
} VRIQ_Extension;

/* One subject alternative name. type: the GeneralName choice 0 to 8. For types 1, 2, 4 and 6
 * value is 16-bit text in host order (length even, in bytes); otherwise raw bytes. */
typedef struct VRIQ_AltName {
  uint16_t type;
  uint16_t length;
  const uint8_t* value;
} VRIQ_AltName;

/* Subject alternative names; numberOfNames 0 counts as absent. */
typedef struct VRIQ_ExtAltNames {
  uint32_t flags;
  uint16_t numberOfNames;
  const VRIQ_AltName* altNames;
} VRIQ_ExtAltNames;

/* A further extension, DER-encoded whole; a list ends with next NULL. */
typedef struct VRIQ_ASN1_Extensions {
  uint32_t flags;
  uint32_t length;
  const uint8_t* data;
  struct VRIQ_ASN1_Extensions* next;
} VRIQ_ASN1_Extensions;

#ifdef __cplusplus
}
#endif

#endif
