#ifndef KVR_SERVICES_SESSION_KEY_SERVICE_H
#define KVR_SERVICES_SESSION_KEY_SERVICE_H

// The servers' side of the session-key exchange: the VQP extension "Talvor_PRXDFM" 1.0.0.
// Requests: u8 verb, u8 exchange kind, u32 LE policy word, then for verb 3 the client's key
// message. Replies: u32 LE status, then verb 1 the length of the server's public key,
// verb 2 the key, verb 3 the server's key message. Session keys belong to the server-side
// connection and the exchange type; a new exchange replaces the key, a closed connection
// drops it. Keys live here, with OpenSSL, never in the crypto provider.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zenc_protocol/session_messages.h"

namespace kvr::services {

constexpr char kSessionKeyExtension[] = "Talvor_PRXDFM";
constexpr uint8_t kSessionKeyExtensionVersion[3] = {1, 0, 0};

// Offers the extension through the VQP layer (once; later calls only report it). 0 or the
// registry's code; id receives the extension's number.
int32_t registerSessionKeyService(uint32_t* id = nullptr);
// Takes the extension away (a server without it); registerSessionKeyService brings it back.
int32_t unregisterSessionKeyService();

struct SessionKeyRequest {
  uint8_t verb = 0;
  uint8_t kind = 0;
  uint32_t policy = 0;
  const uint8_t* message = nullptr;
  size_t messageSize = 0;
};

// Reads a request within size bytes: 0, or VRIQ_ERR_BAD_PARAMETER for one of another shape.
int32_t parseSessionKeyRequest(const uint8_t* request, size_t size, SessionKeyRequest& out);

// Serves one request of the connection bound to the server. 0 with the reply (whose status
// may refuse the request), or a completion code when the server itself fails.
int32_t handleSessionKeyRequest(uint32_t connection, uint32_t serverEntryId, const uint8_t* request, size_t size,
                                std::vector<uint8_t>& reply);

// Drops the connection's session keys.
void sessionKeyConnectionClosed(uint32_t connection);
bool hasSessionKey(uint32_t connection, uint32_t type = 0);

// The key verbs' helpers: a private key wrapped under the connection's session key (a fresh
// IV each time), and back. VRIQ_ERR_SESSION_KEY_STALE when the connection has no session
// key or the blob does not unwrap under it (the client then re-synchronises).
int32_t wrapKeyForConnection(uint32_t connection, EVP_PKEY* key, std::vector<uint8_t>& blob);
int32_t unwrapKeyFromConnection(uint32_t connection, const uint8_t* blob, size_t length,
                                zenc_protocol::PkeyPtr& key);

}  // namespace kvr::services

#endif
