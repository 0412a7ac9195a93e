#ifndef KVR_ENGINE_IMPL_H
#define KVR_ENGINE_IMPL_H

// The one implementation of every exported directory-client function; the stand-alone
// library and the host loader both reach these.

#include "kvr/zqc.h"

namespace kvr::impl {

#define KVR_ZQC_FN(ret, name, params, args) ret name params;
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN

}  // namespace kvr::impl

#endif
