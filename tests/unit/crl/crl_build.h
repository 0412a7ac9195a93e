/*
 * Assembles DER CRLs from separately replaceable byte strings, so a test can spoil or drop one
 * field and leave the others well formed. CrlSpec::tbs() joins the fields in the order of a
 * TBSCertList and der() wraps the result with the outer algorithm and the signature. Both build
 * from the current fields on each call, so a change to the spec shows in the next result.
 */
#ifndef VRIQ_TESTS_UNIT_CRL_CRL_BUILD_H
#define VRIQ_TESTS_UNIT_CRL_CRL_BUILD_H

// Builds CRLs field by field (signatures are not real) for the decoder's edge cases.

#include <string>
#include <vector>

#include "../x509/cert_build.h"

inline const char* kCrlNumberOid = "55 1D 14";
inline const char* kReasonOid = "55 1D 15";
inline const char* kInvalidityOid = "55 1D 18";
inline const char* kDeltaOid = "55 1D 1B";
inline const char* kIdpOid = "55 1D 1C";
inline const char* kTreeSha256RsaOid = "60 86 48 01 A1 F4 23 01 02 08 65";

inline Bytes entry(const Bytes& serial, const Bytes& when, const std::vector<Bytes>& extensions = {},
                   bool extensionsField = true) {
  Bytes exts;
  if (extensionsField && !extensions.empty()) {
    Bytes seq;
    for (const Bytes& e : extensions) seq.insert(seq.end(), e.begin(), e.end());
    exts = tlv(0x30, seq);
  }
  return tlv(0x30, cat({tlv(0x02, serial), when, exts}));
}

struct CrlSpec {
  Bytes version = hex("02 01 01");  // empty: absent
  Bytes innerAlgorithm = algorithm(kSha1RsaOid);
  Bytes issuer = name({rdn({atv(kC, 0x13, octets("US"))}), rdn({atv(kCN, 0x13, octets("crl issuer"))})});
  Bytes thisUpdate = utcTime("200101000000Z");
  Bytes nextUpdate = utcTime("200201000000Z");  // empty: absent
  std::vector<Bytes> entries;
  bool entriesField = true;  // with no entries: no field
  std::vector<Bytes> extensions;
  Bytes outerAlgorithm = algorithm(kSha1RsaOid);
  // The leading 00 is the BIT STRING's count of unused bits; the signature proper is 01 02 03.
  Bytes signature = tlv(0x03, hex("00 01 02 03"));

  Bytes tbs() const {
    Bytes revoked, exts;
    if (entriesField && !entries.empty()) {
      Bytes seq;
      for (const Bytes& e : entries) seq.insert(seq.end(), e.begin(), e.end());
      revoked = tlv(0x30, seq);
    }
    if (!extensions.empty()) {
      Bytes seq;
      for (const Bytes& e : extensions) seq.insert(seq.end(), e.begin(), e.end());
      exts = tlv(0xA0, tlv(0x30, seq));
    }
    // An empty Bytes adds nothing to the sequence, which is how an optional field is left out.
    return tlv(0x30, cat({version, innerAlgorithm, issuer, thisUpdate, nextUpdate, revoked, exts}));
  }
  Bytes der() const { return tlv(0x30, cat({tbs(), outerAlgorithm, signature})); }
};

#endif
