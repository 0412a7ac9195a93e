/*
 * Answers the session-key verbs of a server and wraps private keys under the keys agreed. A
 * request passes from vqpHandler to handleSessionKeyRequest, which parses it, checks the policy
 * and then returns the public key or its length, or lets answerKeyMessage run the exchange and
 * store the result. wrapKeyForConnection and unwrapKeyFromConnection read that stored key, so they
 * fail until an exchange of type 0 has finished on the connection. A refused request gets its
 * status inside the reply and a return of 0; the server's own failures are the return value.
 */
#include "services/session_keys/session_key_service.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>
#include <mutex>

#include "services/session_keys/session_server_key.h"
#include "services/session_keys/session_key_store.h"
#include "vqp/extensions.h"
#include "vqp/verb_guard.h"
#include "vriq/vriq_codes.h"
#include "zenc_protocol/wrap_blob.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr uint8_t kVerbKeyLength = 1;
constexpr uint8_t kVerbPublicKey = 2;
constexpr uint8_t kVerbSessionKeys = 3;
constexpr size_t kHeader = 6;
constexpr uint8_t kSessionWrapSelector = 3;

// Starts the reply afresh, so it must run before anything is appended. A negative code keeps its
// two's complement bits: -1261 goes out as the bytes 13 FB FF FF.
void putStatus(std::vector<uint8_t>& reply, int32_t status) {
  reply.assign(4, 0);
  p::putLe32(reply.data(), static_cast<uint32_t>(status));
}

int32_t vqpHandler(const vqp::ExtensionCall& call, std::vector<uint8_t>& reply) {
  return vqp::guardedVerb(
      [&] {
        return handleSessionKeyRequest(call.connection, call.server.entryId, call.request, call.requestSize, reply);
      },
      KVR_ERR_REQUEST_FAILED);
}

struct Registration {
  std::mutex lock;
  bool registered = false;
  uint32_t id = 0;
};

Registration& registration() {
  // Allocated once and not freed, so the lock still exists for calls made while the process exits.
  static Registration* r = new Registration;
  return *r;
}

// Verb 3: checks the client's message, answers it and keeps the new session key.
int32_t answerKeyMessage(uint32_t connection, uint32_t serverEntryId, const SessionKeyRequest& r,
                         std::vector<uint8_t>& reply) {
  p::MessageFields in;
  if (!p::decodeFields(p::kClientMagic, r.message, r.messageSize, in)) {
    putStatus(reply, VRIQ_ERR_BAD_PARAMETER);
    return 0;
  }
  if (in.policy != r.policy) {
    putStatus(reply, QXR_ERR_POLICY);
    return 0;
  }
  // Kind 1 is the standard exchange (type 0), kind 2 every other type; the key belongs to
  // this connection alone.
  if ((r.kind == 1) != (in.type == 0) || in.connection != connection) {
    putStatus(reply, VRIQ_ERR_BAD_PARAMETER);
    return 0;
  }
  p::PkeyPtr longTerm;
  int32_t rc = serverKeyPair(serverEntryId, longTerm);
  if (rc != 0) return rc;
  p::PkeyPtr client = p::peerFromRaw(in.publicKey);
  p::SecretBytes s1(32), s2(32), proof(32), keys(64);
  uint8_t check[32];
  // The client's proof: both sides reach s1 from the long-term key and the client's key, and the
  // MAC key comes from s1 and the client's nonce. The MAC covers the message up to kMacOffset and
  // is compared in constant time. A bad public key and a wrong MAC give the same status.
  bool ok = client && p::x25519(longTerm.get(), client.get(), s1.data()) &&
            p::proofKey(s1.data(), in.nonce, proof.data()) &&
            p::mac(proof.data(), r.message, p::kMacOffset, nullptr, 0, check) &&
            CRYPTO_memcmp(check, r.message + p::kMacOffset, 32) == 0;
  if (!ok) {
    putStatus(reply, QXR_ERR_1418);
    return 0;
  }
  p::PkeyPtr ephemeral = p::newX25519();
  p::MessageFields out;
  out.flag = in.flag;
  out.policy = in.policy;
  out.type = in.type;
  out.connection = connection;
  ok = ephemeral && p::rawPublic(ephemeral.get(), out.publicKey) && RAND_bytes(out.nonce, p::kNonceSize) == 1;
  putStatus(reply, 0);
  reply.resize(4 + p::kMessageSize);
  // Taken after the resize, which may move the buffer.
  uint8_t* message = reply.data() + 4;
  if (ok) {
    p::encodeFields(p::kServerMagic, out, message);
    // The order matters: the encoded fields must be in place before sessionKeys and mac read them,
    // and the MAC needs the second half of keys. It covers the client's whole message and the
    // server's up to kMacOffset, where it is then written.
    ok = p::x25519(ephemeral.get(), client.get(), s2.data()) &&
         p::sessionKeys(s1.data(), s2.data(), r.message, message, in.nonce, out.nonce, keys.data()) &&
         p::mac(keys.data() + 32, r.message, p::kMessageSize, message, p::kMacOffset, message + p::kMacOffset);
  }
  if (!ok) return VRIQ_ERR_FAILURE;
  // Reached only when every step succeeded, so a failed exchange leaves an earlier key in place.
  // Just the first 32 bytes are kept; the other 32 served the reply's MAC.
  putSessionKey(connection, in.type, keys.data());  // replaces the connection's previous key
  return 0;
}

}  // namespace

