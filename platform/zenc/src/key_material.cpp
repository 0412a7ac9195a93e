/*
 * Parses private keys from DER and builds the store objects for keys and certificates, with the
 * attributes that searches compare. The OpenSSL handles are moved into the Object, so each builder
 * reads what it needs from a handle before giving it up. addCertificate joins the two builders to
 * store a certificate and its public key as separate objects with one owner.
 */
#include "key_material.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <new>

#include "algorithms.h"

namespace zenc {

PkeyPtr privateKeyFromDer(const uint8_t *der, size_t length) {
  if (der == nullptr || length == 0 || length > 0x7FFFFFFF) return nullptr;
  const unsigned char *p = der;
  zenc_protocol::Pkcs8Ptr p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(length)));
  // Trailing bytes are refused, zero padding included, which is why unwrapDer shrinks its result
  // to the DER length first.
  if (!p8 || p != der + length) return nullptr;
  return PkeyPtr(EVP_PKCS82PKEY(p8.get()));
}

Object keyObject(PkeyPtr key, bool isPrivate, uint32_t owner) {
  Object o;
  o.owner = owner;
  o.setNumber(ZENC_ATTR_CLASS, isPrivate ? kClassPrivateKey : kClassPublicKey);
  // The object comes from OpenSSL's own table and is not freed here. An RSA key yields
  // 1.2.840.113549.1.1.1; a type without an encodable identifier leaves the attribute out.
  const ASN1_OBJECT *type = OBJ_nid2obj(EVP_PKEY_get_base_id(key.get()));
  int n = type ? i2d_ASN1_OBJECT(type, nullptr) : 0;
  if (n > 0) {
    std::vector<uint8_t> der(static_cast<size_t>(n));
    unsigned char *p = der.data();
    i2d_ASN1_OBJECT(type, &p);
    o.setBytes(ZENC_ATTR_ALGORITHM_ID, der.data(), der.size());
  }
  o.pkey = std::move(key);
  return o;
}

namespace {

// RFC 2253 text of a name in host-order 16-bit units, the zero unit included.
std::vector<uint8_t> nameText(const X509_NAME *name) {
  zenc_protocol::BioPtr bio(BIO_new(BIO_s_mem()));
  std::vector<uint8_t> out;
  // Without ASN1_STRFLGS_ESC_MSB, non-ASCII characters stay as UTF-8 instead of backslash escapes,
  // and the conversion below reads UTF-8.
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return out;
  const char *utf8 = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &utf8);
  ASN1_STRING *bmp = nullptr;
  // A BMPString holds two bytes per character, so a character above U+FFFF makes this fail and the
  // name comes back empty.
  if (ASN1_mbstring_copy(&bmp, reinterpret_cast<const unsigned char *>(utf8), static_cast<int>(n), MBSTRING_UTF8,
                         B_ASN1_BMPSTRING) < 0) {
    return out;
  }
  const unsigned char *units = ASN1_STRING_get0_data(bmp);
  const size_t count = static_cast<size_t>(ASN1_STRING_length(bmp)) / 2;
  // resize fills with zeros, which supplies the closing unit: "AB" takes (2 + 1) * 2 = 6 bytes.
  out.resize((count + 1) * sizeof(char16_t));
  for (size_t i = 0; i < count; ++i) {
    // BMPString units are stored high byte first: 00 41 becomes 0x0041, and memcpy then writes it
    // in host order.
    const char16_t unit = static_cast<char16_t>(units[2 * i] << 8 | units[2 * i + 1]);
    std::memcpy(out.data() + i * sizeof unit, &unit, sizeof unit);
  }
  ASN1_STRING_free(bmp);
  return out;
}

}  // namespace

Object certificateObject(X509Ptr cert, uint32_t owner) {
  Object o;
  o.owner = owner;
  o.setNumber(ZENC_ATTR_CLASS, kClassCertificate);
  const int n = i2d_X509(cert.get(), nullptr);
  // An encoding failure is thrown as bad_alloc too, so addCertificate reports it as
  // QXR_ERR_NO_MEMORY.
  if (n <= 0) throw std::bad_alloc();
  std::vector<uint8_t> der(static_cast<size_t>(n));
  unsigned char *p = der.data();
  i2d_X509(cert.get(), &p);
  o.setBytes(ZENC_ATTR_VALUE, der.data(), der.size());
  o.setBytes(ZENC_ATTR_ENCODING, der.data(), der.size());
  const std::vector<uint8_t> issuer = nameText(X509_get_issuer_name(cert.get()));
  const std::vector<uint8_t> subject = nameText(X509_get_subject_name(cert.get()));
  o.setBytes(ZENC_ATTR_ISSUER_NAME, issuer.data(), issuer.size());
  o.setBytes(ZENC_ATTR_SUBJECT_NAME, subject.data(), subject.size());
  o.cert = std::move(cert);
  return o;
}

int32_t addCertificate(Store &store, X509Ptr cert, uint32_t owner, uint32_t *certificateId, uint32_t *publicKeyId) {
  // Taken before the certificate is moved away; a certificate without a decodable key ends here
  // with the store untouched.
  PkeyPtr key(X509_get_pubkey(cert.get()));
  if (!key) return QXR_ERR_BAD_ARGUMENT;
  try {
    // The ids stay in locals until both adds have succeeded, so a failure leaves the caller's
    // variables as they were.
    uint32_t certId = 0, keyId = 0;
    int32_t rc = store.add(certificateObject(std::move(cert), owner), &certId);
    if (rc != 0) return rc;
    rc = store.add(keyObject(std::move(key), false, owner), &keyId);
    if (rc != 0) {
      store.erase(certId);
      return rc;
    }
    *certificateId = certId;
    *publicKeyId = keyId;
    return 0;
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
}

std::string algorithmText(const uint8_t *der) {
  // Only the short length form is taken, where the second byte is the content length: 06 03 55 04
  // 03 is read as 2 + 3 = 5 bytes.
  if (der == nullptr || der[0] != 0x06 || der[1] >= 0x80) return {};
  return oidText(der, 2u + der[1]);
}

}  // namespace zenc
