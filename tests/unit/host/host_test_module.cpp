// A module for the host program: it binds to the host services and the loader the way the
// library does, and reports through the host's trace what it saw.
#include "mobin/zqs_host.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>

namespace {

constexpr uint32_t kCategory = 242;
constexpr uint32_t kFlags = 128;

// Filled in by start and read by the other functions. A pointer stays null when its symbol was not
// found, so it is tested before use.
void *host = nullptr;
void *loader = nullptr;
// decltype takes only the type from the header; the function itself is looked up at run time, so
// the module needs no link-time reference to the host.
decltype(&ZQSRegisterForEvent) register_for_event = nullptr;
decltype(&ZQSUnRegisterForEventNoBlock) unregister_for_event = nullptr;
ZQSVTraceFunction vtrace = nullptr;
ZQSVTraceExFunction vtrace_ex = nullptr;

// Prefers the extended trace function, which also takes flags. When the host offers neither, the
// message is dropped.
void trace(const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (vtrace_ex != nullptr)
    vtrace_ex(kCategory, kFlags, format, args);
  else if (vtrace != nullptr)
    vtrace(kCategory, format, args);
  va_end(args);
}

// A mandatory directory-client function, looked up afresh each time.
bool loader_offers_functions() {
  return loader != nullptr && dlsym(loader, "ZQCNameToID") != nullptr &&
         dlsym(loader, "ZQCCreateContext") != nullptr;
}

const char *presence() { return loader_offers_functions() ? "present" : "missing"; }

// Called by the host on changes of module state. It tells the modules apart by comparing handles
// with those start obtained, traces what it saw and passes word4 back unchanged.
uintptr_t on_module_state(uintptr_t event_number, uintptr_t argument, ZQSModuleStateEvent *event, uintptr_t word4) {
  // The other bits of stateFlags are masked off for the comparison, but the traces show the full
  // value.
  const uint32_t state = event->stateFlags & ZQS_MODULE_STATE_MASK;
  if (event->module == loader && state == ZQS_MODULE_STATE_READY) {
    trace("module: loader ready, flags 0x%x, event %u, argument %u, loader functions %s", event->stateFlags,
          unsigned(event_number), unsigned(argument), presence());
  } else if (event->module == loader && state == ZQS_MODULE_STATE_UNLOADING) {
    trace("module: loader unloading, flags 0x%x", event->stateFlags);
  } else if (event->module == host && state == ZQS_MODULE_STATE_UNLOADING) {
    trace("module: host unloading, flags 0x%x", event->stateFlags);
    // Unregisters from inside the callback. The destructor's later attempt is then the second one,
    // and its result shows the refusal.
    unregister_for_event(0, ZQS_EVENT_MODULE_STATE, on_module_state);
  } else {
    trace("module: other event, flags 0x%x, %s", event->stateFlags,
          event->module == host ? "host" : event->module == loader ? "loader" : "unknown module");
  }
  return word4;
}

// Runs while the module is being loaded. In a program without MobinGetVersion it stops early and
// leaves the function pointers null, so trace and the destructor then do nothing.
__attribute__((constructor)) void start() {
  host = dlopen(nullptr, RTLD_LAZY);
  if (host == nullptr || dlsym(host, "MobinGetVersion") == nullptr) return;
  register_for_event = reinterpret_cast<decltype(register_for_event)>(dlsym(host, "ZQSRegisterForEvent"));
  unregister_for_event = reinterpret_cast<decltype(unregister_for_event)>(dlsym(host, "ZQSUnRegisterForEventNoBlock"));
  vtrace = reinterpret_cast<ZQSVTraceFunction>(dlsym(host, "ZQSVTrace"));
  vtrace_ex = reinterpret_cast<ZQSVTraceExFunction>(dlsym(host, "ZQSVTraceEx"));
  // Opened before registration, because the callback compares event modules with this handle and
  // could otherwise not recognise the loader.
  loader = dlopen("libqloader.so", RTLD_LAZY);
  trace("module: loaded, loader functions %s", presence());
  if (register_for_event != nullptr) {
    int32_t rc = register_for_event(host, 0, ZQS_EVENT_MODULE_STATE, 2, on_module_state);
    trace("module: registered for event 21 with %d", rc);
  }
}

__attribute__((destructor)) void stop() {
  // Still registered unless the host's unloading event came: the host must cope with
  // either. A second unregistration is refused.
  if (unregister_for_event != nullptr) {
    int32_t rc = unregister_for_event(0, ZQS_EVENT_MODULE_STATE, on_module_state);
    trace("module: unregistered at unload with %d", rc);
  }
  // Balances the dlopen in start. It comes last, since the callback uses the handle for as long as
  // it is registered.
  if (loader != nullptr) dlclose(loader);
}

}  // namespace

// C linkage and default visibility keep the plain name in the symbol table, where dlsym can find
// it.
extern "C" __attribute__((visibility("default"))) int32_t host_test_loader_functions(void) {
  return loader_offers_functions() ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int32_t host_test_has_trace_ex(void) {
  return vtrace_ex != nullptr ? 1 : 0;
}

// Needs a host that exports MobinGetVersion, the same symbol that start looks for.
extern "C" __attribute__((visibility("default"))) int32_t host_test_version(void) {
  auto version = reinterpret_cast<uint32_t (*)(void)>(dlsym(host, "MobinGetVersion"));
  return static_cast<int32_t>(version());
}

extern "C" __attribute__((visibility("default"))) int32_t host_test_trace_unicode(void) {
  // Umlauts, a euro sign, a character outside the BMP (a surrogate pair) and a lone surrogate.
  static const char16_t greeting[] = u"Gr\u00FC\u00DFe \u20AC \U0001D11E";
  static const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  // Tries %U plain and with left alignment, width and precision. The %d and %s at the end come out
  // right only if each %U before them took exactly one argument.
  trace("unicode: <%U> <%-4U|> <%5U> <%.2U> <%U> %d %s line\nfeed", greeting, u"ab", u"\u00E9", u"xyz", lone, -7,
        "narrow");
  return 0;
}
