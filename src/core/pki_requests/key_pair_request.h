#ifndef VRIQ_CORE_PKI_REQUESTS_KEY_PAIR_REQUEST_H
#define VRIQ_CORE_PKI_REQUESTS_KEY_PAIR_REQUEST_H

// Create KeyPair, PKI verb 3, sent to the key generation server.
//
// Request (little-endian, pad = zeros to a multiple of 4 from the payload start):
//   u32 version            4 with an extension list, 3 without, 2 on the fallback
//   u32 keyType, keySize, keyPairType (1 server, 2 user), privateKeyFlags,
//       publicKeyFlags (0x10 always set), signatureAlgorithm, flags, validFrom, validTo
//   subject                counted string, "." put in front when it lacks one, pad
//   key usage, basic constraints, alternative names, security attribute: extension records
//   extension list         version 4 only
//   user DN                counted string (empty from the server sender), pad
//   certificate name       counted string of the escaped name (users: the nickname);
//                          padded in version 4, and by the user sender in version 3 too
//   rights server DN       counted string, no pad; absent in version 2
//
// Reply (pad counted from the reply start):
//   u32 version, u32 length A, A (PKCS#10 request or certificate), pad,
//   u32 length B, B (opaque), pad, u32 count, count x {u32 length, bytes, pad},
//   u16 n, n + 1 units (the last the terminator): the reply name.
// The key pair block is the stretch from length A to the end of the list.

#include <cstdint>

#include "core/transport/pki_request.h"

namespace vriq::pki {

inline constexpr uint32_t kVerbCreateKeyPair = 3;
inline constexpr uint32_t kPublicKeyFlagRequest = 0x4;  // A is a request, not a certificate
inline constexpr uint32_t kPublicKeyFlagAlways = 0x10;

struct KeyPairFields {
  uint32_t version;
  uint32_t keyType;
  uint32_t keySize;
  uint32_t keyPairType;
  uint32_t privateKeyFlags;
  uint32_t publicKeyFlags;  // as sent
  uint32_t signatureAlgorithm;
  uint32_t flags;
  uint32_t validFrom;
  uint32_t validTo;
  const char16_t* subject;
  const pki::ExtensionRecords* records;
  const VRIQ_ASN1_Extensions* extensions;  // version 4
  const char16_t* userDN;                  // NULL: empty
  const char16_t* certificateName;         // escaped
  const char16_t* rightsServerDN;
  bool padNameAlways = false;  // the user sender pads the name in version 3 too
};

// *lastField gets the payload size before the rights server DN, where the fallback cuts.
[[nodiscard]] int32_t buildKeyPairRequest(const KeyPairFields& f, pki::PkiRequest& out, size_t* lastField);

// The trace lines both senders write for the numbers, the validity and the subject; each
// sender traces its names after them.
void traceKeyPairFields(const KeyPairFields& f);

struct KeyPairReply {
  const uint8_t* elementA = nullptr;  // into the reply
  uint32_t lengthA = 0;
  uint32_t lengthB = 0;
  uint32_t listCount = 0;
  const uint8_t* block = nullptr;  // key pair block, into the reply
  uint32_t blockLength = 0;
  // The reply name, cut to 255 units (nothing reads it again).
  char16_t name[256] = {};
};

// Whether the reader goes on past the key pair block to the name that ends the reply: the
// server side keeps that name, the user side never reads it (nor what follows the block).
enum class ReplyName { kRead, kNotRead };

// Reads the reply as far as it arrived: -1214 when a field runs past it or, with the name
// read, bytes are left over; -1229 for another version. Nothing of out is valid on failure.
[[nodiscard]] int32_t readKeyPairReply(const uint8_t* reply, uint32_t received, uint32_t version,
                                       KeyPairReply& out, ReplyName name = ReplyName::kRead);

}  // namespace vriq::pki

#endif
