/*
 * Parses a PFX with libcrypto, replaces its MAC and serialises it again; a failed parse, MAC or
 * size query gives an empty vector.
 */
#include "pfx_remac.h"

#include <openssl/pkcs12.h>

namespace pfxtest {

std::vector<uint8_t> remac(const uint8_t* data, size_t size, const char* password) {
  std::vector<uint8_t> out;
  const unsigned char* p = data;
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(size));
  if (p12 == nullptr) return out;
  if (PKCS12_set_mac(p12, password, -1, nullptr, 0, 1, nullptr) == 1) {
    const int n = i2d_PKCS12(p12, nullptr);
    if (n > 0) {
      out.resize(static_cast<size_t>(n));
      // i2d_PKCS12 advances the pointer it is given, so it gets a copy.
      unsigned char* q = out.data();
      i2d_PKCS12(p12, &q);
    }
  }
  PKCS12_free(p12);
  return out;
}

}  // namespace pfxtest
