// Certificate lists fed arbitrary input as one certificate or a PKCS#7 bag: only the
// documented codes come back, the count matches the nodes, every node's copy decodes, and
// ordering and removing every node by its own encoding leave an empty list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/certlist/cx509_list.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);  // exact bounds for ASan
  const uint8_t* p = input.empty() ? reinterpret_cast<const uint8_t*>("") : input.data();
  CX509List list;
  uint32_t count = 0xFFFFFFFF;
  const int32_t rc = list.Modify(p, static_cast<uint32_t>(size), CX509List::kAdd | CX509List::kOrder, &count);
  if (rc != 0 && rc != VRIQ_ERR_DECODE && rc != VRIQ_ERR_NO_MEMORY &&
      rc != VRIQ_ERR_BUFFER_TOO_SMALL && rc != VRIQ_ERR_CHAIN_INCOMPLETE)
    __builtin_trap();
  if (count == 0xFFFFFFFF) __builtin_trap();

  std::vector<std::vector<uint8_t>> copies;
  const uint8_t* der = nullptr;
  uint32_t length = 0;
  for (uint32_t i = 0; list.GetCertInfo(i, &der, &length) == 0; ++i) {
    copies.emplace_back(der, der + length);
    CX509 again;
    if (again.Decode(copies.back().data(), length) != 0) __builtin_trap();
  }
  if (copies.size() != count) __builtin_trap();
  list.Modify(nullptr, 0, CX509List::kOrder, nullptr);
  for (const auto& c : copies) {
    if (list.Modify(c.data(), static_cast<uint32_t>(c.size()), CX509List::kRemove, &count) != 0) __builtin_trap();
  }
  if (count != 0) __builtin_trap();
  return 0;
}
