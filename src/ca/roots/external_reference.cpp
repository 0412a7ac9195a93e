// Trusted roots read inside the directory host through the server's external reference of
// the container: no search (a reference has no subordinates to search), but the
// container's "kvrpkiTrustedRootList", whose values name the root objects, each read by name.

#include <new>
#include <string>

#include "ca/roots/root_search.h"
#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "core/trace/trace.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::ca::RootSearchState;
using vriq::pki::ValueReader;

constexpr uint32_t kBufferSize = 65536;
constexpr uint32_t kNameToIdFlags = 16;

const char16_t* const kPresence[] = {UA_EXT_REF_LAST_UPDATED_TIME, nullptr};
const char16_t* const kList[] = {UA_KVRPKI_TRUSTED_ROOT_LIST, nullptr};
const char16_t* const kRootAttributes[] = {UA_KVRPKI_NOT_BEFORE, UA_KVRPKI_NOT_AFTER, UA_KVRPKI_SUBJECT_NAME,
                                           UA_KVRPKI_TRUSTED_ROOT_CERTIFICATE, nullptr};

// Name to id, then authentication, each failure traced.
int32_t reach(KVR_CONTEXT c, const char16_t* name) {
  int32_t rc = ZQCNameToID(c, kNameToIdFlags, name);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "ZQCNameToID %d \n", rc);
    return rc;
  }
  rc = ZQCAuthenticateConnection(c);
  if (rc != 0) TraceConvert(VRIQ_TRACE_CATEGORY, "ZQCAuthenticateConnection %d \n", rc);
  return rc;
}

// 0 when the current entry is a backlinked external reference on the context's server.
int32_t requireExternalReference(KVR_CONTEXT c) {
  uint32_t flags = 0;
  const int32_t rc = ZQCGetEntryInfo(c, KVR_INFO_ENTRY_FLAGS, sizeof flags, &flags);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "ZQCGetEntryInfo %d \n", rc);
    return rc;
  }
  if ((flags & (KVR_ENTRY_FLAG_REFERENCE | KVR_ENTRY_FLAG_BACKLINKED)) == 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "We have a local replica so exit with %d\n", VRIQ_ERR_NO_DATA);
    return VRIQ_ERR_NO_DATA;
  }
  if ((flags & KVR_ENTRY_FLAG_BACKLINKED) == 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "The external reference is not backlinked %d\n", VRIQ_ERR_NO_DATA);
    return VRIQ_ERR_NO_DATA;
  }
  return 0;
}

// Every batch of the read, take(record) for each record, until a read brings nothing.
template <typename Take>
int32_t readAll(ValueReader& reader, Take take) {
  if (!reader.allocated()) return VRIQ_ERR_NO_MEMORY;
  int32_t rc = reader.next();
  while (rc == 0 && reader.count() != 0) {
    for (uint32_t i = 0; i < reader.count() && rc == 0; ++i) rc = take(reader.values()[i]);
    if (rc == 0) rc = reader.next();
  }
  return rc;
}

// A node named by one list value (a root object's DN). A DN that does not fit the node's
// name is refused: cut, it could name another object.
int32_t appendNamed(RootSearchState& s, const KVR_Value& record) {
  constexpr size_t kNameUnits = sizeof(trustedRootStruct::name) / sizeof(char16_t);
  const auto* dn = static_cast<const char16_t*>(record.value);
  if (dn == nullptr) return VRIQ_ERR_NO_DATA;
  const size_t most = record.valueSize / sizeof(char16_t);
  size_t n = 0;
  while (n < most && dn[n] != 0) ++n;
  if (n == 0 || n >= kNameUnits) return VRIQ_ERR_BAD_PARAMETER;
  auto* node = new (std::nothrow) trustedRootStruct{};
  if (node == nullptr) return VRIQ_ERR_NO_MEMORY;
  for (size_t i = 0; i < n; ++i) node->name[i] = dn[i];
  if (s.tail == nullptr) s.head = node;
  else s.tail->next = node;
  s.tail = node;
  ++s.count;
  return 0;
}

// The four values of each named root into its node, as the search's value callback does.
int32_t readNamedRoots(KVR_CONTEXT c, RootSearchState& s) {
  int32_t rc = 0;
  for (trustedRootStruct* n = s.head; n != nullptr && rc == 0; n = n->next) {
    UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Reading %s -- ", n->name);
    rc = reach(c, n->name);
    if (rc != 0) break;
    RootSearchState one{0, n, n, 0};
    ValueReader reader(c, kRootAttributes, KVR_INFO_VALUES, kBufferSize);
    rc = readAll(reader, [&](const KVR_Value& r) { return VRIQ::TrustedRootReadCB(0, &r, &one); });
  }
  return rc;
}

}  // namespace

int32_t VRIQ::FindTrustedRootsInContextUsingExternalReference(const char16_t* containerDN, uint32_t* count) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Entering FindTrustedRootsInContextUsingExternalReference \n");
  const KVR_CONTEXT c = vriq::dirContext(mContext);
  RootSearchState state{};
  int32_t rc = containerDN != nullptr && count != nullptr ? 0 : VRIQ_ERR_BAD_PARAMETER;
  std::u16string held;  // the DN may be a text of the roots emptied here
  if (rc == 0) rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    held = containerDN;
    return 0;
  });
  if (rc == 0) {
    FreeTrustedRoots();
    rc = reach(c, held.c_str());
  }
  if (rc == 0) rc = requireExternalReference(c);
  if (rc == 0) {
    // Only the presence counts: a reference never brought up to date has none.
    ValueReader presence(c, kPresence, KVR_INFO_NAMES, kBufferSize);
    rc = readAll(presence, [](const KVR_Value&) { return 0; });
  }
  if (rc == 0) {
    ValueReader list(c, kList, KVR_INFO_VALUES, kBufferSize);
    rc = readAll(list, [&](const KVR_Value& r) { return appendNamed(state, r); });
  }
  if (rc == 0) rc = readNamedRoots(c, state);
  if (rc == 0) {
    mTrustedRoots = state.head;
    *count = state.count;
  } else {
    freeTrustedRootList(&state.head);
  }
  TraceConvert(VRIQ_TRACE_CATEGORY, "Exiting FindTrustedRootsInContextUsingExternalReference %d\n", rc);
  return rc;
}
