#ifndef VRIQ_TOOLKIT_X509_CRL_SUPPORT_H
#define VRIQ_TOOLKIT_X509_CRL_SUPPORT_H

// Pieces shared by the CRL decoder and its accessors.

#include <cstdint>
#include <ctime>
#include <vector>

#include "toolkit/asn1/qasn1.h"
#include "toolkit/x509/cx509.h"

// One Extension element of `size` octets into a record pointing into it: identifier,
// critical flag, extnValue contents, type, identifier text and the whole encoding. The text is
// kept in `texts` unless it is a known one; with null texts the identifier is only checked
// and the record's type is 0 and its text null. 0, VRIQ_ERR_DECODE, or the error of the identifier's text.
// Throws std::bad_alloc.
int32_t CRL_DecodeExtension(const uint8_t* element, uint32_t size, extensionStruct* ext, X509TextArena* texts);

// A UTCTime or GeneralizedTime element into broken-down time and seconds (saturating at
// 0x7FFFFFFF, 0 before 1970). A time that does not decode gives the cleared time and 0.
void CRL_DecodeTime(const QASN1_entryBlock& element, struct tm* time, int32_t* seconds);

// The first of `count` records, read from the back of [first, first + count), whose
// identifier is of `type`; null when none is.
const extensionStruct* CRL_FindExtension(const extensionStruct* first, uint32_t count, uint32_t type);

#endif
