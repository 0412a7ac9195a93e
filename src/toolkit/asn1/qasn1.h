#ifndef VRIQ_TOOLKIT_ASN1_QASN1_H
#define VRIQ_TOOLKIT_ASN1_QASN1_H

// BER reader and DER writer driven by field templates.
//
// A template is a constant array of rows closed by the end row {0, identifier of the
// enclosing element, -1}. One decode reads one level: each row names the slot that
// receives its field. A tagged row (identifier non-zero) receives the field's contents, a
// whole-element row (identifier 0) the complete element. Nothing is allocated and no state
// is kept; every result points into the caller's data or is copied into the caller's
// buffers.
//
// Every operation that reads takes, in its "Len" form, the number of octets available and
// never reads past them. The forms without a length trust the element's own header and
// exist for callers that hold a complete element of known origin; library code calls the
// bounded forms with the real length.
//
// Decoders return 0, -1 for malformed data, or 1 when a mandatory tagged row meets another
// identifier; callers report any non-zero result as VRIQ_ERR_DECODE.

#include <cstdint>
#include <ctime>

// Pointer and length of one element or its contents. In the copying decoders `data` is the
// caller's writable buffer (or null) and `length` its capacity on input.
struct QASN1_entryBlock {
  const uint8_t* data;
  uint32_t length;
};

struct QASN1_templateEntry {
  uint32_t slot;        // index into the caller's slot array
  uint32_t identifier;  // identifier octet in the low 8 bits; 0 takes any element whole
  int32_t optional;     // 0 mandatory, 1 optional, -1 end row
};

inline constexpr int32_t QASN1_MANDATORY = 0;
inline constexpr int32_t QASN1_OPTIONAL = 1;
inline constexpr int32_t QASN1_END = -1;

// The cursor value of QASN1_getNextField after the end row.
inline constexpr uint32_t QASN1_CURSOR_FINISHED = 0xFFFFFFFFu;

// Template decode, pointer form: slots point into the element.
int32_t QASN1_decodePtrLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slots,
                           const QASN1_templateEntry* fields);
int32_t QASN1_decodePtr(const uint8_t* element, QASN1_entryBlock* slots,
                        const QASN1_templateEntry* fields);

// Template decode, copying form: each field is copied into its slot's buffer when the buffer
// is given and large enough; `length` always receives the field's size.
int32_t QASN1_decodeLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slots,
                        const QASN1_templateEntry* fields);
int32_t QASN1_decode(const uint8_t* element, QASN1_entryBlock* slots,
                     const QASN1_templateEntry* fields);

// One element: the slot's length receives the contents length; the contents are copied when
// the slot has a buffer of at least that capacity. `data` is never changed.
int32_t QASN1_decodeBERLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slot);
int32_t QASN1_decodeBER(const uint8_t* element, QASN1_entryBlock* slot);
// One element: the slot points at its contents.
int32_t QASN1_decodeBERPtrLen(const uint8_t* element, uint32_t available, QASN1_entryBlock* slot);

// Total size (identifier, length and contents octets), 0 when malformed.
uint32_t QASN1_lengthBER(const uint8_t* element, uint32_t available);
uint32_t QASN1_computeLengthBER(const uint8_t* element);

// 0 when both elements carry the same identifier octets and the same contents (the form of
// the length octets plays no part), 1 when they differ, -1 when either is malformed.
int32_t QASN1_compareBERLen(const uint8_t* a, uint32_t aAvailable, const uint8_t* b,
                            uint32_t bAvailable);
int32_t QASN1_compareBER(const uint8_t* a, const uint8_t* b);

// Template cursor. All of slots, optional and identifier null resets *cursor. Otherwise
// returns the slot of the row at *cursor and advances; at the end row stores the enclosing
// identifier, sets the cursor to QASN1_CURSOR_FINISHED and returns null.
QASN1_entryBlock* QASN1_getNextField(QASN1_entryBlock* slots, int32_t* optional,
                                     uint8_t* identifier, uint32_t* cursor,
                                     const QASN1_templateEntry* fields);

// Encoders: *length is the room on input and the size needed on output; with a null output
// or too little room nothing is written and the caller learns the size. The result is 0,
// or -1 for a null length pointer or template, or a slot with a length but no data.
int32_t QASN1_encode(const QASN1_entryBlock* slots, uint8_t* output, uint32_t* length,
                     const QASN1_templateEntry* fields);
int32_t QASN1_encodeBER(const QASN1_entryBlock* slot, const uint8_t* identifier, uint8_t* output,
                        uint32_t* length);

// INTEGER contents (no identifier or length octets) of an unsigned value, kept positive
// with a leading 00 when the top bit of the first octet is set. With `minimal` leading
// zero octets are dropped. Same size convention as the encoders.
int32_t QASN1_Integer2BER(uint32_t value, uint8_t* output, uint32_t* length, int32_t minimal);
// Folds INTEGER contents big-endian into 32 bits (longer contents keep the low 32 bits).
// 0, or -1 for null arguments or empty contents.
int32_t QASN1_BER2Integer(const uint8_t* contents, uint32_t length, uint32_t* value);

// UTCTime (23) and GeneralizedTime (24), identifier first. Fills a cleared tm (month 0-11,
// years since 1900; UTCTime 50-99 are 19xx). The digits must be digits and every field in
// its range; the zone is not read. 0, or -1 for another identifier, too few octets, or a
// bad digit or field.
int32_t QASN1_DecodeTimeLen(struct tm* time, const uint8_t* element, uint32_t available);
int32_t QASN1_DecodeTime(struct tm* time, const uint8_t* element);
// Reads the 14 digits YYYYMMDDHHMMSS (contents only) into a cleared tm; 0 or -1.
int32_t QASN1_GeneralizedTime(struct tm* time, const uint8_t* digits);
// Writes a whole element (15 octets for UTCTime, 17 for GeneralizedTime) and returns the
// output; null for another identifier or a time the form cannot hold.
uint8_t* QASN1_EncodeTime(uint32_t identifier, const struct tm* time, uint8_t* output);
inline constexpr uint32_t QASN1_UTCTIME_SIZE = 15;
inline constexpr uint32_t QASN1_GENERALIZEDTIME_SIZE = 17;

// -1, 0 or 1 as the first time is earlier, equal or later. A first time that does not
// decode gives -1, a second one 1.
int32_t QASN1_CompareTimeLen(const uint8_t* a, uint32_t aAvailable, const uint8_t* b,
                             uint32_t bAvailable);
int32_t QASN1_CompareTime(const uint8_t* a, const uint8_t* b);
// 1 when the current time lies outside [notBefore, notAfter], else 0.
int32_t QASN1_IsExpiredLen(const uint8_t* notBefore, uint32_t notBeforeAvailable,
                           const uint8_t* notAfter, uint32_t notAfterAvailable,
                           const uint8_t* current, uint32_t currentAvailable);
int32_t QASN1_IsExpired(const uint8_t* notBefore, const uint8_t* notAfter, const uint8_t* current);

#endif
