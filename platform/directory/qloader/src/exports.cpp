// Every directory-client function as a GNU indirect function: each dlsym runs the
// resolver again, which hands out the engine's function while the host holds the loader
// ready and nothing (a failed lookup) while it does not. So a module that looked a
// function up too early finds it after the host's ready event.
#include "ready.h"

#include "engine/impl.h"
#include "engine/provision.h"
#include "services/register_services.h"

#define QLOADER_EXPORT __attribute__((visibility("default")))

namespace {
// Modules the host loads run inside the server and act as it.
const bool kModulesActAsServer = (kvr::provision::trustCallersAsServer(true), true);
// The servers answer their PKI verbs and the session-key exchange as soon as the module is
// loaded.
const bool kServicesRegistered = (kvr::services::registerServices(), true);
}  // namespace

extern "C" {

// The resolvers have external linkage (hidden), so that both compilers find them by
// their plain names.
#define KVR_ZQC_FN(ret, name, params, args)                                                    \
  __attribute__((visibility("hidden"))) decltype(&kvr::impl::name) qloader_resolve_##name(void); \
  decltype(&kvr::impl::name) qloader_resolve_##name(void) {                                 \
    return qloader::loader_ready() ? &kvr::impl::name : nullptr;                             \
  }                                                                                          \
  QLOADER_EXPORT ret name params __attribute__((ifunc("qloader_resolve_" #name)));
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN

}  // extern "C"
