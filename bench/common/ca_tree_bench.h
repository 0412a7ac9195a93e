#ifndef VRIQ_BENCH_COMMON_CA_TREE_BENCH_H
#define VRIQ_BENCH_COMMON_CA_TREE_BENCH_H

// The steps the issuing benchmarks share: a fresh tree in a store of its own with the
// tree's CA on SRV1 and the library logged in as its admin, OpenSSL's own CA of the same key
// size for the other side, the fields OpenSSL's side sets on each certificate, and the
// clean-up. Each benchmark adds its own objects through CaTreeOptions.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "../common/bind_directory_client.h"
#include "admin/tree_fixture.h"
#include "core/context/vriq.h"

inline constexpr char16_t kCaTreeServer[] = u"CN=SRV1.OU=Servers.O=ACME";

struct CaTreeOptions {
  const char* program;     // for the failure lines
  const char* dirPattern;  // mkdtemp's, under /dev/shm when there is one (or see onDisk)
  int keyBits;
  bool onDisk = false;               // the store in the build folder (beside bin/), on disk
  bool replica = false;              // SRV1 holds a replica of O=ACME
  const char* extraUser = nullptr;   // a further user below O=ACME, same password
};

struct CaTree {
  std::string dir;
  std::unique_ptr<kvr::TreeFixture> tree;
  std::unique_ptr<VRIQ> context;
  EVP_PKEY* caKey = nullptr;  // OpenSSL's side
  X509* caCert = nullptr;
  uint32_t from = 0, to = 0;
};

inline bool caTreeFail(const CaTreeOptions& o, const char* what, int code) {
  std::fprintf(stderr, "%s: %s failed: %d\n", o.program, what, code);
  return false;
}

inline int32_t provisionCaTree(kvr::TreeFixture& t, const CaTreeOptions& o, const char* password) {
  int32_t rc = t.status();
  if (rc == 0) rc = t.initTree("ACME");
  if (rc == 0) rc = t.addOrganization("ACME");
  if (rc == 0) rc = t.addContainer("O=ACME", "Servers");
  if (rc == 0) rc = t.addServer("OU=Servers.O=ACME", "SRV1");
  if (rc == 0 && o.replica) rc = t.addReplica("O=ACME", "CN=SRV1.OU=Servers.O=ACME", 0);
  if (rc == 0) rc = t.addUser("O=ACME", "admin", password);
  if (rc == 0 && o.extraUser != nullptr) rc = t.addUser("O=ACME", o.extraUser, password);
  if (rc == 0) rc = t.grant("O=ACME", "[Entry Rights]", "CN=admin.O=ACME", KVR_ENTRY_SUPERVISOR);
  if (rc == 0) rc = t.grant("O=ACME", "[All Attributes Rights]", "CN=admin.O=ACME", KVR_ATTR_SUPERVISOR);
  if (rc == 0) rc = t.addSecurityContainer("CN=admin.O=ACME", "CN=SRV1.OU=Servers.O=ACME");
  return rc;
}

// OpenSSL's own self-signed CA of the same key size.
inline void makeOpenSslCa(CaTree& g, int keyBits) {
  g.caKey = EVP_RSA_gen(keyBits);
  g.caCert = X509_new();
  X509_set_version(g.caCert, 2);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(g.caCert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("TreeCA"), -1, -1, 0);
  X509_set_issuer_name(g.caCert, X509_get_subject_name(g.caCert));
  X509_gmtime_adj(X509_getm_notBefore(g.caCert), 0);
  X509_gmtime_adj(X509_getm_notAfter(g.caCert), 86400);
  X509_set_pubkey(g.caCert, g.caKey);
  X509_sign(g.caCert, g.caKey, EVP_sha256());
}

// The build folder: the parent of the program's bin/.
inline std::string buildFolder() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::filesystem::path(self).parent_path().parent_path().string() : std::string(".");
}

