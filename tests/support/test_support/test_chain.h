/*
 * Builds X.509 certificates one at a time, each signed by the Cert passed as issuer or by its own
 * key, so a chain is made from the root down. The result holds the key, the certificate and its
 * DER together and can be the issuer of the next call. The file writers work from DER alone, so
 * they also take certificates that were not made here.
 */
#ifndef VRIQ_TEST_SUPPORT_TEST_CHAIN_H
#define VRIQ_TEST_SUPPORT_TEST_CHAIN_H

// Certificate hierarchies made with libcrypto (P-256 keys): roots, intermediates and leaves
// with chosen names and validity, as DER and as PEM files for the `openssl` command.

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace test_chain {

using KeyRef = std::shared_ptr<EVP_PKEY>;

// Copies share the key and the certificate; the last one frees them.
struct Cert {
  KeyRef keyRef;
  std::shared_ptr<X509> certRef;
  // The raw pointers own nothing; they stay valid while some copy still holds the matching shared
  // reference.
  EVP_PKEY* key = nullptr;  // keyRef's
  X509* x509 = nullptr;     // certRef's
  std::vector<uint8_t> der;
};

inline KeyRef newKey() { return KeyRef(EVP_EC_gen("P-256"), EVP_PKEY_free); }

// The first i2d_X509 call only measures; the second writes and advances p, which is why der.data()
// is not passed directly.
inline std::vector<uint8_t> derOf(X509* cert) {
  std::vector<uint8_t> der(static_cast<size_t>(i2d_X509(cert, nullptr)));
  unsigned char* p = der.data();
  i2d_X509(cert, &p);
  return der;
}

// The context lets "hash" take the key from cert and "keyid" take the identifier from issuer, so
// both need those parts set beforehand.
inline void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// subject and issuerName are "/"-less CN values. issuer NULL: self-signed with key. Validity
// runs from now+from to now+to seconds.
inline Cert make(const char* subjectCN, const Cert* issuer, bool ca, long from = -60, long to = 86400,
                 long serial = 1, KeyRef key = nullptr, const char* issuerCN = nullptr) {
  Cert c;
  // Passing a key lets several certificates share it, for example two issuers certifying the same
  // subject key.
  c.keyRef = key != nullptr ? key : newKey();
  c.key = c.keyRef.get();
  c.certRef = std::shared_ptr<X509>(X509_new(), X509_free);
  c.x509 = c.certRef.get();
  // The field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(c.x509, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.x509), serial);
  X509_gmtime_adj(X509_getm_notBefore(c.x509), from);
  X509_gmtime_adj(X509_getm_notAfter(c.x509), to);
  X509_set_pubkey(c.x509, c.key);
  X509_NAME* name = X509_get_subject_name(c.x509);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subjectCN), -1, -1,
                             0);
  // issuerCN changes only the name written in the certificate. The signing key and the key
  // identifier still come from issuer, so a test can have a name that disagrees with the signer.
  if (issuerCN != nullptr) {
    X509_NAME* in = X509_NAME_new();
    X509_NAME_add_entry_by_txt(in, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(in, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(issuerCN), -1, -1,
                               0);
    X509_set_issuer_name(c.x509, in);
    X509_NAME_free(in);
  } else {
    X509_set_issuer_name(c.x509, issuer != nullptr ? X509_get_subject_name(issuer->x509) : name);
  }
  X509* issuerCert = issuer != nullptr ? issuer->x509 : c.x509;
  addExt(c.x509, issuerCert, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (ca) addExt(c.x509, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The subject key identifier is added to every certificate because a certificate issued later
  // copies it from here as its authority key identifier.
  addExt(c.x509, issuerCert, NID_subject_key_identifier, "hash");
  if (issuer != nullptr) addExt(c.x509, issuerCert, NID_authority_key_identifier, "keyid");
  // Signing comes after every field and extension, as the signature covers them all; the DER is
  // taken last so that it includes the signature.
  X509_sign(c.x509, issuer != nullptr ? issuer->key : c.key, EVP_sha256());
  c.der = derOf(c.x509);
  return c;
}

// The same with a key the certificate takes over (freed with its last copy).
inline Cert make(const char* subjectCN, const Cert* issuer, bool ca, long from, long to, long serial, EVP_PKEY* adopted,
                 const char* issuerCN = nullptr) {
  // A null adopted key ends up as a null KeyRef, so a new key is generated.
  return make(subjectCN, issuer, ca, from, to, serial, KeyRef(adopted, EVP_PKEY_free), issuerCN);
}

// Writes the certificates in the order given; an entry that does not parse as a certificate is
// left out and the rest still follow.
inline void writePem(const std::string& path, const std::vector<const std::vector<uint8_t>*>& ders) {
  FILE* f = std::fopen(path.c_str(), "w");
  for (const std::vector<uint8_t>* d : ders) {
    const unsigned char* p = d->data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(d->size()));
    if (x != nullptr) PEM_write_X509(f, x);
    X509_free(x);
  }
  std::fclose(f);
}

// The bytes go out unparsed, so deliberately malformed DER can be written too.
inline void writeDer(const std::string& path, const std::vector<uint8_t>& der) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(der.data(), 1, der.size(), f);
  std::fclose(f);
}

}  // namespace test_chain

#endif
