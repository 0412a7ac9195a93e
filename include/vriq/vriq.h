#ifndef VRIQ_VRIQ_H
#define VRIQ_VRIQ_H

/* The C interface of the library, interface version 3.1.0.
 *
 * A caller creates a context with VRIQCreateContext and passes its handle first to every
 * other function. A handle is a 32-bit id, never 0 and never -1; -1 is what a failed
 * creation leaves in the caller's variable. A handle that is 0, -1, freed or never issued
 * answers VRIQ_ERR_NULL_HANDLE (-1272). One handle serves one thread at a time; different
 * handles may be used on different threads.
 *
 * Every function returns 0 or a negative completion code (vriq/vriq_codes.h). Outputs go
 * through pointers; an output pointer that is NULL is skipped. Strings are NUL-terminated
 * arrays of 16-bit units (VRIQ_UNIT) unless their type says char. Strings and buffers
 * handed out point into the context and stay valid until the next call of the same kind
 * or until the context is freed.
 *
 * libvriq.so exports three of these functions (VRIQGetKMOCertificateName,
 * VRIQGetHandleToUserKey, VRIQGetHandleToServerKey, marked VRIQ_EXPORT below) and the Java
 * natives; it runs init_code itself when it is loaded. Every other function here, and those
 * of core/cinterface/pki_interface.h, is reached from C or C++ through
 * build/lib/libvriq_static.a, after init_code (README, "Using the library"). */

#include <stdint.h>

#include "vriq/vriq_codes.h"
#include "vriq/vriq_version.h"
#include "vriq/vriq_records.h"

