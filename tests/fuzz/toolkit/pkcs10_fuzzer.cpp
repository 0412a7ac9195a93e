// PKCS#10 requests on arbitrary input: only the documented codes come back, and a decoded
// request's texts are terminated and its key lies inside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/pkcs10/pkcs10_csr.h"
#include "vriq/vriq_codes.h"

namespace {

void checkText(const char16_t* text, uint32_t room) {
  uint32_t n = 0;
  while (n < room && text[n] != 0) ++n;
  if (n == room) __builtin_trap();
}

void checkInside(const QASN1_entryBlock* b, const std::vector<uint8_t>& input) {
  if (b->length == 0) return;
  if (b->data < input.data() || b->data + b->length > input.data() + input.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);  // exact bounds for ASan
  PKCS10CSR csr;
  const int32_t rc = csr.DecodeCSR(input.empty() ? nullptr : input.data(), static_cast<uint32_t>(size));
  if (input.empty()) {
    if (rc != VRIQ_ERR_NOT_READY) __builtin_trap();
    return 0;
  }
  if (rc != 0 && rc != VRIQ_ERR_DECODE && rc != VRIQ_ERR_UNSUPPORTED_ALGORITHM &&
      rc != VRIQ_ERR_BUFFER_TOO_SMALL)
    __builtin_trap();
  if (rc != 0) return 0;
  checkText(csr.GetSubjectName(), kCertNameRoom);
  checkText(csr.GetKeyAlgorithmOID(), QASN1_OID_TEXT_ROOM);
  checkText(csr.GetSignatureAlgorithmOID(), QASN1_OID_TEXT_ROOM);
  checkInside(csr.GetKeyModulus(), input);
  checkInside(csr.GetKeyExponent(), input);
  return 0;
}
