#ifndef KVR_VQP_VQP_IMPL_H
#define KVR_VQP_VQP_IMPL_H

// The entry points the VQP layer gives the stand-in's faces, which export them under their
// C names: the four VQP requests of the directory client (declared with the others in
// engine/impl.h) and the test controls.

#include <cstdint>

#include "kvr/kvr_test_controls.h"
#include "engine/impl.h"  // the four VQP requests among every client function

namespace kvr::impl {

#define KVR_TEST_CONTROL(ret, name, params, args) ret name params;
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL

}  // namespace kvr::impl

#endif
