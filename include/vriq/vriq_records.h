#ifndef VRIQ_VRIQ_RECORDS_H
#define VRIQ_VRIQ_RECORDS_H

/* Extension arguments of the certificate-issuing operations (organizational CA, server and
 * user certificates, certificates from requests). The caller owns them; the library only
 * reads them. Their flags belong to the PKI service and travel unchanged. Types only: the
 * shared object exports nothing from this header. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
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

/* One certificate of a server's default set (VRIQCreateDefaultCertificates). In a caller's
 * list: flags 0x100 asks for the SSL certificate of the record's address, 0x200 for that of
 * its DNS name; IPAddress or DNSName names what to certify; retCode receives the outcome.
 * In the records the library keeps: the certificate name, address and DNS name it handled
 * and the result; flags 0. Texts are NUL-terminated 16-bit units in host order, or NULL;
 * reserved words are zero. */
typedef struct VRIQ_CertificateName {
  uint32_t flags;
  char16_t* certificateName;
  char16_t* IPAddress;
  char16_t* DNSName;
  int32_t retCode;
  uint32_t reserved[2];
  struct VRIQ_CertificateName* next;
} VRIQ_CertificateName;

/* A key identifier of a user key: its byte size with the zero unit, then the units in host
 * order (size / 2 of them), inline. */
typedef struct VRIQ_KEY_ID {
  uint32_t size;
  uint16_t identifier[1];
} VRIQ_KEY_ID;

/* Room for a key-ID list ("id1*id2*...", terminated): size is the capacity in bytes on
 * entry, the bytes used (or needed, after -1213) on return. */
typedef struct VRIQ_KEY_BUFFER {
  uint32_t size;
  uint16_t* buffer;
} VRIQ_KEY_BUFFER;

#ifdef __cplusplus
}
#endif

#endif
