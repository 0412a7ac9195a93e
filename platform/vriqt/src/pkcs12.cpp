// PKCS#12 contexts: a password and the crypto-services context they were made for, and the
// data the last encode or decode left (valid until the next one or the context's release).
// Files are written with AES-256-CBC under PBKDF2 (HMAC-SHA-256) for the key and the
// certificates and an HMAC-SHA-256 MAC; the provider's reader opens these and the older
// triple-DES and RC2 files. Private keys move to and from the provider as key objects.
#include "hooks.h"

#include "vriq/vriq_codes.h"
#include "zenc/zenc_internal.h"
#include "zenc_protocol/ossl_ptr.h"
#include "zenc_protocol/secret_bytes.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

using zenc_protocol::SecretBytes;

constexpr int kIterations = 10000;
constexpr size_t kMaxPasswordUnits = 4096;
constexpr size_t kMaxNameUnits = 4096;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

using Der = std::vector<uint8_t>;

struct Pkcs12Context {
  uint32_t crypto = 0;
  SecretBytes password;  // UTF-8, ending in its zero byte
  Der data;              // the last encoded file
  Der certificate;       // the last decode's outputs
  Der extra;
  std::vector<Der> chain;
};

struct Contexts {
  std::mutex guard;
  std::map<int32_t, Pkcs12Context> contexts;
  int32_t next = 1;
};

Contexts &contexts() {
  static Contexts *c = new Contexts;
  return *c;
}

// UTF-16 (surrogate pairs joined) into UTF-8; false for a lone surrogate or a text longer
// than maxUnits. The bytes go to out through a secret holder, with a zero byte at the end.
bool utf8Of(const char16_t *text, size_t maxUnits, SecretBytes *out) {
  size_t units = 0;
  if (text != nullptr)
    while (units < maxUnits && text[units] != 0) ++units;
  if (units == maxUnits) return false;
  SecretBytes bytes(3 * units + 1);  // at most 3 bytes per unit (a pair gives 4 for 2)
  size_t n = 0;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == units || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      bytes[n++] = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
      bytes[n++] = static_cast<uint8_t>(0xC0 | (c >> 6));
      bytes[n++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<uint8_t>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else {
      bytes[n++] = static_cast<uint8_t>(0xF0 | (c >> 18));
      bytes[n++] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
  }
  bytes[n++] = 0;
  bytes.shrink(n);
  *out = std::move(bytes);
  return true;
}

// The length of a DER element from its own header (tag and definite length, at most four
// length bytes); 0 when the header is not one.
size_t derLength(const uint8_t *p) {
  if ((p[0] & 0x1F) == 0x1F) return 0;  // multi-byte tags are not certificates
  const uint8_t first = p[1];
  if (first < 0x80) return 2 + first;
  const size_t count = first & 0x7F;
  if (count == 0 || count > 4) return 0;
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length = (length << 8) | p[2 + i];
  if (length > 0x7FFFFFF0) return 0;
  return 2 + count + length;
}

// One certificate at p; its DER length goes to *length.
zenc_protocol::X509Ptr certificateAt(const uint8_t *p, size_t *length) {
  const size_t n = derLength(p);
  if (n == 0) return nullptr;
  const unsigned char *q = p;
  zenc_protocol::X509Ptr cert(d2i_X509(nullptr, &q, static_cast<long>(n)));
  if (!cert || q != p + n) return nullptr;
  *length = n;
  return cert;
}

Der derOf(X509 *cert) {
  const int n = i2d_X509(cert, nullptr);
  if (n <= 0) return {};
  Der der(static_cast<size_t>(n));
  unsigned char *p = der.data();
  i2d_X509(cert, &p);
  return der;
}

bool selfSigned(X509 *cert) { return X509_check_issued(cert, cert) == X509_V_OK; }

int32_t fromProvider(int32_t rc) {
  switch (rc) {
    case QXR_ERR_1418:
      return VRIQ_ERR_VERIFY_FAILED;  // a wrong password or a changed file
    case QXR_ERR_NO_MEMORY:
      return VRIQ_ERR_NO_MEMORY;
    default:
      return VRIQ_ERR_DECODE;
  }
}

}  // namespace

