#ifndef KVR_VQP_VERB_GUARD_H
#define KVR_VQP_VERB_GUARD_H

// The outer frame of the VQP entry points and of every service's verb handler: a completion
// code leaves it, never an exception. An allocation failure answers KVR_ERR_NO_MEMORY; any
// other exception answers otherFailure, VRIQ_ERR_FAILURE for the PKI verbs, elsewhere the
// code the request family documents.
//
//   return guardedVerb([&] { return createCa(call, reply); });

#include <cstdint>
#include <new>

#include "vriq/vriq_codes.h"

namespace kvr::vqp {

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

}  // namespace kvr::vqp

#endif
