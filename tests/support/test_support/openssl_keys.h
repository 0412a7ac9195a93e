#ifndef VRIQ_TEST_SUPPORT_OPENSSL_KEYS_H
#define VRIQ_TEST_SUPPORT_OPENSSL_KEYS_H

// Key material made with libcrypto, as the tests hand it to the crypto side.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <vector>

// One 2048-bit RSA key for the whole test program (made once: key generation is slow).
inline EVP_PKEY* rsaKey() {
  static EVP_PKEY* key = EVP_RSA_gen(2048);
  return key;
}

// The key's private part as PKCS#8 DER.
inline std::vector<uint8_t> pkcs8(EVP_PKEY* key) {
  PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(key);
  std::vector<uint8_t> der(static_cast<size_t>(i2d_PKCS8_PRIV_KEY_INFO(p8, nullptr)));
  unsigned char* p = der.data();
  i2d_PKCS8_PRIV_KEY_INFO(p8, &p);
  PKCS8_PRIV_KEY_INFO_free(p8);
  return der;
}

// A self-signed certificate for the key, one hour valid from now, subject CN=commonName.
inline std::vector<uint8_t> selfSigned(EVP_PKEY* key, const char* commonName, long serial) {
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  std::vector<uint8_t> der(static_cast<size_t>(i2d_X509(cert, nullptr)));
  unsigned char* p = der.data();
  i2d_X509(cert, &p);
  X509_free(cert);
  return der;
}

#endif
