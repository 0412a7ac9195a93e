// Streams over an octet attribute of the current entry (revocation lists and the like).

#include <algorithm>
#include <cstring>

#include "engine/acl.h"
#include "engine/calls.h"
#include "engine/impl.h"
#include "engine/values.h"

namespace kvr::impl {

// Moves the attribute's first value into the context's stream, so ZQCReadStream serves that
// snapshot without loading the entry again. The stream is touched only after the last check: a
// failed open leaves an earlier one as it was.
int32_t ZQCOpenStream(KVR_CONTEXT context, const KVR_UNIT* attributeName, uint32_t flags, uint32_t* size) {
  if (size == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *size = 0;
  Call call;
  if (call.rc) return call.rc;
  Engine& e = call.engine;
  Context* c = e.context(context);
  if (!c) return kBadContext;
  // KVR_STREAM_READ must be set and no other bit with it, so flags 0 and flags 3 are both refused.
  if ((flags & KVR_STREAM_READ) == 0 || (flags & ~uint32_t{KVR_STREAM_READ}) != 0) return VRIQ_ERR_UNSUPPORTED;
  U16 attr;
  if (!readUnits(attributeName, attr) || attr.empty()) return VRIQ_ERR_BAD_PARAMETER;
  int64_t entry = 0;
  int32_t rc = currentEntry(e, *c, entry);
  if (rc) return rc;
  std::vector<Value> values = loadValues(e, entry, &attr);
  if (values.empty()) return KVR_ERR_ATTRIBUTE_NOT_FOUND;
  rc = checkRead(e, *c, entry, attr);
  if (rc) return rc;
  if (values.front().syntax != KVR_SYNTAX_OCTETS) return VRIQ_ERR_BAD_PARAMETER;
  // The size is reported in 32 bits, so a longer value is refused before the cast below could cut
  // it.
  if (values.front().data.size() > 0xFFFFFFFFu) return VRIQ_ERR_FAILURE;
  c->stream.open = true;
  c->stream.data = std::move(values.front().data);
  *size = static_cast<uint32_t>(c->stream.data.size());
  return 0;
}

int32_t ZQCReadStream(KVR_CONTEXT context, uint32_t offset, uint32_t size, void* buffer, uint32_t* bytesRead) {
  if (bytesRead == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *bytesRead = 0;
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  // Tested before open, so a stream that a logout ended answers KVR_ERR_NO_ACCESS and not a bad
  // parameter.
  if (c->stream.ended) return KVR_ERR_NO_ACCESS;
  if (!c->stream.open) return VRIQ_ERR_BAD_PARAMETER;
  const Bytes& d = c->stream.data;
  // Reading at or past the end succeeds with 0 bytes. This also keeps the subtraction below from
  // wrapping around.
  if (offset >= d.size() || size == 0) return 0;
  if (buffer == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // With 10 bytes of data, offset 8 and size 5 this gives min(5, 2) = 2.
  size_t n = std::min<size_t>(size, d.size() - offset);
  std::memcpy(buffer, d.data() + offset, n);
  *bytesRead = static_cast<uint32_t>(n);
  return 0;
}

int32_t ZQCCloseStream(KVR_CONTEXT context) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  const bool ended = c->stream.ended;
  if (!c->stream.open && !ended) return VRIQ_ERR_BAD_PARAMETER;
  c->stream = StreamState{};  // closing one that a logout ended is fine
  return 0;
}

}  // namespace kvr::impl
