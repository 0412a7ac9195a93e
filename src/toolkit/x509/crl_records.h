#ifndef VRIQ_TOOLKIT_X509_CRL_RECORDS_H
#define VRIQ_TOOLKIT_X509_CRL_RECORDS_H

// What CX509 keeps of a decoded CRL. Made by DecodeCRL, released with the rest of the
// object; every pointer points into `copy` or into these records.
//
// The accessors count entries and extensions last-first (index 0 is the last one of the
// CRL); the records are kept in the order of the CRL and read from the back.

#include <cstdint>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/asn1/qasn1.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/oid/oid_text.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/text_arena.h"

// One revoked certificate. Offsets count from the start of crlMembers::copy. Its
// extensions are checked by the decode and kept as their octets only: the records of the
// selected entry's are made when an accessor first asks for them.
struct crlEntryStruct {
  uint32_t serialOffset = 0;  // contents of the serial number INTEGER
  uint32_t serialLength = 0;
  uint32_t extensionsOffset = 0;  // contents of its Extensions SEQUENCE
  uint32_t extensionsLength = 0;
  uint32_t extensionCount = 0;
  int32_t revocationSeconds = 0;
  struct tm revocation {};
  // The last reason code among its extensions, read by the decode: what CRLReasonCodeInfo
  // answers without making the records.
  uint8_t reasonState = kNoReason;
  uint8_t reason = 0;
  static constexpr uint8_t kNoReason = 0, kReason = 1, kMalformedReason = 2;
};

struct crlMembers {
  // TBSCertList, signatureAlgorithm and the signature's bit octets, one after another.
  std::unique_ptr<uint8_t[]> copy;
  uint32_t copyLength = 0;
  QASN1_entryBlock tbs{};
  QASN1_entryBlock signatureAlgorithm{};
  QASN1_entryBlock signature{};

  uint32_t version = 0;
  uint32_t signatureAlgorithmFlag = 0;
  char16_t signatureAlgorithmText[QASN1_OID_TEXT_ROOM] = {};
  char16_t issuer[kCertNameRoom] = {};
  struct tm thisUpdate {};
  struct tm nextUpdate {};
  struct tm invalidityDate {};
  int32_t thisUpdateSeconds = 0;
  int32_t nextUpdateSeconds = 0;
  int32_t invalidityDateSeconds = 0;

  std::vector<crlEntryStruct> entries;  // in the order of the CRL
  int64_t currentEntry = -1;            // position in entries; -1 none selected
  uint32_t currentEntryIndex = 0;       // the accessor index it was selected by

  std::vector<extensionStruct> extensions;  // in the order of the CRL
  X509TextArena texts;                      // identifier texts of the extensions

  // The records of the extensions of one entry (parsedEntry), made on demand. The texts of
  // identifiers outside the known table stay until the next decode, one per extension.
  mutable int64_t parsedEntry = -1;
  mutable std::vector<extensionStruct> entryExtensions;
  mutable X509TextArena entryTexts;
  mutable std::unordered_map<uint32_t, const char16_t*> entryTextAt;  // by the extension's offset

  // Results of the last IssuingDistPtInfo.
  std::unique_ptr<char16_t[]> distPointRelativeName;
  generalNameList distPointFullName;
  X509TextArena distPointTexts;
};

#endif
