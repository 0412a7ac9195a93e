// The PFX re-encoded with a fresh MAC under the password; empty when libcrypto cannot read
// it. Its own translation unit: OpenSSL's PKCS12 type and the library's class share a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pfxtest {

std::vector<uint8_t> remac(const uint8_t* data, size_t size, const char* password);

}  // namespace pfxtest
