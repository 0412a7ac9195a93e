#include "services/keys/user_cert_records.h"

namespace kvr::services {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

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

// Zero runs and escapes undone; false for an escape without its byte.
bool expanded(const std::u16string& path, std::vector<uint8_t>& out) {
  std::vector<uint8_t> packed;
  packed.reserve(2 * path.size());
  for (char16_t u : path) {
    packed.push_back(uint8_t(u));
    packed.push_back(uint8_t(u >> 8));
  }
  for (size_t i = 0; i < packed.size(); ++i) {
    const uint8_t b = packed[i];
    if (b >= 0xE0 && b <= 0xEE) {
      out.insert(out.end(), size_t(b - 0xDF), 0);
    } else if (b == 0xEF) {
      if (++i == packed.size()) return false;
      out.push_back(packed[i]);
    } else {
      out.push_back(b);
    }
  }
  return true;
}

bool get16(const std::vector<uint8_t>& in, size_t& at, uint16_t& v) {
  if (in.size() - at < 2) return false;
  v = uint16_t(in[at] | in[at + 1] << 8);
  at += 2;
  return true;
}

}  // namespace

bool readPackedInfoRecord(const std::u16string& path, std::u16string& nickname, std::vector<uint8_t>& data) {
  std::vector<uint8_t> r;
  if (!expanded(path, r)) return false;
  size_t at = 0;
  uint16_t low = 0, high = 0, size = 0, length = 0;
  if (!get16(r, at, low) || !get16(r, at, high)) return false;
  if ((low | high) == 0 && (!get16(r, at, low) || !get16(r, at, high))) return false;  // the vendor ID
  if (!get16(r, at, size) || size % 2 != 0 || size == 0 || r.size() - at < size) return false;
  std::u16string name;
  for (size_t i = 0; i < size; i += 2) {
    const auto unit = char16_t(r[at + i] | r[at + i + 1] << 8);
    if ((unit == 0) != (i + 2 == size)) return false;  // one zero unit, at the end
    if (unit != 0) name.push_back(unit);
  }
  at += size;
  if (!get16(r, at, length) || r.size() - at < length) return false;
  nickname.swap(name);
  data.assign(r.begin() + long(at), r.begin() + long(at + length));
  return true;
}

std::u16string packedInfoRecord(uint32_t vendorID, const std::u16string& nickname,
                                const std::vector<uint8_t>& signature) {
  std::vector<uint8_t> r;
  put16(r, 0);
  put16(r, 0);
  put16(r, uint16_t(vendorID));
  put16(r, uint16_t(vendorID >> 16));
  put16(r, uint16_t(2 * (nickname.size() + 1)));
  for (char16_t u : nickname) put16(r, uint16_t(u));
  put16(r, 0);
  put16(r, uint16_t(signature.size()));
  r.insert(r.end(), signature.begin(), signature.begin() + uint16_t(signature.size()));
  put16(r, 0);
  const std::vector<uint8_t> c = compressed(r);
  std::u16string units;
  for (size_t i = 0; i < c.size(); i += 2) units.push_back(char16_t(c[i] | (i + 1 < c.size() ? c[i + 1] << 8 : 0)));
  return units;
}

}  // namespace kvr::services
