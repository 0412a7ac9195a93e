#ifndef ZENC_QXRX_TEST_H
#define ZENC_QXRX_TEST_H

/* Test controls of the crypto provider stand-in (not part of the provider's interface). */

#include <stdint.h>

#include "zenc/qxrx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* While result is nonzero, QXRX_Hello answers it and starts nothing; 0 restores normal starts. */
ZENC_API void QXRX_TestSetStartResult(int32_t result);
/* How many QXRX_Goodbye calls ended a started module since the process began. */
ZENC_API uint32_t QXRX_TestGoodbyeCount(void);
/* 1 while the module is started, else 0. */
ZENC_API uint32_t QXRX_TestModuleStarted(uint32_t module);
/* The key strength in bits the policy allows the password-based triple DES (168 at start). */
ZENC_API void QXRX_TestSetPbeStrength(uint32_t bits);

#ifdef __cplusplus
}
#endif

#endif
