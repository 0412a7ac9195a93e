#ifndef VRIQ_CA_STORAGE_STORE_REQUEST_H
#define VRIQ_CA_STORAGE_STORE_REQUEST_H

// Store Certificates (verb 7), sent over the context's server connection; padding counted
// from the start of the payload:
//   u32 version (0; 1 when an extra name ends it), u32 flags & 0x100, counted string object
//   name, pad to 4, u32 certificate count, u32 root index (0-based in the set), the leading
//   certificate entry {u32 length (0: none), DER, pad to 4}, the further certificates as
//   entries or as a chain block byte for byte; version 1: pad to 4, the extra name as a
//   counted string, nothing after it.
//   reply (8-byte buffer): u32 version, the one sent.
// A service that answers -1222 to version 1 gets the request again as version 0 without the
// name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VRIQ;

namespace vriq::ca::storage {

constexpr uint32_t kVerbStoreCertificates = 7;
constexpr uint32_t kSentFlags = 0x100;
constexpr size_t kNameUnits = 256;  // the abbreviated name, the server DN copy

// Bytes built field by field with the W* puts, padding counted from the first byte; each
// put answers their codes, or KVR_ERR_NO_MEMORY when the buffer cannot grow. Also the
// form of a certificate chain block (entries {u32 length, DER, zeros to 4}).
class EntryBuffer {
 public:
  [[nodiscard]] int32_t u32(uint32_t value);
  // u32 length, the DER, padding.
  [[nodiscard]] int32_t entry(const uint8_t* der, uint32_t length);
  [[nodiscard]] int32_t raw(const uint8_t* bytes, uint32_t length);
  const std::vector<uint8_t>& bytes() const { return b_; }

 protected:
  template <typename Put>
  int32_t put(size_t room, Put p);
  std::vector<uint8_t> b_;
};

class StoreRequest : public EntryBuffer {
 public:
  // Version (1 with an extra name), flags & 0x100, the object name, padding.
  [[nodiscard]] int32_t head(bool extraName, uint32_t flags, const char16_t* objectName);
  // Padding, then the name as a counted string; remembers where the name's padding began.
  [[nodiscard]] int32_t extraName(const char16_t* name);
  // Sends on the connection, falls back once on -1222 when an extra name was put, and
  // checks the reply's version (VRIQ_ERR_VERSION_MISMATCH).
  [[nodiscard]] int32_t send(int32_t connection);

 private:
  size_t nameAt_ = 0;  // 0: no extra name
};

// The object a server's certificate name is stored on: the DN of its key material object
// (listed certificate name equal to the escaped name or to "CN=" and it, without regard to
// case, first from the list head), or else the abbreviated name. *found tells which. The
// KMO list's failure is returned.
[[nodiscard]] int32_t objectNameFor(VRIQ& v, const char16_t* serverDN, const char16_t* certificateName,
                                    std::u16string& name, bool* found);

}  // namespace vriq::ca::storage

#endif
