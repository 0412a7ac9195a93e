// The CA operations against the embedded directory: the harness's tree with what the CA
// tests add to it, a logged-in administrator context, and the stand-in's test controls to
// record what the library sends and to make the service misbehave.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/context/vriq.h"
#include "directory_harness.h"
#include "test_support/hex.h"
#include "test_support/le_bytes.h"

namespace ca_e2e {

using Bytes = LeBytes;

class CaTest : public vriqtest::DirectoryTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Entry id of a server (typed name below the tree root).
  static uint32_t serverId(const char16_t* server);
  // The payloads recorded for the verb at the server, in arrival order.
  std::vector<std::vector<uint8_t>> recorded(uint32_t server, uint32_t verb) const { return c_.recorded(server, verb); }
  // The full name the directory gives for the server the context talks to after connecting
  // to `server` (what the library sends as a directory server name).
  std::u16string directoryServerName(const char16_t* server);

  // The ACL values of an entry as "privileges attribute subject" texts, and one attribute's
  // DN or class values, read as the administrator.
  std::vector<std::string> acls(const char16_t* entry);
  std::vector<std::u16string> names(const char16_t* entry, const char16_t* attribute);
  std::vector<std::vector<uint8_t>> octets(const char16_t* entry, const char16_t* attribute);
  // The tree's CA ("CN=TreeCA.CN=Security", hosted by SRV1), made when there is none yet.
  std::u16string ensureCA();
  // The tree's CA, SRV1's PRX service object and SRV1's key material object of the
  // certificate name, made anew (public key flags 0x4: with a request, no certificate).
  void serverCertificate(const char16_t* certificateName, const char16_t* subject, uint32_t publicKeyFlags = 0);
  // Files in a folder of the test's own, removed at its end.
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> readFile(const std::string& path);
  std::string dir_;

  vriqtest::Controls c_;
  std::unique_ptr<VRIQ> v_;
};

// The openssl command (run by path: the child runner does not search PATH).
inline const std::string kOpenSSL = "/usr/bin/openssl";

}  // namespace ca_e2e
