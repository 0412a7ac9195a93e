#ifndef KVR_SERVICES_SESSION_TEST_CONTROLS_H
#define KVR_SERVICES_SESSION_TEST_CONTROLS_H

/* Test controls of the servers' session-key service, exported by the stand-in's faces
 * (libkvrsdk.so, libqloader.so) beside the other test controls. Not part of any real
 * directory client. Keys go in and out as PKCS#8 DER. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* on != 0 offers the extension "Talvor_PRXDFM" again, 0 takes it away. */
int32_t KVRTestSessionKeyService(uint32_t on);
/* 1 when the server-side connection holds a session key (exchange type 0), else 0. */
int32_t KVRTestHasSessionKey(uint32_t connection);
/* The server wraps a key for the connection as its key verbs will. */
int32_t KVRTestServerWrapKey(uint32_t connection, const uint8_t* pkcs8, uint32_t length, uint8_t* blob,
                             uint32_t* blobLength);
/* The server unwraps a blob it received on the connection. */
int32_t KVRTestServerUnwrapKey(uint32_t connection, const uint8_t* blob, uint32_t length, uint8_t* pkcs8,
                               uint32_t* pkcs8Length);

#ifdef __cplusplus
}
#endif

#endif
