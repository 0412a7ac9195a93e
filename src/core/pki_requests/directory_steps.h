#ifndef VRIQ_CORE_PKI_REQUESTS_DIRECTORY_STEPS_H
#define VRIQ_CORE_PKI_REQUESTS_DIRECTORY_STEPS_H

// Directory steps the CA, PRX service, key material, server-certificate and user
// operations share: resolve then authenticate, rights grants as ACL change records,
// modifies that tolerate values already there, and batched reads of the current entry that
// always finish the directory client's read iteration.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kvr/zqc.h"
#include "vriq/vriq_records.h"

namespace vriq::pki {

// ZQCResolveName with `flags`, then ZQCAuthenticateConnection; the first failure.
[[nodiscard]] int32_t resolveAuthenticated(KVR_CONTEXT c, uint32_t flags, const char16_t* name);
// Resolve with kResolveDefault, on failure once more with retryFlags (only that failure counts), then
// authenticate.
[[nodiscard]] int32_t resolveRetryAuthenticated(KVR_CONTEXT c, const char16_t* name, uint32_t retryFlags);

// One change record {operation, syntax, value size, attribute, value}. The record points at
// attribute and value, which must outlive it.
KVR_Value changeRecord(uint32_t operation, uint32_t syntax, uint32_t valueSize, const char16_t* attribute,
                       const void* value);

// One "ACL" value to add: {privileges, protected attribute, subject}. The record points at
// acl, which must outlive it.
KVR_Value aclRecord(const KVR_ACL& acl);

// ZQCModifyEntry of the records on the current entry. The store applies a modify all or
// nothing, so when it refuses because one value is there already (-614, -678) each record is
// sent alone, a record answering one of `tolerated` counting as done: otherwise one existing
// grant would hide the others. The result is 0 when the whole modify or every single record
// ended in a tolerated code, else the first other code.
[[nodiscard]] int32_t modifyTolerating(KVR_CONTEXT c, uint32_t count, const KVR_Value* records,
                                       std::initializer_list<int32_t> tolerated);

// The CA object (the current entry) in the hands of its host server: supervisor of every
// attribute for the host, [Public] read of "Host Server"; grants already there count.
[[nodiscard]] int32_t grantCaToHost(KVR_CONTEXT c, const char16_t* hostServerDN);
// The holder (resolved with kResolveDefault, authenticated) names the CA in "KVRPKI:Tree CA DN", whose
// read it grants [Public]; a grant already there counts.
[[nodiscard]] int32_t pointTreeCaDN(KVR_CONTEXT c, const char16_t* holderDN, const char16_t* caDN);

// Batched reads of listed attributes of the current entry into one malloc'd buffer.
class ValueReader {
 public:
  ValueReader(KVR_CONTEXT c, const char16_t* const* attributes, uint32_t infoType, uint32_t bufferSize);
  ~ValueReader();  // finishes the read iteration
  ValueReader(const ValueReader&) = delete;
  ValueReader& operator=(const ValueReader&) = delete;

  bool allocated() const { return buffer_ != nullptr; }
  // Reads the next batch (info type as constructed); count() values at values().
  [[nodiscard]] int32_t next();
  // Reads the next batch with another information type (the same attributes).
  [[nodiscard]] int32_t next(uint32_t infoType);
  uint32_t count() const { return count_; }
  const KVR_Value* values() const { return static_cast<const KVR_Value*>(buffer_); }
  // Reads again until a read fails or brings nothing.
  void finish();

 private:
  KVR_CONTEXT context_;
  KVR_ReadRequest request_{};
  uint32_t infoType_;
  uint32_t size_;
  void* buffer_;
  uint32_t count_ = 0;
};

// dst (capacity units) = a + b + c..., refused with VRIQ_ERR_BUFFER_TOO_SMALL (dst then
// empty) when it does not fit with its terminator. NULL parts are skipped.
[[nodiscard]] int32_t joinName(char16_t* dst, size_t capacity, std::initializer_list<const char16_t*> parts);
template <size_t N>
[[nodiscard]] int32_t joinName(char16_t (&dst)[N], std::initializer_list<const char16_t*> parts) {
  return joinName(dst, N, parts);
}

// The traces of the issuing senders for the extension records the caller left out (their
// defaults are used) and for the alternative names given.
void traceExtensionDefaults(const VRIQ_Extension* keyUsage, const VRIQ_Extension* basicConstraints,
                            const VRIQ_ExtAltNames* altNames, const VRIQ_Extension* securityAttribute);

// "validFrom:%d  %s\n"-style traces: the number and its UTC asctime text with its line
// feed made a blank, or the DEFAULT TIME text when it cannot be converted.
void traceTime(const char* label, uint32_t seconds);

}  // namespace vriq::pki

#endif
