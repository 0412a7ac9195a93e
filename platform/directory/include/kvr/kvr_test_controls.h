#ifndef KVR_KVR_TEST_CONTROLS_H
#define KVR_KVR_TEST_CONTROLS_H

/* Test controls of the embedded directory's PKI services. Only the stand-in has them; they
 * let tests make a server misbehave in the ways a real one can, and see what it was sent.
 *
 * server: the entry id of a server object, or 0 for every server.
 * verb:   a PKI verb number, or KVR_TEST_VERB_PING for the server information request.
 * Every control returns 0, VRIQ_ERR_BAD_PARAMETER (-1214) for an argument it cannot use, or
 * VRIQ_ERR_FAILURE (-1253) when the store fails.
 * Controls hold until KVRTestResetControls; injections with times 0 hold until then too,
 * otherwise they serve the next `times` requests. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Function 93 subfunction 1 as a control target. */
#define KVR_TEST_VERB_PING 0xFFFF0001u

/* Steps of an Issue CRL for KVRTestAbortCrlIssueAt. */
#define KVR_TEST_CRL_COMMITTED 1u
#define KVR_TEST_CRL_FILE_WRITTEN 2u
#define KVR_TEST_CRL_FILE_RENAMED 3u

/* The values a server's PKI service reports in its server information. Key sizes are kept
 * per algorithm bit; the reply lists them for the set bits of keyGenerationAlgorithms,
 * from bit 0 upwards. */
typedef struct KVR_PkiConfig {
  uint32_t version;                 /* PKI service version, e.g. 0x20000 */
  uint32_t keyGenerationAlgorithms; /* bit 0: RSA */
  uint32_t signingAlgorithms;       /* signature-type flags: 4 sha1 ... 32 sha512 */
  uint32_t caState;                 /* 0: no CA here; bit 0 operational, bit 1 ... as the CA sets */
  uint32_t validFrom[3];            /* the three validity pairs */
  uint32_t validTo[3];
  uint32_t maxKeyEncryptKeySize[32];
  uint32_t maxSigningKeySize[32];
  uint32_t maxDataEncryptKeySize[32];
} KVR_PkiConfig;

/* KVRTestInjectCode: the next requests answer `code` without being served (for the ping the
 *   request itself fails with it; for a PKI verb it is the completion code of the reply).
 * KVRTestInjectClientCode: the next calls of the directory-client function named (for
 *   example "ZQCResolveName") answer `code` (not 0) without being run. Only the
 *   stand-alone client's exports (libkvrsdk.so) look at it; ZQCFreeContext is never refused.
 * KVRTestInjectTruncatedReply: the next replies are cut to their first keepBytes bytes.
 * KVRTestCapVersion: requests whose version word (the first u32 of the payload) is above
 *   maxVersion answer VRIQ_ERR_UNSUPPORTED (-1222); 0xFFFFFFFF lifts the cap.
 * KVRTestRecordRequests: keep (on != 0) or stop keeping the payloads of the requests; the
 *   ping keeps its 9 bytes. At most 4096 are kept.
 * KVRTestRecordedRequestCount / KVRTestRecordedRequest: read them back in arrival order;
 *   a buffer that is too small gives VRIQ_ERR_BUFFER_TOO_SMALL (-1213) with *length set.
 * KVRTestSetPkiConfig: stores the server's configuration (server must not be 0); NULL goes
 *   back to the defaults. KVRTestGetPkiConfig: what the server would report now.
 * KVRTestAbortCrlIssueAt: the next Issue CRL of this process that reaches the step ends the
 *   process at once, as kill -9 would: KVR_TEST_CRL_COMMITTED once the store's change is
 *   committed, KVR_TEST_CRL_FILE_WRITTEN once the file is written beside its name,
 *   KVR_TEST_CRL_FILE_RENAMED once it is renamed into place; 0 lifts it.
 * KVRTestResetControls: drops every control and every kept request (not the configurations).
 * KVRTestSetPasswordIterations: the iteration count of password hashes made from now on (0:
 *   the default); kept across KVRTestResetControls. */
#define KVR_TEST_CONTROL(ret, name, params, args) ret name params;
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL

#ifdef __cplusplus
}
#endif

#endif
