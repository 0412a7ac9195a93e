// Reads in batches, searches with callbacks, entry information and rights.

#include <cstring>
#include <map>
#include <set>

#include "engine/acl.h"
#include "engine/calls.h"
#include "engine/impl.h"
#include "engine/values.h"

namespace kvr::impl {

namespace {

// Reads the current entry in batches, runs searches, and answers questions about an entry's flags,
// name and rights. Batch reads and searches both get their values from collectValues, which
// applies the read rights. A batch read spans several calls and keeps its place in the context's
// ReadState, while a search finishes in one call and hands its results to callbacks. Those
// callbacks may call the engine again, so the search looks its context up anew as it goes.
constexpr size_t kMaxRequestedAttributes = 1024;

// Names and classes of entries are visible to everybody.
bool alwaysReadable(const Value& v) {
  return (v.flags & KVR_VALUE_NAMING) || equalsFolded(v.attr, u"Object Class");
}

// An empty result means every attribute, whether the list is null or holds nothing before its
// closing null. Up to 1024 names are taken; one more refuses the request, as does an empty or
// unreadable name.
int32_t requestedAttributes(const KVR_ReadRequest& r, std::vector<U16>& out) {
  out.clear();
  if (r.attributes == nullptr) return 0;
  for (size_t i = 0; r.attributes[i] != nullptr; ++i) {
    if (i >= kMaxRequestedAttributes) return VRIQ_ERR_BAD_PARAMETER;
    U16 a;
    if (!readUnits(r.attributes[i], a) || a.empty()) return VRIQ_ERR_BAD_PARAMETER;
    out.push_back(a);
  }
  return 0;
}

// The values of the requested attributes the context may read. strict: an attribute that
// is present but not readable refuses the read.
int32_t collectValues(Engine& e, const Context& c, int64_t entry, const std::vector<U16>& attrs,
                      bool strict, std::vector<Value>& out) {
  out.clear();
  std::vector<Value> all;
  if (attrs.empty()) {
    all = loadValues(e, entry, nullptr);
  } else {
    std::set<U16> seen;
    for (const U16& a : attrs) {
      // Names that differ only in case count as one, so asking for an attribute twice does not
      // return its values twice.
      if (!seen.insert(fold(a)).second) continue;
      std::vector<Value> v = loadValues(e, entry, &a);
      all.insert(all.end(), v.begin(), v.end());
    }
  }
  // The rights check runs once per attribute, however many values it has, and its answer is kept
  // here under the folded name.
  std::map<U16, bool> readable;
  for (Value& v : all) {
    if (!alwaysReadable(v)) {
      U16 key = fold(v.attr);
      auto it = readable.find(key);
      if (it == readable.end()) it = readable.emplace(key, checkRead(e, c, entry, v.attr) == 0).first;
      if (!it->second) {
        if (strict) return KVR_ERR_NO_ACCESS;
        continue;
      }
    }
    out.push_back(std::move(v));
  }
  return 0;
}

// A read of names needs one record per attribute, so the first value stands for the rest and the
// order of first appearance is kept.
void keepFirstPerAttribute(std::vector<Value>& values) {
  std::set<U16> seen;
  std::vector<Value> r;
  for (Value& v : values)
    if (seen.insert(fold(v.attr)).second) r.push_back(std::move(v));
  values.swap(r);
}

// Whether the server holds a copy of the entry: its partition lists no replicas (then every
// server does) or one of them, other than a subordinate reference, is on the server.
bool holdsReplica(Engine& e, int64_t server, int64_t id) {
  const U16 replica = u"Replica";
  const std::vector<Value> replicas = loadValues(e, e.partitionRootOf(id), &replica);
  if (replicas.empty()) return true;
  for (const Value& r : replicas)
    if (r.ref == server && r.num != KVR_REPLICA_SUBORDINATE_REFERENCE) return true;
  return false;
}

bool backlinkedTo(Engine& e, int64_t server, int64_t id) {
  const U16 backLink = u"Back Link";
  for (const Value& v : loadValues(e, id, &backLink))
    if (v.ref == server) return true;
  return false;
}

// The flags as the context's server sees the entry: where it holds no replica of it, the
// entry stands for its external reference there (the same values, as if kept up to date).
uint32_t entryFlags(Engine& e, const Context& c, int64_t id) {
  uint32_t flags = KVR_ENTRY_FLAG_ALIVE | (e.isPartitionRoot(id) ? KVR_ENTRY_FLAG_PARTITION_ROOT : 0);
  // A context with no server, or whose server entry is gone, sees the entry as the local server
  // does. Without a local server either, the reference flags stay off.
  const int64_t server = (c.server != 0 && e.exists(c.server)) ? c.server : e.localServer();
  if (server != 0 && !holdsReplica(e, server, id)) {
    flags |= KVR_ENTRY_FLAG_REFERENCE;
    if (backlinkedTo(e, server, id)) flags |= KVR_ENTRY_FLAG_BACKLINKED;
  }
  return flags;
}

// Parents come before their children. The starting entry has depth 0; an entry at depth 1001 is
// still listed but not descended into, which bounds the recursion.
void subtree(Engine& e, int64_t id, std::vector<int64_t>& out, int depth) {
  out.push_back(id);
  if (depth > 1000) return;
  for (int64_t child : e.children(id)) subtree(e, child, out, depth + 1);
}

}  // namespace

int32_t ZQCReadToBuffer(KVR_CONTEXT context, const KVR_ReadRequest* request, uint32_t infoType,
                        uint32_t maxSize, uint32_t bufferSize, void* buffer, uint32_t* count) {
  if (count) *count = 0;
  if (request == nullptr || buffer == nullptr || count == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (infoType != KVR_INFO_NAMES && infoType != KVR_INFO_VALUES) return VRIQ_ERR_BAD_PARAMETER;
  ReadingCall call;
  Context* c = nullptr;
  int64_t entry = 0;
  int32_t rc = contextAtEntry(call, context, c, entry);
  if (rc) return rc;
  Engine& e = call.engine;
  std::vector<U16> attrs;
  rc = requestedAttributes(*request, attrs);
  if (rc) return rc;
  std::vector<U16> keys;
  for (const U16& a : attrs) keys.push_back(fold(a));

  ReadState& st = c->read;
  // A call continues the read in progress only if entry, info type and attribute list all match,
  // the list in the same order but without regard to case. Any difference starts a new read.
  const bool same = st.entry == entry && st.infoType == infoType && st.attrKeys == keys;
  // A read that was ended from outside is refused once, so the caller does not take it for
  // complete. The state is then cleared, and the same request starts afresh next time.
  if (st.ended && same) {
    st = ReadState{};
    return KVR_ERR_NO_ACCESS;
  }
  if (!(st.active && same)) {
    st = ReadState{};
    // Attributes asked for by name must all be readable or the read fails; a read of everything
    // leaves out what may not be seen.
    rc = collectValues(e, *c, entry, attrs, !attrs.empty(), st.pending);
    if (rc) return rc;
    if (infoType == KVR_INFO_NAMES) keepFirstPerAttribute(st.pending);
    // Finding nothing is an error on the first call, unlike the end of a read, which returns 0
    // with a count of 0.
    if (st.pending.empty()) return KVR_ERR_ATTRIBUTE_NOT_FOUND;
    st.active = true;
    st.entry = entry;
    st.infoType = infoType;
    st.attrKeys = keys;
  }
  // The end takes a call of its own: five values that fit two at a time come as 2, 2, 1 and then
  // 0. Clearing the state lets the same request start again.
  if (st.next >= st.pending.size()) {
    st = ReadState{};
    return 0;  // the read is over
  }
  size_t room = bufferSize;
  // A maxSize of 0 sets no limit; otherwise the smaller size counts, so 4096 with a maxSize of
  // 1000 leaves 1000.
  if (maxSize != 0 && maxSize < room) room = maxSize;
  RecordPacker packer(buffer, room);
  // A value that does not fit is not stepped over and opens the next batch.
  while (st.next < st.pending.size() && packer.add(e, st.pending[st.next], infoType == KVR_INFO_VALUES))
    ++st.next;
  // Not even one value fitted. The state is dropped, so a retry with a larger buffer begins again
  // at the first value, not at this one.
  if (packer.count() == 0) {
    st = ReadState{};
    return VRIQ_ERR_BUFFER_TOO_SMALL;
  }
  *count = packer.count();
  return 0;
}

int32_t ZQCSearchToCB(KVR_CONTEXT context, const KVR_SearchRequest* request, uint32_t bufferSize,
                      KVR_EntryCallback entryCallback, KVR_ValueCallback valueCallback,
                      uint32_t reserved, void* state) {
  if (request == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Call call;
  Context* c = nullptr;
  int64_t base = 0;
  int32_t rc = contextAtEntry(call, context, c, base);
  if (rc) return rc;
  Engine& e = call.engine;
  std::vector<U16> attrs;
  rc = requestedAttributes(request->read, attrs);
  if (rc) return rc;

  Value wanted;
  bool filtered = request->filter.item.operation == KVR_FILTER_EQUAL;
  if (filtered) {
    rc = valueFromRecord(e, *c, request->filter.item, wanted);
    if (rc) return rc;
  } else if (request->filter.item.operation != KVR_FILTER_ANY) {
    return VRIQ_ERR_UNSUPPORTED;
  }

  // The candidates are listed before the first callback runs, so entries that callbacks add are
  // not visited.
  std::vector<int64_t> candidates;
  switch (request->scope) {
    case KVR_SCOPE_ENTRY: candidates.push_back(base); break;
    case KVR_SCOPE_SUBTREE: subtree(e, base, candidates, 0); break;
    case KVR_SCOPE_SUBORDINATES: candidates = e.children(base); break;
    default: return VRIQ_ERR_BAD_PARAMETER;
  }
  const KVR_CONTEXT self = context;
  int64_t found = 0;
  for (int64_t id : candidates) {
    // The limit counts entries found, not entries looked at: 0 finds none, and a negative limit is
    // no limit.
    if (request->sizeLimit >= 0 && found >= request->sizeLimit) break;
    // Reread the context each round: callbacks may call back into the engine.
    Context* cur = e.context(self);
    if (!cur) return kBadContext;
    if (filtered) {
      int64_t match = findValue(e, id, wanted);
      if (match == 0) continue;
      // An entry that matches on an attribute the context may not read is passed over silently and
      // not counted; reporting it would give the value away.
      bool visible = equalsFolded(wanted.attr, u"Object Class") || checkRead(e, *cur, id, wanted.attr) == 0;
      if (!visible) continue;
    }
    ++found;
    // The string is declared out here because info.fullName points into it while the callback
    // runs.
    U16 full;
    if (entryCallback) {
      KVR_EntryInfo info{};
      info.entryId = static_cast<uint32_t>(id);
      info.entryFlags = entryFlags(e, *cur, id);
      info.partitionRootId = static_cast<uint32_t>(e.partitionRootOf(id));
      if (request->entryInfo & KVR_INFO_FULL_NAME) {
        full = e.fullName(id);
        info.fullName = full.c_str();
      }
      rc = entryCallback(self, &info, state);
      if (rc) return rc;
    }
    if (valueCallback) {
      // The entry callback may have freed the context or added others, so the earlier pointer is
      // not used again.
      cur = e.context(self);
      if (!cur) return kBadContext;
      std::vector<Value> values;
      rc = collectValues(e, *cur, id, attrs, false, values);
      if (rc) return rc;
      for (const Value& v : values) {
        RecordHolder holder;
        buildRecord(e, v, holder);
        rc = valueCallback(self, holder.record, state);
        if (rc) return rc;
      }
    }
  }
  return 0;
}

int32_t ZQCGetEntryInfo(KVR_CONTEXT context, uint32_t selector, uint32_t size, void* buffer) {
  if (buffer == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  ReadingCall call;
  Context* c = nullptr;
  int64_t entry = 0;
  int32_t rc = contextAtEntry(call, context, c, entry);
  if (rc) return rc;
  Engine& e = call.engine;
  uint32_t word = 0;
  switch (selector) {
    case KVR_INFO_ENTRY_ID: word = static_cast<uint32_t>(entry); break;
    case KVR_INFO_ENTRY_FLAGS: word = entryFlags(e, *c, entry); break;
    case KVR_INFO_PARTITION_ROOT: word = static_cast<uint32_t>(e.partitionRootOf(entry)); break;
    case KVR_INFO_FULL_NAME: {
      U16 name = e.fullName(entry);
      // The buffer holds a pointer, then the text with its closing 0. With 8-byte pointers, a name
      // of 3 units needs 8 + 4 * 2 = 16 bytes.
      size_t need = sizeof(const char16_t*) + (name.size() + 1) * 2;
      if (size < need) return VRIQ_ERR_BUFFER_TOO_SMALL;
      auto* base = static_cast<uint8_t*>(buffer);
      auto* text = reinterpret_cast<char16_t*>(base + sizeof(const char16_t*));
      for (size_t i = 0; i < name.size(); ++i) text[i] = name[i];
      text[name.size()] = 0;
      const char16_t* p = text;
      // The pointer leads into the caller's own buffer, so a copy of that buffer made elsewhere
      // still refers to this one.
      std::memcpy(base, &p, sizeof p);
      return 0;
    }
    default:
      return VRIQ_ERR_UNSUPPORTED;
  }
  if (size < 4) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::memcpy(buffer, &word, 4);
  return 0;
}

int32_t ZQCGetEffectivePrivileges(KVR_CONTEXT context, const KVR_UNIT* subjectName,
                                  const KVR_UNIT* attributeName, uint32_t* privileges) {
  if (privileges == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *privileges = 0;
  Call call;
  Context* c = nullptr;
  int64_t entry = 0;
  int32_t rc = contextAtEntry(call, context, c, entry);
  if (rc) return rc;
  Engine& e = call.engine;
  U16 attr;
  if (attributeName && !readUnits(attributeName, attr)) return VRIQ_ERR_BAD_PARAMETER;
  const U16* a = attributeName ? &attr : nullptr;
  // A context may ask for its own rights without being able to read the ACL.
  if (subjectName == nullptr) {
    *privileges = contextRights(e, *c, entry, a);
    return 0;
  }
  U16 subject;
  if (!readUnits(subjectName, subject)) return VRIQ_ERR_BAD_PARAMETER;
  int64_t who = 0;
  // The subject is resolved as names given to this context are, and the current entry does not
  // move.
  rc = e.resolveForContext(*c, subject, who);
  if (rc) return rc;
  // Another subject's rights are what the entry's ACL says: only for who may read it.
  if (who != contextIdentity(e, *c) && checkRead(e, *c, entry, u"ACL") != 0) return KVR_ERR_NO_ACCESS;
  *privileges = rightsOf(e, who, entry, a);
  return 0;
}

}  // namespace kvr::impl
