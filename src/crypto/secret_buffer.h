#ifndef VRIQ_CRYPTO_SECRET_BUFFER_H
#define VRIQ_CRYPTO_SECRET_BUFFER_H

// The library's holder for secret bytes (key messages, wrapped and unwrapped keys,
// passwords, derived values). Its size is fixed when it is made, before the secret goes
// in, so nothing grows and leaves a copy behind; explicit_bzero wipes it before the memory
// goes back, on every path. Not copyable; a move hands the bytes over.
//   SecretBuffer b(n);   // may throw std::bad_alloc: the operation maps it to its code

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace vriq::crypto {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(size_t size) : bytes_(new uint8_t[size]()), size_(size) {}
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  SecretBuffer(SecretBuffer&& other) noexcept
      : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
  SecretBuffer& operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
      clear();
      bytes_ = std::move(other.bytes_);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~SecretBuffer() { clear(); }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

  // Wipes the bytes and frees them.
  void clear() {
    if (size_ != 0) explicit_bzero(bytes_.get(), size_);
    bytes_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

}  // namespace vriq::crypto

#endif
