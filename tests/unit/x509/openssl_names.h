#ifndef VRIQ_TESTS_UNIT_X509_OPENSSL_NAMES_H
#define VRIQ_TESTS_UNIT_X509_OPENSSL_NAMES_H

// libcrypto's view of identifiers, names and times as our decoder gives them, for the certificate and CRL
// comparisons.

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "../names/text16.h"

inline std::string dottedOid(const ASN1_OBJECT* obj) {
  char buf[256];
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

// {1 2 3}: our identifier text from libcrypto's dotted form.
inline std::string bracedOid(const ASN1_OBJECT* obj) {
  std::string d = dottedOid(obj);
  for (char& c : d) {
    if (c == '.') c = ' ';
  }
  return "{" + d + "}";
}

inline const std::map<std::string, std::string>& nameTokens() {
  static const std::map<std::string, std::string> t = [] {
    std::map<std::string, std::string> m = {
        {"2.5.4.3", "CN="}, {"2.5.4.4", "SN="}, {"2.5.4.5", "serialNumber="}, {"2.5.4.6", "C="},
        {"2.5.4.7", "L="}, {"2.5.4.8", "S="}, {"2.5.4.9", "street="}, {"2.5.4.10", "O="},
        {"2.5.4.11", "OU="}, {"1.2.840.113549.1.9.1", "E="},
        {"2.16.840.1.555555.1.1.4.1.181", "T="}, {"0.9.2342.19200300.100.1.25", "DC="},
        {"0.9.2342.19200300.100.1.1", "uniqueID="}, {"2.5.4.54", "dmdName="}};
    const char* a[] = {"title=", "description=", "searchGuide=", "businessCategory=", "postalAddress=",
                       "postalCode=", "postOfficeBox=", "physicalDeliveryOfficeName=", "telephoneNumber=",
                       "telexNumber=", "teletexTerminalIdentifier=", "facsimileTelephoneNumber=",
                       "x121Address=", "internationaliSDNNumber=", "registeredAddress=",
                       "destinationIndicator=", "preferredDeliveryMethod=", "presentationAddress=",
                       "supportedApplicationContext=", "member=", "owner=", "roleOccupant=", "seeAlso=",
                       "userPassword="};
    for (int i = 0; i < 24; ++i) m["2.5.4." + std::to_string(12 + i)] = a[i];
    const char* b[] = {"name=", "givenName=", "initials=", "generationQualifier=", "x500UniqueIdentifier=",
                       "dnQualifier=", "enhancedSearchGuide=", "protocolInformation=",
                       "distinguishedName=", "uniqueMember=", "houseIdentifier="};
    for (int i = 0; i < 11; ++i) m["2.5.4." + std::to_string(41 + i)] = b[i];
    return m;
  }();
  return t;
}

// libcrypto's RFC 2253 dump of a value: "#" and the hex of its DER.
inline std::string dumpedDer(const ASN1_STRING* s) {
  BIO* bio = BIO_new(BIO_s_mem());
  ASN1_STRING_print_ex(bio, s, ASN1_STRFLGS_DUMP_ALL | ASN1_STRFLGS_DUMP_DER);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

// One attribute as our name text ("CN=x"); false for values we refuse.
inline bool expectedAttribute(const X509_NAME_ENTRY* e, std::u16string* text) {
  const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
  const auto t = nameTokens().find(dottedOid(obj));
  *text = utf16(t != nameTokens().end() ? t->second : "OID" + bracedOid(obj) + "=");
  const ASN1_STRING* s = X509_NAME_ENTRY_get_data(e);
  const unsigned char* d = ASN1_STRING_get0_data(s);
  const int n = ASN1_STRING_length(s);
  std::u16string value;
  switch (ASN1_STRING_type(s)) {
    case V_ASN1_BIT_STRING:
    case V_ASN1_OCTET_STRING:
      *text += utf16(dumpedDer(s));  // "#" and the hex of the encoding, as libcrypto dumps it
      return true;
    case V_ASN1_UTF8STRING:
      value = utf16(std::string(reinterpret_cast<const char*>(d), n));
      if (value.size() > 256) value.resize(value[255] >= 0xD800 && value[255] <= 0xDBFF ? 255 : 256);
      break;
    case V_ASN1_BMPSTRING:
      for (int k = 0; k + 1 < n; k += 2) value += static_cast<char16_t>(d[k] << 8 | d[k + 1]);
      break;
    case V_ASN1_UNIVERSALSTRING:
      return false;
    default:
      for (int k = 0; k < n; ++k) value += static_cast<char16_t>(d[k]);  // Latin-1
  }
  for (char16_t c : value) {
    if (c == 0) return false;
  }
  *text += value;
  return true;
}

// What our name text should be, from libcrypto's entries; false when we refuse the name.
inline bool expectedName(const X509_NAME* name, std::u16string* text) {
  text->clear();
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    std::u16string one;
    if (!expectedAttribute(X509_NAME_get_entry(name, i), &one)) return false;
    if (i) *text += u'.';
    *text += one;
  }
  return true;
}

// Seconds since 1970 as our decoder gives them: 0 before 1970 or when absent, capped at
// the largest 32-bit value.
inline int32_t expectedSeconds(const ASN1_TIME* t) {
  struct tm tm {};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  const int64_t s = timegm(&tm);
  if (tm.tm_year < 70 || s < 0) return 0;
  return s > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(s);
}

#endif
