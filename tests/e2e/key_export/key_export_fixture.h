// PKCS#12 export and import against the embedded directory: the CA tests' tree with the
// tree's CA, users who log in themselves, and every file checked with the openssl command
// (and keytool) in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ca_fixture.h"
#include "test_support/child_process.h"
#include "test_support/test_chain.h"
#include "zenc_protocol/ossl_ptr.h"

namespace key_export_e2e {

// One password as the library takes it and as the openssl command reads it from a file.
struct Password {
  const char16_t* wide;
  const char* utf8;
};
inline constexpr Password kPassword{u"export pass", "export pass"};
inline constexpr Password kWidePassword{u"p\u00e4ss \u20ac\U0001F511", "p\xc3\xa4ss \xe2\x82\xac\xf0\x9f\x94\x91"};

inline constexpr uint32_t kWithChain = 0x04;

// What `openssl pkcs12` reads out of a file.
struct Opened {
  bool ok = false;
  std::string info;                   // -info -nodes, standard output and error
  std::string publicKey;              // the key's public half, PEM
  std::string leafPublicKey;          // the leaf certificate's public key, PEM
  std::vector<uint8_t> leaf;          // DER; empty without one
  std::vector<std::vector<uint8_t>> cas;  // the other certificates, DER
  bool chainVerifies = false;         // openssl verify of the leaf with the others as CA file
};

class KeyExportTest : public ca_e2e::CaTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  Outcome openssl(std::vector<std::string> args);
  std::string pathOf(const std::string& name);
  // A file holding the password as openssl reads it: "file:" and its path.
  std::string passwordFile(const std::string& name, const Password& password);
  // A PEM file of the certificates.
  std::string pemFile(const std::string& name, const std::vector<const std::vector<uint8_t>*>& certs);
  // The file opened by openssl with the password.
  Opened open(const uint8_t* data, uint32_t length, const Password& password);
  // The public key of a certificate (PEM) or of a key (PEM), as openssl prints it.
  std::string certificatePublicKey(const std::vector<uint8_t>& der);
  std::string keyPublicKey(EVP_PKEY* key);

  // A new user below O=ACME with kUserPassword, who may read the partition's replicas (to find
  // its key-generation servers), its own entry and what is below "CN=Security"; with a
  // certificate under the nickname, issued by the tree's CA on SRV1. The typeless DN.
  std::u16string newUserWithCertificate(const char16_t* nickname);
  std::u16string newUser();
  // A context logged in as the user.
  std::unique_ptr<VRIQ> userContext(const std::u16string& userDN);
  // A C-interface handle logged in as the user with kUserPassword; freed at TearDown.
  VRIQ_HANDLE userHandle(const std::u16string& userDN);
  // The tree's CA certificate (DER).
  std::vector<uint8_t> caCertificate();
  // The CA's certificate as a root of "CN=Trusted Roots.CN=Security".
  void trustCaInSecurityRoots(const std::vector<uint8_t>& root);
  // Sets the CA state word SRV1's service reports.
  void setCaState(uint32_t state);

  // The key a crypto-services context of the test holds under the handle.
  zenc_protocol::PkeyPtr keyOf(uint32_t cryptoContext, uint32_t key);

  // A hierarchy made by libcrypto and a PFX of its leaf made by `openssl pkcs12 -export`
  // under the password, named "nick", with the intermediate and the root.
  struct Made {
    test_chain::Cert root, inter, leaf;
    std::vector<uint8_t> pfx;
  };
  Made madeByOpenssl(const Password& password, const char* leafCN);

  uint32_t crypto_ = 0;  // a crypto-services context of the test
  std::vector<VRIQ_HANDLE> userHandles_;
  uint32_t now_ = 0;
};

}  // namespace key_export_e2e
