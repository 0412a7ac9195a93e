#ifndef KVR_SERVICES_PAYLOAD_CURSOR_H
#define KVR_SERVICES_PAYLOAD_CURSOR_H

// Reading PKI request payloads: little-endian fields, padding counted from the start of the
// payload, counted strings (u16 unit count, the units, u16 0), sized strings (u32 byte length
// with the zero unit, then the units with it; 0: absent).

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/ca/pki_requests.h"

namespace kvr::services {

inline constexpr size_t kMaxUnits = 32768;  // longest name the directory takes

// A bounded cursor over the payload: each read checks what is left and moves only on
// success; padding is counted from the start of the payload.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : begin_(data), p_(data), end_(data + size) {}

  [[nodiscard]] bool u16(uint16_t& v) {
    if (left() < 2) return false;
    v = uint16_t(p_[0] | p_[1] << 8);
    p_ += 2;
    return true;
  }
  [[nodiscard]] bool u32(uint32_t& v) {
    if (left() < 4) return false;
    v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    p_ += 4;
    return true;
  }
  [[nodiscard]] bool bytes(size_t n, ByteView& out) {
    if (left() < n) return false;
    out = {p_, n};
    p_ += n;
    return true;
  }
  [[nodiscard]] bool pad() {
    size_t n = (4 - size_t(p_ - begin_) % 4) % 4;
    if (left() < n) return false;
    p_ += n;
    return true;
  }
  [[nodiscard]] bool counted(std::u16string& out) {
    uint16_t count = 0, terminator = 0;
    if (!u16(count) || count > kMaxUnits || left() < size_t(count) * 2 + 2) return false;
    std::u16string text(count, u'\0');
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t unit = 0;
      if (!u16(unit) || unit == 0) return false;
      text[i] = char16_t(unit);
    }
    if (!u16(terminator) || terminator != 0) return false;
    out.swap(text);
    return true;
  }
  // A sized string: absent (length 0) reads as empty.
  [[nodiscard]] bool sized(std::u16string& out) {
    uint32_t bytes = 0;
    if (!u32(bytes)) return false;
    if (bytes == 0) {
      out.clear();
      return true;
    }
    if (bytes % 2 != 0 || bytes / 2 > kMaxUnits + 1 || left() < bytes) return false;
    std::u16string text;
    const size_t units = bytes / 2;
    for (size_t i = 0; i < units; ++i) {
      uint16_t unit = 0;
      if (!u16(unit) || (unit == 0) != (i + 1 == units)) return false;
      if (unit != 0) text.push_back(char16_t(unit));
    }
    out.swap(text);
    return true;
  }
  size_t left() const { return size_t(end_ - p_); }
  bool atEnd() const { return p_ == end_; }
  const uint8_t* position() const { return p_; }
  void reset(const uint8_t* at) { p_ = at; }

 private:
  const uint8_t* begin_;
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace kvr::services

#endif
