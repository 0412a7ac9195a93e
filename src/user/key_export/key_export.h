#ifndef VRIQ_USER_KEY_EXPORT_KEY_EXPORT_H
#define VRIQ_USER_KEY_EXPORT_KEY_EXPORT_H

// What the PKCS#12 exports and imports share: the crypto-services context of one call, the
// names they build (each refused with VRIQ_ERR_BAD_PARAMETER when it would not fit the room
// the key requests give it), the key material object a certificate name picks, and the two
// chain forms: DER after DER for the toolkit's encoder, and the host-order chain block
//   per element: zero padding to 4 from the block start, u32 length (host order), DER
// for the Write Key methods, which turn the lengths into wire order in place.

#include <cstdint>
#include <string>
#include <vector>

#include "core/context/vriq_lists.h"

class VRIQ;

namespace vriq::user {

// Room in units, terminator included.
inline constexpr size_t kCaDNUnits = 256;
inline constexpr size_t kEscapedNameUnits = 514;
inline constexpr size_t kIdentityUnits = 257;
inline constexpr uint32_t kNoKey = 0xFFFFFFFFu;

inline constexpr uint32_t kExportObjectCertificate = 0x01;
inline constexpr uint32_t kExportChain = 0x04;
inline constexpr uint32_t kExportSelfSigned = 0x10;

// A crypto-services context for the length of one export or import: the client is started
// first when it is not, the context destroyed (with the keys made in it) at the end.
class CryptoSession {
 public:
  CryptoSession() = default;
  ~CryptoSession();
  CryptoSession(const CryptoSession&) = delete;
  CryptoSession& operator=(const CryptoSession&) = delete;
  [[nodiscard]] int32_t open(uint32_t* moduleId);
  uint32_t id() const { return id_; }

 private:
  uint32_t id_ = 0;
  bool open_ = false;
};

// Releases the context's PKCS#12 context, if any, and leaves -1.
void releasePkcs12(VRIQ& v);

// "CN=" + name + ".CN=Security".
[[nodiscard]] int32_t caDNOf(const char16_t* caName, std::u16string& out);
// The certificate name with its dots escaped.
[[nodiscard]] int32_t escapedNameOf(const char16_t* certificateName, std::u16string& out);

// Whether two directory names are the same without regard to case, either of them perhaps
// in the full form the directory gives back (a leading "." and a trailing ".T=" + the
// context's tree).
[[nodiscard]] bool sameName(const VRIQ& v, const char16_t* a, const char16_t* b);

// A server's key material object list of one call, freed at its end.
class KmoList {
 public:
  KmoList() = default;
  ~KmoList() { freeKMONameList(&head_); }
  KmoList(const KmoList&) = delete;
  KmoList& operator=(const KmoList&) = delete;
  // Reads the server's objects and takes the first whose certificate name equals the
  // escaped name without regard to case: its DN into kmoDN; VRIQ_ERR_NAME_NOT_FOUND if none.
  [[nodiscard]] int32_t find(VRIQ& v, const char16_t* serverDN, const std::u16string& escapedName,
                             std::u16string& kmoDN);

 private:
  kmoNameStruct* head_ = nullptr;
};

// Appends one DER certificate of exactly `length` bytes: VRIQ_ERR_DECODE for a NULL one or
// one whose own header gives another length, so that the encoder, which reads the lengths
// from the headers, never reads past what was given.
[[nodiscard]] int32_t appendDer(std::vector<uint8_t>& out, const uint8_t* der, uint32_t length);
// Every chain certificate the context's last retrieval left, DER after DER; count = their number.
[[nodiscard]] int32_t retrievedChain(VRIQ& v, std::vector<uint8_t>& out, uint32_t* count);

// The host-order chain block of the count chain elements of a decoded PKCS#12 context;
// used = the bytes up to the end of the last element.
[[nodiscard]] int32_t chainBlockOf(int32_t pkcs12, uint32_t count, std::vector<uint8_t>& block, uint32_t* used);

// The toolkit's encode into the context's PKCS#12 context, with the given certificates
// checked first; data and length are written only on 0.
struct EncodeInput {
  const char16_t* friendlyName = nullptr;
  uint32_t key = kNoKey;
  const uint8_t* extra = nullptr;  // NULL or a DER certificate of extraLength bytes
  uint32_t extraLength = 0;
  const uint8_t* certificate = nullptr;
  uint32_t certificateLength = 0;
  const std::vector<uint8_t>* chain = nullptr;  // DER after DER, or NULL
  uint32_t chainCount = 0;
};
[[nodiscard]] int32_t encodePkcs12(VRIQ& v, const EncodeInput& in, const uint8_t** data, uint32_t* length);

}  // namespace vriq::user

#endif
