#ifndef VRIQ_CORE_CONTEXT_HELD_ARGUMENTS_H
#define VRIQ_CORE_CONTEXT_HELD_ARGUMENTS_H

// Copies of the arguments of an operation that empties one of the context's lists or
// buffers, taken before it does: a caller may pass an accessor's pointer back (a nickname
// or certificate of the last search, a root of the last read), and that memory goes with
// the list. NULL stays NULL; the copies live as long as the holder. Making one may throw
// std::bad_alloc, which the operation maps to its own code.

#include <cstdint>
#include <string>
#include <vector>

namespace vriq {

class HeldText {
 public:
  explicit HeldText(const char16_t* text) : given_(text != nullptr), text_(given_ ? text : u"") {}
  const char16_t* get() const { return given_ ? text_.c_str() : nullptr; }

 private:
  bool given_;
  std::u16string text_;
};

class HeldBytes {
 public:
  HeldBytes(const uint8_t* data, uint32_t length)
      : given_(data != nullptr), bytes_(given_ ? data : nullptr, given_ ? data + length : nullptr) {}
  // Not NULL for given data of length 0 either.
  const uint8_t* get() const { return !given_ ? nullptr : bytes_.empty() ? &none_ : bytes_.data(); }

 private:
  bool given_;
  std::vector<uint8_t> bytes_;
  uint8_t none_ = 0;
};

}  // namespace vriq

#endif
