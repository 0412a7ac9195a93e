// User entries of the harness's tree, a logged-in administrator context, and certificates
// made by libcrypto for them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/context/vriq.h"
#include "directory_harness.h"

namespace user_e2e {

struct CertSpec {
  std::string subjectCN = "u";
  std::string issuerCN = "Issuer";
  const char* keyUsage = nullptr;  // openssl extension text, e.g. "digitalSignature"
  int64_t notBefore = 0;           // seconds since 1970
  int64_t notAfter = 0;
  long serial = 1;
};

// A self-signed-by-issuer certificate (RSA 2048, SHA-256), DER.
std::vector<uint8_t> makeCertificate(const CertSpec& spec);

class UserTest : public vriqtest::DirectoryTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new user below O=ACME for this test; its typeless DN.
  std::u16string newUser();
  std::vector<std::vector<uint8_t>> octets(const std::u16string& entry, const char16_t* attribute);
  size_t infoValues(const std::u16string& entry);
  std::unique_ptr<VRIQ> v_;
};

}  // namespace user_e2e
