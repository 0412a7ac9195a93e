// Runs start-up when the shared object is loaded and tear-down when it is unloaded. Only
// libvriq.so carries this file (linked last, so that every other static object of the
// library is constructed first); the static archive leaves start-up to its caller.

#include "core/startup/startup.h"

namespace {

__attribute__((constructor)) void runInitCode() { init_code(); }

__attribute__((destructor)) void runFiniCode() { fini_code(); }

}  // namespace
