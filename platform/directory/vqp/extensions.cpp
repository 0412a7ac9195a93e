/*
 * Keeps the table of extensions in one Registry obtained through StaticState. The public functions
 * take its lock and go through loaded(), so the built-in extensions are added by whichever call
 * comes first. Lookups copy the entry out, so callers hold no pointer into the vector while others
 * add or remove. When no Registry can be had, calls fail with KVR_ERR_REQUEST_FAILED, and the
 * close notice does nothing.
 */
#include "vqp/extensions.h"

#include <cstring>
#include <mutex>

#include "vqp/static_state.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {

// The lock guards all the other fields. nextId only counts up, so removing an extension does not
// free its id for the next one.
struct Registry {
  std::mutex lock;
  std::vector<ExtensionEntry> entries;
  uint32_t nextId = 1;
  bool builtinsDone = false;
};


int32_t addLocked(Registry& r, const ExtensionDefinition& d, uint32_t& id) {
  if (!d.name || !d.request) return VRIQ_ERR_BAD_PARAMETER;
  size_t length = std::strlen(d.name);
  if (length == 0 || length > kMaxExtensionName) return VRIQ_ERR_BAD_PARAMETER;
  // The name alone decides a duplicate, whatever the version. That is why findExtension can stop
  // at the first entry with a matching name.
  for (const ExtensionEntry& e : r.entries)
    if (e.name == d.name) return KVR_ERR_ENTRY_PRESENT;
  ExtensionEntry e;
  e.id = r.nextId++;
  e.name = d.name;
  std::memcpy(e.version, d.version, 3);
  e.request = d.request;
  e.connectionClosed = d.connectionClosed;
  r.entries.push_back(e);
  id = e.id;
  return 0;
}

// Built-ins come first, so their ids do not depend on what registers later.
// Called with the lock held.
Registry& loaded(Registry& r) {
  if (!r.builtinsDone) {
    // Set before the loop, so the built-ins are tried once. One that addLocked refuses is skipped
    // and uses up no id.
    r.builtinsDone = true;
    uint32_t id;
    for (const ExtensionDefinition& d : builtinExtensions()) addLocked(r, d, id);
  }
  return r;
}

bool serves(const uint8_t have[3], const uint8_t* need) {
  if (!need) return true;
  if (have[0] != need[0]) return false;
  if (have[1] != need[1]) return have[1] > need[1];
  return have[2] >= need[2];
}

}  // namespace

int32_t registerExtension(const ExtensionDefinition& definition, uint32_t& id) {
  Registry* r = StaticState<Registry>::get();
  if (!r) return KVR_ERR_REQUEST_FAILED;
  std::lock_guard<std::mutex> hold(r->lock);
  return addLocked(loaded(*r), definition, id);
}

int32_t unregisterExtension(uint32_t id) {
  Registry* r = StaticState<Registry>::get();
  if (!r) return KVR_ERR_REQUEST_FAILED;
  std::lock_guard<std::mutex> hold(r->lock);
  std::vector<ExtensionEntry>& entries = loaded(*r).entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->id == id) {
      // Erasing invalidates the iterator, so the function returns at once; ids are unique, so
      // nothing else could match.
      entries.erase(it);
      return 0;
    }
  }
  return KVR_ERR_ENTRY_NOT_FOUND;
}

int32_t findExtension(const char* name, const uint8_t* versionNeeded, ExtensionEntry& out) {
  Registry* r = StaticState<Registry>::get();
  if (!r) return KVR_ERR_REQUEST_FAILED;
  std::lock_guard<std::mutex> hold(r->lock);
  for (const ExtensionEntry& e : loaded(*r).entries) {
    if (e.name != name) continue;
    if (!serves(e.version, versionNeeded)) return VRIQ_ERR_UNSUPPORTED;
    out = e;
    return 0;
  }
  return KVR_ERR_ENTRY_NOT_FOUND;
}

int32_t extensionById(uint32_t id, ExtensionEntry& out) {
  Registry* r = StaticState<Registry>::get();
  if (!r) return KVR_ERR_REQUEST_FAILED;
  std::lock_guard<std::mutex> hold(r->lock);
  for (const ExtensionEntry& e : loaded(*r).entries) {
    if (e.id == id) {
      out = e;
      return 0;
    }
  }
  return KVR_ERR_ENTRY_NOT_FOUND;
}

void extensionsConnectionClosed(uint32_t connection) {
  // Filled under the lock in registration order, so the calls at the end do not read the entries.
  std::vector<ExtensionCloseHandler> hooks;
  Registry* r = StaticState<Registry>::get();
  if (!r) return;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    for (const ExtensionEntry& e : loaded(*r).entries)
      if (e.connectionClosed) hooks.push_back(e.connectionClosed);
  }
  // Outside the lock: a hook may take locks of its own.
  for (ExtensionCloseHandler hook : hooks) hook(connection);
}

}  // namespace kvr::vqp
