/*
 * Turns a dotted name into an X509_NAME. encodeDottedName walks the text with one shared position:
 * each addComponent call starts at a dot, appends one entry and leaves the position at the next
 * component's dot or at the end. tokenAt decides both which attribute a component has and where
 * the value before it stops, so a new row in the table also changes how existing values are split.
 * The caller's name is replaced only when every component was accepted.
 */
#include "services/ca/name_text.h"

#include <openssl/objects.h>

#include <vector>

#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

// Counted in UTF-16 units after the escapes are taken out; the longest value that passes has 2047.
constexpr size_t kMaxValueUnits = 2048;

// The closing "=" keeps a token from being the start of another, so the order of the rows does not
// matter: "S=" does not match "SN=x".
struct TypeRow {
  const char* token;  // with its "="
  const char* oid;
};

// The attribute types of the name encoder; "ST=" and "EM=" are accepted spellings.
const TypeRow kTypes[] = {
    {"CN=", "2.5.4.3"}, {"SN=", "2.5.4.4"}, {"serialNumber=", "2.5.4.5"}, {"C=", "2.5.4.6"},
    {"L=", "2.5.4.7"}, {"S=", "2.5.4.8"}, {"ST=", "2.5.4.8"}, {"street=", "2.5.4.9"},
    {"O=", "2.5.4.10"}, {"OU=", "2.5.4.11"}, {"E=", "1.2.840.113549.1.9.1"},
    {"EM=", "1.2.840.113549.1.9.1"}, {"T=", "2.16.840.1.555555.1.1.4.1.181"},
    {"DC=", "0.9.2342.19200300.100.1.25"}, {"uniqueID=", "0.9.2342.19200300.100.1.1"},
    {"title=", "2.5.4.12"}, {"description=", "2.5.4.13"}, {"searchGuide=", "2.5.4.14"},
    {"businessCategory=", "2.5.4.15"}, {"postalAddress=", "2.5.4.16"}, {"postalCode=", "2.5.4.17"},
    {"postOfficeBox=", "2.5.4.18"}, {"physicalDeliveryOfficeName=", "2.5.4.19"},
    {"telephoneNumber=", "2.5.4.20"}, {"telexNumber=", "2.5.4.21"},
    {"teletexTerminalIdentifier=", "2.5.4.22"}, {"facsimileTelephoneNumber=", "2.5.4.23"},
    {"x121Address=", "2.5.4.24"}, {"internationaliSDNNumber=", "2.5.4.25"},
    {"registeredAddress=", "2.5.4.26"}, {"destinationIndicator=", "2.5.4.27"},
    {"preferredDeliveryMethod=", "2.5.4.28"}, {"presentationAddress=", "2.5.4.29"},
    {"supportedApplicationContext=", "2.5.4.30"}, {"member=", "2.5.4.31"}, {"owner=", "2.5.4.32"},
    {"roleOccupant=", "2.5.4.33"}, {"seeAlso=", "2.5.4.34"}, {"userPassword=", "2.5.4.35"},
    {"name=", "2.5.4.41"}, {"givenName=", "2.5.4.42"}, {"initials=", "2.5.4.43"},
    {"generationQualifier=", "2.5.4.44"}, {"x500UniqueIdentifier=", "2.5.4.45"},
    {"dnQualifier=", "2.5.4.46"}, {"enhancedSearchGuide=", "2.5.4.47"},
    {"protocolInformation=", "2.5.4.48"}, {"distinguishedName=", "2.5.4.49"},
    {"uniqueMember=", "2.5.4.50"}, {"houseIdentifier=", "2.5.4.51"}, {"dmdName=", "2.5.4.54"},
};

char16_t lower(char16_t u) { return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u; }

// The row whose token starts the text at `at`, or nullptr.
const TypeRow* tokenAt(const std::u16string& text, size_t at) {
  for (const TypeRow& row : kTypes) {
    size_t i = 0;
    while (row.token[i] && at + i < text.size() && lower(text[at + i]) == lower(char16_t(row.token[i]))) ++i;
    if (!row.token[i]) return &row;
  }
  return nullptr;
}

