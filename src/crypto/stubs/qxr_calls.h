#ifndef VRIQ_CRYPTO_STUBS_QXR_CALLS_H
#define VRIQ_CRYPTO_STUBS_QXR_CALLS_H

// One stub per provider call (besides start, stop and the context calls of
// crypto/qxr_stubs.h): the provider's argument list without the module handle, which the
// stub supplies. Each answers QXR_ERR_NOT_INITIALIZED while the client is stopped, and
// otherwise the provider's result, unchanged, with the call lock held around the call.

#include <cstdint>

#include "crypto/qxr_stubs.h"
#include "zenc/qxrx.h"

int32_t QXR_GetInfo(uint32_t item, void *info, uint32_t *infoLength);
int32_t QXR_GetKMStrength(uint32_t *strength);
int32_t QXR_GetPartitionKey(uint32_t context, const uint8_t *partition, uint32_t partitionLength,
                            uint32_t flags, uint32_t *key);
int32_t QXR_GetPolicyInfo(uint32_t item, uint32_t selector, uint32_t *value, uint32_t *value2,
                          uint32_t *value3, uint8_t *flag, uint32_t *length);
int32_t QXR_GetRandom(uint32_t context, uint8_t *buffer, uint32_t length);
int32_t QXR_DestroyObject(uint32_t context, uint32_t object);
int32_t QXR_FindObjects(uint32_t context, uint32_t *objects, uint32_t *count);
int32_t QXR_FindObjectsInit(uint32_t context, const ZENC_ATTRIBUTE *attributes, uint32_t count);
int32_t QXR_GetAttributeValue(uint32_t context, uint32_t object, ZENC_ATTRIBUTE *attributes, uint32_t count);
int32_t QXR_SetNewIV(uint32_t context, const uint8_t *iv, uint32_t ivLength);
int32_t QXR_SetAttributeValue(uint32_t context, uint32_t object, const ZENC_ATTRIBUTE *attributes,
                              uint32_t count);
int32_t QXR_GetAlgorithmInfo(uint32_t context, const ZENC_ALGORITHM *algorithm);
int32_t QXR_GetAlgorithmList(void *list, uint32_t *length);
int32_t QXR_GetMoreAlgorithmInfo(uint32_t context, const ZENC_ALGORITHM *algorithm, void *info,
                                 uint32_t *infoLength);
int32_t QXR_DataEncryptInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key);
int32_t QXR_InjectKey(uint32_t context, const ZENC_ATTRIBUTE *attributes, uint32_t count, uint32_t *key);
int32_t QXR_ExtractKey(uint32_t context, uint32_t key, uint8_t *output, uint32_t *outputLength);
int32_t QXR_Encrypt(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                    uint32_t *outputLength);
int32_t QXR_EncryptFinal(uint32_t context, uint8_t *output, uint32_t *outputLength);
int32_t QXR_EncryptRestart(uint32_t context, uint32_t flags);
int32_t QXR_EncryptUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                          uint32_t *outputLength);
int32_t QXR_DataDecryptInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key);
int32_t QXR_Decrypt(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                    uint32_t *outputLength);
int32_t QXR_DecryptFinal(uint32_t context, uint8_t *output, uint32_t *outputLength);
int32_t QXR_DecryptRestart(uint32_t context, uint32_t flags);
int32_t QXR_DecryptUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                          uint32_t *outputLength);
int32_t QXR_Obfuscate(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                      uint8_t *output, uint32_t *outputLength);
int32_t QXR_DeObfuscate(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                        uint8_t *output, uint32_t *outputLength);
int32_t QXR_DigestInit(uint32_t context, const ZENC_ALGORITHM *algorithm);
int32_t QXR_Digest(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *digest,
                   uint32_t *digestLength);
int32_t QXR_DigestUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength);
int32_t QXR_DigestFinal(uint32_t context, uint8_t *digest, uint32_t *digestLength);
int32_t QXR_DigestRestart(uint32_t context);
int32_t QXR_SignInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t privateKey);
int32_t QXR_Sign(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *signature,
                 uint32_t *signatureLength);
