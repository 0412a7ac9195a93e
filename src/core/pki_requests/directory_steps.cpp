#include "core/pki_requests/directory_steps.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/context/directory_context.h"
#include "core/trace/trace.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace vriq::pki {

int32_t resolveAuthenticated(KVR_CONTEXT c, uint32_t flags, const char16_t* name) {
  int32_t rc = ZQCResolveName(c, flags, name);
  if (rc == 0) rc = ZQCAuthenticateConnection(c);
  return rc;
}

int32_t resolveRetryAuthenticated(KVR_CONTEXT c, const char16_t* name, uint32_t retryFlags) {
  int32_t rc = ZQCResolveName(c, vriq::kResolveDefault, name);
  if (rc != 0) rc = ZQCResolveName(c, retryFlags, name);
  if (rc == 0) rc = ZQCAuthenticateConnection(c);
  return rc;
}

// The record stores the attribute and value pointers as given, so both must stay alive until the
// modify call has used them.
KVR_Value changeRecord(uint32_t operation, uint32_t syntax, uint32_t valueSize, const char16_t* attribute,
                       const void* value) {
  KVR_Value r{};
  r.operation = operation;
  r.syntax = syntax;
  r.valueSize = valueSize;
  r.attributeName = attribute;
  r.value = value;
  return r;
}

KVR_Value aclRecord(const KVR_ACL& acl) { return changeRecord(KVR_MOD_ADD_VALUE, KVR_SYNTAX_ACL, 12, UA_ACL, &acl); }

namespace {

// Success always counts as accepted, so callers list only the error codes they can live with.
bool among(int32_t rc, std::initializer_list<int32_t> codes) {
  if (rc == 0) return true;
  for (int32_t c : codes)
    if (rc == c) return true;
  return false;
}

}  // namespace

// Sends all records at once, and falls back to one call per record when the batch reports
// something already present. With two grants of which the first exists, the batch fails, the first
// single call returns a tolerated code, the second adds its grant, and the result is 0. The first
// code outside the tolerated list ends the pass, leaving later records unsent.
int32_t modifyTolerating(KVR_CONTEXT c, uint32_t count, const KVR_Value* records,
                         std::initializer_list<int32_t> tolerated) {
  const int32_t rc = ZQCModifyEntry(c, count, records);
  const bool oneExists = rc == KVR_ERR_VALUE_PRESENT || rc == KVR_ERR_GRANT_PRESENT;
  if (!oneExists || count == 1) return among(rc, tolerated) ? 0 : rc;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t one = ZQCModifyEntry(c, 1, &records[i]);
    if (!among(one, tolerated)) return one;
  }
  return 0;
}

// Works on the entry the context is currently resolved to, so the caller must resolve and
// authenticate first; pointTreeCaDN does this for itself.
int32_t grantCaToHost(KVR_CONTEXT c, const char16_t* hostServerDN) {
  const KVR_ACL all{KVR_ATTR_SUPERVISOR, U_DS_ALL_ATTRS_NAME, hostServerDN};
  const KVR_ACL host{KVR_ATTR_READ, UA_HOST_SERVER, U_DS_DOT_PUBLIC_NAME};
  const KVR_Value grants[] = {aclRecord(all), aclRecord(host)};
  return modifyTolerating(c, 2, grants, {KVR_ERR_VALUE_PRESENT});
}

int32_t pointTreeCaDN(KVR_CONTEXT c, const char16_t* holderDN, const char16_t* caDN) {
  int32_t rc = resolveAuthenticated(c, vriq::kResolveDefault, holderDN);
  if (rc == 0) {
    const KVR_Value replace = changeRecord(KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_DN,
                                           static_cast<uint32_t>(SEC_unisize(caDN)), UA_KVRPKI_TREE_CA_DN, caDN);
    rc = ZQCModifyEntry(c, 1, &replace);
  }
  if (rc == 0) {
    const KVR_ACL treeCA{KVR_ATTR_READ, UA_KVRPKI_TREE_CA_DN, U_DS_DOT_PUBLIC_NAME};
    const KVR_Value grant = aclRecord(treeCA);
    rc = modifyTolerating(c, 1, &grant, {KVR_ERR_VALUE_PRESENT});
  }
  return rc;
}

