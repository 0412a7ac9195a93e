/*
 * Turns encoded OBJECT IDENTIFIERs into zero-terminated UTF-16 text, keeping the texts of common
 * ones in a table that is built on the first lookup and read-only from then on. The public
 * functions share one lookup, knownText, and those that convert fall back to
 * QASN1_decode_OID_UnicodeLen when it finds nothing. They differ in where the text ends up: in the
 * caller's room, in an arena, in the shared table, or nowhere when just the result counts. An
 * identifier that could not be converted for the table counts as unknown, so the decoder's own
 * result reaches the caller.
 */
#include "toolkit/x509/known_oid_text.h"

#include <cstring>

#include "toolkit/oid/oid_text.h"
#include "toolkit/x509/text_arena.h"

namespace {

// The terminating zero counts, so the longest text kept has 39 units; the bound also lets a length
// fit the uint8_t counters.
constexpr uint32_t kTextUnits = 40;  // longest text of the table below, with room to spare

// derLength counts the two header octets as well: 11 stands for 06 09 and nine octets of contents.
// Octets of der past derLength are zero and take no part in a comparison.
struct KnownOid {
  uint8_t derLength;
  uint8_t der[14];
};

// Identifiers outside the 2.5.29 arc that come up in nearly every certificate or CRL.
constexpr KnownOid kKnown[] = {
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}},  // rsaEncryption
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02}},
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}},
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}},
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A}},
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}},
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C}},
    {11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D}},
    {9, {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}},        // ecPublicKey
    {10, {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}},  // ecdsa-with-SHA256
    {10, {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x03}},  // ecdsa-with-SHA384
    {9, {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01}},        // dsa
    {9, {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x03}},        // dsa-with-sha1
    {13, {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0xA1, 0xF4, 0x23, 0x01, 0x02, 0x08, 0x65}},
    {13, {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0xA1, 0xF4, 0x23, 0x01, 0x02, 0x08, 0x66}},
    {13, {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0xA1, 0xF4, 0x23, 0x01, 0x02, 0x08, 0x67}},
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01}},  // authorityInfoAccess
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x0B}},  // subjectInfoAccess
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x01}},  // CPS qualifier
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x02}},  // user notice
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01}},
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02}},
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03}},
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04}},
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x08}},
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09}},
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01}},  // OCSP
    {10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x02}},  // CA issuers
    {6, {0x06, 0x04, 0x55, 0x1D, 0x20, 0x00}},                            // anyPolicy
    {6, {0x06, 0x04, 0x55, 0x1D, 0x25, 0x00}},                            // anyExtendedKeyUsage
    {11, {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x42, 0x01, 0x01}},  // netscape-cert-type
};
// Follows the table, so a new row needs no other change as long as its encoding fits der and its
// text fits kTextUnits; a longer text is simply not cached.
constexpr uint32_t kKnownCount = sizeof kKnown / sizeof kKnown[0];

// 06 03 55 1D xx: the extension types of the 2.5.29 arc, indexed by xx.
constexpr uint32_t kArcCount = 0x80;

// Two tables, each with a parallel array of lengths. A length of 0 means the slot has no usable
// text, and its characters must not be read then, as they were not written.
struct Texts {
  char16_t arc[kArcCount][kTextUnits];
  uint8_t arcUnits[kArcCount];
  char16_t known[kKnownCount][kTextUnits];
  uint8_t knownUnits[kKnownCount];

  // Converts into a full-sized room first, because the text may be longer than a table slot, and
  // copies it with its zero when it fits. Returns the units without the zero, or 0 on failure.
  static uint8_t convert(const uint8_t* der, uint32_t n, char16_t* out) {
    char16_t text[QASN1_OID_TEXT_ROOM];
    if (QASN1_decode_OID_UnicodeLen(der, n, text, QASN1_OID_TEXT_ROOM) != 0) return 0;
    uint32_t units = 0;
    while (text[units] != 0) ++units;
    // A text of exactly 40 units would leave no place for its zero.
    if (units >= kTextUnits) return 0;
    std::memcpy(out, text, (units + 1) * sizeof(char16_t));
    return static_cast<uint8_t>(units);
  }