int32_t QXR_SignUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength);
int32_t QXR_SignFinal(uint32_t context, uint8_t *signature, uint32_t *signatureLength);
int32_t QXR_SignRestart(uint32_t context, uint32_t flags);
int32_t QXR_SignRecoverInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t privateKey);
int32_t QXR_SignRecover(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *signature,
                        uint32_t *signatureLength);
int32_t QXR_SignRecoverRestart(uint32_t context, uint32_t flags);
int32_t QXR_VerifyInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t publicKey);
int32_t QXR_Verify(uint32_t context, const uint8_t *data, uint32_t dataLength, const uint8_t *signature,
                   uint32_t signatureLength);
int32_t QXR_VerifyUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength);
int32_t QXR_VerifyFinal(uint32_t context, const uint8_t *signature, uint32_t signatureLength);
int32_t QXR_VerifyRestart(uint32_t context, uint32_t flags);
int32_t QXR_VerifyRecoverInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t publicKey);
int32_t QXR_VerifyRecover(uint32_t context, const uint8_t *signature, uint32_t signatureLength,
                          uint8_t *output, uint32_t *outputLength);
int32_t QXR_VerifyRecoverRestart(uint32_t context, uint32_t flags);
int32_t QXR_PacketSignInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t privateKey);
int32_t QXR_PacketSign(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                       uint8_t *signature, uint32_t *signatureLength);
int32_t QXR_PacketReplySign(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                            uint8_t *signature, uint32_t *signatureLength);
int32_t QXR_PacketReSign(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                         uint8_t *signature, uint32_t *signatureLength);
int32_t QXR_pbeEncrypt(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                       const uint8_t *data, uint32_t dataLength, uint8_t *output, uint32_t *outputLength);
int32_t QXR_pbeDecrypt(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                       const uint8_t *data, uint32_t dataLength, uint8_t *output, uint32_t *outputLength);
int32_t QXR_pbeShroudPrivateKey(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                                uint32_t privateKey, uint8_t *output, uint32_t *outputLength);
int32_t QXR_pbeUnshroudPrivateKey(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                                  const uint8_t *data, uint32_t dataLength, const ZENC_ATTRIBUTE *attributes,
                                  uint32_t count, uint32_t *privateKey);
int32_t QXR_pbeSign(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                    const uint8_t *data, uint32_t dataLength, uint8_t *mac, uint32_t *macLength);
int32_t QXR_pbeVerify(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                      const uint8_t *data, uint32_t dataLength, const uint8_t *mac, uint32_t macLength);
int32_t QXR_GenerateKey(uint32_t context, const ZENC_ALGORITHM *algorithm, const ZENC_ATTRIBUTE *attributes,
                        uint32_t count, uint32_t flags, uint32_t reserved, uint32_t *key);
int32_t QXR_GenerateKeyPair(uint32_t context, const ZENC_ALGORITHM *algorithm,
                            const ZENC_ATTRIBUTE *publicAttributes, uint32_t publicCount,
                            const ZENC_ATTRIBUTE *privateAttributes, uint32_t privateCount,
                            uint32_t *publicKey, uint32_t *privateKey);
int32_t QXR_GenerateKeyExchangeParameters(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t bits,
                                          const ZENC_ATTRIBUTE *attributes, uint32_t count, uint32_t flags,
                                          uint8_t *output, uint32_t *outputLength, uint32_t *key);
int32_t QXR_KeyExchangePhase1(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key, uint32_t flags,
                              uint8_t *output, uint32_t *outputLength);
int32_t QXR_KeyExchangePhase2(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key,
                              const uint8_t *peerValue, uint32_t peerLength, const ZENC_ATTRIBUTE *attributes,
                              uint32_t count, uint32_t flags, uint32_t reserved, uint32_t *secretKey);
int32_t QXR_WrapKey(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t selector, uint32_t reserved,
                    uint32_t wrappingKey, uint32_t key, uint8_t *output, uint32_t *outputLength);
int32_t QXR_UnwrapKey(uint32_t context, uint32_t wrappingKey, const uint8_t *wrapped, uint32_t wrappedLength,
                      uint32_t *key);
