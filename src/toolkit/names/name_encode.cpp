// Dotted directory name -> DER Name.
#include "core/trace/trace.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/names/name_attribute_types.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/names/utf8_units.h"
#include "vriq/vriq_codes.h"

namespace {

// A value must stay below this many units.
constexpr size_t kMaxValueUnits = 2048;

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kSet = 0x31;
constexpr uint8_t kUTF8String = 0x0C;
constexpr uint8_t kPrintableString = 0x13;
constexpr uint8_t kT61String = 0x14;
constexpr uint8_t kBMPString = 0x1E;

// Takes over 4 KB, so encodeRdns keeps one and refills it for each attribute. The value has no
// terminator; valueLength bounds it.
struct Component {
  const NameAttributeType* type = nullptr;
  char16_t value[kMaxValueUnits];
  size_t valueLength = 0;
  size_t consumed = 0;  // units of the text: dot, token, value and backslashes
};

// A token that starts at text[0] == '.'; null when none does.
const NameAttributeType* tokenAt(const char16_t* text, size_t* tokenLength) {
  // i is both the index of the "=" and the token length with it, because the token starts at index
  // 1. A candidate may span dots: in ".example.com.O=x" it is "example.com.O=", which has no row,
  // so that first dot starts no token.
  for (size_t i = 1; i <= kLongestNameToken; ++i) {
    const char16_t c = text[i];
    if (c == 0) return nullptr;
    if (c == u'=') {
      if (tokenLength != nullptr) *tokenLength = i;
      return FindNameTypeByToken(text + 1, i);
    }
  }
  return nullptr;
}

// trace: the size pass traces; the writing pass reads the same components again silently.
int32_t getNameOID(const char16_t* text, Component* out, size_t* tokenLength, bool trace) {
  if (trace) UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Entering getNameOID - name to be parsed: %s\n", text);
  if (text[0] != u'.') {
    if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "getNameOID: incoming name did not start with a dot\n");
    return VRIQ_ERR_NAME_SYNTAX;
  }
  // Unlike tokenAt, this scan has no length limit: a token is required here, so a text without "="
  // is an error and an overlong token fails in the lookup.
  size_t i = 1;
  while (text[i] != 0 && text[i] != u'=') ++i;
  if (text[i] == 0) {
    if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "getNameOID: incoming name did end with an =\n");
    return VRIQ_ERR_NAME_SYNTAX;
  }
  *tokenLength = i;  // the "=" included
  // The token as the caller wrote it, known or not (cut for the trace only).
  char16_t incoming[kLongestNameToken + 2];
  // At most 29 units are shown, which leaves the last of the 30 for the terminator.
  const size_t shown = i < kLongestNameToken + 1 ? i : kLongestNameToken + 1;
  for (size_t k = 0; k < shown; ++k) incoming[k] = text[1 + k];
  incoming[shown] = 0;
  if (trace) UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "getNameOID: incoming token is %s\n", incoming);
  out->type = FindNameTypeByToken(text + 1, i);
  return out->type != nullptr ? 0 : VRIQ_ERR_NAME_SYNTAX;
}

// Reads one attribute, from its dot up to the next dot that starts a known token. For
// ".CN=a\.b.O=x" the value begins at index 4, becomes "a.b" and ends before the dot at index 8, so
// consumed is 8.
int32_t getNextNameComponent(const char16_t* text, Component* out, bool trace) {
  if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "Entering getNextNameComponent...\n");
  size_t tokenLength = 0;
  int32_t rc = getNameOID(text, out, &tokenLength, trace);
  if (rc == 0) {
    if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "getNextNameComponent: name=");
    size_t i = 1 + tokenLength;
    out->valueLength = 0;
    while (text[i] != 0) {
      char16_t c = text[i];
      if (c == u'.') {
        if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "  -- found '.' checking for new token.\n");
        if (tokenAt(text + i, nullptr) != nullptr) break;
      } else if (c == u'\\') {
        if (text[i + 1] == 0) {
          rc = VRIQ_ERR_NAME_SYNTAX;  // nothing left to escape
          break;
        }
        // The escaped unit bypasses the dot test, which is how a value can contain a dot followed
        // by a known token.
        c = text[++i];
      }
      // Lets a value grow to 2047 units at most.
      if (out->valueLength + 1 >= kMaxValueUnits) {
        rc = VRIQ_ERR_BUFFER_TOO_SMALL;
        break;
      }
      if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "%c", static_cast<char>(c));
      out->value[out->valueLength++] = c;
      ++i;
    }
    out->consumed = i;
    if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "getNextNameComponent: %d parsed\n", static_cast<int>(i));
  }
  if (trace) TraceConvert(VRIQ_TRACE_CATEGORY, "getNextNameComponent: rc = %d\n", rc);
  return rc;
}

bool isUnicodeASN1Printable(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
  switch (c) {
    case u' ': case u'\'': case u'(': case u')': case u'+': case u',':
    case u'-': case u'.': case u'/': case u':': case u'=': case u'?':
      return true;
    default:
      return false;
  }
}

