// What libcrypto reads in a PFX without the password-based decryption: the MAC's form and
// the bags of the unencrypted contents (the shrouded key bag). Its own translation unit:
// OpenSSL's PKCS12 type and the library's class share a name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pfxtest {

struct PlainBag {
  std::string type;            // short name of the bag type
  std::string algorithm;       // a shrouded key's encryption, long name
  uint32_t iterations = 0;     // and its iteration count
  std::vector<uint8_t> keyId;  // localKeyID, empty when absent
  std::vector<uint8_t> name;   // friendlyName's BMPString value, empty when absent
};

struct PfxView {
  bool parsed = false;
  long version = -1;
  std::string macDigest;
  bool macIterationsAbsent = false;
  bool macParametersAbsent = false;
  size_t macSaltLength = 0;
  size_t macLength = 0;
  std::vector<std::string> contentTypes;  // per ContentInfo of the authenticated safe
  std::vector<PlainBag> plainBags;
};

PfxView viewPfx(const std::vector<uint8_t>& der);
// SHA-1 of the bytes.
std::vector<uint8_t> sha1(const std::vector<uint8_t>& bytes);

}  // namespace pfxtest
