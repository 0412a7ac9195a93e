#ifndef VRIQ_CORE_PKI_REQUESTS_KEY_PAIR_CERTIFICATE_H
#define VRIQ_CORE_PKI_REQUESTS_KEY_PAIR_CERTIFICATE_H

// A key pair made by a key generation server, and its certificate: the flow that server
// and user certificate creation share. Each side fills a KeyPairSide with its own fields
// and traces and says where an issued certificate goes; its own steps (the server's rights
// grant, the user's nickname check and final store) stay with it.
//
//   connections      server connection to the key generation server; CA connection to the
//                    side's CA connection server when it names one (the caller closes both)
//   Create KeyPair   version 4 with an extension list, else 3; on -1222 to version 3 a
//                    side that falls back sends once more as version 2
//   then, by the bit of value 4 of the caller's public key flags:
//     clear          element A is the issued certificate, kept by the side; element B and
//                    the list must then be empty, else -1253 (the certificate stays kept)
//     set, signing server given: the key pair block replaces mCSR and goes as received in
//                    Sign Certificate over the CA connection; the certificate kept by the side
//     set, none      element A, the certificate request, replaces mCSR
// Each request's reply is received into one area of 65,536 bytes.

#include <cstdint>

#include "core/pki_requests/certificate_request_arguments.h"
#include "core/pki_requests/key_pair_request.h"
#include "core/transport/pki_request.h"

class VRIQ;

namespace vriq::pki {

// What the caller gives both sides: the certificate's arguments and the two servers.
struct KeyPairArguments {
  CertificateRequestArguments request;
  const char16_t* keyGenServerDN;
  const char16_t* signingServerDN;  // Sign Certificate goes there on the signing path

  bool signingServerGiven() const { return serverGiven(signingServerDN); }
  // The bit of value 4: element A of the reply is a certificate request.
  bool asksRequest() const { return (request.publicKeyFlags & kPublicKeyFlagRequest) != 0; }
};

// What one side puts in and where its certificate goes.
struct KeyPairSide {
  const char16_t* caConnectionDN = nullptr;   // NULL or empty: no CA connection is opened
  const char* noCaConnectionTrace = nullptr;  // traced when none is opened; NULL: nothing

  // Create KeyPair fields of this side (KeyPairFields).
  uint32_t keyPairType = 0;
  uint32_t publicKeyFlags = 0;  // as sent
  const char16_t* userDN = nullptr;
  const char16_t* certificateName = nullptr;
  const char16_t* rightsServerDN = nullptr;
  bool padNameAlways = false;
  bool fallsBackToVersion2 = false;
  ReplyName replyName = ReplyName::kNotRead;  // kRead: the name goes to mKeyPairReplyName

  // The side's trace lines for its names, after the common ones.
  void (*traceNames)(const KeyPairFields& f) = nullptr;
  // Keeps an issued certificate (a view into a reply); KVR_ERR_NO_MEMORY when it cannot.
  int32_t (*keepCertificate)(VRIQ& v, const KeyPairSide& side, const uint8_t* der, uint32_t length) = nullptr;
};

// The extension records of a key pair request: the caller's, or the defaults (key usage and
// basic constraints flags 1, no alternative names, the side's security attribute flags, plus
// 0x10000 with nonzero private key flags), the defaults traced.
[[nodiscard]] int32_t prepareKeyPairExtensions(const CertificateRequestArguments& a,
                                               uint32_t securityAttributeFlags, ExtensionRecords& records);

// The flow above. The codes of opening the connections, of the requests (transport or
// service), of the readers and of keepCertificate; KVR_ERR_NO_MEMORY when mCSR cannot be
// copied. May throw std::bad_alloc, which the operation maps to its code.
[[nodiscard]] int32_t createKeyPairCertificate(VRIQ& v, const KeyPairArguments& a, const ExtensionRecords& records,
                                               const KeyPairSide& side);

}  // namespace vriq::pki

#endif
