// Every directory-client function under its own name, forwarding to the engine.

#include "engine/impl.h"
#include "vqp/vqp_impl.h"

extern "C" {

#define KVR_ZQC_FN(ret, name, params, args) \
  __attribute__((visibility("default"))) ret name params { return kvr::impl::name args; }
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN

// The stand-in's test controls.
#define KVR_TEST_CONTROL(ret, name, params, args) \
  __attribute__((visibility("default"))) ret name params { return kvr::impl::name args; }
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL

}
