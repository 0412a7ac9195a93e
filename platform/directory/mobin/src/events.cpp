/*
 * Keeps the process-wide list of event handlers and calls those registered for module-state
 * events. One mutex guards the list and the id counter. Dispatch copies the matching registrations
 * under the lock and calls them after releasing it, so a handler can register or unregister
 * without deadlock. Before each call the registration's id is looked up again, which skips one
 * dropped in the meantime.
 */
#include "events.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Registration {
  // Differs for each registration, so a handler dropped and registered again during a dispatch is
  // not taken for its old copy.
  uint64_t id;
  void *module;
  uint32_t event;
  uintptr_t argument;
  ZQSEventHandler handler;
};

// Kept alive past static destruction: a module's finalizer may unregister at exit.
std::mutex &registry_lock_ref() {
  static std::mutex *m = new std::mutex;
  return *m;
}
std::list<Registration> &registrations_ref() {
  static auto *l = new std::list<Registration>;
  return *l;
}
#define registry_lock registry_lock_ref()
#define registrations registrations_ref()
uint64_t next_id = 1;

// Takes the lock itself; the caller must not hold it, as std::mutex is not recursive.
bool still_registered(uint64_t id) {
  std::lock_guard<std::mutex> g(registry_lock);
  for (const Registration &r : registrations)
    if (r.id == id) return true;
  return false;
}

}  // namespace

extern "C" int32_t ZQSRegisterForEvent(void *module, uintptr_t, uint32_t eventNumber, uintptr_t registrationArgument,
                                       ZQSEventHandler handler) {
  if (handler == nullptr) return ZQS_ERR_BAD_ARGUMENT;
  try {
    std::lock_guard<std::mutex> g(registry_lock);
    // Duplicates are not merged: a handler registered twice for an event is called twice.
    registrations.push_back(Registration{next_id++, module, eventNumber, registrationArgument, handler});
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQS_ERR_NO_MEMORY;
  }
}

extern "C" int32_t ZQSUnRegisterForEventNoBlock(uintptr_t, uint32_t eventNumber, ZQSEventHandler handler) {
  std::lock_guard<std::mutex> g(registry_lock);
  size_t before = registrations.size();
  // Only event and handler are compared, so registrations that differ in module or argument go
  // together.
  registrations.remove_if(
      [&](const Registration &r) { return r.event == eventNumber && r.handler == handler; });
  return registrations.size() == before ? ZQS_ERR_NOT_REGISTERED : 0;
}

namespace mobin {

// Handlers run on the calling thread in registration order. One added during the run is not in the
// copy and waits for the next event.
void send_module_state(uint32_t flags, void *module) {
  std::vector<Registration> targets;
  {
    std::lock_guard<std::mutex> g(registry_lock);
    for (const Registration &r : registrations)
      if (r.event == ZQS_EVENT_MODULE_STATE) targets.push_back(r);
  }
  for (const Registration &r : targets) {
    if (!still_registered(r.id)) continue;
    // Each handler gets its own record, so one cannot change what the next one sees.
    ZQSModuleStateEvent event{0, flags, module};
    r.handler(ZQS_EVENT_MODULE_STATE, r.argument, &event, 0);
  }
}

}  // namespace mobin
