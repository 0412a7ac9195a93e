/*
 * Converts integers to packet bytes and back, low byte first whatever the host's own order. Reader
 * and writer only borrow the buffer or vector they are given, so neither may outlive it.
 */
#ifndef KVR_VQP_WIRE_LE_H
#define KVR_VQP_WIRE_LE_H

// Little-endian fields of the VQP packets and PKI payloads. Reads are bounded by what the
// reader was given; writes append.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvr::vqp {

inline uint32_t loadU32(const uint8_t* p) {
  // Widened before shifting, since a byte of 0x80 or more shifted by 24 as an int would reach the
  // sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

class WireReader {
 public:
  WireReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool u32(uint32_t& out) {
    // A short read consumes nothing and leaves out unset.
    if (left_ < 4) return false;
    out = loadU32(p_);
    p_ += 4;
    left_ -= 4;
    return true;
  }
  size_t left() const { return left_; }

 private:
  const uint8_t* p_;
  size_t left_;
};

class WireWriter {
 public:
  explicit WireWriter(std::vector<uint8_t>& out) : out_(out) {}
  void u16(uint16_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v));
    // Low half first: 0x11223344 becomes 44 33 22 11.
    u16(uint16_t(v >> 16));
  }
  void bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace kvr::vqp

#endif
