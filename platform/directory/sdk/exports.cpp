// Every directory-client function under its own name, forwarding to the engine.

#include <type_traits>

#include "engine/impl.h"
#include "services/register_services.h"
#include "vqp/test_controls.h"
#include "vqp/vqp_impl.h"

namespace {

// The servers answer their PKI verbs and the session-key exchange as soon as the library is
// loaded.
const bool kServicesRegistered = (kvr::services::registerServices(), true);

// A code injected for the function (KVRTestInjectClientCode) answers in place of the call.
template <typename R, typename Call>
R forward(const char* function, Call call) {
  if constexpr (std::is_same_v<R, int32_t>) {
    int32_t code = 0;
    if (kvr::vqp::takeClientCode(function, &code)) return code;
  }
  return call();
}

}  // namespace

extern "C" {

#define KVR_ZQC_FN(ret, name, params, args)                        \
  __attribute__((visibility("default"))) ret name params {         \
    return forward<ret>(#name, [&] { return kvr::impl::name args; }); \
  }
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN

// The stand-in's test controls.
#define KVR_TEST_CONTROL(ret, name, params, args) \
  __attribute__((visibility("default"))) ret name params { return kvr::impl::name args; }
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL

}
