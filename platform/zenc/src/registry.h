// Process-wide registry of the client modules that started with the provider and of the
// contexts each of them owns.
#pragma once

#include "zenc/qxrx.h"

#include <cstdint>
#include <vector>

namespace zenc {

// One provider call made by a client module. While it lives the client's call lock is
// held; the destructor releases it when the module is known (the caller releases it on
// QXR_ERR_NOT_INITIALIZED, which known() == false leads to).
class Call {
 public:
  explicit Call(uint32_t module);
  ~Call();
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;
  bool known() const { return unlock_ != nullptr; }

 private:
  void *lock_ = nullptr;
  QXRX_UnlockFunction unlock_ = nullptr;
};

int32_t start_module(uint32_t module, void *lock, QXRX_UnlockFunction unlock);
int32_t end_module(uint32_t module);
int32_t create_context(uint32_t module, uint32_t *context);
int32_t destroy_context(uint32_t module, uint32_t context);
uint32_t context_count(uint32_t module);
bool module_started(uint32_t module);

}  // namespace zenc

namespace zenc {

// Whether the context exists and belongs to the module.
bool owns_context(uint32_t module, uint32_t context);
// The contexts a module holds now.
std::vector<uint32_t> module_contexts(uint32_t module);

}  // namespace zenc
