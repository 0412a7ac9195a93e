// Default certificates against the embedded directory: a server of each test's own with the
// addresses it asks for, the tree's CA made or replaced with the validity a test needs, the
// store's waits recorded instead of slept, and the leaves checked with openssl.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ca_fixture.h"
#include "test_support/child_process.h"

namespace default_certs {

// One address of a server: IPv4 or IPv6 text, or raw bytes of another transport.
struct Address {
  std::string ip;
  std::vector<uint8_t> raw;
  uint16_t port;
  std::vector<std::string> dnsNames;
};

// What a record of the context says.
struct Record {
  std::u16string name, ip, dns;
  int32_t retCode;
  bool operator==(const Record&) const = default;
};
void PrintTo(const Record& r, std::ostream* os);

class DefaultCertsTest : public ca_e2e::CaTest {
 public:
  // The waits the store made, in seconds, since SetUp.
  static std::vector<uint32_t> waits_;

 protected:
  void SetUp() override;
  void TearDown() override;

  // A new server "CN=<name>.OU=Servers.O=ACME" with its PRX service object; addresses in the
  // order the library indexes them. Returns the typed DN.
  std::u16string addServer(const std::vector<Address>& addresses);
  static std::u16string shortName(const std::u16string& serverDN);
  // The tree's CA replaced by a new one valid from..to (seconds); caPem_ its certificate.
  // The next test starts with a CA of the usual validity again.
  void replaceCA(uint32_t from, uint32_t to, bool usual = false);
  // Every later test starts with a CA of its own.
  static void caChanged() { usualCA_ = false; }
  // The records of the context, in order.
  std::vector<Record> records();
  // The certificate of the key material object of certificate `name` (escaped) of the server.
  std::vector<uint8_t> leaf(const std::u16string& serverDN, const std::u16string& name);
  std::string pemOf(const std::string& file, const std::vector<uint8_t>& der);
  Outcome openssl(std::vector<std::string> args);
  // The keySize fields of the Create KeyPair requests the server was sent.
  std::vector<uint32_t> keySizesSent(uint32_t server);

  static bool usualCA_;
  std::string caPem_;
  std::vector<uint8_t> caDer_;
  uint32_t now_ = 0;
};

}  // namespace default_certs
