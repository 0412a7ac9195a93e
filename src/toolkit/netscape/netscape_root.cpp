/*
 * Copies the first certificate out of a Netscape certificate sequence. Decoding goes through two
 * levels, the outer sequence and then the contents of its [0] field, and each level calls
 * QASN1_decodeLen twice: once for the sizes and once to fill buffers of those sizes. The buffers
 * free themselves on every return, so only a finished copy passes to the caller.
 */
#include "toolkit/netscape/netscape_root.h"

#include <cstdlib>
#include <cstring>

#include "toolkit/asn1/qasn1.h"
#include "vriq/vriq_codes.h"

namespace {

// 06 09 60 86 48 01 86 F8 42 02 05: 2.16.840.1.113730.2.5, taken as a whole element.
constexpr uint8_t kNetscapeCertSequence[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                             0x86, 0xF8, 0x42, 0x02, 0x05};

const QASN1_templateEntry kSequenceFields[] = {
    {0, 0x00, QASN1_MANDATORY},  // type
    {1, 0xA0, QASN1_OPTIONAL},   // certificates
    {0, 0x30, QASN1_END},
};
const QASN1_templateEntry kCertificatesFields[] = {
    {0, 0x00, QASN1_MANDATORY},  // the first certificate, whole
    {0, 0x30, QASN1_END},
};

// A malloc'd buffer that is freed unless released.
struct Buffer {
  uint8_t* data = nullptr;
  ~Buffer() { std::free(data); }
  // A size of 0 still asks for 1 octet, so that null can only mean a lack of memory. Call it once
  // per object: a second call would lose the first block.
  bool allocate(uint32_t n) {
    data = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
    return data != nullptr;
  }
  uint8_t* release() {
    uint8_t* p = data;
    data = nullptr;
    return p;
  }
};

}  // namespace

int32_t PKI_DecodeNetscapeRoot(const uint8_t* data, uint32_t length, uint8_t** certificate,
                               uint32_t* certificateLength) {
  if (certificate == nullptr || certificateLength == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *certificate = nullptr;
  *certificateLength = 0;

  // Size pass, then copy pass.
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodeLen(data, length, slots, kSequenceFields) != 0 ||
      slots[0].length != sizeof kNetscapeCertSequence)
    return VRIQ_ERR_CERT_MISSING;
  Buffer type, certificates;
  if (!type.allocate(slots[0].length) || !certificates.allocate(slots[1].length))
    return VRIQ_ERR_NO_MEMORY;
  slots[0].data = type.data;
  slots[1].data = certificates.data;
  // The identifier can be compared only now that its octets are copied. The length test goes first
  // so that memcmp has exactly 11 octets to read.
  if (QASN1_decodeLen(data, length, slots, kSequenceFields) != 0 ||
      slots[0].length != sizeof kNetscapeCertSequence ||
      std::memcmp(type.data, kNetscapeCertSequence, sizeof kNetscapeCertSequence) != 0)
    return VRIQ_ERR_CERT_MISSING;

  // [0] holds the SEQUENCE OF Certificate; an absent [0] leaves nothing to read.
  const uint32_t certificatesLength = slots[1].length;
  QASN1_entryBlock first = {};
  if (QASN1_decodeLen(certificates.data, certificatesLength, &first, kCertificatesFields) != 0)
    return VRIQ_ERR_CERT_MISSING;
  Buffer copy;
  if (!copy.allocate(first.length)) return VRIQ_ERR_NO_MEMORY;
  // Kept apart because the next call works on first again; a different length there is refused.
  const uint32_t size = first.length;
  first.data = copy.data;
  if (QASN1_decodeLen(certificates.data, certificatesLength, &first, kCertificatesFields) != 0 ||
      first.length != size)
    return VRIQ_ERR_CERT_MISSING;

  *certificate = copy.release();
  *certificateLength = size;
  return 0;
}
