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

/* Key kinds (ZENC_ATTR_KEY_KIND). */
#define ZENC_KIND_LOCAL                 4u  /* a wrapping key of this provider, found by its identifier */
#define ZENC_KIND_SESSION               5u  /* the session key of a directory connection */
#define ZENC_KIND_DEFAULT_WRAPPING_KEY  6u

/* QXRX_GetPolicyInfo: the policy word of the session-key exchange. */
#define ZENC_POLICY_SESSION_ITEM      7u
#define ZENC_POLICY_SESSION_SELECTOR  0x440000u
/* The word both sides of the exchange require: X25519 agreement, HKDF-SHA256, AES-256 keys. */
#define ZENC_SESSION_POLICY           0x00010256u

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

/* General services: the module handle first. */
ZENC_API int32_t QXRX_GetInfo(uint32_t module, uint32_t item, void *info, uint32_t *infoLength);
ZENC_API int32_t QXRX_GetKMStrength(uint32_t module, uint32_t *strength);
ZENC_API int32_t QXRX_GetPartitionKey(uint32_t module, uint32_t context, const uint8_t *partition,
                                      uint32_t partitionLength, uint32_t flags, uint32_t *key);
ZENC_API int32_t QXRX_GetPolicyInfo(uint32_t module, uint32_t item, uint32_t selector, uint32_t *value,
                                    uint32_t *value2, uint32_t *value3, uint8_t *flag, uint32_t *length);
ZENC_API int32_t QXRX_GetRandom(uint32_t module, uint32_t context, uint8_t *buffer, uint32_t length);
ZENC_API int32_t QXRX_CreateContext(uint32_t module, uint32_t flags, uint32_t *context);
ZENC_API int32_t QXRX_DestroyContext(uint32_t module, uint32_t context);
ZENC_API int32_t QXRX_DestroyObject(uint32_t module, uint32_t context, uint32_t object);
ZENC_API int32_t QXRX_FindObjects(uint32_t module, uint32_t context, uint32_t *objects, uint32_t *count);
ZENC_API int32_t QXRX_FindObjectsInit(uint32_t module, uint32_t context, const ZENC_ATTRIBUTE *attributes,
                                      uint32_t count);
ZENC_API int32_t QXRX_GetAttributeValue(uint32_t module, uint32_t context, uint32_t object,
                                        ZENC_ATTRIBUTE *attributes, uint32_t count);
ZENC_API int32_t QXRX_SetNewIV(uint32_t module, uint32_t context, const uint8_t *iv, uint32_t ivLength);
ZENC_API int32_t QXRX_SetAttributeValue(uint32_t module, uint32_t context, uint32_t object,
                                        const ZENC_ATTRIBUTE *attributes, uint32_t count);
ZENC_API int32_t QXRX_GetAlgorithmInfo(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm);
ZENC_API int32_t QXRX_GetAlgorithmList(uint32_t module, void *list, uint32_t *length);
ZENC_API int32_t QXRX_GetMoreAlgorithmInfo(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                           void *info, uint32_t *infoLength);
ZENC_API int32_t QXRX_DataEncryptInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                      uint32_t key);
ZENC_API int32_t QXRX_InjectKey(uint32_t module, uint32_t context, const ZENC_ATTRIBUTE *attributes,
                                uint32_t count, uint32_t *key);
ZENC_API int32_t QXRX_ExtractKey(uint32_t module, uint32_t context, uint32_t key, uint8_t *output,
                                 uint32_t *outputLength);
