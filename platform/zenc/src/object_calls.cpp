// Searching objects by their attributes, reading attributes, destroying objects, random
// numbers and the policy query.
#include <openssl/rand.h>

#include <cstring>
#include <new>

#include "context_call.h"
#include "pbe.h"

namespace {

// The value pointer doubles as a marker: when it equals ZENC_NUMBER_VALUE, the length field holds
// the number itself and no buffer exists.
bool isNumberRow(const ZENC_ATTRIBUTE &row) { return row.value == ZENC_NUMBER_VALUE; }

// Every row has to hold, so a search with no rows matches each object it is asked about.
bool matches(const zenc::Object &object, const ZENC_ATTRIBUTE *rows, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const zenc::Attribute *a = object.find(rows[i].type);
    if (a == nullptr) return false;
    if (isNumberRow(rows[i])) {
      // A row of the other kind is a mismatch, not an error. A ZENC_ATTR_CLASS row marked as a
      // number with length 2 picks out private keys.
      if (!a->isNumber || a->number != rows[i].length) return false;
    } else {
      if (a->isNumber || a->bytes.size() != rows[i].length) return false;
      // An empty value may come with a null pointer, which must not reach memcmp.
      if (rows[i].length != 0 && std::memcmp(a->bytes.data(), rows[i].value, rows[i].length) != 0) return false;
    }
  }
  return true;
}

// A null value is accepted with length 0: it means an empty value in a search and a size query
// when reading.
bool rowsWellFormed(const ZENC_ATTRIBUTE *rows, uint32_t count) {
  if (count != 0 && rows == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!isNumberRow(rows[i]) && rows[i].value == nullptr && rows[i].length != 0) return false;
  return true;
}

}  // namespace

// Runs the whole search at once and leaves only ids in the context; QXRX_FindObjects hands them
// out later. An object may be destroyed in between, so an id from a search can be stale by the
// time it is used.
extern "C" int32_t QXRX_FindObjectsInit(uint32_t module, uint32_t context, const ZENC_ATTRIBUTE *attributes,
                                        uint32_t count) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (!rowsWellFormed(attributes, count)) return QXR_ERR_BAD_ARGUMENT;
  std::vector<uint32_t> &found = call.state().found;
  // Leftovers of the previous search go only now, after the rows have passed; a malformed call
  // keeps them.
  found.clear();
  try {
    for (const auto &entry : call.store().objects()) {
      const zenc::Object &object = entry.second;
      // The same rule as Store::visible, so a search returns no id that the other calls would
      // refuse this context.
      if (object.owner != zenc::kProcessWide && object.owner != context) continue;
      if (matches(object, attributes, count)) found.push_back(entry.first);
    }
  } catch (...) {
    // A search cut short must not look like a complete one with fewer results.
    found.clear();
    return QXR_ERR_NO_MEMORY;
  }
  return 0;
}

// *count is the room on entry and the number written on return; 0 with room given means the search
// is used up. With five results and room for two, successive calls return 2, 2, 1 and 0. The ids
// come in ascending order, as the store's map is walked.
extern "C" int32_t QXRX_FindObjects(uint32_t module, uint32_t context, uint32_t *objects, uint32_t *count) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (count == nullptr || (objects == nullptr && *count != 0)) return QXR_ERR_BAD_ARGUMENT;
  std::vector<uint32_t> &found = call.state().found;
  uint32_t n = 0;
  while (n < *count && !found.empty()) {
    objects[n++] = found.front();
    found.erase(found.begin());
  }
  *count = n;
  return 0;
}

// Rows are handled one by one, and a failing row does not stop the rest. The result is that of the
// last row that failed, so after an error the other rows may still hold good values.
extern "C" int32_t QXRX_GetAttributeValue(uint32_t module, uint32_t context, uint32_t object,
                                          ZENC_ATTRIBUTE *attributes, uint32_t count) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (!rowsWellFormed(attributes, count)) return QXR_ERR_BAD_ARGUMENT;
  const zenc::Object *o = call.store().visible(context, object);
  if (o == nullptr) return QXR_ERR_BAD_ARGUMENT;
  int32_t rc = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ZENC_ATTRIBUTE &row = attributes[i];
    const zenc::Attribute *a = o->find(row.type);
    if (a == nullptr) {
      rc = QXR_ERR_BAD_ARGUMENT;
      continue;
    }
    if (a->isNumber) {
      // A number needs no buffer: it comes back in the marker form that a search row uses,
      // whatever room the row offered.
      row.value = ZENC_NUMBER_VALUE;
      row.length = a->number;
      continue;
    }
    // A row that came in with the number marker has no buffer, so its length is not room. A
    // 32-byte value asked for with length 16 comes back with length 32 and its buffer untouched.
    if (isNumberRow(row) || a->bytes.size() > row.length) {
      // Too little room: the length needed comes back, nothing is cut.
      row.length = static_cast<uint32_t>(a->bytes.size());
      rc = QXR_ERR_BUFFER_TOO_SMALL;
      continue;
    }
    if (!a->bytes.empty()) std::memcpy(row.value, a->bytes.data(), a->bytes.size());
    row.length = static_cast<uint32_t>(a->bytes.size());
  }
  return rc;
}

