// CRLs on arbitrary input: a decode either fails and leaves an empty object or succeeds with
// every accessor inside the object; nothing points into the input, and a second decode into
// the same object is clean.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "toolkit/x509/cx509.h"

namespace {

void touch(const uint8_t* p, uint32_t n) {
  volatile uint8_t sink = 0;
  for (uint32_t i = 0; i < n; ++i) sink = sink ^ p[i];
  (void)sink;
}

void touch(const char16_t* t) {
  if (t == nullptr) return;
  volatile char16_t sink = 0;
  while (*t) sink = sink ^ *t++;
  (void)sink;
}

void touch(const struct tm* t, const int32_t* s) {
  volatile int sink = t->tm_year ^ t->tm_mon ^ *s;
  (void)sink;
}

void readExtensions(CX509& x, uint32_t count, bool entry) {
  for (uint32_t i = 0; i <= count; ++i) {
    CX509::ExtensionType type;
    const char16_t* text;
    uint8_t critical;
    uint32_t length;
    const uint8_t* data;
    const int32_t rc = entry ? x.CRLEntryExtensionInfo(i, &type, &text, &critical, &length, &data)
                             : x.CRLExtensionInfo(i, &type, &text, &critical, &length, &data);
    if ((rc == 0) != (i < count) || (rc == 0 && type > CX509::X509EXT_OCSP_NOCHECK)) __builtin_trap();
    if (rc == 0) {
      touch(text);
      touch(data, length);
    }
  }
}

void readAll(CX509& x) {
  const uint8_t* tbs;
  const uint8_t* signature;
  uint32_t tbsLength, flag, signatureLength, version, entries, extensions;
  const char16_t* algorithm;
  const char16_t* issuer;
  const struct tm* thisTm;
  const struct tm* nextTm;
  const int32_t* thisSeconds;
  const int32_t* nextSeconds;
  x.CRLGetInfo(&tbs, &tbsLength, &flag, &algorithm, &signature, &signatureLength, &version, &issuer, &thisTm,
               &thisSeconds, &nextTm, &nextSeconds, &entries, &extensions);
  touch(tbs, tbsLength);
  touch(signature, signatureLength);
  touch(algorithm);
  touch(issuer);
  touch(thisTm, thisSeconds);
  touch(nextTm, nextSeconds);
  readExtensions(x, extensions, false);
  uint32_t length;
  const uint8_t* data;
  if (x.CRLNumberInfo(&length, &data) == 0) touch(data, length);
  if (x.DeltaCRLIndicatorInfo(&length, &data) == 0) touch(data, length);
  uint8_t kind;
  const uint8_t* value;
  const char16_t* text;
  const char16_t* relative;
  bool a, b, c, d;
  if (x.IssuingDistPtInfo(&kind, &value, &length, &text, &relative, &a, &b, &c, &d) == 0) {
    touch(value, length);
    touch(text);
    touch(relative);
  }
  // Every entry, then the first again, so the selection walks both ways.
  for (uint32_t i = 0; i <= entries; ++i) {
    const uint32_t index = i == entries ? 0 : i;
    const uint8_t* serial;
    const struct tm* when;
    const int32_t* seconds;
    uint32_t count;
    if (x.CRLEntryInfo(index, &serial, &length, &when, &seconds, &count) != 0) {
      if (entries != 0) __builtin_trap();
      break;
    }
    touch(serial, length);
    touch(when, seconds);
    readExtensions(x, count, true);
    uint32_t reason;
    x.CRLReasonCodeInfo(&reason);
    if (x.CRLInvalidityDateInfo(&when, &seconds) == 0) touch(when, seconds);
  }
  if (x.CRLEntryInfo(entries, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) __builtin_trap();
}

bool isEmpty(const CX509& x) {
  const uint8_t* tbs;
  uint32_t entries, extensions;
  const char16_t* issuer;
  x.CRLGetInfo(&tbs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &issuer, nullptr, nullptr, nullptr,
               nullptr, &entries, &extensions);
  return tbs == nullptr && entries == 0 && extensions == 0 && issuer[0] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> der(data, data + size);
  const uint8_t* p = der.empty() ? nullptr : der.data();
  CX509 x;
  if (x.DecodeCRL(p, static_cast<uint32_t>(size)) != 0) {
    if (!isEmpty(x)) __builtin_trap();
    return 0;
  }
  readAll(x);
  std::vector<uint8_t> copy = der;
  der.assign(der.size(), 0);  // nothing may point into the input
  readAll(x);
  if (x.DecodeCRL(copy.data(), static_cast<uint32_t>(copy.size())) != 0) __builtin_trap();
  readAll(x);
  return 0;
}
