// Certificates on arbitrary input: a decode either fails and leaves an empty object or
// succeeds with every accessor inside the object; the walk always ends, every general
// name and text is terminated, and a second decode into the same object is clean.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/x509/cx509.h"

namespace {

// Reading each octet lets AddressSanitizer catch a pointer and length that reach outside their
// allocation. The volatile sink keeps the compiler from dropping the reads. With n of 0 nothing is
// read, so a null pointer is fine then.
void touch(const uint8_t* p, uint32_t n) {
  volatile uint8_t sink = 0;
  for (uint32_t i = 0; i < n; ++i) sink = sink ^ p[i];
  (void)sink;
}

// Null counts as an absent text. Otherwise the loop stops only at a zero unit, so a missing
// terminator shows up as a read past the buffer.
void touch(const char16_t* t) {
  if (t == nullptr) return;
  volatile char16_t sink = 0;
  while (*t) sink = sink ^ *t++;
  (void)sink;
}

// Runs on a decoded object only. Counts and lengths come from the object itself, so a count that
// is too high leads to a failing call or a bad read here.
void readAll(CX509& x) {
  touch(x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen());
  touch(x.GetSignature(), x.GetSignatureLen());
  touch(x.GetSerialNumber(), x.GetSerialNumberLen());
  touch(x.GetKeyModulus(), x.GetKeyModulusLen());
  touch(x.GetSubjectName());
  touch(x.GetIssuerName());
  touch(x.GetSignatureKeyAlgorithmOID());
  touch(x.GetPublicKeyAlgorithmOID());
  touch(x.GetSubjectKeyIdentifier(), x.GetSubjectKeyIdentifierLen());
  touch(x.GetAuthorityKeyIdentifier(), x.GetAuthorityKeyIdentifierLen());
  uint32_t steps = 0;
  const char16_t* text;
  uint32_t length;
  const uint8_t* value;
  for (uint32_t t = x.GetFirstExtension(&text, nullptr, &length, &value); t != CX509::X509EXT_NONE;
       t = x.GetNextExtension(&text, nullptr, &length, &value)) {
    // The step count bounds the walk: with 2 extensions reported, a third step traps instead of
    // looping for ever.
    if (t > CX509::X509EXT_OCSP_NOCHECK || ++steps > x.GetNumberOfExtensions()) __builtin_trap();
    touch(text);
    touch(value, length);
  }
  for (uint32_t i = 0; i < x.GetNumberOfSubjectAltNames(); ++i) {
    const uint8_t* v;
    uint32_t n;
    const char16_t* t;
    // The outputs start uninitialised, so they are read only after a 0 return.
    if (x.GetSubjectAltName(i, nullptr, &v, &n, &t) == 0) {
      touch(v, n);
      touch(t);
    }
  }
  uint32_t count = 0;
  x.numberOfAuthorityInfoAccess(&count);
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t* t;
    if (x.AuthorityInfoAccessInfo(i, nullptr, nullptr, nullptr, nullptr, &t) == 0) touch(t);
  }
  uint32_t points = 0;
  x.CRLDistributionPointsInfo(&points);
  for (uint32_t i = 0; i < points; ++i) {
    uint32_t full = 0, issuers = 0, reasonsLength = 0;
    const char16_t* relative = nullptr;
    const uint8_t* reasons = nullptr;
    // The name and issuer calls below take only k, not i, so they depend on this call having
    // picked the point first.
    if (x.CRLDistributionPoint(i, nullptr, &relative, &reasons, &full, &issuers, &reasonsLength) != 0) __builtin_trap();
    touch(relative);
    if (reasons) touch(reasons, reasonsLength);
    for (uint32_t k = 0; k < full; ++k) {
      const char16_t* t = nullptr;
      if (x.DistributionPointName(k, nullptr, nullptr, nullptr, &t) == 0) touch(t);
    }
    for (uint32_t k = 0; k < issuers; ++k) {
      const char16_t* t = nullptr;
      if (x.CRLIssuer(k, nullptr, nullptr, nullptr, &t) == 0) touch(t);
    }
  }
  for (uint32_t i = 0; i < x.GetNumberOfCertificatePolicies(); ++i) {
    const char16_t* text;
    uint32_t qualifiers = 0;
    // Same nesting as above: the qualifier call takes only q and the notice number call only n, so
    // each level must be fetched before the one inside it.
    if (x.GetCertificatePolicy(i, &text, &qualifiers) != 0) __builtin_trap();
    touch(text);
    for (uint32_t q = 0; q < qualifiers; ++q) {
      const char16_t *a = nullptr, *b = nullptr, *c = nullptr;
      uint32_t numbers = 0;
      if (x.GetPolicyQualifier(q, nullptr, nullptr, nullptr, &a, nullptr, nullptr, nullptr, &b, &numbers, nullptr,
                               nullptr, nullptr, &c) != 0) {
        __builtin_trap();
      }
      touch(a);
      touch(b);
      touch(c);
      for (uint32_t n = 0; n < numbers; ++n) {
        const char16_t* t = nullptr;
        if (x.GetNoticeNumber(n, nullptr, nullptr, &t) != 0) __builtin_trap();
        touch(t);
      }
    }
  }
  touch(x.TalvorExtensionVersion());
  touch(x.TalvorExtensionURIReference());
  for (uint32_t i = 0; i < x.GetNumberOfExtendedKeyUsages(); ++i) {
    const char16_t* t;
    if (x.GetExtendedKeyUsage(i, nullptr, &t) == 0) touch(t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> der(data, data + size);
  const uint8_t* p = der.empty() ? nullptr : der.data();
  CX509 x;
  const int32_t rc = x.Decode(p, static_cast<uint32_t>(size));
  if (rc != 0) {
    // The subject name is dereferenced, so even after a failed decode it must be an empty text,
    // not null.
    if (x.GetSignature() != nullptr || x.GetNumberOfExtensions() != 0 || x.GetSubjectName()[0] != 0) {
      __builtin_trap();
    }
    return 0;
  }
  readAll(x);
  // Taken before the wipe, because the second decode needs the original octets.
  std::vector<uint8_t> copy = der;
  der.assign(der.size(), 0);  // nothing may point into the input
  readAll(x);
  // These octets decoded once already, so a refusal now can only come from state left in x, which
  // is deliberately not recreated.
  if (x.Decode(copy.data(), static_cast<uint32_t>(copy.size())) != 0) __builtin_trap();
  readAll(x);
  return 0;
}
