// The client half of the session-key exchange. Session keys are process-wide objects,
// one per connection and exchange type, found from any context; a new exchange on the
// same connection replaces the key. These calls take no call lock of the client.
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <map>
#include <mutex>
#include <utility>

#include "algorithms.h"
#include "objects.h"
#include "zenc_protocol/session_messages.h"

namespace {

using Slot = std::pair<uint32_t, uint32_t>;  // connection, exchange type

// A client message sent and not answered yet.
struct Pending {
  // The private half is needed again when the answer arrives, for the agreement with the server's
  // ephemeral key.
  zenc_protocol::PkeyPtr ephemeral;
  // Kept byte for byte as sent, because the session keys and the MAC of the answer are computed
  // over it.
  uint8_t message[zenc_protocol::kMessageSize] = {};
  // The secret agreed between the ephemeral key and the server public key given to makeMessage.
  zenc::SecretBytes s1;
  uint8_t flag = 0;
};

// Guarded by the store's mutex.
std::map<Slot, Pending> &pendingExchanges() {
  static auto *pending = new std::map<Slot, Pending>;
  return *pending;
}

// The key identifier attribute of a session key.
std::vector<uint8_t> keyIdentifier(uint32_t connection, uint32_t type) {
  // The two forms differ in length, so they can never be equal: connection 7 has a 4-byte
  // identifier for type 0 and an 8-byte one for type 2.
  std::vector<uint8_t> id;
  if (type == 0) {
    id.resize(4);
    std::memcpy(id.data(), &connection, 4);  // host byte order, as the wrap searches it
  } else {
    id.resize(8);
    zenc_protocol::putLe32(id.data(), connection);
    zenc_protocol::putLe32(id.data() + 4, type);
  }
  return id;
}

// All three conditions must hold, so an object owned by a context does not count even when its key
// identifier is the same.
bool isSessionKeyOf(const zenc::Object &o, const std::vector<uint8_t> &id) {
  const zenc::Attribute *kind = o.find(ZENC_ATTR_KEY_KIND);
  const zenc::Attribute *key = o.find(ZENC_ATTR_KEY_ID);
  return o.owner == zenc::kProcessWide && kind && kind->isNumber && kind->number == ZENC_KIND_SESSION && key &&
         key->bytes == id;
}

// Removes the session keys of the slot; whether there was one. Store mutex held.
bool dropSessionKey(zenc::Store &store, const std::vector<uint8_t> &id) {
  // The handles are collected first, because erasing an object while walking the store's objects
  // would invalidate the iteration.
  std::vector<uint32_t> doomed;
  for (const auto &entry : store.objects())
    if (isSessionKeyOf(entry.second, id)) doomed.push_back(entry.first);
  for (uint32_t object : doomed) store.erase(object);
  return !doomed.empty();
}

// The caller must hold the store's mutex, as for dropSessionKey.
bool hasSessionKey(zenc::Store &store, const std::vector<uint8_t> &id) {
  for (const auto &entry : store.objects())
    if (isSessionKeyOf(entry.second, id)) return true;
  return false;
}

// Builds the client message and remembers what is needed to check its answer. The key work is done
// before the store's mutex is taken, so other users of the store do not wait for it.
int32_t makeMessage(uint32_t connection, uint32_t type, const uint8_t *publicKey, uint32_t publicKeyLength,
                    uint8_t *message, uint32_t *messageLength, uint8_t flag) {
  namespace p = zenc_protocol;
  if (messageLength == nullptr || flag > 1) return QXR_ERR_BAD_ARGUMENT;
  // The server key is checked before the room, so even a size query needs a valid key.
  p::PkeyPtr server = p::peerFromSpki(publicKey, publicKeyLength);
  if (!server) return QXR_ERR_BAD_ARGUMENT;
  // A size query ends here with QXR_ERR_BUFFER_TOO_SMALL, also for a null message, unlike the null
  // output of the password-based calls. No key has been made yet, and a message already pending
  // for the slot stays valid.
  if (message == nullptr || *messageLength < p::kMessageSize) {
    *messageLength = p::kMessageSize;
    return QXR_ERR_BUFFER_TOO_SMALL;
  }
  Pending pending;
  pending.flag = flag;
  pending.ephemeral = p::newX25519();
  p::MessageFields fields;
  fields.flag = flag;
  fields.policy = p::kSessionPolicy;
  fields.type = type;
  fields.connection = connection;
  pending.s1 = zenc::SecretBytes(32);
  zenc::SecretBytes proof(32);
  // The order matters: the agreement needs the new ephemeral key, and the proof key needs both s1
  // and the nonce. The first failure skips the rest, and nothing is sent or stored.
  bool ok = pending.ephemeral && p::rawPublic(pending.ephemeral.get(), fields.publicKey) &&
            RAND_bytes(fields.nonce, p::kNonceSize) == 1 &&
            p::x25519(pending.ephemeral.get(), server.get(), pending.s1.data()) &&
            p::proofKey(pending.s1.data(), fields.nonce, proof.data());
  if (ok) {
    // The fields must be encoded first, since the MAC covers the bytes before kMacOffset and is
    // then written directly behind them.
    p::encodeFields(p::kClientMagic, fields, pending.message);
    ok = p::mac(proof.data(), pending.message, p::kMacOffset, nullptr, 0, pending.message + p::kMacOffset);
  }
  if (!ok) return QXR_ERR_BAD_ARGUMENT;

  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> g(store.mutex);
  const bool hadKey = hasSessionKey(store, keyIdentifier(connection, type));
  std::memcpy(message, pending.message, p::kMessageSize);
  *messageLength = p::kMessageSize;
  // Replaces an unanswered message of the same slot, so only an answer to the latest one can be
  // accepted. The session key already in the store stays in use until that answer has been
  // verified.
  pendingExchanges()[Slot(connection, type)] = std::move(pending);
  // A re-synchronisation with nothing to re-synchronise still made its message.
  return flag == 1 && !hadKey ? QXR_ERR_KEY_MESSAGE_1459 : 0;
}

// Checks the server's answer and installs the session key. The store's mutex is held from the
// lookup to the insertion, so finish or another exchange cannot come in between.
int32_t takeMessage(uint32_t connection, uint32_t type, const uint8_t *message, uint32_t messageLength) {
  namespace p = zenc_protocol;
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> g(store.mutex);
  auto it = pendingExchanges().find(Slot(connection, type));
  if (it == pendingExchanges().end()) return QXR_ERR_BAD_ARGUMENT;
  // One answer per message, good or bad.
  Pending pending = std::move(it->second);
  // The entry goes before the answer is checked, so a rejected answer also ends the exchange and
  // the client has to make a new message.
  pendingExchanges().erase(it);

  p::MessageFields fields;
  // The answer must repeat the type, connection and flag of the request. The direct reads from
  // message further down depend on decodeFields having accepted it with its length.
  if (!p::decodeFields(p::kServerMagic, message, messageLength, fields) || fields.policy != p::kSessionPolicy ||
      fields.type != type || fields.connection != connection || fields.flag != pending.flag)
    return QXR_ERR_1418;
  p::PkeyPtr serverEphemeral = p::peerFromRaw(fields.publicKey);
  // keys holds two halves: bytes 0 to 31 become the session key, and bytes 32 to 63 are the MAC
  // key for checking the answer.
  zenc::SecretBytes s2(32), keys(64);
  uint8_t expected[32];
  // The keys depend on both secrets and both messages. The MAC covers the whole client message
  // followed by the server message up to its own MAC, so an answer made for another request does
  // not match. CRYPTO_memcmp takes the same time wherever the bytes differ.
  bool ok = serverEphemeral && p::x25519(pending.ephemeral.get(), serverEphemeral.get(), s2.data()) &&
            p::sessionKeys(pending.s1.data(), s2.data(), pending.message, message, pending.message + p::kNonceOffset,
                           fields.nonce, keys.data()) &&
            p::mac(keys.data() + 32, pending.message, p::kMessageSize, message, p::kMacOffset, expected) &&
            CRYPTO_memcmp(expected, message + p::kMacOffset, 32) == 0;
  // Stays the result when any step above failed, so a bad peer key and a wrong MAC look the same
  // to the caller.
  int32_t rc = QXR_ERR_1418;
  if (ok) {
    try {
      zenc::Object key;
      key.setNumber(ZENC_ATTR_CLASS, zenc::kClassSecretKey);
      key.setNumber(ZENC_ATTR_TOKEN, 1);
      key.setNumber(ZENC_ATTR_KEY_KIND, ZENC_KIND_SESSION);
      std::vector<uint8_t> oid = zenc::oidDer(zenc::kSessionKeyAlgorithm);
      key.setBytes(ZENC_ATTR_ALGORITHM_ID, oid.data(), oid.size());
      std::vector<uint8_t> id = keyIdentifier(connection, type);
      key.setBytes(ZENC_ATTR_KEY_ID, id.data(), id.size());
      // Only the first half is stored; the MAC key goes away with keys.
      key.secret = zenc::SecretBytes(keys.data(), 32);
      // The old key is dropped only now, when the new one is verified and fully built, so a bad
      // answer or a failed allocation before this point leaves it in use. Dropping it before the
      // insertion keeps one key per slot.
      dropSessionKey(store, id);
      uint32_t object = 0;
      rc = store.add(std::move(key), &object);
    } catch (...) {
      rc = QXR_ERR_NO_MEMORY;
    }
  }
  return rc;
}

// Ends the exchange in either state. Forgetting the pending message means that a late answer is
// refused.
int32_t finish(uint32_t connection, uint32_t type) {
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> g(store.mutex);
  // Both removals are separate statements, because joining them with || would skip the second once
  // the first had succeeded.
  const bool hadPending = pendingExchanges().erase(Slot(connection, type)) != 0;
  const bool hadKey = dropSessionKey(store, keyIdentifier(connection, type));
  return hadKey || hadPending ? 0 : QXR_ERR_SESSION_KEY_NOT_FOUND;
}

}  // namespace

