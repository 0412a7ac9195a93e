// Netscape certificate sequences on arbitrary input: a success hands out a copy of an
// element that lies inside the input; a failure leaves both outputs 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/netscape/netscape_root.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);  // exact bounds for ASan
  uint8_t* certificate = reinterpret_cast<uint8_t*>(1);
  uint32_t length = 7;
  const int32_t rc = PKI_DecodeNetscapeRoot(input.empty() ? nullptr : input.data(),
                                            static_cast<uint32_t>(size), &certificate, &length);
  if (rc != 0) {
    if (certificate != nullptr || length != 0) __builtin_trap();
    if (rc != VRIQ_ERR_CERT_MISSING && rc != VRIQ_ERR_NO_MEMORY) __builtin_trap();
    return 0;
  }
  if (certificate == nullptr || length == 0 || length > size) __builtin_trap();
  // The copy is some run of the input.
  bool found = false;
  for (size_t at = 0; at + length <= size && !found; ++at)
    found = std::memcmp(input.data() + at, certificate, length) == 0;
  if (!found) __builtin_trap();
  std::free(certificate);
  return 0;
}