bool printable(char16_t u) {
  if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) return true;
  // Neither "@" nor "_" is in the set, so a value like a@b becomes a T61String.
  for (char16_t p : std::u16string(u" '()+,-./:=?"))
    if (u == p) return true;
  return false;
}

// The string type and octets of a value.
int valueOctets(const std::u16string& value, std::vector<uint8_t>& octets) {
  bool allPrintable = true, allLow = true;
  for (char16_t u : value) {
    allPrintable = allPrintable && printable(u);
    allLow = allLow && u < 0x80;
  }
  octets.clear();
  if (allLow) {
    for (char16_t u : value) octets.push_back(uint8_t(u));
    return allPrintable ? V_ASN1_PRINTABLESTRING : V_ASN1_T61STRING;
  }
  // One unit of 0x80 or more puts the whole value into two octets per unit, high octet first:
  // U+0041 U+00E9 gives 00 41 00 E9.
  for (char16_t u : value) {
    octets.push_back(uint8_t(u >> 8));
    octets.push_back(uint8_t(u));
  }
  return V_ASN1_BMPSTRING;
}

// One component at `at` (its dot); moves `at` past it.
int32_t addComponent(const std::u16string& text, size_t& at, X509_NAME* name) {
  if (text[at] != u'.') return VRIQ_ERR_NAME_SYNTAX;
  size_t equals = text.find(u'=', at + 1);
  if (equals == std::u16string::npos) return VRIQ_ERR_NAME_SYNTAX;
  const TypeRow* row = tokenAt(text, at + 1);
  // Measured from the dot, the distance to the "=" is the token length with its "=": in ".CN=x"
  // both are 3.
  if (!row || std::char_traits<char>::length(row->token) != equals - at) return VRIQ_ERR_NAME_SYNTAX;
  std::u16string value;
  size_t i = equals + 1;
  while (i < text.size()) {
    // A dot ends the value only before a known token: ".CN=a.b.O=c" gives a.b and then c.
    if (text[i] == u'.' && tokenAt(text, i + 1)) break;
    // The unit after a backslash is copied without the dot test, so "a\.O=b" stays one value; a
    // backslash at the very end stands for itself.
    if (text[i] == u'\\' && i + 1 < text.size()) ++i;
    value.push_back(text[i++]);
    if (value.size() >= kMaxValueUnits) return VRIQ_ERR_BUFFER_TOO_SMALL;
  }
  at = i;
  if (value.empty()) return VRIQ_ERR_NAME_NOT_FOUND;
  std::vector<uint8_t> octets;
  int type = valueOctets(value, octets);
  zenc_protocol::Asn1ObjectPtr oid(OBJ_txt2obj(row->oid, 1));
  // Location -1 appends and set 0 opens a new RDN, which keeps the order of the text.
  if (!oid || X509_NAME_add_entry_by_OBJ(name, oid.get(), type, octets.data(), int(octets.size()), -1, 0) != 1)
    return VRIQ_ERR_FAILURE;
  return 0;
}

}  // namespace

int32_t encodeDottedName(const std::u16string& given, zenc_protocol::X509NamePtr& out) {
  // Empty text becomes a lone dot, which addComponent refuses with VRIQ_ERR_NAME_SYNTAX for want
  // of an "=".
  std::u16string text = (!given.empty() && given[0] == u'.') ? given : u"." + given;
  zenc_protocol::X509NamePtr name(X509_NAME_new());
  if (!name) return VRIQ_ERR_FAILURE;
  size_t at = 0;
  int32_t rc = 0;
  while (rc == 0 && at < text.size()) rc = addComponent(text, at, name.get());
  if (rc == 0) out = std::move(name);
  return rc;
}

}  // namespace kvr::services
