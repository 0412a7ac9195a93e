#ifndef VRIQ_CRYPTO_PRXDFM_PRXDFM_H
#define VRIQ_CRYPTO_PRXDFM_PRXDFM_H

// Session keys between this library and a PKI server, agreed over the server's VQP
// extension "Talvor_PRXDFM" 1.0.0. The provider makes and takes the key messages and then
// holds the key of the connection; the library keeps no session state of its own.

#include <cstdint>

// The exchange with type 0: flag 0 starts a session key, flag 1 re-synchronises it.
int32_t PRXDFM_InitSessionKey(uint32_t connection);
int32_t PRXDFM_SyncSessionKey(uint32_t connection);
int32_t PRXDFM_GetSessionKey(uint32_t connection, uint32_t flag);
int32_t PRXDFM_InitSessionKeyGeneric(uint32_t connection, uint32_t type);
int32_t PRXDFM_SyncSessionKeyGeneric(uint32_t connection, uint32_t type);
// Ends the connection's session key at the provider; always 0.
int32_t PRXDFM_FinishSessionKey(uint32_t connection);
int32_t PRXDFM_FinishSessionKeyGeneric(uint32_t connection, uint32_t type);
// The provider's session key object for the key ID: 0, QXR_ERR_SESSION_KEY_NOT_FOUND, or the
// provider's code.
int32_t PRXDFM_FindSessionKey(uint32_t context, uint32_t keyId, uint32_t type, uint32_t* handle);

// The exchange itself.
int32_t PRXDFM_GetSessionKeyGeneric(uint32_t connection, uint32_t type, uint8_t flag);

namespace vriq::prxdfm {

constexpr char VQPExtName[] = "Talvor_PRXDFM";
constexpr uint32_t kBufferSize = 8192;

// The extension lookup before each request: 0 and the extension's id, or the directory
// client's code.
int32_t Init(uint32_t connection, uint32_t* extensionId);
// The policy word the provider requires of the exchange: 0 and *policy, or the provider's code.
int32_t GetRSAPolicy(uint32_t* policy);
// Verbs 1 and 2: the server's public key into key (room in *length), or only its length
// when key is null.
int32_t PRXDFMGetPublicKey(uint32_t connection, uint32_t connectionAgain, uint32_t type, uint32_t policy,
                           uint8_t* key, uint32_t* length);
// Verb 3: the client's message out, the server's message into reply (room in *length).
int32_t RequestSessionKeys(uint32_t connection, uint32_t connectionAgain, uint32_t type, uint32_t policy,
                           const uint8_t* message, uint32_t messageLength, uint8_t* reply, uint32_t* length);

}  // namespace vriq::prxdfm

#endif
