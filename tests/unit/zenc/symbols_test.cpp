// Every provider call a client can reach is exported by the shared object.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {
// Loads the provider library at run time and looks up a fixed list of names in it, so a dropped or
// renamed export fails here by name. The lookup compares exact strings, which means a function
// exported under a C++-mangled name counts as missing. Presence is the whole check: nothing is
// called, and a changed parameter list would go unnoticed.
const char *const kProviderSymbols[] = {
    "QXRX_Hello", "QXRX_Goodbye", "QXRX_ContextCount", "QXRX_GetInfo", "QXRX_GetKMStrength",
    "QXRX_GetPartitionKey", "QXRX_GetPolicyInfo", "QXRX_GetRandom", "QXRX_CreateContext",
    "QXRX_DestroyContext", "QXRX_DestroyObject", "QXRX_FindObjects", "QXRX_FindObjectsInit",
    "QXRX_GetAttributeValue", "QXRX_SetNewIV", "QXRX_SetAttributeValue", "QXRX_GetAlgorithmInfo",
    "QXRX_GetAlgorithmList", "QXRX_GetMoreAlgorithmInfo", "QXRX_DataEncryptInit", "QXRX_InjectKey",
    "QXRX_ExtractKey", "QXRX_Encrypt", "QXRX_EncryptFinal", "QXRX_EncryptRestart", "QXRX_EncryptUpdate",
    "QXRX_DataDecryptInit", "QXRX_Decrypt", "QXRX_DecryptFinal", "QXRX_DecryptRestart", "QXRX_DecryptUpdate",
    "QXRX_Obfuscate", "QXRX_DeObfuscate", "QXRX_DigestInit", "QXRX_Digest", "QXRX_DigestUpdate",
    "QXRX_DigestFinal", "QXRX_DigestRestart", "QXRX_SignInit", "QXRX_Sign", "QXRX_SignUpdate",
    "QXRX_SignFinal", "QXRX_SignRestart", "QXRX_SignRecoverInit", "QXRX_SignRecover",
    "QXRX_SignRecoverRestart", "QXRX_VerifyInit", "QXRX_Verify", "QXRX_VerifyUpdate", "QXRX_VerifyFinal",
    "QXRX_VerifyRestart", "QXRX_VerifyRecoverInit", "QXRX_VerifyRecover", "QXRX_VerifyRecoverRestart",
    "QXRX_PacketSignInit", "QXRX_PacketSign", "QXRX_PacketReplySign", "QXRX_PacketReSign", "QXRX_pbeEncrypt",
    "QXRX_pbeDecrypt", "QXRX_pbeShroudPrivateKey", "QXRX_pbeUnshroudPrivateKey", "QXRX_pbeSign",
    "QXRX_pbeVerify", "QXRX_GenerateKey", "QXRX_GenerateKeyPair", "QXRX_GenerateKeyExchangeParameters",
    "QXRX_KeyExchangePhase1", "QXRX_KeyExchangePhase2", "QXRX_WrapKey", "QXRX_UnwrapKey",
    "QXRX_UnwrapSessionKey", "QXRX_LoadTolmarkSessionKey", "QXRX_GenerateCertificate",
    "QXRX_GenerateCertificateFromRequest", "QXRX_GenerateCertificateFromNSRequest", "QXRX_LoadCertificate",
    "QXRX_LoadSelfSignedCertificate", "QXRX_LoadUnverifiedCertificate", "QXRX_GetCertificate",
    "QXRX_GetLocalCertificate", "QXRX_LoadPFXPrivateKeyWithPassword", "QXRX_LoadPFXCertificateWithPassword",
    "SSLX_CalcMAC", "SSLX_ComputeKeys", "SSLX_DestroySSLKeys", "SSLX_GenerateClientNonce",
    "SSLX_GenerateServerNonce", "SSLX_GenerateSessionID", "SSLX_GetHandshakeHashes",
    "SSLX_PKCS1_PrivateDecrypt", "SSLX_PKCS1_PublicEncrypt", "PRXDFMX_GetSessionKeyMessage",
    "PRXDFMX_GetSessionKeyMessageGeneric", "PRXDFMX_PutSessionKeyMessage",
    "PRXDFMX_PutSessionKeyMessageGeneric", "PRXDFMX_FinishSessionKey", "PRXDFMX_FinishSessionKeyGeneric",
};
}  // namespace

TEST(ProviderSymbols, EveryCallIsExported) {
  // RTLD_NOW resolves the library's undefined functions during loading, so an unmet dependency
  // fails at this call and not later. RTLD_LOCAL keeps its names out of the global scope.
  void *provider = dlopen(ZENC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // Must stop the test, because glibc treats a null handle as RTLD_DEFAULT and the lookups would
  // then search the whole process.
  ASSERT_NE(provider, nullptr) << dlerror();
  // EXPECT lets the loop carry on, so one run reports every missing name.
  for (const char *name : kProviderSymbols) EXPECT_NE(dlsym(provider, name), nullptr) << name;
  dlclose(provider);
}
