// The stand-ins' holder for secret bytes (keys, PKCS#8, passwords, derived values). It is
// sized before the secret goes in, so no growing copy is left behind, and it wipes with
// OPENSSL_cleanse before the memory goes back: on every path, including early returns.
// Not copyable; a move hands the bytes over and leaves the source empty.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zenc_protocol {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size) : bytes_(size, 0) {}
  SecretBytes(const uint8_t *data, size_t size) : bytes_(data, data + size) {}
  SecretBytes(const SecretBytes &) = delete;
  SecretBytes &operator=(const SecretBytes &) = delete;
  SecretBytes(SecretBytes &&other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretBytes &operator=(SecretBytes &&other) noexcept {
    if (this != &other) {
      wipe();
      bytes_.swap(other.bytes_);
    }
    return *this;
  }
  ~SecretBytes() { wipe(); }

  uint8_t *data() { return bytes_.data(); }
  const uint8_t *data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint8_t &operator[](size_t i) { return bytes_[i]; }
  const uint8_t &operator[](size_t i) const { return bytes_[i]; }
  const uint8_t *begin() const { return bytes_.data(); }
  const uint8_t *end() const { return bytes_.data() + bytes_.size(); }

  // Keeps the first n bytes and wipes the rest in place (nothing is moved or copied).
  void shrink(size_t n) {
    if (n >= bytes_.size()) return;
    OPENSSL_cleanse(bytes_.data() + n, bytes_.size() - n);
    bytes_.resize(n);
  }

  // Wipes the bytes and gives the memory back.
  void wipe() {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    std::vector<uint8_t>().swap(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace zenc_protocol