int32_t registerSessionKeyService(uint32_t* id) {
  Registration& r = registration();
  // Held across the registry call, so of two simultaneous callers one registers and the other
  // finds it done.
  std::lock_guard<std::mutex> hold(r.lock);
  if (!r.registered) {
    vqp::ExtensionDefinition d{kSessionKeyExtension,
                               {kSessionKeyExtensionVersion[0], kSessionKeyExtensionVersion[1],
                                kSessionKeyExtensionVersion[2]},
                               &vqpHandler,
                               &sessionKeyConnectionClosed};
    int32_t rc = vqp::registerExtension(d, r.id);
    if (rc != 0) return rc;
    r.registered = true;
  }
  if (id) *id = r.id;
  return 0;
}

int32_t unregisterSessionKeyService() {
  Registration& r = registration();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!r.registered) return 0;
  int32_t rc = vqp::unregisterExtension(r.id);
  if (rc == 0) r.registered = false;
  return rc;
}

int32_t parseSessionKeyRequest(const uint8_t* request, size_t size, SessionKeyRequest& out) {
  if (request == nullptr || size < kHeader) return VRIQ_ERR_BAD_PARAMETER;
  out.verb = request[0];
  out.kind = request[1];
  out.policy = p::getLe32(request + 2);
  // Points into the request without copying, so the request must outlive out.
  out.message = request + kHeader;
  out.messageSize = size - kHeader;
  if (out.kind != 1 && out.kind != 2) return VRIQ_ERR_BAD_PARAMETER;
  switch (out.verb) {
    case kVerbKeyLength:
    case kVerbPublicKey:
      return out.messageSize == 0 ? 0 : VRIQ_ERR_BAD_PARAMETER;
    case kVerbSessionKeys:
      return out.messageSize == p::kMessageSize ? 0 : VRIQ_ERR_BAD_PARAMETER;
    default:
      return VRIQ_ERR_BAD_PARAMETER;
  }
}

int32_t handleSessionKeyRequest(uint32_t connection, uint32_t serverEntryId, const uint8_t* request, size_t size,
                                std::vector<uint8_t>& reply) {
  SessionKeyRequest r;
  if (parseSessionKeyRequest(request, size, r) != 0) {
    putStatus(reply, VRIQ_ERR_BAD_PARAMETER);
    return 0;
  }
  if (r.policy != p::kSessionPolicy) {
    putStatus(reply, QXR_ERR_POLICY);
    return 0;
  }
  if (r.verb == kVerbSessionKeys) return answerKeyMessage(connection, serverEntryId, r, reply);
  std::vector<uint8_t> spki;
  int32_t rc = serverPublicKey(serverEntryId, spki);
  if (rc != 0) return rc;
  putStatus(reply, 0);
  if (r.verb == kVerbKeyLength) {
    // Four bytes of status and four of length. For a 44-byte X25519 key, verb 1 answers 8 bytes
    // and verb 2 answers 48.
    reply.resize(8);
    p::putLe32(reply.data() + 4, static_cast<uint32_t>(spki.size()));
  } else {
    reply.insert(reply.end(), spki.begin(), spki.end());
  }
  return 0;
}

void sessionKeyConnectionClosed(uint32_t connection) { dropSessionKeys(connection); }

bool hasSessionKey(uint32_t connection, uint32_t type) {
  p::SecretBytes key(32);
  return getSessionKey(connection, type, key.data());
}

int32_t wrapKeyForConnection(uint32_t connection, EVP_PKEY* key, std::vector<uint8_t>& blob) {
  if (key == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  p::SecretBytes sessionKey(32);
  uint8_t iv[8];
  // Only the key of exchange type 0 wraps; one agreed under another type does not help here.
  if (!getSessionKey(connection, 0, sessionKey.data())) return VRIQ_ERR_SESSION_KEY_STALE;
  const p::SecretBytes der = p::privateKeyDer(key);
  if (der.empty() || RAND_bytes(iv, sizeof iv) != 1) return VRIQ_ERR_FAILURE;
  return p::wrapDer(sessionKey.data(), kSessionWrapSelector, iv, der, blob) == 0 ? 0 : VRIQ_ERR_FAILURE;
}

int32_t unwrapKeyFromConnection(uint32_t connection, const uint8_t* blob, size_t length, p::PkeyPtr& key) {
  p::SecretBytes sessionKey(32);
  if (!getSessionKey(connection, 0, sessionKey.data())) return VRIQ_ERR_SESSION_KEY_STALE;
  p::SecretBytes der;
  if (p::unwrapDer(sessionKey.data(), kSessionWrapSelector, blob, length, der) != 0)
    return VRIQ_ERR_SESSION_KEY_STALE;
  // d2i moves r past what it parsed, so comparing it with the end refuses a key followed by extra
  // bytes.
  const unsigned char* r = der.data();
  p::Pkcs8Ptr p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &r, long(der.size())));
  if (p8 && r == der.data() + der.size()) key = p::PkeyPtr(EVP_PKCS82PKEY(p8.get()));
  return key ? 0 : VRIQ_ERR_SESSION_KEY_STALE;
}

}  // namespace kvr::services
