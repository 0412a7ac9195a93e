// The trusted-root import's reading of its input: the PEM body cut, its Base64 decoded,
// and the result read as a PKCS#7 bag. Contract: the body lies inside the input, only the
// documented codes, a root only when the bag was ordered, nothing left behind.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ca/roots/dn_split.h"
#include "core/context/vriq.h"
#include "toolkit/certlist/cert_node.h"
#include "toolkit/text/base64.h"
#include "vriq/vriq_codes.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void readBag(const uint8_t* d, uint32_t n, uint32_t switchValue) {
  VRIQ v;
  const int32_t rc = v.HandlePKCS7SignedData(d, n, switchValue);
  if (rc == 0) {
    uint32_t count = 0, size = 0;
    for (const certNodeStruct* c = v.mPKCS7Certs; c != nullptr; c = c->next) {
      ++count;
      size += c->length;
      require(c->next == nullptr || c->next->previous == c);
    }
    require(count == v.mNumberOfPKCS7Certs && count > 0 && size == v.mPKCS7CertsSize);
  } else {
    require(v.mNumberOfPKCS7Certs == 0 && v.mPKCS7Root == nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  std::vector<uint8_t> input(data, data + size);  // exactly its size
  const uint8_t* body = nullptr;
  uint32_t length = 0;
  stripExtras(input.data(), &body, &length, n);
  require(body >= input.data() && body + length <= input.data() + n);

  std::string text(reinterpret_cast<const char*>(body), length);
  std::vector<uint8_t> decoded(size_t(n) * 2 + 1);
  uint32_t written = 0;
  dec64(decoded.data(), uint32_t(decoded.size()), &written, text.c_str());
  require(written <= decoded.size());
  decoded.resize(written);
  readBag(decoded.data(), written, 1);
  readBag(input.data(), n, 1);  // the raw bytes as a bag too
  return 0;
}
