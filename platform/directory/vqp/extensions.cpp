#include "vqp/extensions.h"

#include <cstring>
#include <mutex>

#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {

struct Registry {
  std::mutex lock;
  std::vector<ExtensionEntry> entries;
  uint32_t nextId = 1;
  bool builtinsDone = false;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

int32_t addLocked(Registry& r, const ExtensionDefinition& d, uint32_t& id) {
  if (!d.name || !d.request) return VRIQ_ERR_BAD_PARAMETER;
  size_t length = std::strlen(d.name);
  if (length == 0 || length > kMaxExtensionName) return VRIQ_ERR_BAD_PARAMETER;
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
Registry& loaded() {
  Registry& r = registry();
  if (!r.builtinsDone) {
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
  std::lock_guard<std::mutex> hold(registry().lock);
  return addLocked(loaded(), definition, id);
}

int32_t unregisterExtension(uint32_t id) {
  std::lock_guard<std::mutex> hold(registry().lock);
  Registry& r = loaded();
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    if (it->id == id) {
      r.entries.erase(it);
      return 0;
    }
  }
  return KVR_ERR_ENTRY_NOT_FOUND;
}

int32_t findExtension(const char* name, const uint8_t* versionNeeded, ExtensionEntry& out) {
  std::lock_guard<std::mutex> hold(registry().lock);
  for (const ExtensionEntry& e : loaded().entries) {
    if (e.name != name) continue;
    if (!serves(e.version, versionNeeded)) return VRIQ_ERR_UNSUPPORTED;
    out = e;
    return 0;
  }
  return KVR_ERR_ENTRY_NOT_FOUND;
}

int32_t extensionById(uint32_t id, ExtensionEntry& out) {
  std::lock_guard<std::mutex> hold(registry().lock);
  for (const ExtensionEntry& e : loaded().entries) {
    if (e.id == id) {
      out = e;
      return 0;
    }
  }
  return KVR_ERR_ENTRY_NOT_FOUND;
}

void extensionsConnectionClosed(uint32_t connection) {
  std::vector<ExtensionCloseHandler> hooks;
  {
    std::lock_guard<std::mutex> hold(registry().lock);
    for (const ExtensionEntry& e : loaded().entries)
      if (e.connectionClosed) hooks.push_back(e.connectionClosed);
  }
  // Outside the lock: a hook may take locks of its own.
  for (ExtensionCloseHandler hook : hooks) hook(connection);
}

}  // namespace kvr::vqp
