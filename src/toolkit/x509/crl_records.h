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
#include <vector>

#include "toolkit/asn1/qasn1.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/oid/oid_text.h"
#include "toolkit/x509/cx509.h"

// One revoked certificate.
struct crlEntryStruct {
  const uint8_t* serial = nullptr;  // contents of the serial number INTEGER
  uint32_t serialLength = 0;
  struct tm revocation {};
  int32_t revocationSeconds = 0;
  uint32_t extensionCount = 0;
  uint32_t firstExtension = 0;  // where its extensions start in crlMembers::entryExtensions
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

  std::vector<crlEntryStruct> entries;           // in the order of the CRL
  std::vector<extensionStruct> entryExtensions;  // of all entries, in the order of the CRL
  int64_t currentEntry = -1;                     // position in entries; -1 none selected
  uint32_t currentEntryIndex = 0;                // the accessor index it was selected by

  std::vector<extensionStruct> extensions;  // in the order of the CRL

  // Results of the last IssuingDistPtInfo.
  std::unique_ptr<char16_t[]> distPointRelativeName;
  std::vector<generalNameStruct> distPointFullName;
};

#endif
