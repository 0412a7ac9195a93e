/*
 * Assembles DER certificates from replaceable pieces, so a test can change one field and keep the
 * rest as it was. Helpers build single elements, and CertSpec holds the fields as finished bytes
 * with usable defaults that der() joins on request. As the fields are raw bytes, a test can also
 * put in a malformed one and still get a matching envelope around it.
 */
#ifndef VRIQ_TESTS_UNIT_X509_CERT_BUILD_H
#define VRIQ_TESTS_UNIT_X509_CERT_BUILD_H

// Builds certificates field by field (signatures are not real) for the decoder's edge cases.

#include <cstdio>
#include <string>
#include <vector>

#include "../names/der_build.h"

inline Bytes oidElement(const std::string& contentsHex) { return tlv(0x06, hex(contentsHex)); }

// The identifier 1.2.3.i (i below 16384) as contents in hex, and its text: long lists of
// distinct identifiers.
inline std::string arcOid(uint32_t i) {
  // 2A is 1.2 in one octet (40 + 2) and 03 the third arc. From 128 on the last arc needs two
  // base-128 octets, the first with its top bit set: 200 gives 81 48.
  char buf[32];
  if (i < 0x80) {
    std::snprintf(buf, sizeof buf, "2A 03 %02X", i);
  } else {
    std::snprintf(buf, sizeof buf, "2A 03 %02X %02X", 0x80 | (i >> 7), i & 0x7F);
  }
  return buf;
}
inline std::string arcText(uint32_t i) { return "{1 2 3 " + std::to_string(i) + "}"; }

inline const char* kRsaOid = "2A 86 48 86 F7 0D 01 01 01";
inline const char* kSha1RsaOid = "2A 86 48 86 F7 0D 01 01 05";
inline const char* kSha256Pkcs1Oid = "2A 86 48 86 F7 0D 01 01 0B";
inline const char* kEcOid = "2A 86 48 CE 3D 02 01";

// With nullParams false the parameters are left out altogether, not written as NULL.
inline Bytes algorithm(const std::string& oidHex, bool nullParams = true) {
  return tlv(0x30, cat({oidElement(oidHex), nullParams ? hex("05 00") : Bytes{}}));
}

inline Bytes utcTime(const std::string& s) { return tlv(0x17, octets(s)); }
inline Bytes generalizedTime(const std::string& s) { return tlv(0x18, octets(s)); }

// The modulus goes in as INTEGER contents unchanged, so a caller who wants a positive number with
// the top bit set must supply the leading 00. The 00 before the inner sequence is the BIT STRING's
// count of unused bits.
inline Bytes rsaKey(const Bytes& modulus, const Bytes& exponent = hex("01 00 01")) {
  const Bytes rsa = tlv(0x30, cat({tlv(0x02, modulus), tlv(0x02, exponent)}));
  return tlv(0x30, cat({algorithm(kRsaOid), tlv(0x03, cat({hex("00"), rsa}))}));
}

// A critical flag of false is left out, since DER does not encode default values.
inline Bytes extension(const std::string& oidHex, const Bytes& value, bool critical = false) {
  return tlv(0x30, cat({oidElement(oidHex), critical ? hex("01 01 FF") : Bytes{}, tlv(0x04, value)}));
}

struct CertSpec {
  Bytes version = tlv(0xA0, hex("02 01 02"));  // empty: absent
  Bytes serial = hex("02 01 2A");
  Bytes innerAlgorithm = algorithm(kSha1RsaOid);
  Bytes issuer = name({rdn({atv(kCN, 0x13, octets("issuer"))})});
  Bytes validity = tlv(0x30, cat({utcTime("200101000000Z"), utcTime("300101000000Z")}));
  Bytes subject = name({rdn({atv(kCN, 0x13, octets("subject"))})});
  // C1 has its top bit set, so the 00 keeps the number positive; 128 octets follow it, a 1024-bit
  // modulus.
  Bytes key = rsaKey(cat({hex("00 C1"), Bytes(127, 0x5A)}));
  Bytes uniqueIds;  // written between the key and the extensions
  std::vector<Bytes> extensions;
  bool extensionsField = true;  // with no extensions: no field
  Bytes trailing;               // written after the extensions, inside the TBSCertificate
  Bytes outerAlgorithm = algorithm(kSha1RsaOid);
  Bytes signature = tlv(0x03, hex("00 01 02 03"));

  // Encoded anew on each call, so a changed field takes effect without further steps.
  Bytes tbs() const {
    Bytes exts;
    if (extensionsField && !extensions.empty()) {
      Bytes seq;
      for (const Bytes& e : extensions) seq.insert(seq.end(), e.begin(), e.end());
      exts = tlv(0xA3, tlv(0x30, seq));
    }
    return tlv(0x30, cat({version, serial, innerAlgorithm, issuer, validity, subject, key, uniqueIds, exts, trailing}));
  }
  Bytes der() const { return tlv(0x30, cat({tbs(), outerAlgorithm, signature})); }
};

#endif
