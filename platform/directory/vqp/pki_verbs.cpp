/*
 * Maps verb numbers to handlers and checks rights on a handler's behalf. The table starts with the
 * built-in verbs and can be changed while requests are served, so lookups and changes share its
 * lock. A lookup copies the handler out, so the lock is not held while the handler runs.
 */
#include "vqp/pki_verbs.h"

#include <map>
#include <mutex>

#include "kvr/zqc.h"
#include "vqp/static_state.h"
#include "vqp/verb_server_addresses.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {

struct VerbEntry {
  PkiVerbHandler handler = nullptr;
  VerbAccess access = VerbAccess::Authenticated;
};

struct VerbTable {
  std::mutex lock;
  std::map<uint32_t, VerbEntry> verbs;

  VerbTable() {
    // One line per verb a server answers.
    verbs[kVerbServerAddressInfo] = {&answerServerAddressInfo, VerbAccess::Open};
  }
};

int32_t holds(const PkiCall& call, uint32_t entry, const std::u16string* attr, uint32_t need) {
  if (call.identity == 0) return KVR_ERR_NO_ACCESS;
  // Every needed bit must be present: need 6 against rights 2 leaves 2, which is not 6, so access
  // is refused.
  return (rightsOfIdentity(call.identity, entry, attr) & need) == need ? 0 : KVR_ERR_NO_ACCESS;
}

}  // namespace

PkiVerbHandler findPkiVerb(uint32_t verb, VerbAccess& access) {
  access = VerbAccess::Authenticated;
  VerbTable* t = StaticState<VerbTable>::get();
  if (!t) return nullptr;
  std::lock_guard<std::mutex> hold(t->lock);
  auto it = t->verbs.find(verb);
  if (it == t->verbs.end()) return nullptr;
  access = it->second.access;
  return it->second.handler;
}

void setPkiVerbHandler(uint32_t verb, PkiVerbHandler handler, VerbAccess access) {
  VerbTable* t = StaticState<VerbTable>::get();
  if (!t) return;
  std::lock_guard<std::mutex> hold(t->lock);
  // Removing a replaced built-in verb leaves it without a handler; the built-in one does not come
  // back.
  if (handler)
    t->verbs[verb] = {handler, access};
  else
    t->verbs.erase(verb);
}

int32_t requireEntryRights(const PkiCall& call, uint32_t entry, uint32_t need) {
  return holds(call, entry, nullptr, need);
}

int32_t requireAttributeRights(const PkiCall& call, uint32_t entry, const std::u16string& attr,
                               uint32_t need) {
  return holds(call, entry, &attr, need);
}

}  // namespace kvr::vqp
