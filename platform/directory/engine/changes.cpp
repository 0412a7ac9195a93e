/*
 * Writes change records and new entries into the store. Records are taken in order, each one
 * against the entry as the earlier ones left it, and the first that fails ends the call with its
 * code while the earlier writes stay in the caller's open transaction. Two sets of folded
 * attribute keys carry what one record did over to the next. A new entry first gets its row and
 * then one naming value for each part of its name.
 */
#include "engine/changes.h"

#include <set>

#include "engine/acl.h"
#include "engine/sql.h"
#include "engine/statements.h"
#include "engine/values.h"

namespace kvr {

namespace {

constexpr uint32_t kMaxRecords = 4096;

// The naming type of an entry whose name gave none, from its class.
U16 defaultType(const U16& objectClass) {
  if (equalsFolded(objectClass, u"Organization")) return u"O";
  if (equalsFolded(objectClass, u"Organizational Unit")) return u"OU";
  if (equalsFolded(objectClass, u"Country")) return u"C";
  if (equalsFolded(objectClass, u"Locality")) return u"L";
  return u"CN";
}

bool deleteNonNaming(Engine& e, int64_t entry, const U16& attr) {
  Stmt st(e.db, sql::kDeleteNonNaming);
  return st.bind(1, entry).bind(2, fold(attr)).bind(3, int64_t{KVR_VALUE_NAMING}).run();
}

}  // namespace

int32_t applyRecords(Engine& e, const Context& c, int64_t entry, uint32_t count, const KVR_Value* records,
                     bool checkRights) {
  if (count > kMaxRecords || (count && records == nullptr)) return VRIQ_ERR_BAD_PARAMETER;
  // Keys this call has already cleared for replacement, and keys it has added values to. Two
  // replace records for one attribute with values a and b leave both, as only the first of them
  // deletes.
  std::set<U16> replaced, added;
  for (uint32_t i = 0; i < count; ++i) {
    const KVR_Value& r = records[i];
    Value v;
    int32_t rc = valueFromRecord(e, c, r, v);
    if (rc) return rc;
    if (checkRights) {
      rc = checkWrite(e, c, entry, v.attr);
      if (rc) return rc;
    }
    U16 key = fold(v.attr);
    uint32_t have = attributeSyntax(e, entry, v.attr);
    // One attribute holds values of one syntax; 0 means the entry has none yet, so the first value
    // settles it.
    if (have != 0 && have != v.syntax) return VRIQ_ERR_BAD_PARAMETER;
    switch (r.operation) {
      case KVR_MOD_ADD_ATTRIBUTE:
        // An attribute added earlier in this call may be named again: the second record then adds
        // one more value.
        if (have != 0 && !added.count(key)) return KVR_ERR_ATTRIBUTE_PRESENT;
        [[fallthrough]];
      case KVR_MOD_ADD_VALUE:
        if (findValue(e, entry, v)) return KVR_ERR_VALUE_PRESENT;
        if (!insertValue(e, entry, v)) return VRIQ_ERR_FAILURE;
        added.insert(key);
        break;
      case KVR_MOD_REMOVE_VALUE: {
        int64_t id = findValue(e, entry, v);
        if (id == 0) return have ? KVR_ERR_VALUE_NOT_FOUND : KVR_ERR_ATTRIBUTE_NOT_FOUND;
        // A naming value is part of the entry's name, so it cannot be removed by a record.
        for (const Value& old : loadValues(e, entry, &v.attr))
          if (old.id == id && (old.flags & KVR_VALUE_NAMING)) return VRIQ_ERR_BAD_PARAMETER;
        if (!deleteValue(e, id)) return VRIQ_ERR_FAILURE;
        break;
      }
      case KVR_MOD_REPLACE_VALUE:
        if (!replaced.count(key)) {
          if (!deleteNonNaming(e, entry, v.attr)) return VRIQ_ERR_FAILURE;
          replaced.insert(key);
        }
        // The value may still be there, for instance from an earlier replace record; it is then
        // kept and not stored twice.
        if (!findValue(e, entry, v) && !insertValue(e, entry, v)) return VRIQ_ERR_FAILURE;
        added.insert(key);
        break;
      case KVR_MOD_CLEAR_ATTRIBUTE:
        if (have == 0) return KVR_ERR_ATTRIBUTE_NOT_FOUND;
        if (!deleteNonNaming(e, entry, v.attr)) return VRIQ_ERR_FAILURE;
        break;
      default:
        return VRIQ_ERR_BAD_PARAMETER;
    }
  }
  return 0;
}

int32_t insertEntry(Engine& e, int64_t parent, Rdn rdn, const U16& objectClass, int64_t& id) {
  id = 0;
  // Types are filled in before the text is made, so "Sales" of class Organizational Unit is stored
  // as OU=Sales.
  for (NamePart& p : rdn)
    if (p.type.empty()) p.type = defaultType(objectClass);
  {
    // The key holds values without types: CN=X and OU=X below one parent collide.
    Stmt st(e.db, sql::kSiblingExists);
    st.bind(1, parent).bind(2, rdnKey(rdn));
    if (st.step() == SQLITE_ROW) return KVR_ERR_ENTRY_PRESENT;
  }
  Stmt st(e.db, sql::kInsertEntry);
  if (!st.bind(1, parent).bind(2, rdnText(rdn)).bind(3, rdnKey(rdn)).run()) return VRIQ_ERR_FAILURE;
  // Read before the values go in, since their inserts change the last row id.
  id = sqlite3_last_insert_rowid(e.db);
  for (const NamePart& p : rdn) {
    Value v;
    v.attr = fold(p.type);
    v.syntax = KVR_SYNTAX_STRING;
    v.flags = KVR_VALUE_PRESENT | KVR_VALUE_NAMING;
    v.s1 = p.value;
    if (!findValue(e, id, v) && !insertValue(e, id, v)) return VRIQ_ERR_FAILURE;
  }
  return 0;
}

}  // namespace kvr
