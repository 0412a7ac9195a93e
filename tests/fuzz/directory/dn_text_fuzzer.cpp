// Directory names: parse any text under any delimiter set; a parsed component written back
// in the stored form must parse again to the same component.
//
// Input: byte 0 bit 0 set: the next 16 bytes are an 8-unit delimiter set; the rest are
// 16-bit units, little-endian.
#include <cstddef>
#include <cstdint>

#include "engine/names.h"

namespace {

kvr::U16 unitsFrom(const uint8_t* p, size_t n) {
  kvr::U16 s;
  for (size_t i = 0; i + 1 < n; i += 2) s.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
  return s;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kvr::Delimiters d;
  kvr::U16 kept;
  size_t at = 1;
  if (data[0] & 1) {
    if (size < 17) return 0;
    kvr::U16 set = unitsFrom(data + 1, 16);
    for (char16_t& u : set)
      if (u == 0) u = u'.';
    set.push_back(0);
    if (!kvr::parseDelimiters(set.c_str(), d, kept)) return 0;
    at = 17;
  }
  kvr::U16 text = unitsFrom(data + at, size - at);
  kvr::ParsedName name;
  if (kvr::parseName(text, d, name) != 0) return 0;
  check(!name.rdns.empty() || text.size() <= 1);
  for (const kvr::Rdn& rdn : name.rdns) {
    check(!rdn.empty());
    kvr::U16 stored = kvr::rdnText(rdn);
    kvr::ParsedName again;
    check(kvr::parseName(stored, kvr::Delimiters{}, again) == 0);
    check(again.rdns.size() == 1 && !again.absolute);
    const kvr::Rdn& back = again.rdns[0];
    check(back.size() == rdn.size());
    for (size_t i = 0; i < rdn.size(); ++i) {
      check(back[i].value == rdn[i].value);
      check(kvr::equalsFolded(back[i].type, rdn[i].type));
    }
    check(kvr::rdnKey(back) == kvr::rdnKey(rdn));
  }
  return 0;
}
