#include "crypto/stubs/qxr_calls.h"

#include "crypto/qxr_call.h"

using vriq::crypto::callProvider;

int32_t QXR_GetInfo(uint32_t item, void *info, uint32_t *infoLength) {
  return callProvider(&QXRX_GetInfo, item, info, infoLength);
}
int32_t QXR_GetKMStrength(uint32_t *strength) {
  return callProvider(&QXRX_GetKMStrength, strength);
}
int32_t QXR_GetPartitionKey(uint32_t context, const uint8_t *partition, uint32_t partitionLength,
                            uint32_t flags, uint32_t *key) {
  return callProvider(&QXRX_GetPartitionKey, context, partition, partitionLength, flags, key);
}
int32_t QXR_GetPolicyInfo(uint32_t item, uint32_t selector, uint32_t *value, uint32_t *value2,
                          uint32_t *value3, uint8_t *flag, uint32_t *length) {
  return callProvider(&QXRX_GetPolicyInfo, item, selector, value, value2, value3, flag, length);
}
int32_t QXR_GetRandom(uint32_t context, uint8_t *buffer, uint32_t length) {
  return callProvider(&QXRX_GetRandom, context, buffer, length);
}
int32_t QXR_DestroyObject(uint32_t context, uint32_t object) {
  return callProvider(&QXRX_DestroyObject, context, object);
}
int32_t QXR_FindObjects(uint32_t context, uint32_t *objects, uint32_t *count) {
  return callProvider(&QXRX_FindObjects, context, objects, count);
}
int32_t QXR_FindObjectsInit(uint32_t context, const ZENC_ATTRIBUTE *attributes, uint32_t count) {
  return callProvider(&QXRX_FindObjectsInit, context, attributes, count);
}
int32_t QXR_GetAttributeValue(uint32_t context, uint32_t object, ZENC_ATTRIBUTE *attributes, uint32_t count) {
  return callProvider(&QXRX_GetAttributeValue, context, object, attributes, count);
}
int32_t QXR_SetNewIV(uint32_t context, const uint8_t *iv, uint32_t ivLength) {
  return callProvider(&QXRX_SetNewIV, context, iv, ivLength);
}
int32_t QXR_SetAttributeValue(uint32_t context, uint32_t object, const ZENC_ATTRIBUTE *attributes,
                              uint32_t count) {
  return callProvider(&QXRX_SetAttributeValue, context, object, attributes, count);
}
int32_t QXR_GetAlgorithmInfo(uint32_t context, const ZENC_ALGORITHM *algorithm) {
  return callProvider(&QXRX_GetAlgorithmInfo, context, algorithm);
}
int32_t QXR_GetAlgorithmList(void *list, uint32_t *length) {
  return callProvider(&QXRX_GetAlgorithmList, list, length);
}
int32_t QXR_GetMoreAlgorithmInfo(uint32_t context, const ZENC_ALGORITHM *algorithm, void *info,
                                 uint32_t *infoLength) {
  return callProvider(&QXRX_GetMoreAlgorithmInfo, context, algorithm, info, infoLength);
}
int32_t QXR_DataEncryptInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key) {
  return callProvider(&QXRX_DataEncryptInit, context, algorithm, key);
}
int32_t QXR_InjectKey(uint32_t context, const ZENC_ATTRIBUTE *attributes, uint32_t count, uint32_t *key) {
  return callProvider(&QXRX_InjectKey, context, attributes, count, key);
}
int32_t QXR_ExtractKey(uint32_t context, uint32_t key, uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_ExtractKey, context, key, output, outputLength);
}
int32_t QXR_Encrypt(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                    uint32_t *outputLength) {
  return callProvider(&QXRX_Encrypt, context, data, dataLength, output, outputLength);
}
int32_t QXR_EncryptFinal(uint32_t context, uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_EncryptFinal, context, output, outputLength);
}
int32_t QXR_EncryptRestart(uint32_t context, uint32_t flags) {
  return callProvider(&QXRX_EncryptRestart, context, flags);
}
int32_t QXR_EncryptUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                          uint32_t *outputLength) {
  return callProvider(&QXRX_EncryptUpdate, context, data, dataLength, output, outputLength);
}
int32_t QXR_DataDecryptInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key) {
  return callProvider(&QXRX_DataDecryptInit, context, algorithm, key);
}
int32_t QXR_Decrypt(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                    uint32_t *outputLength) {
  return callProvider(&QXRX_Decrypt, context, data, dataLength, output, outputLength);
}
int32_t QXR_DecryptFinal(uint32_t context, uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_DecryptFinal, context, output, outputLength);
}
int32_t QXR_DecryptRestart(uint32_t context, uint32_t flags) {
  return callProvider(&QXRX_DecryptRestart, context, flags);
}
int32_t QXR_DecryptUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *output,
                          uint32_t *outputLength) {
  return callProvider(&QXRX_DecryptUpdate, context, data, dataLength, output, outputLength);
}
int32_t QXR_Obfuscate(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                      uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_Obfuscate, context, flags, data, dataLength, output, outputLength);
}
int32_t QXR_DeObfuscate(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                        uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_DeObfuscate, context, flags, data, dataLength, output, outputLength);
}
int32_t QXR_DigestInit(uint32_t context, const ZENC_ALGORITHM *algorithm) {
  return callProvider(&QXRX_DigestInit, context, algorithm);
}
int32_t QXR_Digest(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *digest,
                   uint32_t *digestLength) {
  return callProvider(&QXRX_Digest, context, data, dataLength, digest, digestLength);
}
int32_t QXR_DigestUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength) {
  return callProvider(&QXRX_DigestUpdate, context, data, dataLength);
}
int32_t QXR_DigestFinal(uint32_t context, uint8_t *digest, uint32_t *digestLength) {
  return callProvider(&QXRX_DigestFinal, context, digest, digestLength);
}
int32_t QXR_DigestRestart(uint32_t context) {
  return callProvider(&QXRX_DigestRestart, context);
}
int32_t QXR_SignInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t privateKey) {
  return callProvider(&QXRX_SignInit, context, algorithm, privateKey);
}
int32_t QXR_Sign(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *signature,
                 uint32_t *signatureLength) {
  return callProvider(&QXRX_Sign, context, data, dataLength, signature, signatureLength);
}
int32_t QXR_SignUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength) {
  return callProvider(&QXRX_SignUpdate, context, data, dataLength);
}
int32_t QXR_SignFinal(uint32_t context, uint8_t *signature, uint32_t *signatureLength) {
  return callProvider(&QXRX_SignFinal, context, signature, signatureLength);
}
int32_t QXR_SignRestart(uint32_t context, uint32_t flags) {
  return callProvider(&QXRX_SignRestart, context, flags);
}
int32_t QXR_SignRecoverInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t privateKey) {
  return callProvider(&QXRX_SignRecoverInit, context, algorithm, privateKey);
}
int32_t QXR_SignRecover(uint32_t context, const uint8_t *data, uint32_t dataLength, uint8_t *signature,
                        uint32_t *signatureLength) {
  return callProvider(&QXRX_SignRecover, context, data, dataLength, signature, signatureLength);
}
int32_t QXR_SignRecoverRestart(uint32_t context, uint32_t flags) {
  return callProvider(&QXRX_SignRecoverRestart, context, flags);
}
int32_t QXR_VerifyInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t publicKey) {
  return callProvider(&QXRX_VerifyInit, context, algorithm, publicKey);
}
int32_t QXR_Verify(uint32_t context, const uint8_t *data, uint32_t dataLength, const uint8_t *signature,
                   uint32_t signatureLength) {
  return callProvider(&QXRX_Verify, context, data, dataLength, signature, signatureLength);
}
int32_t QXR_VerifyUpdate(uint32_t context, const uint8_t *data, uint32_t dataLength) {
  return callProvider(&QXRX_VerifyUpdate, context, data, dataLength);
}
int32_t QXR_VerifyFinal(uint32_t context, const uint8_t *signature, uint32_t signatureLength) {
  return callProvider(&QXRX_VerifyFinal, context, signature, signatureLength);
}
int32_t QXR_VerifyRestart(uint32_t context, uint32_t flags) {
  return callProvider(&QXRX_VerifyRestart, context, flags);
}
int32_t QXR_VerifyRecoverInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t publicKey) {
  return callProvider(&QXRX_VerifyRecoverInit, context, algorithm, publicKey);
}
int32_t QXR_VerifyRecover(uint32_t context, const uint8_t *signature, uint32_t signatureLength,
                          uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_VerifyRecover, context, signature, signatureLength, output, outputLength);
}
int32_t QXR_VerifyRecoverRestart(uint32_t context, uint32_t flags) {
  return callProvider(&QXRX_VerifyRecoverRestart, context, flags);
}
int32_t QXR_PacketSignInit(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t privateKey) {
  return callProvider(&QXRX_PacketSignInit, context, algorithm, privateKey);
}
int32_t QXR_PacketSign(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                       uint8_t *signature, uint32_t *signatureLength) {
  return callProvider(&QXRX_PacketSign, context, flags, data, dataLength, signature, signatureLength);
}
int32_t QXR_PacketReplySign(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                            uint8_t *signature, uint32_t *signatureLength) {
  return callProvider(&QXRX_PacketReplySign, context, flags, data, dataLength, signature, signatureLength);
}
int32_t QXR_PacketReSign(uint32_t context, uint32_t flags, const uint8_t *data, uint32_t dataLength,
                         uint8_t *signature, uint32_t *signatureLength) {
  return callProvider(&QXRX_PacketReSign, context, flags, data, dataLength, signature, signatureLength);
}
int32_t QXR_pbeEncrypt(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                       const uint8_t *data, uint32_t dataLength, uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_pbeEncrypt, context, algorithm, password, data, dataLength, output, outputLength);
}
int32_t QXR_pbeDecrypt(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                       const uint8_t *data, uint32_t dataLength, uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_pbeDecrypt, context, algorithm, password, data, dataLength, output, outputLength);
}
int32_t QXR_pbeShroudPrivateKey(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                                uint32_t privateKey, uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_pbeShroudPrivateKey, context, algorithm, password, privateKey, output,
                      outputLength);
}
int32_t QXR_pbeUnshroudPrivateKey(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                                  const uint8_t *data, uint32_t dataLength, const ZENC_ATTRIBUTE *attributes,
                                  uint32_t count, uint32_t *privateKey) {
  return callProvider(&QXRX_pbeUnshroudPrivateKey, context, algorithm, password, data, dataLength, attributes,
                      count, privateKey);
}
int32_t QXR_pbeSign(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                    const uint8_t *data, uint32_t dataLength, uint8_t *mac, uint32_t *macLength) {
  return callProvider(&QXRX_pbeSign, context, algorithm, password, data, dataLength, mac, macLength);
}
int32_t QXR_pbeVerify(uint32_t context, const ZENC_ALGORITHM *algorithm, const uint8_t *password,
                      const uint8_t *data, uint32_t dataLength, const uint8_t *mac, uint32_t macLength) {
  return callProvider(&QXRX_pbeVerify, context, algorithm, password, data, dataLength, mac, macLength);
}
int32_t QXR_GenerateKey(uint32_t context, const ZENC_ALGORITHM *algorithm, const ZENC_ATTRIBUTE *attributes,
                        uint32_t count, uint32_t flags, uint32_t reserved, uint32_t *key) {
  return callProvider(&QXRX_GenerateKey, context, algorithm, attributes, count, flags, reserved, key);
}
int32_t QXR_GenerateKeyPair(uint32_t context, const ZENC_ALGORITHM *algorithm,
                            const ZENC_ATTRIBUTE *publicAttributes, uint32_t publicCount,
                            const ZENC_ATTRIBUTE *privateAttributes, uint32_t privateCount,
                            uint32_t *publicKey, uint32_t *privateKey) {
  return callProvider(&QXRX_GenerateKeyPair, context, algorithm, publicAttributes, publicCount,
                      privateAttributes, privateCount, publicKey, privateKey);
}
int32_t QXR_GenerateKeyExchangeParameters(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t bits,
                                          const ZENC_ATTRIBUTE *attributes, uint32_t count, uint32_t flags,
                                          uint8_t *output, uint32_t *outputLength, uint32_t *key) {
  return callProvider(&QXRX_GenerateKeyExchangeParameters, context, algorithm, bits, attributes, count, flags,
                      output, outputLength, key);
}
int32_t QXR_KeyExchangePhase1(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key, uint32_t flags,
                              uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_KeyExchangePhase1, context, algorithm, key, flags, output, outputLength);
}
int32_t QXR_KeyExchangePhase2(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key,
                              const uint8_t *peerValue, uint32_t peerLength, const ZENC_ATTRIBUTE *attributes,
                              uint32_t count, uint32_t flags, uint32_t reserved, uint32_t *secretKey) {
  return callProvider(&QXRX_KeyExchangePhase2, context, algorithm, key, peerValue, peerLength, attributes,
                      count, flags, reserved, secretKey);
}
int32_t QXR_WrapKey(uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t selector, uint32_t reserved,
                    uint32_t wrappingKey, uint32_t key, uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_WrapKey, context, algorithm, selector, reserved, wrappingKey, key, output,
                      outputLength);
}
int32_t QXR_UnwrapKey(uint32_t context, uint32_t wrappingKey, const uint8_t *wrapped, uint32_t wrappedLength,
                      uint32_t *key) {
  return callProvider(&QXRX_UnwrapKey, context, wrappingKey, wrapped, wrappedLength, key);
}
int32_t QXR_UnwrapSessionKey(uint32_t context, const uint8_t *wrapped, uint32_t wrappedLength,
                             uint32_t *key) {
  return callProvider(&QXRX_UnwrapSessionKey, context, wrapped, wrappedLength, key);
}
int32_t QXR_LoadTolmarkSessionKey(uint32_t context, uint32_t connection, uint32_t *key) {
  return callProvider(&QXRX_LoadTolmarkSessionKey, context, connection, key);
}
int32_t QXR_GenerateCertificate(uint32_t context, const ZENC_ALGORITHM *signatureAlgorithm,
                                uint32_t signingKey, const uint8_t *issuerCertificate, uint32_t issuerLength,
                                const uint8_t *subjectTemplate, uint32_t templateLength, uint32_t flags,
                                uint8_t *output, uint32_t *outputLength) {
  return callProvider(&QXRX_GenerateCertificate, context, signatureAlgorithm, signingKey, issuerCertificate,
                      issuerLength, subjectTemplate, templateLength, flags, output, outputLength);
}
int32_t QXR_GenerateCertificateFromRequest(uint32_t context, const ZENC_ALGORITHM *signatureAlgorithm,
                                           uint32_t signingKey, const uint8_t *issuerCertificate,
                                           uint32_t issuerLength, const uint8_t *request,
                                           uint32_t requestLength, uint32_t flags, uint8_t *output,
                                           uint32_t *outputLength) {
  return callProvider(&QXRX_GenerateCertificateFromRequest, context, signatureAlgorithm, signingKey,
                      issuerCertificate, issuerLength, request, requestLength, flags, output, outputLength);
}
int32_t QXR_GenerateCertificateFromNSRequest(uint32_t context, const ZENC_ALGORITHM *signatureAlgorithm,
                                             uint32_t signingKey, const uint8_t *issuerCertificate,
                                             uint32_t issuerLength, const uint8_t *request,
                                             uint32_t requestLength, uint32_t flags, uint8_t *output,
                                             uint32_t *outputLength) {
  return callProvider(&QXRX_GenerateCertificateFromNSRequest, context, signatureAlgorithm, signingKey,
                      issuerCertificate, issuerLength, request, requestLength, flags, output, outputLength);
}
int32_t QXR_LoadCertificate(uint32_t context, const uint8_t *certificate, uint32_t certificateLength,
                            uint32_t issuerCertificate, uint32_t flags, uint32_t reserved,
                            uint32_t *certificateObject, uint32_t *publicKey) {
  return callProvider(&QXRX_LoadCertificate, context, certificate, certificateLength, issuerCertificate,
                      flags, reserved, certificateObject, publicKey);
}
int32_t QXR_LoadSelfSignedCertificate(uint32_t context, const uint8_t *certificate,
                                      uint32_t certificateLength, uint32_t flags, uint32_t reserved,
                                      uint32_t *certificateObject, uint32_t *publicKey) {
  return callProvider(&QXRX_LoadSelfSignedCertificate, context, certificate, certificateLength, flags,
                      reserved, certificateObject, publicKey);
}
int32_t QXR_LoadUnverifiedCertificate(uint32_t context, const uint8_t *certificate,
                                      uint32_t certificateLength, uint32_t flags, uint32_t reserved,
                                      uint32_t *certificateObject, uint32_t *publicKey) {
  return callProvider(&QXRX_LoadUnverifiedCertificate, context, certificate, certificateLength, flags,
                      reserved, certificateObject, publicKey);
}
int32_t QXR_GetCertificate(uint32_t context, uint32_t certificateObject, uint32_t flags, uint8_t *output,
                           uint32_t *outputLength) {
  return callProvider(&QXRX_GetCertificate, context, certificateObject, flags, output, outputLength);
}
int32_t QXR_GetLocalCertificate(uint32_t context, uint32_t certificateObject, uint32_t flags, uint8_t *output,
                                uint32_t *outputLength) {
  return callProvider(&QXRX_GetLocalCertificate, context, certificateObject, flags, output, outputLength);
}
int32_t QXR_LoadPFXPrivateKeyWithPassword(uint32_t context, const uint8_t *password, const uint8_t *pfx,
                                          uint32_t pfxLength, uint32_t *keys, uint32_t *keyCount) {
  return callProvider(&QXRX_LoadPFXPrivateKeyWithPassword, context, password, pfx, pfxLength, keys, keyCount);
}
int32_t QXR_LoadPFXCertificateWithPassword(uint32_t context, const uint8_t *password, const uint8_t *pfx,
                                           uint32_t pfxLength, uint32_t *certificates,
                                           uint32_t *certificateCount, uint32_t *publicKeys,
                                           uint32_t *publicKeyCount) {
  return callProvider(&QXRX_LoadPFXCertificateWithPassword, context, password, pfx, pfxLength, certificates,
                      certificateCount, publicKeys, publicKeyCount);
}
int32_t SSL_CalcMAC(uint32_t context, uint32_t macKey, const uint8_t *sequence, uint8_t contentType,
                    const uint8_t *data, uint32_t dataLength, uint8_t *mac) {
  return callProvider(&SSLX_CalcMAC, context, macKey, sequence, contentType, data, dataLength, mac);
}
int32_t SSL_ComputeKeys(uint32_t context, const uint8_t *material, uint32_t materialLength) {
  return callProvider(&SSLX_ComputeKeys, context, material, materialLength);
}
int32_t SSL_DestroySSLKeys(uint32_t context) {
  return callProvider(&SSLX_DestroySSLKeys, context);
}
int32_t SSL_GenerateClientNonce(uint32_t context, uint8_t *nonce, uint32_t nonceLength) {
  return callProvider(&SSLX_GenerateClientNonce, context, nonce, nonceLength);
}
int32_t SSL_GenerateServerNonce(uint32_t context, uint8_t *nonce, uint32_t nonceLength) {
  return callProvider(&SSLX_GenerateServerNonce, context, nonce, nonceLength);
}
int32_t SSL_GenerateSessionID(uint32_t context, uint8_t *sessionID, uint32_t sessionIDLength) {
  return callProvider(&SSLX_GenerateSessionID, context, sessionID, sessionIDLength);
}
int32_t SSL_GetHandshakeHashes(uint32_t context, uint8_t *md5Hash, uint32_t *md5Length, uint8_t *shaHash,
                               uint32_t *shaLength) {
  return callProvider(&SSLX_GetHandshakeHashes, context, md5Hash, md5Length, shaHash, shaLength);
}
int32_t SSL_PKCS1_PrivateDecrypt(uint32_t context, uint32_t privateKey, uint8_t *data, uint32_t *dataLength) {
  return callProvider(&SSLX_PKCS1_PrivateDecrypt, context, privateKey, data, dataLength);
}
int32_t SSL_PKCS1_PublicEncrypt(uint32_t context, uint8_t *data, uint32_t *dataLength) {
  return callProvider(&SSLX_PKCS1_PublicEncrypt, context, data, dataLength);
}
