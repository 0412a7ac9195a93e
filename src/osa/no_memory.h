#ifndef VRIQ_OSA_NO_MEMORY_H
#define VRIQ_OSA_NO_MEMORY_H

// How an operation answers an allocation failure. Containers and holders throw
// std::bad_alloc and withContext does not catch, so an operation whose steps may allocate
// runs them through noMemoryAs with the code it documents for that: mostly the directory
// client's KVR_ERR_NO_MEMORY or the library's VRIQ_ERR_NO_MEMORY, the provider's
// QXR_ERR_NO_MEMORY in the session-key requests. It sits at the bottom of src/ so that every
// layer of the library can use it.
//
//   return vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] { return createEntry(v, name); });

#include <cstdint>
#include <new>

namespace vriq {

template <typename Body>
[[nodiscard]] int32_t noMemoryAs(int32_t code, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return code;
  }
}

}  // namespace vriq

#endif
