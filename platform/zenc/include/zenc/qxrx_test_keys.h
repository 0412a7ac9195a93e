#ifndef ZENC_QXRX_TEST_KEYS_H
#define ZENC_QXRX_TEST_KEYS_H

/* Test controls of the crypto provider stand-in for key material (not part of the
 * provider's interface): they take no call lock and need no module. */

#include <stdint.h>

#include "zenc/qxrx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A private key object of the context from PKCS#8 DER. */
ZENC_API int32_t QXRX_TestImportPrivateKey(uint32_t context, const uint8_t *der, uint32_t length, uint32_t *key);
/* A 32-byte secret key object of the context with the given attributes (number and byte rows). */
ZENC_API int32_t QXRX_TestImportSecretKey(uint32_t context, const uint8_t secret[32], const ZENC_ATTRIBUTE *attributes,
                                          uint32_t count, uint32_t *key);
/* The PKCS#8 DER of a private key object the context sees. */
ZENC_API int32_t QXRX_TestExportPrivateKey(uint32_t context, uint32_t key, uint8_t *der, uint32_t *length);
/* Number of objects the store holds now, process-wide ones included. */
ZENC_API uint32_t QXRX_TestObjectCount(void);

#ifdef __cplusplus
}
#endif

#endif
