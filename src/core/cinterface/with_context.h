#ifndef VRIQ_CORE_CINTERFACE_WITH_CONTEXT_H
#define VRIQ_CORE_CINTERFACE_WITH_CONTEXT_H

// The frame of every C interface function that takes a handle: a handle that names no
// context answers VRIQ_ERR_NULL_HANDLE without further effect; otherwise `call` runs on the
// context and its result is returned unchanged.

#include <cstdint>

#include "core/cinterface/handle_registry.h"
#include "core/context/vriq.h"

namespace vriq::cinterface {

template <typename Call>
int32_t withContext(VRIQ_HANDLE handle, Call&& call) {
  VRIQ* v = contextOf(handle);
  if (v == nullptr) return VRIQ_ERR_NULL_HANDLE;
  return call(*v);
}

}  // namespace vriq::cinterface

#endif
