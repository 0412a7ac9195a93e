// CRLs on arbitrary input: a decode either fails and leaves an empty object or succeeds with
// every accessor inside the object; nothing points into the input, and a second decode into
// the same object is clean. The input also goes to the written-out splits of an Extension and
// a RevokedCertificate and to the identifier check, which must answer as the template decode
// and the text conversion they stand for.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "toolkit/oid/oid_text.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/known_oid_text.h"
#include "toolkit/x509/template_fields.h"
#include "vriq/vriq_codes.h"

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

// Both pointers are dereferenced without a null check, so a decoded CRL has to hand out a time for
// each call that reaches here.
void touch(const struct tm* t, const int32_t* s) {
  volatile int sink = t->tm_year ^ t->tm_mon ^ *s;
  (void)sink;
}

// The entry variant takes no entry index: it works on the entry that CRLEntryInfo selected last,
// so that call must come first.
void readExtensions(CX509& x, uint32_t count, bool entry) {
  // Runs one past the count on purpose: with count 2, indexes 0 and 1 must succeed and index 2
  // must fail.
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

// The reason code as the entry's extensions give it: the last reason code extension of the
// entry (the first of the walk, which runs last-first), an ENUMERATED of one octet.
void reasonAgreesWithTheExtensions(const CX509& x, uint32_t count) {
  int32_t expect = VRIQ_ERR_NO_DATA;
  uint32_t expectReason = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CX509::ExtensionType type;
    uint32_t length;
    const uint8_t* v;
    if (x.CRLEntryExtensionInfo(i, &type, nullptr, nullptr, &length, &v) != 0) __builtin_trap();
    if (type != CX509::X509EXT_REASON_CODE) continue;
    const bool wellFormed = length >= 3 && v[0] == 0x0A && v[1] == 0x01;
    expect = wellFormed ? 0 : VRIQ_ERR_DECODE;
    expectReason = wellFormed ? v[2] : 0;
    break;
  }
  uint32_t reason = 0xFFFFFFFF;
  const int32_t rc = x.CRLReasonCodeInfo(&reason);
  if (rc != expect || (rc == 0 && reason != expectReason)) __builtin_trap();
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
    reasonAgreesWithTheExtensions(x, count);
    if (x.CRLInvalidityDateInfo(&when, &seconds) == 0) touch(when, seconds);
  }
  if (x.CRLEntryInfo(entries, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) __builtin_trap();
}

constexpr QASN1_templateEntry kExtensionRows[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0x01, QASN1_OPTIONAL}, {2, 0x04, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry kRevokedRows[] = {
    {0, 0x02, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

bool sameBlocks(const QASN1_entryBlock* a, const QASN1_entryBlock* b) {
  for (int i = 0; i < 3; ++i) {
    if (a[i].data != b[i].data || a[i].length != b[i].length) return false;
  }
  return true;
}

// Same return value, and on success the same slots.
void splitsAgreeWithTemplates(const uint8_t* p, uint32_t n) {
  using Split = int32_t (*)(const uint8_t*, uint32_t, QASN1_entryBlock*);
  const struct {
    Split split;
    const QASN1_templateEntry* rows;
  } pairs[] = {{X509_SplitExtension, kExtensionRows}, {X509_SplitRevokedCertificate, kRevokedRows}};
  for (const auto& pair : pairs) {
    QASN1_entryBlock mine[3] = {}, theirs[3] = {};
    const int32_t a = pair.split(p, n, mine);
    const int32_t b = QASN1_decodePtrLen(p, n, theirs, pair.rows);
    if (a != b || (a == 0 && !sameBlocks(mine, theirs))) __builtin_trap();
  }
  char16_t text[QASN1_OID_TEXT_ROOM];
  if (X509_OidTextCheck(p, n) != X509_OidText(p, n, text)) __builtin_trap();
}

// The issuer of an empty object must be an empty string, not null, because its first unit is read
// here.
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
  // From each of the first offsets, so that inner elements (and identifiers) are met too.
  for (size_t at = 0; p != nullptr && at < size && at < 48; ++at) {
    splitsAgreeWithTemplates(p + at, static_cast<uint32_t>(size - at));
  }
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
