#ifndef VRIQ_TEST_SUPPORT_LE_BYTES_H
#define VRIQ_TEST_SUPPORT_LE_BYTES_H

// Expected wire payloads written by hand, little-endian field by field.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class LeBytes {
 public:
  LeBytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  LeBytes& u16(uint16_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    b_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  // Counted string: u16 units, the units, u16 0.
  LeBytes& str(const std::u16string& s) {
    u16(static_cast<uint16_t>(s.size()));
    for (char16_t u : s) u16(u);
    return u16(0);
  }
  LeBytes& raw(std::initializer_list<uint8_t> bytes) {
    b_.insert(b_.end(), bytes);
    return *this;
  }
  LeBytes& raw(const std::vector<uint8_t>& bytes) {
    b_.insert(b_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  LeBytes& zeros(size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
  }
  // Zeros to the next multiple of 4 from the start.
  LeBytes& pad4() {
    while (b_.size() % 4 != 0) b_.push_back(0);
    return *this;
  }
  const std::vector<uint8_t>& get() const { return b_; }
  size_t size() const { return b_.size(); }

 private:
  std::vector<uint8_t> b_;
};

#endif
