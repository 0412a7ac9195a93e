#ifndef VRIQ_TEST_SUPPORT_TREE_CA_H
#define VRIQ_TEST_SUPPORT_TREE_CA_H

// The tree's organizational CA as its creation leaves it, made straight in the store for
// tests of what uses the CA: the Security container at the tree root, the CA object below
// it hosted by a server (with the host's rights), "KVRPKI:Tree CA DN", and the CA's key and
// self-signed certificate (CA:TRUE, keyCertSign and cRLSign, a subject key identifier)
// sealed in the store. Certificates "issued" by it are signed here with libcrypto.
// Programs that include this link the engine (kvr_fixture).

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "admin/tree_fixture.h"
#include "engine/calls.h"
#include "engine/impl.h"
#include "engine/provision.h"
#include "engine/store.h"
#include "services/ca_store.h"
#include "zenc_protocol/ossl_ptr.h"

namespace tree_ca {

namespace p = zenc_protocol;

inline const char kCaRdn[] = "CN=OrgCA";
inline const char kCaName[] = "CN=OrgCA.CN=Security";  // from the tree root
inline const char16_t kCaDn[] = u"CN=OrgCA.CN=Security";

struct Ca {
  p::PkeyPtr key;
  p::X509Ptr cert;
  uint32_t entry = 0;
};

inline std::vector<uint8_t> der(X509* cert) {
  std::vector<uint8_t> out(static_cast<size_t>(i2d_X509(cert, nullptr)));
  unsigned char* q = out.data();
  i2d_X509(cert, &q);
  return out;
}

inline bool writePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool ok = PEM_write_X509(f, cert) == 1;
  return std::fclose(f) == 0 && ok;
}

inline bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  p::X509ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// A certificate for key signed by signer (issuer: signerCert's subject, or its own name).
inline p::X509Ptr makeCertificate(const char* commonName, long serial, EVP_PKEY* key, X509* signerCert,
                                  EVP_PKEY* signerKey, bool authority) {
  p::X509Ptr cert(X509_new());
  X509_set_version(cert.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  X509* issuer = signerCert != nullptr ? signerCert : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
  addExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
  if (authority) {
    addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid");
    addExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
  }
  X509_sign(cert.get(), signerKey, EVP_sha256());
  return cert;
}

// A DN value written with every right.
inline int32_t addName(const std::string& entry, const char16_t* attribute, const char16_t* value) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  int32_t rc = kvr::provision::systemContext(c);
  const std::u16string name = u"." + kvr::fromUtf8(entry);
  if (rc == 0) rc = kvr::impl::ZQCResolveName(c, 0x44, name.c_str());
  KVR_Value r{};
  r.operation = KVR_MOD_REPLACE_VALUE;
  r.syntax = KVR_SYNTAX_DN;
  r.valueSize = 4;
  r.attributeName = attribute;
  r.value = value;
  if (rc == 0) rc = kvr::impl::ZQCModifyEntry(c, 1, &r);
  if (c != KVR_NO_CONTEXT) kvr::impl::ZQCFreeContext(c);
  return rc;
}

// host and admin: names from the tree root ("CN=SRV1.OU=Servers.O=ACME").
inline int32_t makeTreeCa(kvr::TreeFixture& t, const std::string& host, const std::string& admin, Ca& out) {
  int32_t rc = t.addEntry("", "CN=Security", "Container");
  if (rc == 0) rc = t.grant("CN=Security", "[Entry Rights]", admin, KVR_ENTRY_SUPERVISOR);
  if (rc == 0) rc = t.grant("CN=Security", "[All Attributes Rights]", admin, KVR_ATTR_SUPERVISOR);
  if (rc == 0) rc = t.grant("CN=Security", "[All Attributes Rights]", host, KVR_ATTR_READ | KVR_ATTR_COMPARE);
  if (rc == 0) rc = t.addEntry("CN=Security", kCaRdn, "KVRPKI:Certificate Authority");
  const std::u16string hostDn = kvr::fromUtf8(host);
  if (rc == 0) rc = addName(kCaName, u"Host Server", hostDn.c_str());
  if (rc == 0) rc = t.grant(kCaName, "[All Attributes Rights]", host, KVR_ATTR_SUPERVISOR);
  if (rc == 0) rc = addName("CN=Security", u"KVRPKI:Tree CA DN", kCaDn);
  if (rc != 0) return rc;
  out.key.reset(EVP_RSA_gen(2048));
  out.cert = makeCertificate("OrgCA", 1, out.key.get(), nullptr, out.key.get(), true);
  out.entry = t.entryId(kCaName);
  rc = t.addOctets(kCaName, "KVRPKI:Public Key Certificate", der(out.cert.get()));
  kvr::Call call;
  if (rc == 0) rc = call.rc;
  if (rc == 0) rc = kvr::services::ensureCaSchema(call.engine.db);
  if (rc == 0)
    rc = kvr::services::storeCaKey(call.engine.db, out.entry, t.entryId(host), out.key.get(), out.cert.get());
  return rc;
}

}  // namespace tree_ca

#endif
