// Certificates made with libcrypto for the OCSP request tests, chains of them as the
// encoder takes them (each node's working data holding its decoded certificate), and the
// requests OpenSSL itself builds for the same certificates.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_support/der.h"
#include "toolkit/certlist/cert_chain_release.h"
#include "toolkit/x509/cx509.h"

template <auto Free>
struct OsslFree {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using X509Ptr = std::unique_ptr<X509, OsslFree<X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OsslFree<EVP_PKEY_free>>;
using RequestPtr = std::unique_ptr<OCSP_REQUEST, OsslFree<OCSP_REQUEST_free>>;
using NamePtr = std::unique_ptr<X509_NAME, OsslFree<X509_NAME_free>>;

inline Bytes derOf(X509* cert) {
  Bytes der(static_cast<size_t>(i2d_X509(cert, nullptr)));
  unsigned char* p = der.data();
  i2d_X509(cert, &p);
  return der;
}

inline Bytes derOf(OCSP_REQUEST* request) {
  Bytes der(static_cast<size_t>(i2d_OCSP_REQUEST(request, nullptr)));
  unsigned char* p = der.data();
  i2d_OCSP_REQUEST(request, &p);
  return der;
}

inline KeyPtr ecKey() { return KeyPtr(EVP_EC_gen("P-256")); }

inline void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for key with subject CN=commonName, signed by the issuer (self-signed
// when issuer is null); ocspUrl, when given, goes into an authority-information-access
// extension.
inline X509Ptr makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial,
                               const char* ocspUrl = nullptr) {
  X509Ptr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  if (issuer == nullptr) addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
  if (ocspUrl != nullptr) addExtension(cert.get(), signer, NID_info_access, (std::string("OCSP;URI:") + ocspUrl).c_str());
  X509_sign(cert.get(), issuer != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

// Nodes over the DER given (which must outlive the chain), each with its decoded
// certificate in the working data; released with the chain.
class Chain {
 public:
  explicit Chain(const std::vector<const Bytes*>& ders) {
    VRIQ_CertChain** tail = &head_;
    for (const Bytes* der : ders) {
      auto* node = new VRIQ_CertChain{};
      node->der = der->data();
      node->length = static_cast<uint32_t>(der->size());
      auto* cert = new CX509();
      EXPECT_EQ(cert->Decode(node->der, node->length), 0);
      node->working = new certChainWorkingData{cert, nullptr, nullptr};
      *tail = node;
      tail = &node->next;
    }
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  ~Chain() { free_VRIQ_CertChain(&head_); }
  VRIQ_CertChain* head() const { return head_; }
  VRIQ_CertChain* node(size_t index) const {
    VRIQ_CertChain* n = head_;
    for (size_t i = 0; i < index && n != nullptr; ++i) n = n->next;
    return n;
  }

 private:
  VRIQ_CertChain* head_ = nullptr;
};

// A bare node list (no working data) as the signer's certificates are given.
class CertList {
 public:
  explicit CertList(const std::vector<const Bytes*>& ders) {
    for (const Bytes* der : ders) {
      VRIQ_CertChain node{};
      node.der = der->data();
      node.length = static_cast<uint32_t>(der->size());
      nodes_.push_back(node);
    }
    for (size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].next = &nodes_[i + 1];
  }
  VRIQ_CertChain* head() { return nodes_.empty() ? nullptr : &nodes_[0]; }

 private:
  std::vector<VRIQ_CertChain> nodes_;
};

// The request block the encoder hands out, freed with it.
struct EncodedRequest {
  QASN1_entryBlock block{};
  ~EncodedRequest() { std::free(const_cast<uint8_t*>(block.data)); }
  Bytes bytes() const { return block.data ? Bytes(block.data, block.data + block.length) : Bytes(); }
};

// One CertID per {certificate, issuer} as OpenSSL computes it.
inline RequestPtr openSslRequest(const std::vector<std::pair<X509*, X509*>>& ids) {
  RequestPtr request(OCSP_REQUEST_new());
  for (const auto& [cert, issuer] : ids) OCSP_request_add0_id(request.get(), OCSP_cert_to_id(EVP_sha1(), cert, issuer));
  return request;
}

inline RequestPtr decodeRequest(const Bytes& der) {
  const unsigned char* p = der.data();
  RequestPtr request(d2i_OCSP_REQUEST(nullptr, &p, static_cast<long>(der.size())));
  if (p != der.data() + der.size()) return nullptr;  // exactly the bytes given
  return request;
}
