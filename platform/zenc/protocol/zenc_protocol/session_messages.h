// The session-key exchange between the provider (client half) and a directory server.
// Both peers use this codec; each keeps its own keys. All integers little-endian.
//
// Server public key: the DER SubjectPublicKeyInfo of the server's long-term X25519 key.
// Client message (100 bytes):
//   "PXC1" | u8 flag (0 start, 1 re-synchronise) | 3 zero | u32 policy | u32 exchange type
//   | u32 connection | 32 client ephemeral X25519 public | 16 client nonce
//   | HMAC-SHA256 under the proof key over the 68 bytes before it
// Server message (100 bytes):
//   "PXS1" | u8 flag | 3 zero | u32 policy | u32 exchange type | u32 connection
//   | 32 server ephemeral X25519 public | 16 server nonce
//   | HMAC-SHA256 under the server MAC key over the client message and the 68 bytes before it
// Keys: s1 = X25519(client ephemeral, server long-term), s2 = X25519(client ephemeral,
//   server ephemeral); proof key = HKDF-SHA256(s1, salt client nonce, "PRXDFM client proof");
//   HKDF-SHA256(s1 || s2, salt client nonce || server nonce, "PRXDFM session keys" ||
//   SHA-256(client message || server message without its MAC)) gives 64 bytes: the session
//   key (AES-256) and the server MAC key. The server's MAC proves it holds the long-term key
//   and derived the same session key; the client's MAC binds its message to that server.
#pragma once

#include "zenc_protocol/ossl_ptr.h"
#include "zenc_protocol/secret_bytes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zenc_protocol {

constexpr uint32_t kSessionPolicy = 0x00010256u;
constexpr size_t kMessageSize = 100;
constexpr size_t kMacOffset = 68;
constexpr size_t kPublicOffset = 20;
constexpr size_t kNonceOffset = 52;
constexpr size_t kNonceSize = 16;
constexpr size_t kKeySize = 32;

struct MessageFields {
  uint8_t flag = 0;
  uint32_t policy = 0;
  uint32_t type = 0;
  uint32_t connection = 0;
  uint8_t publicKey[32] = {};
  uint8_t nonce[kNonceSize] = {};
};

inline void putLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t getLe32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The 68 bytes before the MAC.
inline void encodeFields(const char magic[4], const MessageFields &f, uint8_t out[kMacOffset]) {
  std::memset(out, 0, kMacOffset);
  std::memcpy(out, magic, 4);
  out[4] = f.flag;
  putLe32(out + 8, f.policy);
  putLe32(out + 12, f.type);
  putLe32(out + 16, f.connection);
  std::memcpy(out + kPublicOffset, f.publicKey, 32);
  std::memcpy(out + kNonceOffset, f.nonce, kNonceSize);
}

// Reads a message of exactly kMessageSize bytes with the given magic; false otherwise.
inline bool decodeFields(const char magic[4], const uint8_t *in, size_t length, MessageFields &f) {
  if (in == nullptr || length != kMessageSize || std::memcmp(in, magic, 4) != 0) return false;
  if (in[5] != 0 || in[6] != 0 || in[7] != 0 || in[4] > 1) return false;
  f.flag = in[4];
  f.policy = getLe32(in + 8);
  f.type = getLe32(in + 12);
  f.connection = getLe32(in + 16);
  std::memcpy(f.publicKey, in + kPublicOffset, 32);
  std::memcpy(f.nonce, in + kNonceOffset, kNonceSize);
  return true;
}

constexpr char kClientMagic[4] = {'P', 'X', 'C', '1'};
constexpr char kServerMagic[4] = {'P', 'X', 'S', '1'};

inline PkeyPtr newX25519() {
  EVP_PKEY *key = nullptr;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
  if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1) EVP_PKEY_keygen(ctx.get(), &key);
  return PkeyPtr(key);
}

inline bool rawPublic(EVP_PKEY *key, uint8_t out[32]) {
  size_t n = 32;
  return EVP_PKEY_get_raw_public_key(key, out, &n) == 1 && n == 32;
}

inline PkeyPtr peerFromRaw(const uint8_t raw[32]) {
  return PkeyPtr(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, raw, 32));
}

