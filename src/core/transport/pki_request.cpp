/*
 * Builds the payload of a PKI request as a list of pieces and sends it. Fields gather in the owned
 * buffer that tail() yields; view() adds a piece that points at the caller's bytes, and the next
 * field opens a new owned piece behind it. size_ counts both kinds, so padding comes out right
 * across piece borders. prepareExtensions settles defaults and encodes the names, putExtensions
 * then writes the records, and sendPkiRequest hands the pieces to the transport without joining
 * them.
 */
#include "core/transport/pki_request.h"

#include "core/transport/vqp93.h"
#include "vriq/vriq_codes.h"

namespace vriq::pki {

namespace {

constexpr uint16_t kMaxAltNameType = 8;
constexpr size_t kMaxCountedUnits = 0xFFFF;

bool isTextName(uint16_t type) { return type == 1 || type == 2 || type == 4 || type == 6; }

void putLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// Bytes cannot be appended to a view, so one at the end makes this open a fresh owned piece. The
// reference is good only until the next piece is added.
std::vector<uint8_t>& PkiRequest::tail() {
  if (pieces_.empty() || pieces_.back().view != nullptr) pieces_.emplace_back();
  return pieces_.back().owned;
}

void PkiRequest::u32(uint32_t value) {
  std::vector<uint8_t>& t = tail();
  for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(value >> (8 * i)));
  size_ += 4;
}

void PkiRequest::u16(uint16_t value) {
  putLe16(tail(), value);
  size_ += 2;
}

void PkiRequest::bytes(const uint8_t* data, size_t length) {
  if (length == 0) return;
  std::vector<uint8_t>& t = tail();
  t.insert(t.end(), data, data + length);
  size_ += length;
}

void PkiRequest::pad4() {
  // The test uses the size of the whole payload, not of this piece: 10 bytes grow to 12 even when
  // some of them lie in a view. After a view, tail() may leave an empty owned piece here, which
  // fragments() leaves out.
  std::vector<uint8_t>& t = tail();
  while (size_ % 4 != 0) {
    t.push_back(0);
    ++size_;
  }
}

void PkiRequest::view(const uint8_t* data, uint32_t length) {
  // A non-null view pointer is what marks a piece as a view, so data must not be null when length
  // is nonzero.
  if (length == 0) return;
  Piece p;
  p.view = data;
  p.viewLength = length;
  pieces_.push_back(std::move(p));
  size_ += length;
}

int32_t PkiRequest::countedString(const char16_t* units, size_t count) {
  if (count > kMaxCountedUnits) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::vector<uint8_t>& t = tail();
  // Two bytes of count, two for each unit and two of terminator: "ab" takes 4 + 2 * 2 = 8 bytes,
  // with a count of 2.
  t.reserve(t.size() + 4 + 2 * count);
  putLe16(t, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) putLe16(t, static_cast<uint16_t>(units[i]));
  putLe16(t, 0);
  size_ += 4 + 2 * count;
  return 0;
}

int32_t PkiRequest::countedString(const char16_t* text) {
  if (text == nullptr) return countedString(text, 0);
  // Without a terminator in reach this gives 65,536, which the call below refuses.
  const size_t n = unitsWithin(text, kMaxCountedUnits);
  return countedString(text, n);
}

// Both checks come before the first write, so a refused record leaves the payload as it was.
int32_t PkiRequest::extensionRecord(const VRIQ_Extension& record, bool keyUsage) {
  if (record.length != 0 && record.data == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (keyUsage && record.length != 0 && record.length != 2) return VRIQ_ERR_BAD_PARAMETER;
  u32(record.flags);
  u32(record.length);
  if (keyUsage && record.length == 2) {
    // The bytes 80 01 go out as 01 80, which reads as the little-endian value 0x8001.
    const uint8_t swapped[2] = {record.data[1], record.data[0]};
    bytes(swapped, 2);
  } else {
    bytes(record.data, record.length);
  }
  pad4();
  return 0;
}

void PkiRequest::extensionList(const VRIQ_ASN1_Extensions* list) {
  uint32_t count = 0;
  for (const VRIQ_ASN1_Extensions* n = list; n != nullptr; n = n->next) ++count;
  u32(count);
  for (const VRIQ_ASN1_Extensions* n = list; n != nullptr; n = n->next) {
    u32(n->flags);
    // A node without data is sent with length 0 whatever its length field holds, so the length
    // agrees with the bytes that follow.
    u32(n->data != nullptr ? n->length : 0);
    if (n->data != nullptr) bytes(n->data, n->length);
    pad4();
  }
}

void PkiRequest::setVersion(uint32_t version) {
  // Does nothing unless the payload starts with at least 4 owned bytes; the rewrite is in place,
  // so size_ stays.
  if (pieces_.empty() || pieces_.front().owned.size() < 4) return;
  for (int i = 0; i < 4; ++i) pieces_.front().owned[i] = static_cast<uint8_t>(version >> (8 * i));
}

void PkiRequest::truncate(size_t size) {
  if (size >= size_ || pieces_.empty() || pieces_.back().view != nullptr) return;
  std::vector<uint8_t>& t = pieces_.back().owned;
  // Cutting 20 bytes to 12 drops 8 from the last owned piece; if that piece holds fewer, nothing
  // changes.
  const size_t drop = size_ - size;
  if (drop > t.size()) return;
  t.resize(t.size() - drop);
  size_ = size;
}

std::vector<KVR_Fragment> PkiRequest::fragments() const {
  std::vector<KVR_Fragment> out;
  out.reserve(pieces_.size());
  for (const Piece& p : pieces_) {
    if (p.view != nullptr)
      out.push_back({const_cast<uint8_t*>(p.view), p.viewLength});
    else if (!p.owned.empty())
      out.push_back({const_cast<uint8_t*>(p.owned.data()), static_cast<uint32_t>(p.owned.size())});
  }
  return out;
}

std::vector<uint8_t> PkiRequest::flatten() const {
  std::vector<uint8_t> out;
  out.reserve(size_);
  for (const Piece& p : pieces_) {
    if (p.view != nullptr)
      out.insert(out.end(), p.view, p.view + p.viewLength);
    else
      out.insert(out.end(), p.owned.begin(), p.owned.end());
  }
  return out;
}

int32_t buildAltNameBlock(const VRIQ_ExtAltNames& names, std::vector<uint8_t>& block) {
  std::vector<uint8_t> out;
  if (names.numberOfNames != 0 && names.altNames == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // All names are checked before the first is encoded, and the result is swapped into block only
  // at the end, so a failure leaves block untouched.
  for (uint16_t i = 0; i < names.numberOfNames; ++i) {
    const VRIQ_AltName& n = names.altNames[i];
    if (n.type > kMaxAltNameType) return VRIQ_ERR_UNSUPPORTED;
    if (n.length != 0 && n.value == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    // A 16-bit text covers whole units; the wire form has no room for a half one.
    if (isTextName(n.type) && n.length % 2 != 0) return VRIQ_ERR_BAD_PARAMETER;
  }
  putLe16(out, names.numberOfNames);
  for (uint16_t i = 0; i < names.numberOfNames; ++i) {
    const VRIQ_AltName& n = names.altNames[i];
    putLe16(out, n.type);
    putLe16(out, n.length);
    if (isTextName(n.type)) {
      for (uint16_t u = 0; u < n.length / 2; ++u) {
        char16_t unit;
        __builtin_memcpy(&unit, n.value + 2 * u, 2);  // host order, possibly unaligned
        putLe16(out, static_cast<uint16_t>(unit));
      }
    } else {
      out.insert(out.end(), n.value, n.value + n.length);
    }
    // The zero byte is not counted in the length written above. Odd lengths occur only for
    // non-text names here; a 3-byte value takes 2 + 2 + 3 + 1 = 8 bytes.
    if (n.length % 2 != 0) out.push_back(0);
  }
  block.swap(out);
  return 0;
}

int32_t prepareExtensions(const VRIQ_Extension* keyUsage, const VRIQ_Extension* basicConstraints,
                          const VRIQ_ExtAltNames* altNames, const VRIQ_Extension* securityAttribute,
                          const ExtensionDefaults& defaults, ExtensionRecords& out) {
  // The records are copied but their data pointers still refer to the caller's or the defaults'
  // bytes, which must stay alive until putExtensions has copied them into the request.
  out.keyUsage = keyUsage != nullptr
                     ? *keyUsage
                     : VRIQ_Extension{defaults.keyUsageFlags, defaults.keyUsageValue != nullptr ? 2u : 0u,
                                      defaults.keyUsageValue};
  out.basicConstraints = basicConstraints != nullptr ? *basicConstraints
                                                     : VRIQ_Extension{defaults.basicConstraintsFlags, 0, nullptr};
  out.securityAttribute = securityAttribute != nullptr
                              ? *securityAttribute
                              : VRIQ_Extension{defaults.securityAttributeFlags, 0, nullptr};
  if (altNames == nullptr || altNames->numberOfNames == 0) {
    out.altNameBlock.clear();
    out.altNames = VRIQ_Extension{1, 0, nullptr};
    return 0;
  }
  const int32_t rc = buildAltNameBlock(*altNames, out.altNameBlock);
  if (rc != 0) return rc;
  // This pointer leads into out.altNameBlock, so the block must not change while the record is in
  // use, and a copy of out would still point at the original's block.
  out.altNames = VRIQ_Extension{altNames->flags, static_cast<uint32_t>(out.altNameBlock.size()),
                                out.altNameBlock.data()};
  return 0;
}

// Stops at the first refused record; those written before it stay in the request.
int32_t putExtensions(PkiRequest& request, const ExtensionRecords& records) {
  int32_t rc = request.extensionRecord(records.keyUsage, true);
  if (rc == 0) rc = request.extensionRecord(records.basicConstraints, false);
  if (rc == 0) rc = request.extensionRecord(records.altNames, false);
  if (rc == 0) rc = request.extensionRecord(records.securityAttribute, false);
  return rc;
}

int32_t sendPkiRequest(uint32_t connection, uint32_t verb, const PkiRequest& request,
                       std::vector<uint8_t>& reply, uint32_t* received) {
  // These descriptors point into the request and must not outlive a change to it. received is set
  // on failure too, and must not be null.
  const std::vector<KVR_Fragment> pieces = request.fragments();
  const KVR_Fragment area{reply.data(), static_cast<uint32_t>(reply.size())};
  uint32_t got = 0;
  const int32_t rc = VXCPKIFragmentRequest(connection, verb, static_cast<uint32_t>(pieces.size()),
                                           pieces.data(), 1, &area, &got);
  *received = got < reply.size() ? got : static_cast<uint32_t>(reply.size());
  return rc;
}

// Reads at most limit + 1 units, so a result above limit means that no terminator was found.
size_t unitsWithin(const char16_t* s, size_t limit) {
  size_t n = 0;
  while (n <= limit && s[n] != 0) ++n;
  return n;
}

int32_t putDottedSubject(PkiRequest& out, const char16_t* subject) {
  if (subject == nullptr || subject[0] == u'.') return out.countedString(subject);
  // The limit is one below the counted string's, since the dot takes a unit: 65,534 + 1 = 65,535.
  // An empty subject goes out as ".".
  const size_t n = unitsWithin(subject, 0xFFFE);
  if (n > 0xFFFE) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::vector<char16_t> dotted(n + 1);
  dotted[0] = u'.';
  for (size_t i = 0; i < n; ++i) dotted[i + 1] = subject[i];
  return out.countedString(dotted.data(), dotted.size());
}

}  // namespace vriq::pki
