// The frame of a provider call on a context: the client's call lock released on the way
// out, the context checked against the module, the store held for the whole call.
#pragma once

#include <mutex>

#include "objects.h"
#include "registry.h"

namespace zenc {

class ContextCall {
 public:
  ContextCall(uint32_t module, uint32_t context)
      : call_(module), store_(Store::instance()), hold_(store_.mutex) {
    if (!call_.known()) {
      rc_ = QXR_ERR_NOT_INITIALIZED;
      return;
    }
    state_ = owns_context(module, context) ? store_.context(context) : nullptr;
    rc_ = state_ ? 0 : QXR_ERR_BAD_ARGUMENT;
  }
  // 0 when the call may go on, else its result.
  int32_t rc() const { return rc_; }
  Store &store() { return store_; }
  ContextState &state() { return *state_; }

 private:
  Call call_;  // destroyed last: the call lock goes after the store's
  Store &store_;
  std::lock_guard<std::mutex> hold_;
  ContextState *state_ = nullptr;
  int32_t rc_ = 0;
};

}  // namespace zenc
