// Modifies, creates and removes: each one transaction, all or nothing.

#include "engine/acl.h"
#include "engine/calls.h"
#include "engine/changes.h"
#include "engine/impl.h"
#include "engine/sql.h"
#include "engine/statements.h"
#include "engine/transaction.h"

namespace kvr::impl {

// Each change to the store runs in one transaction, and an error return leaves before the commit
// is reached. Modify and create both pass their records to applyRecords, with true for an entry
// that already exists and false for one just inserted; removal is a single delete statement.
// Create and remove check rights and names before they open the transaction.
int32_t ZQCModifyEntry(KVR_CONTEXT context, uint32_t count, const KVR_Value* records) {
  Call call;
  Context* c = nullptr;
  int64_t entry = 0;
  int32_t rc = contextAtEntry(call, context, c, entry);
  if (rc) return rc;
  Engine& e = call.engine;
  // A context without an identity is refused before a record is looked at; a system context needs
  // none.
  if (!c->system && contextIdentity(e, *c) == 0) return KVR_ERR_NO_ACCESS;
  Transaction t(e.db);
  if (!t.ok()) return t.status();
  rc = applyRecords(e, *c, entry, count, records, true);
  if (rc) return rc;
  // A read in progress goes on over the values it started with.
  return t.commit();
}

int32_t ZQCCreateEntry(KVR_CONTEXT context, const KVR_UNIT* name, uint32_t count, const KVR_Value* records) {
  Call call;
  if (call.rc) return call.rc;
  Engine& e = call.engine;
  Context* c = e.context(context);
  if (!c) return kBadContext;
  U16 text;
  if (!readUnits(name, text)) return VRIQ_ERR_BAD_PARAMETER;
  ParsedName n;
  int32_t rc = parseName(text, c->delimiters, n);
  if (rc) return rc;
  if (n.rdns.empty() || (n.withTree && n.rdns.size() < 2)) return VRIQ_ERR_NAME_SYNTAX;
  int64_t parent = 0;
  // A lone relative name goes below the current entry, or below the base or the root when the
  // current entry is unset or no longer exists.
  if (n.rdns.size() == 1 && !n.absolute) {
    parent = (c->current != 0 && e.exists(c->current)) ? c->current : (c->base ? c->base : e.rootId());
  } else {
    // The 1 leaves out the new entry's own component: for a.b.c the parent is b.c.
    rc = e.resolveParsed(c->base, n, 1, parent);
    if (rc) return rc;
  }
  if (parent == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  rc = checkEntry(e, *c, parent, KVR_ENTRY_ADD);
  if (rc) return rc;
  U16 objectClass;
  // insertEntry needs the class, so it is picked out here before applyRecords gets the same
  // records.
  for (uint32_t i = 0; records && i < count && i < 4096; ++i) {
    if (records[i].syntax == KVR_SYNTAX_CLASS) {
      U16 attr;
      if (readUnits(records[i].attributeName, attr) && equalsFolded(attr, u"Object Class") &&
          readUnits(static_cast<const char16_t*>(records[i].value), objectClass))
        break;
    }
  }
  Transaction t(e.db);
  if (!t.ok()) return t.status();
  int64_t id = 0;
  rc = insertEntry(e, parent, n.rdns.front(), objectClass, id);
  if (rc) return rc;
  rc = applyRecords(e, *c, id, count, records, false);
  if (rc) return rc;
  return t.commit();
}

int32_t ZQCRemoveEntry(KVR_CONTEXT context) {
  Call call;
  Context* c = nullptr;
  int64_t entry = 0;
  int32_t rc = contextAtEntry(call, context, c, entry);
  if (rc) return rc;
  Engine& e = call.engine;
  // Only a leaf can go, so no child is left without its parent.
  if (entry == e.rootId() || e.hasChildren(entry)) return VRIQ_ERR_BAD_PARAMETER;
  rc = checkEntry(e, *c, entry, KVR_ENTRY_DELETE);
  if (rc) return rc;
  Transaction t(e.db);
  if (!t.ok()) return t.status();
  Stmt st(e.db, sql::kDeleteEntry);
  if (!st.bind(1, entry).run()) return VRIQ_ERR_FAILURE;
  rc = t.commit();
  if (rc) return rc;
  // This waits for the commit: after a failed delete, contexts still stand on an entry that
  // exists.
  for (auto& [id, other] : e.contexts)
    if (other.current == entry) setCurrent(other, 0);
  return 0;
}

}  // namespace kvr::impl