int32_t QXR_UnwrapSessionKey(uint32_t context, const uint8_t *wrapped, uint32_t wrappedLength, uint32_t *key);
int32_t QXR_LoadTolmarkSessionKey(uint32_t context, uint32_t connection, uint32_t *key);
int32_t QXR_GenerateCertificate(uint32_t context, const ZENC_ALGORITHM *signatureAlgorithm,
                                uint32_t signingKey, const uint8_t *issuerCertificate, uint32_t issuerLength,
                                const uint8_t *subjectTemplate, uint32_t templateLength, uint32_t flags,
                                uint8_t *output, uint32_t *outputLength);
int32_t QXR_GenerateCertificateFromRequest(uint32_t context, const ZENC_ALGORITHM *signatureAlgorithm,
                                           uint32_t signingKey, const uint8_t *issuerCertificate,
                                           uint32_t issuerLength, const uint8_t *request,
                                           uint32_t requestLength, uint32_t flags, uint8_t *output,
                                           uint32_t *outputLength);
int32_t QXR_GenerateCertificateFromNSRequest(uint32_t context, const ZENC_ALGORITHM *signatureAlgorithm,
                                             uint32_t signingKey, const uint8_t *issuerCertificate,
                                             uint32_t issuerLength, const uint8_t *request,
                                             uint32_t requestLength, uint32_t flags, uint8_t *output,
                                             uint32_t *outputLength);
int32_t QXR_LoadCertificate(uint32_t context, const uint8_t *certificate, uint32_t certificateLength,
                            uint32_t issuerCertificate, uint32_t flags, uint32_t reserved,
                            uint32_t *certificateObject, uint32_t *publicKey);
int32_t QXR_LoadSelfSignedCertificate(uint32_t context, const uint8_t *certificate,
                                      uint32_t certificateLength, uint32_t flags, uint32_t reserved,
                                      uint32_t *certificateObject, uint32_t *publicKey);
int32_t QXR_LoadUnverifiedCertificate(uint32_t context, const uint8_t *certificate,
                                      uint32_t certificateLength, uint32_t flags, uint32_t reserved,
                                      uint32_t *certificateObject, uint32_t *publicKey);
int32_t QXR_GetCertificate(uint32_t context, uint32_t certificateObject, uint32_t flags, uint8_t *output,
                           uint32_t *outputLength);
int32_t QXR_GetLocalCertificate(uint32_t context, uint32_t certificateObject, uint32_t flags, uint8_t *output,
                                uint32_t *outputLength);
int32_t QXR_LoadPFXPrivateKeyWithPassword(uint32_t context, const uint8_t *password, const uint8_t *pfx,
                                          uint32_t pfxLength, uint32_t *keys, uint32_t *keyCount);
int32_t QXR_LoadPFXCertificateWithPassword(uint32_t context, const uint8_t *password, const uint8_t *pfx,
                                           uint32_t pfxLength, uint32_t *certificates,
                                           uint32_t *certificateCount, uint32_t *publicKeys,
                                           uint32_t *publicKeyCount);
int32_t SSL_CalcMAC(uint32_t context, uint32_t macKey, const uint8_t *sequence, uint8_t contentType,
                    const uint8_t *data, uint32_t dataLength, uint8_t *mac);
int32_t SSL_ComputeKeys(uint32_t context, const uint8_t *material, uint32_t materialLength);
int32_t SSL_DestroySSLKeys(uint32_t context);
int32_t SSL_GenerateClientNonce(uint32_t context, uint8_t *nonce, uint32_t nonceLength);
int32_t SSL_GenerateServerNonce(uint32_t context, uint8_t *nonce, uint32_t nonceLength);
int32_t SSL_GenerateSessionID(uint32_t context, uint8_t *sessionID, uint32_t sessionIDLength);
int32_t SSL_GetHandshakeHashes(uint32_t context, uint8_t *md5Hash, uint32_t *md5Length, uint8_t *shaHash,
                               uint32_t *shaLength);
int32_t SSL_PKCS1_PrivateDecrypt(uint32_t context, uint32_t privateKey, uint8_t *data, uint32_t *dataLength);
int32_t SSL_PKCS1_PublicEncrypt(uint32_t context, uint8_t *data, uint32_t *dataLength);

#endif