// Picks one type for the whole value: "web" gives PrintableString, "a@b" gives T61String, and a
// single unit of 0x80 or more makes it all BMPString. An empty value would count as printable, but
// encodeSubject refuses it beforehand.
uint8_t isWhichASN1String(const char16_t* value, size_t n) {
  bool printable = true;
  for (size_t i = 0; i < n; ++i) {
    if (value[i] >= 0x80) return kBMPString;
    if (!isUnicodeASN1Printable(value[i])) printable = false;
  }
  return printable ? kPrintableString : kT61String;
}

// Size of an element around `contents` octets.
uint64_t elementSize(uint64_t contents) {
  // Identifier, length octets and contents: 3 octets of contents give 5 in all, 200 give 203
  // because the length then takes two octets.
  return 1 + QASN1_I_numberOfEncodedLengthOctets(static_cast<uint32_t>(contents)) + contents;
}

uint8_t* putHeader(uint8_t* out, uint8_t identifier, uint32_t contents) {
  *out++ = identifier;
  return out + QASN1_I_encodeLength(contents, out);
}

// One RDN of one attribute. *size gets its size; it is written at out when out is given
// (the caller has checked the room).
int32_t encodeSubject(uint32_t flags, const Component& c, uint8_t* out, uint64_t* size) {
  if (c.valueLength == 0) return VRIQ_ERR_NAME_NOT_FOUND;
  // The masked bits must equal 0x100 exactly; with any other pattern the units of the value choose
  // the type.
  const uint8_t stringType = (flags & kNameFlagStringMask) == kNameFlagUTF8
                                 ? kUTF8String
                                 : isWhichASN1String(c.value, c.valueLength);
  uint64_t valueOctets;
  if (stringType == kUTF8String) {
    const int64_t n = UnitsToUtf8(c.value, c.valueLength, nullptr);
    if (n < 0) return VRIQ_ERR_NAME_NOT_FOUND;
    valueOctets = static_cast<uint64_t>(n);
  } else if (stringType == kBMPString) {
    valueOctets = 2 * c.valueLength;
  } else {
    valueOctets = c.valueLength;
  }
  // Sizes are worked out from the inside, since each header states the length of what follows it.
  // For "CN=web" the value takes 5 octets, with the 5-octet type 10, the SEQUENCE 12 and the SET
  // 14.
  const uint64_t valueSize = elementSize(valueOctets);
  const uint64_t atvContents = c.type->derLength + valueSize;
  const uint64_t atvSize = elementSize(atvContents);
  *size = elementSize(atvSize);
  if (out == nullptr) return 0;

  out = putHeader(out, kSet, static_cast<uint32_t>(atvSize));
  out = putHeader(out, kSequence, static_cast<uint32_t>(atvContents));
  for (uint32_t i = 0; i < c.type->derLength; ++i) *out++ = c.type->der[i];
  out = putHeader(out, stringType, static_cast<uint32_t>(valueOctets));
  if (stringType == kUTF8String) {
    // The value is the last piece, so out need not move past it.
    UnitsToUtf8(c.value, c.valueLength, out);
  } else if (stringType == kBMPString) {
    for (size_t i = 0; i < c.valueLength; ++i) {
      *out++ = static_cast<uint8_t>(c.value[i] >> 8);
      *out++ = static_cast<uint8_t>(c.value[i]);
    }
  } else {
    // Each unit is below 0x80 in this branch, so the cast drops nothing.
    for (size_t i = 0; i < c.valueLength; ++i) *out++ = static_cast<uint8_t>(c.value[i]);
  }
  return 0;
}

// Walks the text once: sums the RDN sizes, or writes the RDNs from out on.
int32_t encodeRdns(uint32_t flags, const char16_t* text, uint8_t* out, uint64_t* sum) {
  const bool trace = out == nullptr;  // each token traced once, in the size pass
  Component c;
  *sum = 0;
  // Each round consumes at least the dot and the token, so the loop ends. An empty text leaves the
  // sum at 0.
  while (*text != 0) {
    if (int32_t rc = getNextNameComponent(text, &c, trace)) return rc;
    uint64_t size = 0;
    if (int32_t rc = encodeSubject(flags, c, out, &size)) return rc;
    if (out != nullptr) out += size;
    *sum += size;
    text += c.consumed;
  }
  return 0;
}

}  // namespace

int32_t PKI_EncodeDN(uint32_t flags, int32_t reserved, const char16_t* text, uint8_t* output,
                     uint32_t room, uint32_t* length) {
  (void)reserved;
  if (text == nullptr || length == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  uint64_t sum = 0;
  // The size pass meets every syntax and value error before any output is written.
  if (int32_t rc = encodeRdns(flags, text, nullptr, &sum)) return rc;
  const uint64_t total = elementSize(sum);
  if (total > 0xFFFFFFFFu) return VRIQ_ERR_BUFFER_TOO_SMALL;
  *length = static_cast<uint32_t>(total);
  // *length is already set, so a caller with a null or short output learns the size. An empty text
  // needs 2 octets, the empty SEQUENCE 30 00.
  if (output == nullptr || total > room) return VRIQ_ERR_BUFFER_TOO_SMALL;
  uint8_t* rdns = putHeader(output, kSequence, static_cast<uint32_t>(sum));
  uint64_t written = 0;
  // Parses the text again rather than keeping the components. The room was checked against the
  // first pass, so text must not change in between or overlap output.
  if (int32_t rc = encodeRdns(flags, text, rdns, &written)) return rc;
  return 0;
}
