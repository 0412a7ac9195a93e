// The directory-client wrappers: the client's own names and arguments, each refusing while
// the table is not bound and counted in flight while it runs, so that tear-down can wait.

#include "core/binding/zqc_slots.h"
#include "core/binding/zqc_table.h"
#include "kvr/zqc.h"

namespace {

using namespace vriq::binding;

template <typename Ret>
struct Client {
  template <typename Fn, typename... Args>
  static Ret call(int index, Args... args) {
    if (ZQCFunctionsLoaded.load(std::memory_order_acquire) == 0) return KVR_ERR_CLIENT_NOT_BOUND;
    enterCall();
    const Fn fn = slot<Fn>(index);
    const Ret rc = fn != nullptr ? fn(args...) : KVR_ERR_CLIENT_NOT_BOUND;
    leaveCall();
    return rc;
  }
};

// ZQCFreeContext has no result: unbound it does nothing.
template <>
struct Client<void> {
  template <typename Fn, typename... Args>
  static void call(int index, Args... args) {
    if (ZQCFunctionsLoaded.load(std::memory_order_acquire) == 0) return;
    enterCall();
    if (const Fn fn = slot<Fn>(index)) fn(args...);
    leaveCall();
  }
};

}  // namespace

#define KVR_UNPACK(...) __VA_ARGS__
#define KVR_ZQC_FN(ret, name, params, args)                                           \
  ret name params {                                                                   \
    return Client<ret>::call<decltype(&name)>(slotOf(kList_##name), KVR_UNPACK args); \
  }
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
#undef KVR_UNPACK