// The server's key from its SubjectPublicKeyInfo of exactly length bytes; X25519 only.
inline PkeyPtr peerFromSpki(const uint8_t *der, size_t length) {
  if (der == nullptr || length == 0 || length > 4096) return {};
  const unsigned char *p = der;
  PkeyPtr key(d2i_PUBKEY(nullptr, &p, static_cast<long>(length)));
  if (!key || p != der + length || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_X25519) return {};
  return key;
}

inline std::vector<uint8_t> spkiOf(EVP_PKEY *key) {
  std::vector<uint8_t> der;
  int n = i2d_PUBKEY(key, nullptr);
  if (n <= 0) return der;
  der.resize(static_cast<size_t>(n));
  unsigned char *p = der.data();
  if (i2d_PUBKEY(key, &p) != n) der.clear();
  return der;
}

inline bool x25519(EVP_PKEY *own, EVP_PKEY *peer, uint8_t out[32]) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(own, nullptr));
  size_t n = 32;
  bool ok = ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), peer) == 1 &&
            EVP_PKEY_derive(ctx.get(), out, &n) == 1 && n == 32;
  // An all-zero result means a small-order peer key.
  uint8_t zero[32] = {};
  return ok && CRYPTO_memcmp(out, zero, 32) != 0;
}

inline bool hkdf(const uint8_t *ikm, size_t ikmLength, const uint8_t *salt, size_t saltLength,
                 const uint8_t *info, size_t infoLength, uint8_t *out, size_t outLength) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  EVP_PKEY_CTX *c = ctx.get();
  return c && EVP_PKEY_derive_init(c) == 1 && EVP_PKEY_CTX_set_hkdf_md(c, EVP_sha256()) == 1 &&
         EVP_PKEY_CTX_set1_hkdf_salt(c, salt, static_cast<int>(saltLength)) == 1 &&
         EVP_PKEY_CTX_set1_hkdf_key(c, ikm, static_cast<int>(ikmLength)) == 1 &&
         EVP_PKEY_CTX_add1_hkdf_info(c, info, static_cast<int>(infoLength)) == 1 &&
         EVP_PKEY_derive(c, out, &outLength) == 1;
}

inline bool mac(const uint8_t key[32], const uint8_t *a, size_t aLength, const uint8_t *b, size_t bLength,
                uint8_t out[32]) {
  std::vector<uint8_t> data(a, a + aLength);
  if (b) data.insert(data.end(), b, b + bLength);
  unsigned int n = 32;
  return HMAC(EVP_sha256(), key, 32, data.data(), data.size(), out, &n) != nullptr && n == 32;
}

inline bool proofKey(const uint8_t s1[32], const uint8_t clientNonce[kNonceSize], uint8_t out[32]) {
  static const char kInfo[] = "PRXDFM client proof";
  return hkdf(s1, 32, clientNonce, kNonceSize, reinterpret_cast<const uint8_t *>(kInfo), sizeof kInfo - 1, out,
              32);
}

// The session key and the server MAC key (out: 64 bytes).
inline bool sessionKeys(const uint8_t s1[32], const uint8_t s2[32], const uint8_t *clientMessage,
                        const uint8_t *serverFields, const uint8_t clientNonce[kNonceSize],
                        const uint8_t serverNonce[kNonceSize], uint8_t out[64]) {
  SecretBytes ikm(64);
  uint8_t salt[2 * kNonceSize];
  std::memcpy(ikm.data(), s1, 32);
  std::memcpy(ikm.data() + 32, s2, 32);
  std::memcpy(salt, clientNonce, kNonceSize);
  std::memcpy(salt + kNonceSize, serverNonce, kNonceSize);
  static const char kLabel[] = "PRXDFM session keys";
  uint8_t info[sizeof kLabel - 1 + 32];
  std::memcpy(info, kLabel, sizeof kLabel - 1);
  MdCtxPtr md(EVP_MD_CTX_new());
  unsigned int n = 0;
  return md && EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) == 1 &&
         EVP_DigestUpdate(md.get(), clientMessage, kMessageSize) == 1 &&
         EVP_DigestUpdate(md.get(), serverFields, kMacOffset) == 1 &&
         EVP_DigestFinal_ex(md.get(), info + sizeof kLabel - 1, &n) == 1 &&
         hkdf(ikm.data(), ikm.size(), salt, sizeof salt, info, sizeof info, out, 64);
}

}  // namespace zenc_protocol
