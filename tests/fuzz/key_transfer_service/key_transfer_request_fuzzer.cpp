// The service's reader of Read Key or Write Key on any payload: only its documented codes;
// a parsed request's strings hold no zero unit, its views lie inside the payload, and the
// chain has one entry fewer than the certificate count.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/keys/key_transfer_requests.h"
#include "vriq/vriq_codes.h"

namespace {

void noZeroUnit(const std::u16string& s) {
  for (char16_t u : s)
    if (u == 0) std::abort();
}

[[maybe_unused]] void inside(const kvr::services::ByteView& v, const std::vector<uint8_t>& in) {  // verb 10 only
  if (v.size == 0) return;
  if (v.data < in.data() || v.data + v.size > in.data() + in.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);
#if KVR_FUZZ_VERB == 9
  kvr::services::ReadKeyRequest r;
  const int32_t rc = kvr::services::parseReadKeyRequest(exact.data(), exact.size(), r);
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER) std::abort();
  if (rc != 0) return 0;
  noZeroUnit(r.name);
  if (r.keyType != kvr::services::kTransferKeyCa && r.keyType != kvr::services::kTransferKeyServer &&
      r.keyType != kvr::services::kTransferKeyUser)
    std::abort();
#else
  kvr::services::WriteKeyRequest r;
  const int32_t rc = kvr::services::parseWriteKeyRequest(exact.data(), exact.size(), r);
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER && rc != VRIQ_ERR_SIZE_RANGE) std::abort();
  if (rc != 0) return 0;
  noZeroUnit(r.owner);
  noZeroUnit(r.name);
  noZeroUnit(r.lastName);
  inside(r.wrapped, exact);
  inside(r.certificate, exact);
  inside(r.extra, exact);
  if (r.chain.size() + 1 != (r.certificateCount == 0 ? 1 : r.certificateCount)) std::abort();
  for (const auto& entry : r.chain) inside(entry, exact);
#endif
  return 0;
}
