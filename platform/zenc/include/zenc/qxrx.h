#ifndef ZENC_QXRX_H
#define ZENC_QXRX_H

/* ZENC crypto provider. Every call answers 0 or a negative completion code of
 * vriq/vriq_codes.h. Handles (contexts, objects, keys, certificates) are u32 registry ids.
 *
 * A client starts with QXRX_Hello, giving the module handle with which it identifies itself
 * in every later QXRX_ and SSLX_ call, and the call lock it holds around each of those
 * calls. The provider releases that lock (through the unlock function) before it returns,
 * on every result except QXR_ERR_NOT_INITIALIZED: that result means the provider does not
 * know the module, did not touch the lock, and the caller releases it itself.
 * QXRX_Goodbye ends the module's use of the provider and releases its contexts.
 * The PRXDFMX_ calls take 0 in place of the module handle and no lock. */

#include <stdint.h>

#include "vriq/vriq_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZENC_API __attribute__((visibility("default")))

/* Attribute row. A number value has value == ZENC_NUMBER_VALUE and the number in length;
 * a byte value points at the bytes and gives their length (on a read: the room, and the
 * provider writes back the length it filled). reserved is 0. */
typedef struct ZENC_ATTRIBUTE {
  uint32_t type;
  void *value;
  uint32_t length;
  uint32_t reserved;
} ZENC_ATTRIBUTE;

#define ZENC_NUMBER_VALUE ((void *)(uintptr_t)1)

/* Attribute types in use. */
#define ZENC_ATTR_TOKEN          12u          /* always the number 1 */
#define ZENC_ATTR_KEY_KIND       10u          /* 4, 5 (session key) or 6 (default wrapping key) */
#define ZENC_ATTR_ALGORITHM_ID   0x80000010u  /* bytes */
#define ZENC_ATTR_KEY_ID         0x80000011u  /* bytes */
#define ZENC_ATTR_CLASS          0u           /* 1 secret key, 2 private key, 3 public key, 4 certificate */
#define ZENC_ATTR_VALUE          0x11u        /* a certificate's DER */
#define ZENC_ATTR_USAGE          22u          /* key usage flags (a number) */
#define ZENC_ATTR_ISSUER_NAME    0x8000000du  /* a certificate's issuer, 16-bit text with its zero unit */
#define ZENC_ATTR_SUBJECT_NAME   0x80000023u  /* its subject, the same way */
#define ZENC_ATTR_ENCODING       0x8000001bu  /* a certificate's DER */

/* Usage flags (ZENC_ATTR_USAGE). */
#define ZENC_USAGE_VERIFY        0x10u

/* Key kinds (ZENC_ATTR_KEY_KIND). */
#define ZENC_KIND_LOCAL                 4u  /* a wrapping key of this provider, found by its identifier */
#define ZENC_KIND_SESSION               5u  /* the session key of a directory connection */
#define ZENC_KIND_DEFAULT_WRAPPING_KEY  6u

/* QXRX_GetPolicyInfo: the policy word of the session-key exchange. */
#define ZENC_POLICY_SESSION_ITEM      7u
#define ZENC_POLICY_SESSION_SELECTOR  0x440000u
/* The word both sides of the exchange require: X25519 agreement, HKDF-SHA256, AES-256 keys. */
#define ZENC_SESSION_POLICY           0x00010256u
/* QXRX_GetPolicyInfo: the key strength in bits (value) that the policy allows a
 * password-based algorithm; the item is the last arc of its PKCS#12 identifier
 * (1.2.840.113549.1.12.1.n). */
#define ZENC_POLICY_STRENGTH_SELECTOR 0x40000u
#define ZENC_POLICY_ITEM_PBE_3DES     3u

typedef struct ZENC_PARAMETER_DATA {
  uint32_t type;
  uint32_t value;  /* a number, or the length of the bytes at data */
  void *data;
} ZENC_PARAMETER_DATA;

/* Parameter block: count entries follow the count. */
typedef struct ZENC_PARAMETER_BLOCK {
  uint32_t count;
  ZENC_PARAMETER_DATA entries[];
} ZENC_PARAMETER_BLOCK;

#define ZENC_PARAM_IV 0x80000004u  /* initialisation vector, 8 bytes */
#define ZENC_PARAM_SALT 0x80000007u        /* password-based algorithms: the salt (bytes) */
#define ZENC_PARAM_ITERATIONS 0x00000008u  /* and the iteration count (a number in value) */

/* An algorithm: DER AlgorithmIdentifier OID (tag and length included), parameters or NULL,
 * and the parameter block's length in bytes (0 without one). */
typedef struct ZENC_ALGORITHM {
  const uint8_t *algorithmId;
  const ZENC_PARAMETER_BLOCK *parameters;
  uint32_t parametersLength;
} ZENC_ALGORITHM;

typedef void (*QXRX_UnlockFunction)(void *callLock);

/* Start-up results of QXRX_Hello besides 0. */
#define QXRX_START_NO_MEMORY     (-1)  /* the registry could not grow */
#define QXRX_START_ALREADY_KNOWN (-2)  /* the module handle is already started */
#define QXRX_START_BAD_LOCK      (-4)  /* a lock without an unlock function, or the reverse */
#define QXRX_START_BAD_MODULE    (-5)  /* module handle 0 */

ZENC_API int32_t QXRX_Hello(uint32_t module, void *callLock, QXRX_UnlockFunction unlock);
ZENC_API int32_t QXRX_Goodbye(uint32_t module);

/* Number of live contexts of a module (for tests and diagnostics; takes no lock). */
ZENC_API uint32_t QXRX_ContextCount(uint32_t module);

/* The context calls: the module handle first. */
ZENC_API int32_t QXRX_CreateContext(uint32_t module, uint32_t flags, uint32_t *context);
ZENC_API int32_t QXRX_DestroyContext(uint32_t module, uint32_t context);

/* Every other QXRX_ and SSLX_ call, from one list: the module handle first, then the
 * parameters of its line in zenc/qxrx_calls.def. */
#define ZENC_UNPACK(...) __VA_ARGS__
#define ZENC_CALL(family, name, state, params, args) \
  ZENC_API int32_t family##X_##name(uint32_t module, ZENC_UNPACK params);
#include "zenc/qxrx_calls.def"
#undef ZENC_CALL

/* Session-key messages; the first argument is 0, the second the directory connection by
 * which the provider keeps one session key per connection. */
ZENC_API int32_t PRXDFMX_GetSessionKeyMessage(uint32_t zero, uint32_t connection, const uint8_t *publicKey,
                                              uint32_t publicKeyLength, uint8_t *message, uint32_t *messageLength,
                                              uint8_t flag);
ZENC_API int32_t PRXDFMX_GetSessionKeyMessageGeneric(uint32_t zero, uint32_t connection, uint32_t type,
                                                     const uint8_t *publicKey, uint32_t publicKeyLength,
                                                     uint8_t *message, uint32_t *messageLength, uint8_t flag);
ZENC_API int32_t PRXDFMX_PutSessionKeyMessage(uint32_t zero, uint32_t connection, const uint8_t *message,
                                              uint32_t messageLength);
ZENC_API int32_t PRXDFMX_PutSessionKeyMessageGeneric(uint32_t zero, uint32_t connection, uint32_t type,
                                                     const uint8_t *message, uint32_t messageLength);
ZENC_API int32_t PRXDFMX_FinishSessionKey(uint32_t zero, uint32_t connection);
ZENC_API int32_t PRXDFMX_FinishSessionKeyGeneric(uint32_t zero, uint32_t connection, uint32_t type);

#ifdef __cplusplus
}
#endif

#endif