ZENC_API int32_t QXRX_Encrypt(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                              uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_EncryptFinal(uint32_t module, uint32_t context, uint8_t *output,
                                   uint32_t *outputLength);
ZENC_API int32_t QXRX_EncryptRestart(uint32_t module, uint32_t context, uint32_t flags);
ZENC_API int32_t QXRX_EncryptUpdate(uint32_t module, uint32_t context, const uint8_t *data,
                                    uint32_t dataLength, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_DataDecryptInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                      uint32_t key);
ZENC_API int32_t QXRX_Decrypt(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                              uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_DecryptFinal(uint32_t module, uint32_t context, uint8_t *output,
                                   uint32_t *outputLength);
ZENC_API int32_t QXRX_DecryptRestart(uint32_t module, uint32_t context, uint32_t flags);
ZENC_API int32_t QXRX_DecryptUpdate(uint32_t module, uint32_t context, const uint8_t *data,
                                    uint32_t dataLength, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_Obfuscate(uint32_t module, uint32_t context, uint32_t flags, const uint8_t *data,
                                uint32_t dataLength, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_DeObfuscate(uint32_t module, uint32_t context, uint32_t flags, const uint8_t *data,
                                  uint32_t dataLength, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_DigestInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm);
ZENC_API int32_t QXRX_Digest(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                             uint8_t *digest, uint32_t *digestLength);
ZENC_API int32_t QXRX_DigestUpdate(uint32_t module, uint32_t context, const uint8_t *data,
                                   uint32_t dataLength);
ZENC_API int32_t QXRX_DigestFinal(uint32_t module, uint32_t context, uint8_t *digest, uint32_t *digestLength);
ZENC_API int32_t QXRX_DigestRestart(uint32_t module, uint32_t context);
ZENC_API int32_t QXRX_SignInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                               uint32_t privateKey);
ZENC_API int32_t QXRX_Sign(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                           uint8_t *signature, uint32_t *signatureLength);
ZENC_API int32_t QXRX_SignUpdate(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength);
ZENC_API int32_t QXRX_SignFinal(uint32_t module, uint32_t context, uint8_t *signature,
                                uint32_t *signatureLength);
ZENC_API int32_t QXRX_SignRestart(uint32_t module, uint32_t context, uint32_t flags);
ZENC_API int32_t QXRX_SignRecoverInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                      uint32_t privateKey);
ZENC_API int32_t QXRX_SignRecover(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                                  uint8_t *signature, uint32_t *signatureLength);
ZENC_API int32_t QXRX_SignRecoverRestart(uint32_t module, uint32_t context, uint32_t flags);
ZENC_API int32_t QXRX_VerifyInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                 uint32_t publicKey);
ZENC_API int32_t QXRX_Verify(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                             const uint8_t *signature, uint32_t signatureLength);
ZENC_API int32_t QXRX_VerifyUpdate(uint32_t module, uint32_t context, const uint8_t *data,
                                   uint32_t dataLength);
ZENC_API int32_t QXRX_VerifyFinal(uint32_t module, uint32_t context, const uint8_t *signature,
                                  uint32_t signatureLength);
ZENC_API int32_t QXRX_VerifyRestart(uint32_t module, uint32_t context, uint32_t flags);
ZENC_API int32_t QXRX_VerifyRecoverInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                        uint32_t publicKey);
ZENC_API int32_t QXRX_VerifyRecover(uint32_t module, uint32_t context, const uint8_t *signature,
                                    uint32_t signatureLength, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_VerifyRecoverRestart(uint32_t module, uint32_t context, uint32_t flags);
ZENC_API int32_t QXRX_PacketSignInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                     uint32_t privateKey);
ZENC_API int32_t QXRX_PacketSign(uint32_t module, uint32_t context, uint32_t flags, const uint8_t *data,
                                 uint32_t dataLength, uint8_t *signature, uint32_t *signatureLength);
ZENC_API int32_t QXRX_PacketReplySign(uint32_t module, uint32_t context, uint32_t flags, const uint8_t *data,
                                      uint32_t dataLength, uint8_t *signature, uint32_t *signatureLength);
ZENC_API int32_t QXRX_PacketReSign(uint32_t module, uint32_t context, uint32_t flags, const uint8_t *data,
                                   uint32_t dataLength, uint8_t *signature, uint32_t *signatureLength);
