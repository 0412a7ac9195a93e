#ifndef KVR_SERVICES_VERB_GUARD_H
#define KVR_SERVICES_VERB_GUARD_H

// The outer frame of every verb handler: a completion code leaves it, never an exception.
// An allocation failure answers KVR_ERR_NO_MEMORY; any other exception answers otherFailure,
// VRIQ_ERR_FAILURE for the PKI verbs, the code its family documents elsewhere.
//
//   return guardedVerb([&] { return createCa(call, reply); });

#include <cstdint>
#include <new>

#include "vriq/vriq_codes.h"

namespace kvr::services {

template <typename Body>
int32_t guardedVerb(Body&& body, int32_t otherFailure = VRIQ_ERR_FAILURE) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return KVR_ERR_NO_MEMORY;
  } catch (...) {
    return otherFailure;
  }
}

}  // namespace kvr::services

#endif
