#ifndef KVR_ENGINE_ACL_H
#define KVR_ENGINE_ACL_H

// Rights from "ACL" values: [Entry Rights] and [All Attributes Rights] grants apply to the
// entry and everything below it, grants for one attribute to the entry itself. A grant to
// an entry covers that entry and every identity below it; ".[Public]." covers everybody,
// anonymous contexts included, ".[Root]." every logged-in identity.

#include "engine/store.h"

namespace kvr {

// Rights of identity (0: anonymous; an identity whose entry is gone counts as 0) on entry:
// entry rights when attr is NULL.
uint32_t rightsOf(Engine& e, int64_t identity, int64_t entry, const U16* attr);

// The identity a context acts as: 0 when it is not logged in or its identity entry is gone.
int64_t contextIdentity(Engine& e, const Context& c);

// The context's rights; a provisioning context has all.
uint32_t contextRights(Engine& e, const Context& c, int64_t entry, const U16* attr);

// 0 when the context may read / change the attribute (entry rights when attr is NULL
// and need is an entry right); KVR_ERR_NO_ACCESS otherwise. Changes need a login.
int32_t checkRead(Engine& e, const Context& c, int64_t entry, const U16& attr);
int32_t checkWrite(Engine& e, const Context& c, int64_t entry, const U16& attr);
int32_t checkEntry(Engine& e, const Context& c, int64_t entry, uint32_t need);

}  // namespace kvr

#endif
