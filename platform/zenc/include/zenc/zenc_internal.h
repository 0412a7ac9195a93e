#ifndef ZENC_ZENC_INTERNAL_H
#define ZENC_ZENC_INTERNAL_H

/* Calls between the stand-ins (the toolkit hands key objects to and from the provider);
 * not part of the provider's interface. No module and no call lock: the caller names a
 * context that is open. */

#include <stddef.h>
#include <stdint.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "zenc/qxrx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new reference to the private key of a key object the context may use; NULL when the
 * context is not open or the object is not a private key. */
ZENC_API EVP_PKEY *ZENC_InternalPrivateKey(uint32_t context, uint32_t keyObject);

/* A new private key object of the context holding a reference to the key. 0, or
 * QXR_ERR_BAD_ARGUMENT (no such context, no key) or QXR_ERR_NO_MEMORY. */
ZENC_API int32_t ZENC_InternalAddPrivateKey(uint32_t context, EVP_PKEY *key, uint32_t *keyObject);

/* Opens a PFX of exactly length bytes under a UTF-8 password (passwordLength bytes, no
 * terminator needed), its MAC checked first. Hands back the first private key (NULL when
 * it has none) and every certificate in file order, both owned by the caller. 0,
 * QXR_ERR_1418 (wrong password or changed file), QXR_ERR_BAD_ARGUMENT, QXR_ERR_NO_MEMORY. */
ZENC_API int32_t ZENC_InternalOpenPfx(const char *password, size_t passwordLength, const uint8_t *pfx,
                                      uint32_t length, EVP_PKEY **key, STACK_OF(X509) **certificates);

#ifdef __cplusplus
}
#endif

#endif
