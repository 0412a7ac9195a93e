#include "vqp/pki_verbs.h"

#include <map>
#include <mutex>

#include "vqp/static_state.h"
#include "vqp/verb_server_addresses.h"

namespace kvr::vqp {

namespace {

struct VerbTable {
  std::mutex lock;
  std::map<uint32_t, PkiVerbHandler> handlers;

  VerbTable() {
    // One line per verb a server answers.
    handlers[kVerbServerAddressInfo] = &answerServerAddressInfo;
  }
};

}  // namespace

PkiVerbHandler findPkiVerb(uint32_t verb) {
  VerbTable* t = StaticState<VerbTable>::get();
  if (!t) return nullptr;
  std::lock_guard<std::mutex> hold(t->lock);
  auto it = t->handlers.find(verb);
  return it == t->handlers.end() ? nullptr : it->second;
}

void setPkiVerbHandler(uint32_t verb, PkiVerbHandler handler) {
  VerbTable* t = StaticState<VerbTable>::get();
  if (!t) return;
  std::lock_guard<std::mutex> hold(t->lock);
  if (handler)
    t->handlers[verb] = handler;
  else
    t->handlers.erase(verb);
}

}  // namespace kvr::vqp
