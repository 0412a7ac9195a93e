#ifndef KVR_ENGINE_CHANGES_H
#define KVR_ENGINE_CHANGES_H

// Applying change records to one entry; the caller holds the transaction.

#include "engine/store.h"

namespace kvr {

// checkRights false: the entry is being created by this change (the creator's add right
// on the parent covers its first values).
int32_t applyRecords(Engine& e, const Context& c, int64_t entry, uint32_t count, const KVR_Value* records,
                     bool checkRights);

// Creates the entry below parent with its naming values; 0, -606 or a store failure.
int32_t insertEntry(Engine& e, int64_t parent, Rdn rdn, const U16& objectClass, int64_t& id);

}  // namespace kvr

#endif
