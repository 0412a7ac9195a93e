// GeneralName records: kind, contents and display text.
#include <cstdio>
#include <cstring>
#include <vector>

#include "toolkit/asn1/ber_element.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/oid/oid_text.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/text_arena.h"
#include "vriq/vriq_codes.h"

namespace {

// Used to validate a GeneralNames value; the block it fills is not read afterwards, because the
// records come from a separate walk over the contents.
constexpr QASN1_templateEntry QASN1_GeneralNamesField[] = {{0, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

// The numbers equal the low bits of the identifier octet, so decode_GeneralName compares them with
// the masked octet directly; kRegisteredID doubles as the upper bound there.
enum Kind : uint8_t {
  kOtherName = 0,
  kRfc822Name = 1,
  kDNSName = 2,
  kX400Address = 3,
  kDirectoryName = 4,
  kEdiPartyName = 5,
  kURI = 6,
  kIPAddress = 7,
  kRegisteredID = 8,
};

// Four octets as dotted decimal; any other length as hexadecimal groups of two octets,
// high octet first (an odd last octet is a group of its own). Nothing for no octets.
const char16_t* ipText(const uint8_t* p, uint32_t n, X509TextArena* texts) {
  // At most 5 units a group of two octets ("ffff:"), 4 an octet of dotted decimal.
  char16_t* out = texts->Reserve(n == 4 ? 16 : 5ull * ((n + 1) / 2) + 1);
  size_t used = 0;
  char buf[16];
  if (n == 4) {
    for (uint32_t i = 0; i < 4; ++i) {
      const int k = std::snprintf(buf, sizeof buf, i ? ".%d" : "%d", p[i]);
      for (int j = 0; j < k; ++j) out[used++] = static_cast<char16_t>(buf[j]);
    }
  } else {
    for (uint32_t i = 0; i < n; i += 2) {
      // Groups lose their leading zeros and runs of zero groups are not shortened: 20 01 00 00 0D
      // gives 2001:0:d.
      const unsigned group = i + 1 < n ? (p[i] << 8 | p[i + 1]) : p[i];
      const int k = std::snprintf(buf, sizeof buf, i ? ":%x" : "%x", group);
      for (int j = 0; j < k; ++j) out[used++] = static_cast<char16_t>(buf[j]);
    }
  }
  out[used] = 0;
  texts->Commit(used + 1);
  return out;
}

int32_t directoryNameText(const uint8_t* p, uint32_t n, X509TextArena* texts, const char16_t** text) {
  // The room grows with the encoding but keeps a floor for short names: 100 octets reserve 356
  // units, 300 octets reserve 600.
  const uint64_t room = n > 256 ? 2ull * n : n + 256ull;
  char16_t* out = texts->Reserve(room);
  if (int32_t rc = PKI_DecodeCertNames(p, n, out, static_cast<uint32_t>(room), nullptr)) return rc;
  // The decoder reports a status and no length, so the text is measured here to commit just what
  // it takes, with its zero.
  size_t used = 0;
  while (out[used] != 0) ++used;
  texts->Commit(used + 1);
  *text = out;
  return 0;
}

// The implicit [8] holds an identifier's contents; the 06 header comes back before the text.
int32_t registeredIdText(const uint8_t* p, uint32_t n, X509TextArena* texts, const char16_t** text) {
  // A single length octet is rebuilt below; the short form holds at most 0x7F, which is also what
  // sizes the element buffer.
  if (n >= 0x80) return VRIQ_ERR_DECODE;
  uint8_t element[2 + 0x7F];
  element[0] = 0x06;
  element[1] = static_cast<uint8_t>(n);
  for (uint32_t i = 0; i < n; ++i) element[2 + i] = p[i];
  char16_t room[QASN1_OID_TEXT_ROOM + 1];
  if (int32_t rc = QASN1_decode_OID_UnicodeLen(element, n + 2, room, QASN1_OID_TEXT_ROOM + 1)) return rc;
  size_t used = 0;
  while (room[used] != 0) ++used;
  *text = texts->Add(room, used);
  return 0;
}

}  // namespace

// The record is filled last, after its text has been made, so a decoding failure leaves it empty.
// Its value points into the given encoding, which must outlive the record; its text belongs to the
// arena.
int32_t CX509::decode_GeneralName(const uint8_t* element, uint32_t available,
                                  generalNameStruct* record, X509TextArena* texts) {
  if (record == nullptr || texts == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (record->kind != 0xFF) return VRIQ_ERR_FAILURE;  // only an empty record is filled
  QASN1_element e;
  if (element == nullptr || available == 0 || !QASN1_I_decode(element, available, &e)) {
    return VRIQ_ERR_DECODE;
  }
  // The upper four bits are dropped: 0x82 gives 2, a DNS name, and 0xA4 gives 4, a directory name.
  const uint8_t kind = element[0] & 0x0F;
  if (kind > kRegisteredID) return VRIQ_ERR_DECODE;
  const uint8_t* p = e.contents;
  const uint32_t n = e.contentsLength;
  const char16_t* text = nullptr;
  switch (kind) {
    case kRfc822Name:
    case kDNSName:
    case kURI:
      // A zero octet would end the text early: a caller would read another name.
      if (n != 0 && std::memchr(p, 0, n) != nullptr) return VRIQ_ERR_DECODE;
      text = texts->AddOctets(p, n);
      break;
    case kDirectoryName:
      if (int32_t rc = directoryNameText(p, n, texts, &text)) return rc;
      break;
    case kIPAddress:
      text = ipText(p, n, texts);
      break;
    case kRegisteredID:
      if (int32_t rc = registeredIdText(p, n, texts, &text)) return rc;
      break;
    // The remaining kinds get no text, so hasText is false, but their raw contents are still
    // recorded.
    default:
      break;
  }
  record->kind = kind;
  record->value = p;
  record->length = n;
  record->hasText = text != nullptr;
  record->text = text;
  return 0;
}

// The list is emptied before the checks, so names of an earlier call do not survive a failure. An
// empty sequence is refused too, by decodeGeneralNameRun.
int32_t CX509::decode_GeneralNames(const uint8_t* value, uint32_t available, generalNameList* list,
                                   X509TextArena* texts) {
  list->clear();
  QASN1_entryBlock first{};
  if (value == nullptr || QASN1_decodePtrLen(value, available, &first, QASN1_GeneralNamesField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  QASN1_element seq;
  if (!QASN1_I_decode(value, available, &seq) || seq.indefinite) return VRIQ_ERR_DECODE;
  return decodeGeneralNameRun(seq.contents, seq.contentsLength, list, texts);
}

// Appends without clearing, since decode_CRLDistributionPoints gathers the names of several points
// in one list. On failure the names before the bad one stay in the list, followed by an unfilled
// record.
int32_t CX509::decodeGeneralNameRun(const uint8_t* contents, uint32_t length, generalNameList* list,
                                    X509TextArena* texts) {
  if (length == 0) return VRIQ_ERR_DECODE;
  const uint8_t* at = contents;
  uint32_t left = length;
  while (left > 0) {
    // A size of zero means a malformed element and has to end the loop, which would otherwise make
    // no progress.
    const uint32_t size = QASN1_lengthBER(at, left);
    list->emplace_back();
    if (size == 0 || decode_GeneralName(at, size, &list->back(), texts) != 0) return VRIQ_ERR_DECODE;
    at += size;
    left -= size;
  }
  return 0;
}
