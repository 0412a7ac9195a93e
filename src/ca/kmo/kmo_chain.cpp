/*
 * Turns separately stored chain values into one block ordered by position. readChainValue splits a
 * value into header and DER without copying, and assembleChain later copies the DER, so the value
 * buffers must stay alive until it returns.
 */
#include "ca/kmo/kmo_chain.h"

#include <cstddef>

namespace vriq::ca {

bool readChainValue(const uint8_t* value, uint32_t size, ChainValue& out) {
  if (value == nullptr || size < 4) return false;
  ChainValue v;
  v.rootFlag = static_cast<uint16_t>(value[0] | value[1] << 8);
  v.position = static_cast<uint16_t>(value[2] | value[3] << 8);
  // Position 1 written big-endian is the bytes 00 01, which read as 256 little-endian and so land
  // here.
  if (v.position >= 256) {
    v.rootFlag = static_cast<uint16_t>(value[0] << 8 | value[1]);
    v.position = static_cast<uint16_t>(value[2] << 8 | value[3]);
  }
  v.der = value + 4;
  v.length = size - 4;
  out = v;
  return true;
}

void assembleChain(const std::vector<ChainValue>& values, std::vector<uint8_t>& block, uint32_t* count,
                   uint32_t* rootPosition) {
  std::vector<uint8_t> out;
  uint32_t placed = 0;
  for (size_t p = 1; p <= values.size(); ++p) {
    const ChainValue* chosen = nullptr;
    for (const ChainValue& v : values)
      if (v.position == p) chosen = &v;  // the one read last
    if (chosen == nullptr) continue;
    // A 5-byte DER takes 4 + 5 = 9 bytes and is padded to 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(chosen->length >> (8 * i)));
    out.insert(out.end(), chosen->der, chosen->der + chosen->length);
    while (out.size() % 4 != 0) out.push_back(0);
    ++placed;
    if (chosen->rootFlag != 0) *rootPosition = static_cast<uint32_t>(p);
  }
  block.swap(out);
  *count = placed;
}

}  // namespace vriq::ca