// A fresh tree in a store of its own, the library bound to the directory client, the CA.
inline bool setUpCaTree(CaTree& g, const CaTreeOptions& o) {
  std::string tmpl = o.onDisk ? buildFolder() + "/"
                              : std::filesystem::is_directory("/dev/shm") ? "/dev/shm/" : "/tmp/";
  tmpl += o.dirPattern;
  if (mkdtemp(tmpl.data()) == nullptr) return caTreeFail(o, "mkdtemp", -1);
  g.dir = tmpl;
  const std::string db = g.dir + "/tree.db";
  setenv("KVR_TREE_DB", db.c_str(), 1);
  // A password for this run only.
  unsigned char raw[16];
  RAND_bytes(raw, sizeof raw);
  char password[33];
  for (int i = 0; i < 16; ++i) std::snprintf(password + 2 * i, 3, "%02x", raw[i]);

  g.tree = std::make_unique<kvr::TreeFixture>(db);
  int32_t rc = provisionCaTree(*g.tree, o, password);
  if (rc != 0) return caTreeFail(o, "provisioning", rc);

  if (!bindDirectoryClientBesideProgram()) return caTreeFail(o, "binding libkvrsdk.so", -1);

  g.context = std::make_unique<VRIQ>();
  VRIQ& v = *g.context;
  rc = v.GetCcode();
  if (rc == 0) rc = v.SetTreeName(u"ACME");
  if (rc == 0) rc = v.DSLogin(u"CN=admin.O=ACME", password);
  OPENSSL_cleanse(password, sizeof password);
  g.from = static_cast<uint32_t>(std::time(nullptr)) - 60;
  g.to = g.from + 365 * 86400;
  const char16_t* caDN = nullptr;
  if (rc == 0)
    rc = v.CreateOrganizationalCA(kCaTreeServer, u"TreeCA", 1, o.keyBits, u"CN=TreeCA.O=ACME", 8, 0, g.from, g.to,
                                  0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &caDN, 0);
  if (rc != 0) return caTreeFail(o, "the CA", rc);
  makeOpenSslCa(g, o.keyBits);
  return true;
}

// The fields OpenSSL's side sets on every certificate it issues: version 3, a random
// positive 128-bit serial, the CA as issuer, the tree's validity, the key.
inline void startOpenSslCertificate(const CaTree& g, X509* cert, EVP_PKEY* key) {
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_set_issuer_name(cert, X509_get_subject_name(g.caCert));
  ASN1_TIME_set(X509_getm_notBefore(cert), g.from);
  ASN1_TIME_set(X509_getm_notAfter(cert), g.to);
  X509_set_pubkey(cert, key);
}

// The key identifiers as the service makes them: the SHA-1 of the certificate's public key
// and of the CA's.
inline bool addKeyIdentifiers(const CaTree& g, X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  ASN1_OCTET_STRING* subject = ASN1_OCTET_STRING_new();
  bool ok = subject != nullptr && X509_pubkey_digest(cert, EVP_sha1(), md, &n) == 1 &&
            ASN1_OCTET_STRING_set(subject, md, int(n)) == 1 &&
            X509_add1_ext_i2d(cert, NID_subject_key_identifier, subject, 0, X509V3_ADD_APPEND) == 1;
  ASN1_OCTET_STRING_free(subject);
  AUTHORITY_KEYID* authority = AUTHORITY_KEYID_new();
  if (authority != nullptr) authority->keyid = ASN1_OCTET_STRING_new();
  ok = ok && authority != nullptr && authority->keyid != nullptr &&
       X509_pubkey_digest(g.caCert, EVP_sha1(), md, &n) == 1 && ASN1_OCTET_STRING_set(authority->keyid, md, int(n)) == 1 &&
       X509_add1_ext_i2d(cert, NID_authority_key_identifier, authority, 0, X509V3_ADD_APPEND) == 1;
  AUTHORITY_KEYID_free(authority);
  return ok;
}

inline void tearDownCaTree(CaTree& g) {
  g.context.reset();
  EVP_PKEY_free(g.caKey);
  X509_free(g.caCert);
  g.tree.reset();
  if (!g.dir.empty()) std::filesystem::remove_all(g.dir);
}

#endif
