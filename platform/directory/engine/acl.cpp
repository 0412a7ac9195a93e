/*
 * Works out what an identity may do to an entry and turns that into 0 or KVR_ERR_NO_ACCESS.
 * rightsOf walks from the entry up to the root and ORs together the matching ACL values, so a
 * lower entry can add rights but not take away inherited ones. The check functions reach it
 * through contextRights, which gives a system context full rights without reading any ACL.
 */
#include "engine/acl.h"

#include <set>

#include "engine/transaction.h"
#include "engine/values.h"

namespace kvr {

namespace {

const U16 kAcl = u"ACL";
constexpr uint32_t kAllEntryRights = 0x1F;
constexpr uint32_t kAllAttributeRights = 0x3F;

// Holds the identity and its ancestors, so that a grant to a container reaches the entries below
// it. The depth limit ends the walk even if parent links form a loop.
std::set<int64_t> identityChain(Engine& e, int64_t identity) {
  std::set<int64_t> chain;
  for (int depth = 0; identity != 0 && depth < 1000; ++depth) {
    chain.insert(identity);
    identity = e.parentOf(identity);
  }
  return chain;
}

}  // namespace

uint32_t rightsOf(Engine& e, int64_t identity, int64_t entry, const U16* attr) {
  ReadSnapshot reads(e.db);
  if (identity != 0 && !e.exists(identity)) identity = 0;  // a removed identity is nobody
  std::set<int64_t> chain = identityChain(e, identity);
  // One walk up the tree gathers the entry rights and, when asked, the attribute's.
  uint32_t entryRights = 0, attrRights = 0;
  // True only for the entry itself: a right on a named attribute is not inherited, one on [All
  // Attributes Rights] is.
  bool self = true;
  for (int64_t at = entry, depth = 0; at != 0 && depth < 1000; at = e.parentOf(at), ++depth, self = false) {
    for (const Value& v : loadValues(e, at, &kAcl)) {
      if (v.syntax != KVR_SYNTAX_ACL) continue;
      const bool forEntry = equalsFolded(v.s1, u"[Entry Rights]");
      const bool forAttr = attr != nullptr && (equalsFolded(v.s1, u"[All Attributes Rights]") ||
                                               (self && equalsFolded(v.s1, *attr)));
      if (!forEntry && !forAttr) continue;
      bool subject = v.s2 == u".[Public]." || (identity != 0 && v.s2 == u".[Root].") ||
                     (v.ref != 0 && chain.count(v.ref));
      if (!subject) continue;
      if (forEntry) entryRights |= v.num;
      if (forAttr) attrRights |= v.num;
    }
  }
  if (entryRights & KVR_ENTRY_SUPERVISOR) entryRights |= kAllEntryRights;
  if (attr == nullptr) return entryRights;
  // Supervisor over the entry brings every attribute right with it.
  if ((entryRights & KVR_ENTRY_SUPERVISOR) || (attrRights & KVR_ATTR_SUPERVISOR)) attrRights |= kAllAttributeRights;
  return attrRights;
}

int64_t contextIdentity(Engine& e, const Context& c) {
  return c.loggedIn && c.identity != 0 && e.exists(c.identity) ? c.identity : 0;
}

uint32_t contextRights(Engine& e, const Context& c, int64_t entry, const U16* attr) {
  if (c.system) return attr ? kAllAttributeRights : kAllEntryRights;
  return rightsOf(e, contextIdentity(e, c), entry, attr);
}

int32_t checkRead(Engine& e, const Context& c, int64_t entry, const U16& attr) {
  return (contextRights(e, c, entry, &attr) & (KVR_ATTR_READ | KVR_ATTR_SUPERVISOR)) ? 0 : KVR_ERR_NO_ACCESS;
}

// Nobody is refused before ACLs are read, so a [Public] grant can allow reading but not writing.
int32_t checkWrite(Engine& e, const Context& c, int64_t entry, const U16& attr) {
  if (!c.system && contextIdentity(e, c) == 0) return KVR_ERR_NO_ACCESS;
  return (contextRights(e, c, entry, &attr) & (KVR_ATTR_WRITE | KVR_ATTR_SUPERVISOR)) ? 0 : KVR_ERR_NO_ACCESS;
}

int32_t checkEntry(Engine& e, const Context& c, int64_t entry, uint32_t need) {
  if (!c.system && contextIdentity(e, c) == 0) return KVR_ERR_NO_ACCESS;
  // Every bit in need must be held: need 0x3 against rights 0x1 is refused.
  return (contextRights(e, c, entry, nullptr) & need) == need ? 0 : KVR_ERR_NO_ACCESS;
}

}  // namespace kvr