// The form without a type uses type 0 and so shares its slot with the generic calls given type 0:
// a message made by one can be answered or finished through the other.
extern "C" int32_t PRXDFMX_GetSessionKeyMessage(uint32_t zero, uint32_t connection, const uint8_t *publicKey,
                                               uint32_t publicKeyLength, uint8_t *message, uint32_t *messageLength,
                                               uint8_t flag) {
  if (zero != 0) return QXR_ERR_BAD_ARGUMENT;
  return makeMessage(connection, 0, publicKey, publicKeyLength, message, messageLength, flag);
}

extern "C" int32_t PRXDFMX_GetSessionKeyMessageGeneric(uint32_t zero, uint32_t connection, uint32_t type,
                                                      const uint8_t *publicKey, uint32_t publicKeyLength,
                                                      uint8_t *message, uint32_t *messageLength, uint8_t flag) {
  if (zero != 0) return QXR_ERR_BAD_ARGUMENT;
  return makeMessage(connection, type, publicKey, publicKeyLength, message, messageLength, flag);
}

extern "C" int32_t PRXDFMX_PutSessionKeyMessage(uint32_t zero, uint32_t connection, const uint8_t *message,
                                               uint32_t messageLength) {
  if (zero != 0) return QXR_ERR_BAD_ARGUMENT;
  return takeMessage(connection, 0, message, messageLength);
}

extern "C" int32_t PRXDFMX_PutSessionKeyMessageGeneric(uint32_t zero, uint32_t connection, uint32_t type,
                                                      const uint8_t *message, uint32_t messageLength) {
  if (zero != 0) return QXR_ERR_BAD_ARGUMENT;
  return takeMessage(connection, type, message, messageLength);
}

extern "C" int32_t PRXDFMX_FinishSessionKey(uint32_t zero, uint32_t connection) {
  if (zero != 0) return QXR_ERR_BAD_ARGUMENT;
  return finish(connection, 0);
}

extern "C" int32_t PRXDFMX_FinishSessionKeyGeneric(uint32_t zero, uint32_t connection, uint32_t type) {
  if (zero != 0) return QXR_ERR_BAD_ARGUMENT;
  return finish(connection, type);
}
// Stops the build when the public header and the protocol disagree, since makeMessage sends the
// protocol's word and takeMessage refuses an answer with another one.
static_assert(ZENC_SESSION_POLICY == zenc_protocol::kSessionPolicy, "one policy word for both peers");