#ifdef __cplusplus
extern "C" {
typedef char16_t VRIQ_UNIT;
#else
#include <uchar.h>
typedef char16_t VRIQ_UNIT;
#endif

typedef int32_t VRIQ_HANDLE;
#define VRIQ_FAILED_HANDLE ((VRIQ_HANDLE)-1)

/* The few functions the shared object exports; every other one is for the library's own
 * bindings. */
#define VRIQ_EXPORT __attribute__((visibility("default")))

/* ---- start and stop (static archive only: the shared object runs them itself) ---- */

/* Binds the directory client and the platform services; once per process, before the first
 * context. fini_code undoes it after the last context is freed. */
void init_code(void);
void fini_code(void);

/* ---- contexts ---- */

/* *handle receives the new handle, or -1 when the context could not be made (its
 * construction code is returned). VRIQ_ERR_NO_MEMORY with *handle untouched when no
 * handle can be had at all. */
int32_t VRIQCreateContext(VRIQ_HANDLE* handle);
/* 0 and -1 are ignored. */
void VRIQFreeContext(VRIQ_HANDLE handle);
/* *version = 0x30100. */
int32_t VRIQVersionInfo(uint32_t* version);
/* The local server's tree and DN, found once per process. */
int32_t VRIQGetLocalServerInfo(const VRIQ_UNIT** treeName, const VRIQ_UNIT** serverDN);

/* ---- tree, identity, login, connections ---- */

int32_t VRIQSetDefaultDSContactServerDN(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN);
int32_t VRIQGetDefaultDSContactServerDN(VRIQ_HANDLE handle, const VRIQ_UNIT** serverDN);
int32_t VRIQSetTreeName(VRIQ_HANDLE handle, const VRIQ_UNIT* treeName);
int32_t VRIQDSLogin(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const char* password);
/* dsContext: a directory-client context of the caller whose identity the context takes. */
int32_t VRIQSetIdentity(VRIQ_HANDLE handle, uint32_t dsContext);
int32_t VRIQDSLogout(VRIQ_HANDLE handle);
int32_t VRIQDSConnectToAddress(VRIQ_HANDLE handle, uint32_t options, uint32_t addressType,
                               uint32_t addressLength, const void* address);
/* port: its low 16 bits; 0 is the default port 524. ipAddress: dotted IPv4 text. */
int32_t VRIQConnectToIPAddress(VRIQ_HANDLE handle, uint32_t options, uint32_t port,
                               const char* ipAddress, const VRIQ_UNIT** treeName,
                               const VRIQ_UNIT** serverDN);
int32_t VRIQDSLoginAsServer(VRIQ_HANDLE handle);
int32_t VRIQDeleteDSObject(VRIQ_HANDLE handle, const VRIQ_UNIT* dn);
int32_t VRIQDeleteObject(VRIQ_HANDLE handle, const VRIQ_UNIT* dn);
/* Seconds since 1970 (UTC). */
int32_t VRIQGetServerUTCTime(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t* utcTime);
int32_t VRIQGetHostServerDN(VRIQ_HANDLE handle, const VRIQ_UNIT* objectDN,
                            const VRIQ_UNIT** hostServerDN);

/* ---- servers ---- */

int32_t VRIQFindKeyGenServersForUser(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, uint32_t* count);
int32_t VRIQFindServersInContext(VRIQ_HANDLE handle, const VRIQ_UNIT* containerDN, uint32_t* count);
/* Entry index of the last server search; NULL names past the end. Always 0. */
int32_t VRIQServerNames(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** serverDN,
                        const VRIQ_UNIT** shortName);
int32_t VRIQGetPRXServiceName(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN,
                              const VRIQ_UNIT** prxServiceDN);
/* infoType 1 to 3. */
int32_t VRIQGetServerInfo(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t infoType,
                          uint32_t* keyGenerationAlgorithms, uint32_t* signingAlgorithms,
                          uint32_t* maxValidFrom, uint32_t* maxValidTo, uint32_t* caOperational,
                          uint32_t* pathLength, uint32_t* wrappingStrength, uint32_t* version);
/* Sizes for one algorithm bit of the last server information read. */
int32_t VRIQGetAlgorithmInfo(VRIQ_HANDLE handle, uint32_t algorithm, uint32_t* keyEncryptKeySize,
                             uint32_t* signingKeySize, uint32_t* dataEncryptKeySize);
int32_t VRIQGetServerIPAndDNSInfo(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t* count);
int32_t VRIQGetServerIPAddress(VRIQ_HANDLE handle, uint32_t index, uint16_t* addressLength,
                               const uint8_t** address, const VRIQ_UNIT** addressText,
                               uint16_t* dnsNameCount);
/* A DNS name of the address VRIQGetServerIPAddress selected last. */
int32_t VRIQGetServerDNSName(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** name);

/* ---- results kept in the context (always 0) ---- */

int32_t VRIQCSRInfo(VRIQ_HANDLE handle, uint32_t* size, const uint8_t** request);
int32_t VRIQCertInfo(VRIQ_HANDLE handle, uint32_t* size, const uint8_t** certificate);
/* Without the certificate output the size is that of the certificate selected last. */
int32_t VRIQChainCertInfo(VRIQ_HANDLE handle, uint32_t index, uint32_t* size,
                          const uint8_t** certificate);
int32_t VRIQAdditionalRootsInfo(VRIQ_HANDLE handle, uint32_t index, uint32_t* length,
                                const uint8_t** certificate);

/* ---- key material ---- */

/* The certificate name of a key material object, from its DN. */
VRIQ_EXPORT int32_t VRIQGetKMOCertificateName(VRIQ_HANDLE handle, const VRIQ_UNIT* kmoDN,
                                              const VRIQ_UNIT** certificateName);

/* ---- key handles ---- */

/* The logged-in user's key under the nickname, or the key of a server's key material object,
 * as a key object of the caller's crypto-services context (the caller owns it). A NULL
 * keyHandle is VRIQ_ERR_BAD_PARAMETER. */
VRIQ_EXPORT int32_t VRIQGetHandleToUserKey(VRIQ_HANDLE handle, const VRIQ_UNIT* nickname, uint32_t cryptoContext,
                                           uint32_t* keyHandle);
VRIQ_EXPORT int32_t VRIQGetHandleToServerKey(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN,
                                             const VRIQ_UNIT* certificateName, uint32_t cryptoContext,
                                             uint32_t* keyHandle);

#ifdef __cplusplus
}
#endif

#endif
