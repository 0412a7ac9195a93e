// The servers' half of the session-key exchange, made from the shared message codec.
#pragma once

#include <openssl/rand.h>

#include <cstring>
#include <vector>

#include "zenc_protocol/session_messages.h"

namespace zenc_test {

namespace p = zenc_protocol;

// The server's half: its long-term key and the session keys it agreed.
struct FakeSessionServer {
  p::PkeyPtr longTerm = p::newX25519();
  std::vector<uint8_t> publicKey = p::spkiOf(longTerm.get());
  uint8_t sessionKey[32] = {};

  // The answer to a client message; empty when it does not verify.
  std::vector<uint8_t> answer(const uint8_t *message, size_t length, uint32_t connection) {
    p::MessageFields in;
    if (!p::decodeFields(p::kClientMagic, message, length, in) || in.connection != connection) return {};
    p::PkeyPtr client = p::peerFromRaw(in.publicKey);
    uint8_t s1[32], s2[32], proof[32], check[32], keys[64];
    if (!p::x25519(longTerm.get(), client.get(), s1) || !p::proofKey(s1, in.nonce, proof) ||
        !p::mac(proof, message, p::kMacOffset, nullptr, 0, check) || std::memcmp(check, message + p::kMacOffset, 32))
      return {};
    p::PkeyPtr ephemeral = p::newX25519();
    p::MessageFields out;
    out.flag = in.flag;
    out.policy = in.policy;
    out.type = in.type;
    out.connection = connection;
    p::rawPublic(ephemeral.get(), out.publicKey);
    RAND_bytes(out.nonce, p::kNonceSize);
    std::vector<uint8_t> reply(p::kMessageSize);
    p::encodeFields(p::kServerMagic, out, reply.data());
    if (!p::x25519(ephemeral.get(), client.get(), s2) ||
        !p::sessionKeys(s1, s2, message, reply.data(), in.nonce, out.nonce, keys) ||
        !p::mac(keys + 32, message, p::kMessageSize, reply.data(), p::kMacOffset, reply.data() + p::kMacOffset))
      return {};
    std::memcpy(sessionKey, keys, 32);
    return reply;
  }
};

}  // namespace zenc_test
