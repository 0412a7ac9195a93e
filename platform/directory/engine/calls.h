#ifndef KVR_ENGINE_CALLS_H
#define KVR_ENGINE_CALLS_H

// Small helpers shared by the exported functions.

#include "engine/store.h"
#include "engine/transaction.h"
#include "engine/vqp_link.h"

namespace kvr {

// A call that only reads the store: its statements share one read lock (ReadSnapshot).
struct ReadingCall : Call {
  ReadingCall() : reads(engine.db) {}
  ReadSnapshot reads;
};

// Codes for a context id the engine never issued or already freed, and for a context
// without a current entry.
constexpr int32_t kBadContext = VRIQ_ERR_BAD_PARAMETER;

inline int32_t currentEntry(Engine& e, const Context& c, int64_t& id) {
  id = c.current;
  return (id != 0 && e.exists(id)) ? 0 : KVR_ERR_ENTRY_NOT_FOUND;
}

// The call's own check, then the caller's context.
inline int32_t contextOf(Call& call, uint32_t context, Context*& c) {
  if (call.rc) return call.rc;
  c = call.engine.context(context);
  return c ? 0 : kBadContext;
}

// The same, then the context's current entry.
inline int32_t contextAtEntry(Call& call, uint32_t context, Context*& c, int64_t& entry) {
  const int32_t rc = contextOf(call, context, c);
  return rc ? rc : currentEntry(call.engine, *c, entry);
}

inline void setCurrent(Context& c, int64_t id) {
  c.current = id;
  c.read = ReadState{};
  c.stream = StreamState{};
}

// The server a context talks to: the one it connected to, else the local server.
inline int32_t ensureServer(Engine& e, Context& c) {
  if (c.server == 0 || !e.exists(c.server)) c.server = e.localServer();
  return c.server != 0 ? 0 : KVR_ERR_ENTRY_NOT_FOUND;
}

// The call's own check, then the caller's context and the server it talks to.
inline int32_t contextAtServer(Call& call, uint32_t context, Context*& c) {
  const int32_t rc = contextOf(call, context, c);
  return rc ? rc : ensureServer(call.engine, *c);
}

// A read or stream in progress went on with the rights of whoever started it: a change of
// identity ends them, and the next call on them is refused.
inline void endReadsAndStreams(Context& c) {
  if (c.read.active) {
    ReadState ended;
    ended.ended = true;
    ended.entry = c.read.entry;
    ended.infoType = c.read.infoType;
    ended.attrKeys = std::move(c.read.attrKeys);
    c.read = std::move(ended);
  }
  if (c.stream.open) {
    c.stream = StreamState{};
    c.stream.ended = true;
  }
}

inline void connectContext(Engine& e, uint32_t id, Context& c, int64_t server) {
  if (c.server != 0 && c.server != server) e.closedConnections.push_back(id);
  c.server = server;
  c.authenticated = false;
}

// Copies a name into a caller buffer of size bytes, terminated.
inline int32_t copyOut(const U16& s, char16_t* out, size_t sizeBytes) {
  if (out == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if ((s.size() + 1) * 2 > sizeBytes) return VRIQ_ERR_BUFFER_TOO_SMALL;
  for (size_t i = 0; i < s.size(); ++i) out[i] = s[i];
  out[s.size()] = 0;
  return 0;
}

}  // namespace kvr

#endif
