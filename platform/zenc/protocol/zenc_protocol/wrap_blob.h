// The wrapped-key blob: a private key's PKCS#8 DER, zero-padded to a multiple of 8 bytes,
// under AES-256 key wrap (RFC 3394) with the caller's 8-byte IV as its initial value.
//   u8 format (1) | u8 wrap selector | 8 bytes IV | u32 LE length of the DER | wrapped bytes
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zenc_protocol/ossl_ptr.h"
#include "zenc_protocol/secret_bytes.h"

namespace zenc_protocol {

constexpr uint8_t kWrapFormat = 1;
constexpr size_t kWrapHeader = 14;

// The key's PKCS#8 DER; empty when the key has no private half.
inline SecretBytes privateKeyDer(EVP_PKEY *key) {
  Pkcs8Ptr p8(key != nullptr ? EVP_PKEY2PKCS8(key) : nullptr);
  if (!p8) return {};
  const int n = i2d_PKCS8_PRIV_KEY_INFO(p8.get(), nullptr);
  if (n <= 0) return {};
  SecretBytes der(static_cast<size_t>(n));
  unsigned char *p = der.data();
  if (i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &p) != n) return {};
  return der;
}

// One pass of AES-256 key wrap over in; false when OpenSSL refuses (on unwrap: a wrong
// key or damaged bytes).
inline bool keyWrap(bool encrypt, const uint8_t key[32], const uint8_t iv[8], const uint8_t *in, size_t length,
                    SecretBytes &out) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  out = SecretBytes(length + 8);
  int n = 0, tail = 0;
  bool ok = EVP_CipherInit_ex(ctx.get(), EVP_aes_256_wrap(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
            EVP_CipherUpdate(ctx.get(), out.data(), &n, in, static_cast<int>(length)) == 1 && n >= 0 &&
            EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) == 1;
  if (!ok) {
    out.wipe();
    return false;
  }
  out.shrink(static_cast<size_t>(n + tail));
  return true;
}

// Key wrap takes at least two 8-byte blocks.
inline size_t paddedSize(size_t length) {
  size_t n = (length + 7) / 8 * 8;
  return n < 16 ? 16 : n;
}

inline void blobPutLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t blobGetLe32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}


inline int wrapDer(const uint8_t key[32], uint8_t selector, const uint8_t iv[8], const SecretBytes &der,
                   std::vector<uint8_t> &blob) {
  if (der.empty() || der.size() > 0x100000) return -1;
  SecretBytes padded(paddedSize(der.size()));
  std::memcpy(padded.data(), der.data(), der.size());
  SecretBytes wrapped;
  if (!keyWrap(true, key, iv, padded.data(), padded.size(), wrapped)) return -1;
  blob.assign(kWrapHeader, 0);
  blob[0] = kWrapFormat;
  blob[1] = selector;
  std::memcpy(&blob[2], iv, 8);
  blobPutLe32(&blob[10], static_cast<uint32_t>(der.size()));
  blob.insert(blob.end(), wrapped.begin(), wrapped.end());
  return 0;
}

inline int unwrapDer(const uint8_t key[32], uint8_t selector, const uint8_t *blob, size_t length,
                     SecretBytes &der) {
  der.wipe();
  if (blob == nullptr || length < kWrapHeader + 24) return -1;
  if (blob[0] != kWrapFormat || blob[1] != selector) return -1;
  const size_t wrappedLength = length - kWrapHeader;
  if (wrappedLength % 8 != 0) return -1;
  const size_t paddedLength = wrappedLength - 8;
  const uint32_t derLength = blobGetLe32(&blob[10]);
  if (derLength == 0 || derLength > paddedLength || paddedSize(derLength) != paddedLength) return -1;
  SecretBytes padded;
  if (!keyWrap(false, key, &blob[2], blob + kWrapHeader, wrappedLength, padded)) return -1;
  bool zeros = padded.size() == paddedLength;
  for (size_t i = derLength; zeros && i < padded.size(); ++i) zeros = padded[i] == 0;
  if (!zeros) return -1;
  padded.shrink(derLength);  // the DER stays where it was unwrapped
  der = std::move(padded);
  return 0;
}

}  // namespace zenc_protocol
