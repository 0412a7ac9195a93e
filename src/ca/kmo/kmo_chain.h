#ifndef VRIQ_CA_KMO_KMO_CHAIN_H
#define VRIQ_CA_KMO_KMO_CHAIN_H

// One value of a KMO's "KVRPKI:Certificate Chain":
//   u16 root flag (nonzero: the chain's root), u16 position counted from 1, DER (the rest).
// Both u16 are read little-endian; a position of 256 or more read that way means the value
// was written big-endian, and both are read again so.
// The chain goes into the context as a certificate chain block: entries {u32 length
// little-endian, DER, zeros to a multiple of 4 from the block start}, in position order.

#include <cstdint>
#include <vector>

namespace vriq::ca {

struct ChainValue {
  uint16_t rootFlag = 0;
  uint16_t position = 0;
  const uint8_t* der = nullptr;  // into the value
  uint32_t length = 0;
};

// False for a value shorter than its four header bytes (such a value is skipped).
[[nodiscard]] bool readChainValue(const uint8_t* value, uint32_t size, ChainValue& out);

// The block for values in reading order: for each position from 1 to values.size(), the
// value read last with that position; positions 0 and above the count are left out.
// *count gets the entries written, *rootPosition the position of the last root placed (left
// as it is when none is).
void assembleChain(const std::vector<ChainValue>& values, std::vector<uint8_t>& block, uint32_t* count,
                   uint32_t* rootPosition);

}  // namespace vriq::ca

#endif
