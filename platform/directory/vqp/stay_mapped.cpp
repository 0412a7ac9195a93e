// The module that holds the directory engine stays mapped until the process ends.
//
// The engine's state (the store, the contexts, the exchanges in progress) lives for the
// process, and a caller may still be inside it, or hold a context, when a dlclose comes:
// unmapping would pull the code and the state from under them. So the module marks
// itself not unloadable when it is loaded.

#include <dlfcn.h>

namespace {

void marker() {}

struct StayMapped {
  StayMapped() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&marker), &info) || !info.dli_fname) return;
    // Already loaded: this only adds the no-delete mark; the extra reference goes again.
    if (void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(self);
  }
};

const StayMapped stayMapped;

}  // namespace
