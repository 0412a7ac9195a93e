#ifndef VRIQ_CORE_TRANSPORT_PKI_REQUEST_H
#define VRIQ_CORE_TRANSPORT_PKI_REQUEST_H

// A PKI request payload built field by field, and the wire forms that every
// certificate-issuing request carries (Create Organizational CA, Create KeyPair, Sign
// Certificate). All integers little-endian; padding goes to the next multiple of 4 counted
// from the start of the payload.
//
//   extension record:      u32 flags, u32 length, value bytes, pad 4. A key-usage value (two
//                          bytes in bit-string order) goes out as a u16 whose high byte is
//                          the first value byte, i.e. the two bytes swapped.
//   alternative-name block: u16 count; per name u16 type, u16 length, value (16-bit text
//                          types 1, 2, 4, 6 unit by unit little-endian, other types as
//                          given), one zero byte after an odd length.
//   extension list:        u32 count, then one extension record per node in list order.
//   counted string:        u16 units without the terminator, the units, u16 0; an absent
//                          string is four zero bytes.
//
// The payload is a list of pieces: bytes the builder owns and views of the caller's bytes
// (a certificate request or a key pair block), which go out without being copied. The
// builder's vectors may throw std::bad_alloc; the operations map it to their memory code.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvr/zqc_vqp.h"
#include "vriq/vriq_records.h"

namespace vriq::pki {

class PkiRequest {
 public:
  void u32(uint32_t value);
  void u16(uint16_t value);
  void bytes(const uint8_t* data, size_t length);
  void pad4();
  // The caller's bytes, sent as they are; they must outlive the request.
  void view(const uint8_t* data, uint32_t length);
  // units: exactly the units sent (no terminator among them). More than 65,535 units is
  // VRIQ_ERR_BUFFER_TOO_SMALL and writes nothing.
  [[nodiscard]] int32_t countedString(const char16_t* units, size_t count);
  // A NUL-terminated string or NULL (the empty counted string).
  [[nodiscard]] int32_t countedString(const char16_t* text);
  // A key-usage value that is neither empty nor two bytes is VRIQ_ERR_BAD_PARAMETER.
  [[nodiscard]] int32_t extensionRecord(const VRIQ_Extension& record, bool keyUsage);
  void extensionList(const VRIQ_ASN1_Extensions* list);

  size_t size() const { return size_; }
  // Rewrites the first u32 of the payload (the request version).
  void setVersion(uint32_t version);
  // Drops everything after the first `size` bytes; they must lie in owned bytes written
  // after the last view.
  void truncate(size_t size);
  // Descriptors of the pieces in order; valid until the next change.
  std::vector<KVR_Fragment> fragments() const;
  // The whole payload in one buffer (tests and traces of sizes).
  std::vector<uint8_t> flatten() const;

 private:
  struct Piece {
    std::vector<uint8_t> owned;
    const uint8_t* view = nullptr;
    uint32_t viewLength = 0;
  };
  std::vector<uint8_t>& tail();
  std::vector<Piece> pieces_;
  size_t size_ = 0;
};

// The alternative-name block of names; an odd length of a text name is
// VRIQ_ERR_BAD_PARAMETER, a type above 8 VRIQ_ERR_UNSUPPORTED.
[[nodiscard]] int32_t buildAltNameBlock(const VRIQ_ExtAltNames& names, std::vector<uint8_t>& block);

// The four extension records of an issuing request, as they go out: the caller's, or the
// sender's defaults. altNames is the record of the alternative-name block, which it owns.
struct ExtensionRecords {
  VRIQ_Extension keyUsage{};
  VRIQ_Extension basicConstraints{};
  VRIQ_Extension altNames{};
  VRIQ_Extension securityAttribute{};
  std::vector<uint8_t> altNameBlock;
};

// Defaults used for an absent record (its flags; length 0).
struct ExtensionDefaults {
  uint32_t keyUsageFlags;
  const uint8_t* keyUsageValue;  // two bytes or NULL
  uint32_t basicConstraintsFlags;
  uint32_t securityAttributeFlags;
};

// Fills out from the caller's records and the defaults; names with no entries count as
// absent (alternative-names record {1, 0}). Codes of buildAltNameBlock.
[[nodiscard]] int32_t prepareExtensions(const VRIQ_Extension* keyUsage, const VRIQ_Extension* basicConstraints,
                                        const VRIQ_ExtAltNames* altNames,
                                        const VRIQ_Extension* securityAttribute,
                                        const ExtensionDefaults& defaults, ExtensionRecords& out);

// The four records, each padded, in request order.
[[nodiscard]] int32_t putExtensions(PkiRequest& request, const ExtensionRecords& records);

// Sends the request as `verb` on the connection with one reply area of reply.size() bytes;
// *received gets the reply payload bytes (never more than the area). The transport's or the
// service's code.
[[nodiscard]] int32_t sendPkiRequest(uint32_t connection, uint32_t verb, const PkiRequest& request,
                                     std::vector<uint8_t>& reply, uint32_t* received);

// The number of units before the terminator, or `limit` + 1 when none comes within limit.
size_t unitsWithin(const char16_t* s, size_t limit);

// "." + subject unless it starts with "."; NULL is the empty string (a subject of 65,535
// units or more is VRIQ_ERR_BUFFER_TOO_SMALL).
[[nodiscard]] int32_t putDottedSubject(PkiRequest& out, const char16_t* subject);

}  // namespace vriq::pki

#endif