// A failed allocation is not reported here; it surfaces as VRIQ_ERR_NO_MEMORY from the first
// next().
ValueReader::ValueReader(KVR_CONTEXT c, const char16_t* const* attributes, uint32_t infoType,
                         uint32_t bufferSize)
    : context_(c), infoType_(infoType), size_(bufferSize), buffer_(std::malloc(bufferSize)) {
  request_.attributes = attributes;
}

ValueReader::~ValueReader() {
  // Has to precede the free, because draining still reads into the buffer.
  finish();
  std::free(buffer_);
}

int32_t ValueReader::next() { return next(infoType_); }

int32_t ValueReader::next(uint32_t infoType) {
  // Cleared first, so a failed read leaves no stale count behind and finish() can stop.
  count_ = 0;
  if (buffer_ == nullptr) return VRIQ_ERR_NO_MEMORY;
  uint32_t n = 0;
  const int32_t rc = ZQCReadToBuffer(context_, &request_, infoType, size_, size_, buffer_, &n);
  if (rc == 0) count_ = n;
  return rc;
}

// Reads on until a read fails or delivers no values; does nothing if the last read already ended
// that way.
void ValueReader::finish() {
  while (count_ != 0) {
    if (next(KVR_INFO_VALUES) != 0) count_ = 0;
  }
}

int32_t joinName(char16_t* dst, size_t capacity, std::initializer_list<const char16_t*> parts) {
  size_t n = 0;
  for (const char16_t* p : parts) {
    if (p == nullptr) continue;
    for (; *p != 0; ++p) {
      // Keeps one unit for the terminator: with capacity 4, three characters fit and a fourth
      // empties dst and returns the error, so no truncated name is left behind.
      if (n + 1 >= capacity) {
        if (capacity > 0) dst[0] = 0;
        return VRIQ_ERR_BUFFER_TOO_SMALL;
      }
      dst[n++] = *p;
    }
  }
  // Reached with capacity 0 when the parts hold no characters; even the terminator has no room.
  if (capacity == 0) return VRIQ_ERR_BUFFER_TOO_SMALL;
  dst[n] = 0;
  return 0;
}

void traceExtensionDefaults(const VRIQ_Extension* keyUsage, const VRIQ_Extension* basicConstraints,
                            const VRIQ_ExtAltNames* altNames, const VRIQ_Extension* securityAttribute) {
  if (keyUsage == nullptr) TraceConvert(VRIQ_TRACE_CATEGORY, "Key Usage not specified -- using defaults \n");
  if (basicConstraints == nullptr)
    TraceConvert(VRIQ_TRACE_CATEGORY, "Basic Constraints not specified -- using defaults \n");
  if (altNames == nullptr || altNames->numberOfNames == 0)
    TraceConvert(VRIQ_TRACE_CATEGORY, "Subject Alternative Names not included \n");
  else
    TraceConvert(VRIQ_TRACE_CATEGORY, "%d Subject Alternative Names \n", altNames->numberOfNames);
  if (securityAttribute == nullptr)
    TraceConvert(VRIQ_TRACE_CATEGORY, "Talvor Security Attribute not specified -- using default \n");
}

void traceTime(const char* label, uint32_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  char text[64] = {};
  if (gmtime_r(&t, &parts) == nullptr || asctime_r(&parts, text) == nullptr) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "%s: DEFAULT TIME \n", label);
    return;
  }
  // asctime_r ends its text with a newline, which would break the trace line in two.
  for (char* p = text; *p != 0; ++p)
    if (*p == '\n') *p = ' ';
  TraceConvert(VRIQ_TRACE_CATEGORY, "%s:%d  %s\n", label, static_cast<int>(seconds), text);
}

}  // namespace vriq::pki
