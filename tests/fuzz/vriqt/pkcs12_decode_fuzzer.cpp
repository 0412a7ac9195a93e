// Feeds PFX files to the toolkit's decode: as they come, and once more with the MAC made
// afresh under the password, so that mutated contents reach the bags.
// Contract: a documented code only; on success the outputs are consistent and every chain
// element is a certificate of the length given.
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pfx_remac.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"
#include "zenc/qxrx.h"
#include "zenc/zenc_internal.h"

namespace {

void unlock(void *) {}

uint32_t context() {
  static const uint32_t c = [] {
    static int lock = 0;
    uint32_t made = 0;
    if (QXRX_Hello(0x2E5CF12, &lock, unlock) != 0 || QXRX_CreateContext(0x2E5CF12, 0, &made) != 0) std::abort();
    return made;
  }();
  return c;
}

bool documented(int32_t rc) {
  return rc == 0 || rc == VRIQ_ERR_DECODE || rc == VRIQ_ERR_VERIFY_FAILED || rc == VRIQ_ERR_NO_MEMORY;
}

bool isCertificate(const uint8_t *p, uint32_t n) {
  const unsigned char *q = p;
  X509 *x = d2i_X509(nullptr, &q, n);
  const bool ok = x != nullptr && q == p + n;
  X509_free(x);
  return ok;
}

void decode(const uint8_t *data, size_t size) {
  int32_t handle = -1;
  if (VRIQT_PKCS12CreateContext(&handle, context(), u"fuzz", 0, 0) != 0) std::abort();
  uint32_t key = 0, word = 0, certLength = 0, chainCount = 0, extraLength = 0;
  const uint8_t *cert = nullptr, *extra = nullptr;
  const int32_t rc = VRIQT_PKCS12Decode(handle, data, static_cast<uint32_t>(size), &key, &extra, &extraLength, &word,
                                        &cert, &certLength, &chainCount, 0, 0);
  if (!documented(rc)) std::abort();
  if (rc == 0) {
    if ((cert == nullptr) != (certLength == 0) || (extra == nullptr) != (extraLength == 0)) std::abort();
    if (cert != nullptr && !isCertificate(cert, certLength)) std::abort();
    if (key != 0xFFFFFFFFu) {
      EVP_PKEY *k = ZENC_InternalPrivateKey(context(), key);
      if (k == nullptr) std::abort();
      EVP_PKEY_free(k);
    }
    for (uint32_t i = 0; i < chainCount; ++i) {
      const uint8_t *p = nullptr;
      uint32_t n = 0;
      if (VRIQT_PKCS12ChainElement(handle, i, 0, &p, &n, 0, 0) != 0 || !isCertificate(p, n)) std::abort();
    }
  }
  if (VRIQT_PKCS12FreeContext(handle) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  decode(data, size);
  const std::vector<uint8_t> remade = pfxtest::remac(data, size, "fuzz");
  if (!remade.empty()) decode(remade.data(), remade.size());
  return 0;
}
