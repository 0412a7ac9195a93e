// Keys moved through the library between the crypto provider and the stand-in's PKI
// service: the CA tests' tree and CA, a crypto-services context, keys made by libcrypto, and
// a script that makes the service answer "session key stale" to the next key requests.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ca_fixture.h"
#include "directory_harness.h"
#include "zenc_protocol/ossl_ptr.h"

namespace key_transfer_e2e {

namespace p = zenc_protocol;

// What the library sent on the function-93 and session-key paths while a script is on.
struct StaleScript {
  uint32_t verb = 0;        // the key verb whose replies are scripted
  int staleAnswers = 0;     // how many of its next requests get status -1264 (not served)
  int requests = 0;         // its requests seen, scripted or served
  int keyExchanges = 0;     // session-key messages sent (verb 3 of the extension)
  int dropsAtPing = 0;      // how many of the next pings first end the provider's session key
  int failedExchanges = 0;  // how many of the next session-key messages fail in transport
  int failedPings = 0;      // how many of the next pings fail in transport (with dropSessionKeyAtPing(0))
  uint32_t exchangeConnection = 0;  // the connection of the last session-key message
};

class KeyTransferTest : public ca_e2e::CaTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The key in the provider (a handle of context_).
  uint32_t importKey(EVP_PKEY* key);
  // The provider's key back as libcrypto reads it.
  p::PkeyPtr exportKey(uint32_t handle);
  // A context logged in as the user (typeless DN below the tree base).
  std::unique_ptr<VRIQ> login(const char16_t* dn);
  // A new user below O=ACME with the test password; its typeless DN.
  std::u16string newUser(const std::string& prefix);
  // The tree CA's key as the service keeps it.
  static p::PkeyPtr storedCaKey();

  // Turns the script on for the verb: the next `stale` requests of it answer -1264.
  void script(uint32_t verb, int stale);
  static StaleScript& scripted();
  // The next `times` pings (the key-generation server's version check, after its session
  // key started) first end the provider's session key of their connection.
  void dropSessionKeyAtPing(int times);

  uint32_t moduleWord_ = 0;
  uint32_t context_ = 0;
  std::unique_ptr<vriqtest::SlotOverride> fragments_, extensions_, pings_;
};

// A certificate for the key, issued by issuerKey under the issuer name (self-signed when
// issuerKey is key), DER.
std::vector<uint8_t> certificateFor(EVP_PKEY* key, const char* subjectCN, EVP_PKEY* issuerKey,
                                    const char* issuerCN, bool ca);
p::PkeyPtr rsa2048();
p::PkeyPtr publicKeyOf(const std::vector<uint8_t>& certificateDer);

// A chain block as the imports build it: per entry, zeros to 4, u32 length in host order,
// DER; `slack` zero bytes after the last one.
std::vector<uint8_t> hostOrderChain(const std::vector<std::vector<uint8_t>>& certificates, size_t slack = 0);

}  // namespace key_transfer_e2e
