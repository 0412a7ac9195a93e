// Feeds PFX files to the loader: as they come, and once more with the MAC made afresh under
// the password, so that mutated contents get past the MAC to the bags and the chain walk.
// Contract: a documented code only; on success what was handed out is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/qxr_client.h"
#include "crypto/stubs/qxr_calls.h"
#include "pfx_remac.h"
#include "user/pfx/pkcs12.h"
#include "vriq/vriq_codes.h"

namespace {

uint32_t context() {
  static const uint32_t c = [] {
    uint32_t word = 0, made = 0;
    if (QXR_Init(&word) != 0 || QXR_CreateContext(0, &made) != 0) std::abort();
    return made;
  }();
  return c;
}

bool documented(int32_t rc) {
  switch (rc) {
    case 0:
    case VRIQ_ERR_NO_MEMORY:
    case VRIQ_ERR_BAD_PARAMETER:
    case VRIQ_ERR_UNSUPPORTED:
    case VRIQ_ERR_FAILURE:
    case VRIQ_ERR_KEY_MISMATCH:
    case VRIQ_ERR_SIZE_RANGE:
    case QXR_ERR_BAD_ARGUMENT:
    case QXR_ERR_1418:
    case QXR_ERR_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

void check(const PKCS12& p) {
  if ((p.certificate() == PKCS12::kNoObject) != (p.certificateLength() == 0)) std::abort();
  if ((p.selfSignedCertificate() == PKCS12::kNoObject) != (p.selfSignedLength() == 0)) std::abort();
  const uint8_t* blob = p.chainBlob();
  for (uint32_t i = 0; i < p.chainCount(); ++i) {
    const uint8_t* at = p.chainPointers()[i];
    if (at < blob + 4 || at + p.chainLengths()[i] > blob + p.chainBlobLength()) std::abort();
  }
}

void load(const uint8_t* data, size_t size) {
  PKCS12 p(context(), u"fuzz");
  if (p.status() != 0) std::abort();
  const int32_t rc = p.DecodePFX(data, static_cast<uint32_t>(size));
  if (!documented(rc)) std::abort();
  if (rc == 0) check(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  load(data, size);
  const std::vector<uint8_t> remade = pfxtest::remac(data, size, "fuzz");
  if (!remade.empty()) load(remade.data(), remade.size());
  return 0;
}
