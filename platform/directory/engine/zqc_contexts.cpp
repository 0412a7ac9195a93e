// Contexts: creation, flags, base names, current entries, identities.

#include "engine/acl.h"
#include "engine/calls.h"
#include "engine/impl.h"

namespace kvr::impl {

// Makes, copies, frees and adjusts the contexts that the other directory calls work through. Each
// call looks its context up by id in the engine's table and answers kBadContext, or 0 for the
// flags, when it is not there. The base and delimiters set here are stored for reading later
// names, while resolving a name or setting an id moves the current entry through setCurrent.
int32_t ZQSInit(uint32_t moduleId) {
  Call call;
  return call.rc;
}

int32_t ZQCCreateContext(uint32_t processId, KVR_CONTEXT* context) {
  // From here on the output holds KVR_NO_CONTEXT until a context has been added, so a failed call
  // leaves no usable id behind.
  if (context == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *context = KVR_NO_CONTEXT;
  Call call;
  if (call.rc) return call.rc;
  Context c;
  c.processId = processId;
  *context = call.engine.addContext(std::move(c));
  return 0;
}

int32_t ZQCDuplicateContext(KVR_CONTEXT context, KVR_CONTEXT* duplicate) {
  if (duplicate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *duplicate = KVR_NO_CONTEXT;
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  Context d = *c;
  // The copy keeps the login but has to be authenticated by itself. A read or stream under way
  // stays with the original, so the two cannot advance each other's position.
  d.authenticated = false;
  d.read = ReadState{};
  d.stream = StreamState{};
  *duplicate = call.engine.addContext(std::move(d));
  return 0;
}

void ZQCFreeContext(KVR_CONTEXT context) {
  Call call;
  // Freeing an unknown or already freed id does nothing, and does not report the connection closed
  // a second time.
  if (call.rc || !call.engine.context(context)) return;
  call.engine.contexts.erase(context);
  call.engine.closedConnections.push_back(context);
}

int32_t ZQCContextFlags(KVR_CONTEXT context) {
  Call call;
  Context* c = call.rc ? nullptr : call.engine.context(context);
  return c ? static_cast<int32_t>(c->flags) : 0;
}

int32_t ZQCSetContextFlags(KVR_CONTEXT context, uint32_t flags, uint32_t reserved) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  c->flags = flags;
  return 0;
}

int32_t ZQCSetContextBaseDN(KVR_CONTEXT context, const KVR_UNIT* base, const KVR_UNIT* delimiters) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  // Delimiters, text and id are worked out in locals, and the context is changed only after the
  // last check. A failed call therefore leaves the old base and the old delimiters in force
  // together.
  Delimiters d;
  U16 kept;
  if (!parseDelimiters(delimiters, d, kept)) return VRIQ_ERR_BAD_PARAMETER;
  int64_t id = 0;
  U16 text;
  // Without a base the id stays 0 and the text empty, which stands for the tree root.
  if (base != nullptr) {
    if (!readUnits(base, text)) return VRIQ_ERR_BAD_PARAMETER;
    // The base is always taken from the tree root.
    ParsedName n;
    int32_t rc = parseName(text, d, n);
    if (rc) return rc;
    n.absolute = true;
    rc = call.engine.resolveParsed(0, n, 0, id);
    if (rc) return rc;
  }
  c->base = id;
  c->baseText = text;
  c->delimiters = d;
  c->delimiterSet = kept;
  return 0;
}

int32_t ZQCGetContextBaseDN(KVR_CONTEXT context, KVR_UNIT* base, uint32_t size) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  return copyOut(c->baseText, base, size);
}

int32_t ZQCGetContextCompatInfo(KVR_CONTEXT context, KVR_UNIT* treeName, uint32_t reserved) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  U16 tree = call.engine.treeName();
  if (tree.empty()) return KVR_ERR_ENTRY_NOT_FOUND;
  // copyOut is given bytes: 256 units of 2 bytes make 512.
  return copyOut(tree, treeName, 256 * 2);
}

int32_t ZQCGetContextIdentityName(KVR_CONTEXT context, KVR_UNIT* name) {
  ReadingCall call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  if (contextIdentity(call.engine, *c) == 0) return KVR_ERR_NO_ACCESS;
  return copyOut(call.engine.fullName(c->identity), name, 257 * 2);
}

int32_t ZQCResolveName(KVR_CONTEXT context, uint32_t flags, const KVR_UNIT* name) {
  ReadingCall call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  U16 text;
  if (!readUnits(name, text)) return VRIQ_ERR_BAD_PARAMETER;
  int64_t id = 0;
  int32_t rc = call.engine.resolveForContext(*c, text, id);
  if (rc) return rc;
  // The current entry moves only after the name has resolved, so a failed call leaves it where it
  // was.
  setCurrent(*c, id);
  // Every server holds every entry: the context keeps the server it talks to.
  ensureServer(call.engine, *c);
  return 0;
}

int32_t ZQCNameToID(KVR_CONTEXT context, uint32_t flags, const KVR_UNIT* name) {
  return ZQCResolveName(context, flags, name);
}

int32_t ZQCSetContextEntryID(KVR_CONTEXT context, uint32_t entryId) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  // The id comes straight from the caller, so it is checked here; the entry can still be removed
  // later, and ZQCRemoveEntry then sets current back to 0.
  if (!call.engine.exists(entryId)) return KVR_ERR_ENTRY_NOT_FOUND;
  setCurrent(*c, entryId);
  return 0;
}

}  // namespace kvr::impl