  Texts() {
    for (uint32_t i = 0; i < kArcCount; ++i) {
      // An identifier octet below 0x80 ends its arc number, so these five octets are complete for
      // each i: 0x0F as the last one gives 2.5.29.15.
      const uint8_t der[5] = {0x06, 0x03, 0x55, 0x1D, static_cast<uint8_t>(i)};
      arcUnits[i] = convert(der, sizeof der, arc[i]);
    }
    for (uint32_t i = 0; i < kKnownCount; ++i) {
      knownUnits[i] = convert(kKnown[i].der, kKnown[i].derLength, known[i]);
    }
  }
};

// Lookups hand out pointers into this object, so it has to stay in place and unchanged after
// construction.
const Texts& texts() {
  static const Texts t;  // built once, thread-safe
  return t;
}

// The shared text of a known identifier and its units; null when the element is not one.
const char16_t* knownText(const uint8_t* element, uint32_t available, uint8_t* units) {
  // The order matters: available is checked before the first two octets are read, and before
  // available - 2, which would wrap around below 2. Octets after the element are allowed.
  if (element == nullptr || available < 2 || element[0] != 0x06 || available - 2 < element[1]) return nullptr;
  const uint32_t total = 2u + element[1];
  const Texts& t = texts();
  // The arc is indexed directly, without a search. A slot with no text falls through to the table
  // scan below.
  if (total == 5 && element[2] == 0x55 && element[3] == 0x1D && element[4] < kArcCount &&
      t.arcUnits[element[4]] != 0) {
    *units = t.arcUnits[element[4]];
    return t.arc[element[4]];
  }
  for (uint32_t i = 0; i < kKnownCount; ++i) {
    const KnownOid& row = kKnown[i];
    // The equal length keeps total - 1 inside der. The last octet is compared before the rest
    // because many rows share a long prefix and differ there.
    if (row.derLength == total && row.der[total - 1] == element[total - 1] &&
        std::memcmp(row.der, element, total) == 0 && t.knownUnits[i] != 0) {
      *units = t.knownUnits[i];
      return t.known[i];
    }
  }
  return nullptr;
}

}  // namespace

int32_t X509_OidText(const uint8_t* element, uint32_t available, char16_t* text) {
  uint8_t units = 0;
  // With a null text the lookup is skipped and the decoder decides the result, so nothing is
  // copied to null.
  const char16_t* known = text != nullptr ? knownText(element, available, &units) : nullptr;
  if (known != nullptr) {
    std::memcpy(text, known, (units + 1u) * sizeof(char16_t));
    return 0;
  }
  return QASN1_decode_OID_UnicodeLen(element, available, text, QASN1_OID_TEXT_ROOM);
}

// The text found has one of two owners: the shared table, or the arena, in which case it lasts as
// long as the arena keeps it. Callers treat both alike and free neither.
int32_t X509_OidTextIn(const uint8_t* element, uint32_t available, X509TextArena* texts, const char16_t** text) {
  *text = nullptr;
  uint8_t units = 0;
  if (const char16_t* known = knownText(element, available, &units)) {
    *text = known;
    return 0;
  }
  // Converted in place; only what the text takes stays reserved.
  char16_t* room = texts->Reserve(QASN1_OID_TEXT_ROOM);
  // Returning before Commit leaves the reservation unclaimed and *text null.
  if (int32_t rc = QASN1_decode_OID_UnicodeLen(element, available, room, QASN1_OID_TEXT_ROOM)) return rc;
  size_t n = 0;
  while (room[n] != 0) ++n;
  texts->Commit(n + 1);
  *text = room;
  return 0;
}

const char16_t* X509_KnownOidText(const uint8_t* element, uint32_t available) {
  uint8_t units = 0;
  return knownText(element, available, &units);
}

// A table hit answers 0 at once, since a text gets into the table only after the decoder accepted
// its identifier; otherwise the conversion runs into a local room that is dropped.
int32_t X509_OidTextCheck(const uint8_t* element, uint32_t available) {
  uint8_t units = 0;
  if (knownText(element, available, &units) != nullptr) return 0;
  char16_t room[QASN1_OID_TEXT_ROOM];
  return QASN1_decode_OID_UnicodeLen(element, available, room, QASN1_OID_TEXT_ROOM);
}