ZENC_API int32_t QXRX_pbeEncrypt(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                 const uint8_t *password, const uint8_t *data, uint32_t dataLength,
                                 uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_pbeDecrypt(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                 const uint8_t *password, const uint8_t *data, uint32_t dataLength,
                                 uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_pbeShroudPrivateKey(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                          const uint8_t *password, uint32_t privateKey, uint8_t *output,
                                          uint32_t *outputLength);
ZENC_API int32_t QXRX_pbeUnshroudPrivateKey(uint32_t module, uint32_t context,
                                            const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                                            const uint8_t *data, uint32_t dataLength,
                                            const ZENC_ATTRIBUTE *attributes, uint32_t count,
                                            uint32_t *privateKey);
ZENC_API int32_t QXRX_pbeSign(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                              const uint8_t *password, const uint8_t *data, uint32_t dataLength, uint8_t *mac,
                              uint32_t *macLength);
ZENC_API int32_t QXRX_pbeVerify(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                const uint8_t *password, const uint8_t *data, uint32_t dataLength,
                                const uint8_t *mac, uint32_t macLength);
ZENC_API int32_t QXRX_GenerateKey(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                  const ZENC_ATTRIBUTE *attributes, uint32_t count, uint32_t flags,
                                  uint32_t reserved, uint32_t *key);
ZENC_API int32_t QXRX_GenerateKeyPair(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                      const ZENC_ATTRIBUTE *publicAttributes, uint32_t publicCount,
                                      const ZENC_ATTRIBUTE *privateAttributes, uint32_t privateCount,
                                      uint32_t *publicKey, uint32_t *privateKey);
ZENC_API int32_t QXRX_GenerateKeyExchangeParameters(uint32_t module, uint32_t context,
                                                    const ZENC_ALGORITHM *algorithm, uint32_t bits,
                                                    const ZENC_ATTRIBUTE *attributes, uint32_t count,
                                                    uint32_t flags, uint8_t *output, uint32_t *outputLength,
                                                    uint32_t *key);
ZENC_API int32_t QXRX_KeyExchangePhase1(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                        uint32_t key, uint32_t flags, uint8_t *output,
                                        uint32_t *outputLength);
ZENC_API int32_t QXRX_KeyExchangePhase2(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                        uint32_t key, const uint8_t *peerValue, uint32_t peerLength,
                                        const ZENC_ATTRIBUTE *attributes, uint32_t count, uint32_t flags,
                                        uint32_t reserved, uint32_t *secretKey);
ZENC_API int32_t QXRX_WrapKey(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                              uint32_t selector, uint32_t reserved, uint32_t wrappingKey, uint32_t key,
                              uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_UnwrapKey(uint32_t module, uint32_t context, uint32_t wrappingKey,
                                const uint8_t *wrapped, uint32_t wrappedLength, uint32_t *key);
ZENC_API int32_t QXRX_UnwrapSessionKey(uint32_t module, uint32_t context, const uint8_t *wrapped,
                                       uint32_t wrappedLength, uint32_t *key);
ZENC_API int32_t QXRX_LoadTolmarkSessionKey(uint32_t module, uint32_t context, uint32_t connection,
                                            uint32_t *key);
ZENC_API int32_t QXRX_GenerateCertificate(uint32_t module, uint32_t context,
                                          const ZENC_ALGORITHM *signatureAlgorithm, uint32_t signingKey,
                                          const uint8_t *issuerCertificate, uint32_t issuerLength,
                                          const uint8_t *subjectTemplate, uint32_t templateLength,
                                          uint32_t flags, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_GenerateCertificateFromRequest(uint32_t module, uint32_t context,
                                                     const ZENC_ALGORITHM *signatureAlgorithm,
                                                     uint32_t signingKey, const uint8_t *issuerCertificate,
                                                     uint32_t issuerLength, const uint8_t *request,
                                                     uint32_t requestLength, uint32_t flags, uint8_t *output,
                                                     uint32_t *outputLength);
ZENC_API int32_t QXRX_GenerateCertificateFromNSRequest(uint32_t module, uint32_t context,
                                                       const ZENC_ALGORITHM *signatureAlgorithm,
                                                       uint32_t signingKey, const uint8_t *issuerCertificate,
                                                       uint32_t issuerLength, const uint8_t *request,
                                                       uint32_t requestLength, uint32_t flags,
                                                       uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_LoadCertificate(uint32_t module, uint32_t context, const uint8_t *certificate,
                                      uint32_t certificateLength, uint32_t issuerCertificate, uint32_t flags,
                                      uint32_t reserved, uint32_t *certificateObject, uint32_t *publicKey);
ZENC_API int32_t QXRX_LoadSelfSignedCertificate(uint32_t module, uint32_t context, const uint8_t *certificate,
                                                uint32_t certificateLength, uint32_t flags, uint32_t reserved,
                                                uint32_t *certificateObject, uint32_t *publicKey);
ZENC_API int32_t QXRX_LoadUnverifiedCertificate(uint32_t module, uint32_t context, const uint8_t *certificate,
                                                uint32_t certificateLength, uint32_t flags, uint32_t reserved,
                                                uint32_t *certificateObject, uint32_t *publicKey);
ZENC_API int32_t QXRX_GetCertificate(uint32_t module, uint32_t context, uint32_t certificateObject,
                                     uint32_t flags, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_GetLocalCertificate(uint32_t module, uint32_t context, uint32_t certificateObject,
                                          uint32_t flags, uint8_t *output, uint32_t *outputLength);
ZENC_API int32_t QXRX_LoadPFXPrivateKeyWithPassword(uint32_t module, uint32_t context,
                                                    const uint8_t *password, const uint8_t *pfx,
                                                    uint32_t pfxLength, uint32_t *keys, uint32_t *keyCount);
ZENC_API int32_t QXRX_LoadPFXCertificateWithPassword(uint32_t module, uint32_t context,
                                                     const uint8_t *password, const uint8_t *pfx,
                                                     uint32_t pfxLength, uint32_t *certificates,
                                                     uint32_t *certificateCount, uint32_t *publicKeys,
                                                     uint32_t *publicKeyCount);

/* SSL support: the module handle first. */
ZENC_API int32_t SSLX_CalcMAC(uint32_t module, uint32_t context, uint32_t macKey, const uint8_t *sequence,
                              uint8_t contentType, const uint8_t *data, uint32_t dataLength, uint8_t *mac);
ZENC_API int32_t SSLX_ComputeKeys(uint32_t module, uint32_t context, const uint8_t *material,
                                  uint32_t materialLength);
ZENC_API int32_t SSLX_DestroySSLKeys(uint32_t module, uint32_t context);
ZENC_API int32_t SSLX_GenerateClientNonce(uint32_t module, uint32_t context, uint8_t *nonce,
                                          uint32_t nonceLength);
ZENC_API int32_t SSLX_GenerateServerNonce(uint32_t module, uint32_t context, uint8_t *nonce,
                                          uint32_t nonceLength);
ZENC_API int32_t SSLX_GenerateSessionID(uint32_t module, uint32_t context, uint8_t *sessionID,
                                        uint32_t sessionIDLength);
ZENC_API int32_t SSLX_GetHandshakeHashes(uint32_t module, uint32_t context, uint8_t *md5Hash,
                                         uint32_t *md5Length, uint8_t *shaHash, uint32_t *shaLength);
ZENC_API int32_t SSLX_PKCS1_PrivateDecrypt(uint32_t module, uint32_t context, uint32_t privateKey,
                                           uint8_t *data, uint32_t *dataLength);
ZENC_API int32_t SSLX_PKCS1_PublicEncrypt(uint32_t module, uint32_t context, uint8_t *data,
                                          uint32_t *dataLength);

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
