/*
 * Builds a certificate info record as little-endian bytes, shortens its zero runs and packs the
 * result into UTF-16 units.
 */
#include "services/user_cert_records.h"

namespace kvr::services {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// A run of 1 to 15 zeros becomes one byte, 0xE0 to 0xEE; a literal byte from 0xE0 to 0xEF gets
// 0xEF in front to tell it apart. So 00 00 00 41 E5 becomes E2 41 EF E5.
std::vector<uint8_t> compressed(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < in.size();) {
    if (in[i] == 0) {
      size_t run = 1;
      while (run < 15 && i + run < in.size() && in[i + run] == 0) ++run;
      out.push_back(uint8_t(0xDF + run));
      i += run;
      continue;
    }
    if (in[i] >= 0xE0 && in[i] <= 0xEF) out.push_back(0xEF);
    out.push_back(in[i++]);
  }
  return out;
}

}  // namespace

std::u16string packedInfoRecord(uint32_t vendorID, const std::u16string& nickname,
                                const std::vector<uint8_t>& signature) {
  std::vector<uint8_t> r;
  put16(r, 0);
  put16(r, 0);
  put16(r, uint16_t(vendorID));
  put16(r, uint16_t(vendorID >> 16));
  // Counts bytes including the closing zero unit: a nickname of 3 units gives 8.
  put16(r, uint16_t(2 * (nickname.size() + 1)));
  for (char16_t u : nickname) put16(r, uint16_t(u));
  put16(r, 0);
  put16(r, uint16_t(signature.size()));
  r.insert(r.end(), signature.begin(), signature.begin() + uint16_t(signature.size()));
  put16(r, 0);
  const std::vector<uint8_t> c = compressed(r);
  std::u16string units;
  // The first byte of each pair is the low one; an odd last byte gets a zero high byte.
  for (size_t i = 0; i < c.size(); i += 2) units.push_back(char16_t(c[i] | (i + 1 < c.size() ? c[i + 1] << 8 : 0)));
  return units;
}

}  // namespace kvr::services
