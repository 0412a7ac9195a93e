// A CRL configuration's settings read back in one call, and the distribution point texts
// it leaves in the context.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ca/crl_config/crl_entries.h"
#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/session/names.h"
#include "core/session/read_values.h"
#include "osa/no_memory.h"
#include "osa/osa_memory.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

// The loop stops at the first difference or at the end of a, and the last comparison decides. For
// "CN" against "CNX" it stops at the terminator and 'X', so they differ. A null a matches nothing;
// b must not be null.
bool same(const char16_t* a, const char16_t* b) {
  if (a == nullptr) return false;
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Each byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24 would
// not fit a signed int. The bytes 00 00 0E 10 give 3600.
uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The outputs of one call and which attributes were seen.
struct InfoOutputs {
  uint32_t* words[5];  // status, CRL number, issue, attempt and next issue time
  uint32_t* interval1;
  uint32_t* interval2;
  uint32_t* fileNameNumber;
  const char16_t** fileVolume;
  const char16_t** filePath;
  uint32_t* distributionPointCount;
  const char16_t** distributionPointDN;
  const char16_t** caDN;
  bool seen[10] = {};
};

// In the order of the read request; the first five are the 4-byte values.
const char16_t* const kInfoAttributes[] = {
    UA_KVRPKI_STATUS,         UA_KVRPKI_CRL_NUMBER,      UA_KVRPKI_ISSUE_TIME,
    UA_KVRPKI_ATTEMPT_TIME,   UA_KVRPKI_NEXT_ISSUE_TIME, UA_KVRPKI_TIME_INTERVAL,
    UA_KVRPKI_CRL_FILE_NAME,  UA_KVRPKI_DISTRIBUTION_POINTS, UA_KVRPKI_DISTRIBUTION_POINT_DN,
    UA_KVRPKI_CA_DN,          nullptr};
// Positions in kInfoAttributes, which also index seen. A change to the array's order must be made
// here and in InfoOutputs::words too, since indexes 0 to 4 select a word directly.
enum : size_t { kInterval = 5, kFileName = 6, kPoints = 7, kPointDN = 8, kCADN = 9 };

int attributeIndex(const char16_t* name) {
  for (int i = 0; kInfoAttributes[i] != nullptr; ++i)
    if (same(name, kInfoAttributes[i])) return i;
  return -1;
}

// Tells whether the caller asked for an attribute. The interval and the file name count only when
// all their pointers are given; a partly given group is neither filled nor reported as missing.
bool given(const InfoOutputs& o, size_t index) {
  switch (index) {
    case kInterval: return o.interval1 != nullptr && o.interval2 != nullptr;
    case kFileName: return o.fileNameNumber != nullptr && o.fileVolume != nullptr && o.filePath != nullptr;
    case kPoints: return o.distributionPointCount != nullptr;
    case kPointDN: return o.distributionPointDN != nullptr;
    case kCADN: return o.caDN != nullptr;
    default: return o.words[index] != nullptr;
  }
}

// The text is copied into a buffer of the context and the caller gets a pointer to that buffer, so
// a later read can change what it points to. The output is left alone when the copy fails.
int32_t takeName(const KVR_Value& r, char16_t (&dst)[256], const char16_t** output) {
  const int32_t rc = copyName(dst, static_cast<const char16_t*>(r.value));
  if (rc == 0) *output = dst;
  return rc;
}

int32_t pushDistributionPoint(VRIQ& v, const char16_t* text) {
  auto* node = new (std::nothrow) distributionPointStruct{OSA_CopyUnits(text, boundedLength(text, 0x7FFFFFFF)),
                                                         v.mDistributionPoints};
  if (node == nullptr || node->text == nullptr) {
    delete node;
    return KVR_ERR_NO_MEMORY;
  }
  v.mDistributionPoints = node;
  ++v.mNumberOfDistributionPoints;
  return 0;
}

// One value record into the outputs that were given. A value shorter than its format is
// passed over, as if the attribute were absent.
int32_t takeValue(VRIQ& v, const KVR_Value& r, InfoOutputs& o) {
  const int index = attributeIndex(r.attributeName);
  if (index < 0 || r.value == nullptr) return 0;
  const auto* bytes = static_cast<const uint8_t*>(r.value);
  int32_t rc = 0;
  switch (index) {
    case kInterval:
      // Returning here leaves seen unset, so a requested interval that is too short ends as
      // KVR_ERR_ATTRIBUTE_NOT_FOUND.
      if (r.valueSize < 8) return 0;
      if (given(o, index)) {
        *o.interval1 = bigEndian32(bytes);
        *o.interval2 = bigEndian32(bytes + 4);
      }
      break;
    case kFileName:
      if (given(o, index)) {
        const auto* path = static_cast<const KVR_Path*>(r.value);
        // Both texts are copied before any of the three outputs is written, so a failing copy
        // leaves them all unset.
        rc = copyName(v.mCRLFileVolume, path->volume);
        if (rc == 0) rc = copyName(v.mCRLFilePath, path->path);
        if (rc != 0) return rc;
        *o.fileNameNumber = path->nameSpace;
        *o.fileVolume = v.mCRLFileVolume;
        *o.filePath = v.mCRLFilePath;
      }
      break;
    case kPoints:
      if (given(o, index)) {
        // This attribute can have several values, each in its own record; every one adds a node,
        // and the count is brought up to date each time.
        rc = pushDistributionPoint(v, static_cast<const char16_t*>(r.value));
        if (rc != 0) return rc;
        *o.distributionPointCount = v.mNumberOfDistributionPoints;
      }
      break;
    case kPointDN:
      if (given(o, index)) rc = takeName(r, v.mCRLDistributionPointDN, o.distributionPointDN);
      break;
    case kCADN:
      if (given(o, index)) rc = takeName(r, v.mCRLCADN, o.caDN);
      break;
    default:
      if (r.valueSize < 4) return 0;
      // These values are copied as they stand, with no byte swap, unlike the big-endian interval
      // words. memcpy also makes no demand on the alignment of the record's value.
      if (given(o, index)) std::memcpy(o.words[index], bytes, 4);
      break;
  }
  if (rc == 0) o.seen[index] = true;
  return rc;
}

}  // namespace