extern "C" int32_t VRIQT_PKCS12CreateContext(int32_t *handle, uint32_t cryptoContext, const char16_t *password,
                                             uint32_t, uint32_t) {
  if (handle == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *handle = -1;
  try {
    Pkcs12Context made;
    made.crypto = cryptoContext;
    if (!utf8Of(password, kMaxPasswordUnits, &made.password)) return VRIQ_ERR_BAD_PARAMETER;
    Contexts &c = contexts();
    std::lock_guard<std::mutex> g(c.guard);
    if (c.next == INT32_MAX) return VRIQ_ERR_FAILURE;  // ids are not reused
    const int32_t id = c.next++;
    c.contexts.emplace(id, std::move(made));
    *handle = id;
    return 0;
  } catch (const std::bad_alloc &) {
    return VRIQ_ERR_NO_MEMORY;
  }
}

extern "C" int32_t VRIQT_PKCS12Encode(int32_t handle, const char16_t *friendlyName, uint32_t keyObject,
                                      const uint8_t *extraCertificate, const uint8_t *certificate,
                                      const uint8_t *chain, uint32_t chainCount, const uint8_t **data,
                                      uint32_t *length, uint32_t, uint32_t) {
  if (data == nullptr || length == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *data = nullptr;
  *length = 0;
  if (chain == nullptr && chainCount != 0) return VRIQ_ERR_BAD_PARAMETER;
  Contexts &c = contexts();
  try {
    std::lock_guard<std::mutex> g(c.guard);
    auto it = c.contexts.find(handle);
    if (it == c.contexts.end()) return VRIQ_ERR_BAD_PARAMETER;
    Pkcs12Context &ctx = it->second;
    SecretBytes name;
    if (!utf8Of(friendlyName, kMaxNameUnits, &name)) return VRIQ_ERR_BAD_PARAMETER;
    zenc_protocol::PkeyPtr key(ZENC_InternalPrivateKey(ctx.crypto, keyObject));
    if (!key) return VRIQ_ERR_BAD_PARAMETER;
    size_t n = 0;
    zenc_protocol::X509Ptr cert;
    if (certificate != nullptr && !(cert = certificateAt(certificate, &n))) return VRIQ_ERR_DECODE;
    zenc_protocol::X509StackPtr others(sk_X509_new_null());
    if (!others) return VRIQ_ERR_NO_MEMORY;
    auto add = [&](const uint8_t *p, size_t *used) -> int32_t {
      zenc_protocol::X509Ptr other = certificateAt(p, used);
      if (!other) return VRIQ_ERR_DECODE;
      for (int i = 0; i < sk_X509_num(others.get()); ++i)
        if (X509_cmp(sk_X509_value(others.get(), i), other.get()) == 0) return 0;  // once is enough
      if (cert && X509_cmp(cert.get(), other.get()) == 0) return 0;
      if (sk_X509_push(others.get(), other.get()) == 0) return VRIQ_ERR_NO_MEMORY;
      other.release();
      return 0;
    };
    if (extraCertificate != nullptr) {
      const int32_t rc = add(extraCertificate, &n);
      if (rc != 0) return rc;
    }
    const uint8_t *p = chain;
    for (uint32_t i = 0; i < chainCount; ++i) {
      const int32_t rc = add(p, &n);
      if (rc != 0) return rc;
      p += n;
    }
    const char *pass = reinterpret_cast<const char *>(ctx.password.data());
    const char *nameText = name.size() > 1 ? reinterpret_cast<const char *>(name.data()) : nullptr;
    // No MAC from PKCS12_create: it would be HMAC-SHA-1; the SHA-256 one is set below.
    zenc_protocol::Pkcs12Ptr file(PKCS12_create(pass, nameText, key.get(), cert.get(), others.get(),
                                                NID_aes_256_cbc, NID_aes_256_cbc, kIterations, -1, 0));
    if (!file) {
      vriqt::trace("VRIQT_PKCS12Encode: the file could not be made");
      return cert && X509_check_private_key(cert.get(), key.get()) != 1 ? VRIQ_ERR_KEY_MISMATCH : VRIQ_ERR_FAILURE;
    }
    if (PKCS12_set_mac(file.get(), pass, -1, nullptr, 0, kIterations, EVP_sha256()) != 1) return VRIQ_ERR_FAILURE;
    const int size = i2d_PKCS12(file.get(), nullptr);
    if (size <= 0) return VRIQ_ERR_FAILURE;
    Der out(static_cast<size_t>(size));
    unsigned char *w = out.data();
    i2d_PKCS12(file.get(), &w);
    ctx.data = std::move(out);
    *data = ctx.data.data();
    *length = static_cast<uint32_t>(ctx.data.size());
    return 0;
  } catch (const std::bad_alloc &) {
    return VRIQ_ERR_NO_MEMORY;
  }
}

extern "C" int32_t VRIQT_PKCS12Decode(int32_t handle, const uint8_t *data, uint32_t length, uint32_t *keyObject,
                                      const uint8_t **extraData, uint32_t *extraLength, uint32_t *word,
                                      const uint8_t **certificate, uint32_t *certificateLength,
                                      uint32_t *chainCount, uint32_t, uint32_t) {
  if (keyObject != nullptr) *keyObject = kNoKey;
  if (extraData != nullptr) *extraData = nullptr;
  if (extraLength != nullptr) *extraLength = 0;
  if (word != nullptr) *word = 0;
  if (certificate != nullptr) *certificate = nullptr;
  if (certificateLength != nullptr) *certificateLength = 0;
  if (chainCount != nullptr) *chainCount = 0;
  if (keyObject == nullptr || certificate == nullptr || certificateLength == nullptr || chainCount == nullptr ||
      data == nullptr || length == 0)
    return VRIQ_ERR_BAD_PARAMETER;
  Contexts &c = contexts();
  try {
    std::lock_guard<std::mutex> g(c.guard);
    auto it = c.contexts.find(handle);
    if (it == c.contexts.end()) return VRIQ_ERR_BAD_PARAMETER;
    Pkcs12Context &ctx = it->second;
    EVP_PKEY *rawKey = nullptr;
    STACK_OF(X509) *rawCerts = nullptr;
    const int32_t rc = ZENC_InternalOpenPfx(reinterpret_cast<const char *>(ctx.password.data()),
                                            ctx.password.size() - 1, data, length, &rawKey, &rawCerts);
    zenc_protocol::PkeyPtr key(rawKey);
    zenc_protocol::X509StackPtr certs(rawCerts);
    if (rc != 0) return fromProvider(rc);
    // The key's certificate is the one that carries its public key; the rest is the chain,
    // in file order, and the self-signed one among them (else the key's own, when it is
    // self-signed) is the extra certificate.
    int mine = -1;
    for (int i = 0; key && mine < 0 && i < sk_X509_num(certs.get()); ++i)
      if (EVP_PKEY_eq(X509_get0_pubkey(sk_X509_value(certs.get(), i)), key.get()) == 1) mine = i;
    Der own, extra;
    std::vector<Der> rest;
    for (int i = 0; i < sk_X509_num(certs.get()); ++i) {
      X509 *x = sk_X509_value(certs.get(), i);
      Der der = derOf(x);
      if (der.empty()) return VRIQ_ERR_DECODE;
      if (i == mine) {
        own = std::move(der);
        continue;
      }
      if (extra.empty() && selfSigned(x)) extra = der;
      rest.push_back(std::move(der));
    }
    if (extra.empty() && mine >= 0 && selfSigned(sk_X509_value(certs.get(), mine))) extra = own;
    uint32_t id = kNoKey;
    if (key) {
      const int32_t added = ZENC_InternalAddPrivateKey(ctx.crypto, key.get(), &id);
      if (added != 0) return added == QXR_ERR_NO_MEMORY ? VRIQ_ERR_NO_MEMORY : VRIQ_ERR_BAD_PARAMETER;
    }
    ctx.certificate = std::move(own);
    ctx.extra = std::move(extra);
    ctx.chain = std::move(rest);
    *keyObject = id;
    if (!ctx.certificate.empty()) {
      *certificate = ctx.certificate.data();
      *certificateLength = static_cast<uint32_t>(ctx.certificate.size());
    }
    if (!ctx.extra.empty()) {
      if (extraData != nullptr) *extraData = ctx.extra.data();
      if (extraLength != nullptr) *extraLength = static_cast<uint32_t>(ctx.extra.size());
    }
    *chainCount = static_cast<uint32_t>(ctx.chain.size());
    return 0;
  } catch (const std::bad_alloc &) {
    return VRIQ_ERR_NO_MEMORY;
  }
}

extern "C" int32_t VRIQT_PKCS12ChainElement(int32_t handle, uint32_t index, uint32_t, const uint8_t **element,
                                            uint32_t *length, uint32_t, uint32_t) {
  if (element != nullptr) *element = nullptr;
  if (length == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *length = 0;
  Contexts &c = contexts();
  std::lock_guard<std::mutex> g(c.guard);
  auto it = c.contexts.find(handle);
  if (it == c.contexts.end() || index >= it->second.chain.size()) return VRIQ_ERR_BAD_PARAMETER;
  const Der &der = it->second.chain[index];
  if (element != nullptr) *element = der.data();
  *length = static_cast<uint32_t>(der.size());
  return 0;
}

extern "C" int32_t VRIQT_PKCS12FreeContext(int32_t handle) {
  Contexts &c = contexts();
  std::lock_guard<std::mutex> g(c.guard);
  if (c.contexts.erase(handle) == 1) return 0;
  vriqt::trace("VRIQT_PKCS12FreeContext: no context %d.", handle);
  return VRIQ_ERR_BAD_PARAMETER;
}