namespace {

// Attributes that describe what an object is or holds; they are not the caller's to change.
bool settable(uint32_t type) {
  switch (type) {
    case ZENC_ATTR_CLASS:
    case ZENC_ATTR_KEY_KIND:
    case ZENC_ATTR_ALGORITHM_ID:
    case ZENC_ATTR_VALUE:
    case ZENC_ATTR_ENCODING:
    case ZENC_ATTR_ISSUER_NAME:
    case ZENC_ATTR_SUBJECT_NAME:
      return false;
    // Types the provider does not know are accepted as well, so a new attribute that states what
    // an object holds has to be listed above.
    default:
      return true;
  }
}

}  // namespace

extern "C" int32_t QXRX_SetAttributeValue(uint32_t module, uint32_t context, uint32_t object,
                                          const ZENC_ATTRIBUTE *attributes, uint32_t count) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (!rowsWellFormed(attributes, count)) return QXR_ERR_BAD_ARGUMENT;
  zenc::Object *o = call.store().visible(context, object);
  // Being visible is not enough here: a process-wide object can be read from a context but has
  // another owner.
  if (o == nullptr || o->owner != context) return QXR_ERR_BAD_ARGUMENT;
  for (uint32_t i = 0; i < count; ++i)
    if (!settable(attributes[i].type)) return QXR_ERR_BAD_ARGUMENT;  // all rows or none
  try {
    // The rows are applied to a copy and swapped in at the end, so running out of memory halfway
    // leaves the object unchanged. When a type occurs twice, the later row wins.
    zenc::Object changed;
    changed.attributes = o->attributes;
    for (uint32_t i = 0; i < count; ++i) {
      const ZENC_ATTRIBUTE &row = attributes[i];
      if (isNumberRow(row))
        changed.setNumber(row.type, row.length);
      else
        changed.setBytes(row.type, static_cast<const uint8_t *>(row.value), row.length);
    }
    o->attributes.swap(changed.attributes);
    return 0;
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
}

extern "C" int32_t QXRX_DestroyObject(uint32_t module, uint32_t context, uint32_t object) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  const zenc::Object *o = call.store().visible(context, object);
  // Process-wide objects (session keys, the default wrapping key) are not a context's to drop.
  if (o == nullptr || o->owner != context) return QXR_ERR_BAD_ARGUMENT;
  // An id still waiting in a search result is not withdrawn; later calls with it fail in visible.
  call.store().erase(object);
  return 0;
}

extern "C" int32_t QXRX_GetRandom(uint32_t module, uint32_t context, uint8_t *buffer, uint32_t length) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (buffer == nullptr && length != 0) return QXR_ERR_BAD_ARGUMENT;
  // A length of 0 succeeds without touching the buffer, which may then be null.
  if (length != 0 && RAND_bytes(buffer, static_cast<int>(length)) != 1) return QXR_ERR_BAD_ARGUMENT;
  return 0;
}

extern "C" int32_t QXRX_GetPolicyInfo(uint32_t module, uint32_t item, uint32_t selector, uint32_t *value,
                                      uint32_t *value2, uint32_t *value3, uint8_t *flag, uint32_t *length) {
  // The query belongs to the module and not to a context, so the store is neither locked nor
  // created here.
  zenc::Call call(module);
  if (!call.known()) return QXR_ERR_NOT_INITIALIZED;
  if (value == nullptr) return QXR_ERR_BAD_ARGUMENT;
  if (item == ZENC_POLICY_SESSION_ITEM && selector == ZENC_POLICY_SESSION_SELECTOR)
    *value = ZENC_SESSION_POLICY;
  else if (item == ZENC_POLICY_ITEM_PBE_3DES && selector == ZENC_POLICY_STRENGTH_SELECTOR)
    *value = zenc::pbeStrength();
  else
    return QXR_ERR_BAD_ARGUMENT;
  // The optional outputs are cleared only on success; a refused item leaves them all as they were.
  if (value2) *value2 = 0;
  if (value3) *value3 = 0;
  if (flag) *flag = 0;
  if (length) *length = 0;
  return 0;
}