int32_t VRIQ::GetCRLConfigurationInfo(const char16_t* crlConfigurationDN, uint32_t* status, uint32_t* crlNumber,
                                      uint32_t* issueTime, uint32_t* attemptTime, uint32_t* nextIssueTime,
                                      uint32_t* interval1, uint32_t* interval2, uint32_t* fileNameNumber,
                                      const char16_t** fileVolume, const char16_t** filePath,
                                      uint32_t* distributionPointCount, const char16_t** distributionPointDN,
                                      const char16_t** caDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (distributionPointCount != nullptr) *distributionPointCount = 0;
  std::u16string held;  // the DN may be a text of the list emptied here
  const int32_t copied = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    if (crlConfigurationDN != nullptr) held = crlConfigurationDN;
    return 0;
  });
  if (copied != 0) return copied;
  FreeDistributionPoints();
  if (crlConfigurationDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  crlConfigurationDN = held.c_str();
  InfoOutputs out{{status, crlNumber, issueTime, attemptTime, nextIssueTime}, interval1, interval2,
                  fileNameNumber, fileVolume, filePath, distributionPointCount, distributionPointDN, caDN};
  void* buffer = std::malloc(kReadBufferSize);
  if (buffer == nullptr) return VRIQ_ERR_NO_MEMORY;
  int32_t rc = crlconfig::openObject(dirContext(mContext), crlConfigurationDN);
  KVR_ReadRequest request{};
  request.attributes = kInfoAttributes;
  uint32_t count = 0;
  if (rc == 0)
    rc = ZQCReadToBuffer(dirContext(mContext), &request, KVR_INFO_VALUES, kReadBufferSize, kReadBufferSize, buffer,
                         &count);
  if (rc == 0) {
    const auto* records = static_cast<const KVR_Value*>(buffer);
    for (uint32_t i = 0; i < count && rc == 0; ++i) rc = takeValue(*this, records[i], out);
    for (size_t i = 0; i < 10 && rc == 0; ++i)
      if (given(out, i) && !out.seen[i]) rc = KVR_ERR_ATTRIBUTE_NOT_FOUND;
    finishRead(dirContext(mContext), request, buffer, count);
  }
  std::free(buffer);
  return rc;
}

// Walks the list from the head; an index past the end gives null. The pointer lasts until the list
// is freed, which the next ready GetCRLConfigurationInfo call does.
const char16_t* VRIQ::CRLDistributionPoint(uint32_t index) const {
  const distributionPointStruct* n = mDistributionPoints;
  for (uint32_t i = 0; i < index && n != nullptr; ++i) n = n->next;
  return n != nullptr ? n->text : nullptr;
}
