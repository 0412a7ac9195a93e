// Certificates and CRLs decoded with one allocation after the other failing, into fresh
// objects and into reused ones: no exception leaves the object, a decode that ran out of
// memory answers VRIQ_ERR_NO_MEMORY and leaves the object empty, and the next decode gives
// exactly what a fresh object gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../crl/crl_build.h"
#include "../crl/crl_corpus.h"
#include "../../e2e/allocation/failing_allocations.h"
#include "cert_build.h"
#include "corpus.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// Bounds the loop in eachFailingAllocation. A step that still meets a failing allocation in run
// 5000 is reported as a test failure instead of running on without end.
constexpr uint64_t kMostRuns = 5000;

// Everything the accessors give, as text: equal snapshots mean equal results.
class Snapshot {
 public:
  // Each piece written ends in a space, so that neighbouring values can't run together: 1 followed
  // by 23 gives "1 23", which differs from 12 followed by 3.
  Snapshot& operator<<(const char* label) {
    out_ += label;
    out_ += ' ';
    return *this;
  }
  // The two integer overloads are why the callers cast. A uint32_t or uint8_t converts equally
  // well to uint64_t and int64_t, so passing one without a cast would be ambiguous and not
  // compile.
  Snapshot& operator<<(uint64_t v) {
    out_ += std::to_string(v) + ' ';
    return *this;
  }
  Snapshot& operator<<(int64_t v) {
    out_ += std::to_string(v) + ' ';
    return *this;
  }
  // A null pointer gives (null) without quotes and an empty text gives a pair of quotes, so a
  // comparison tells a missing text from an empty one.
  Snapshot& operator<<(const char16_t* t) {
    if (t == nullptr) {
      out_ += "(null) ";
      return *this;
    }
    out_ += '"';
    for (; *t != 0; ++t) {
      if (*t < 0x80) {
        out_ += static_cast<char>(*t);
      } else {
        out_ += "\\u" + std::to_string(*t);
      }
    }
    out_ += "\" ";
    return *this;
  }
  // Two lowercase hex digits per octet, high half first: 0xA5 gives a5. With a null pointer the
  // length is ignored and (none) is written, while a pointer with length 0 adds just the space, so
  // absent and empty stay distinct.
  void bytes(const uint8_t* p, uint32_t n) {
    static const char* digits = "0123456789abcdef";
    if (p == nullptr) {
      out_ += "(none) ";
      return;
    }
    for (uint32_t i = 0; i < n; ++i) {
      out_ += digits[p[i] >> 4];
      out_ += digits[p[i] & 15];
    }
    out_ += ' ';
  }
  // Needs both the calendar parts and the seconds. If either pointer is null the whole time counts
  // as absent, and neither is dereferenced.
  void time(const struct tm* t, const int32_t* seconds) {
    if (t == nullptr || seconds == nullptr) {
      out_ += "(no time) ";
      return;
    }
    *this << static_cast<int64_t>(t->tm_year) << static_cast<int64_t>(t->tm_mon) << static_cast<int64_t>(t->tm_mday)
          << static_cast<int64_t>(t->tm_hour) << static_cast<int64_t>(t->tm_min) << static_cast<int64_t>(t->tm_sec)
          << static_cast<int64_t>(*seconds);
  }
  void newline() { out_ += '\n'; }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

// Writes the code first and stops there when it is not 0, so the outputs of a refused call don't
// enter the comparison. A caller that asks one index too far therefore records just the code.
void generalName(Snapshot& s, int32_t rc, uint8_t kind, const uint8_t* value, uint32_t length, const char16_t* text) {
  s << "name" << static_cast<int64_t>(rc);
  if (rc != 0) return;
  s << static_cast<uint64_t>(kind);
  s.bytes(value, length);
  s << text;
}

// Reads the object through its accessors in a fixed order and copies what the pointers lead to,
// never the pointers themselves. Two objects with equal contents at different addresses thus give
// equal text. It must also work on an object that has decoded nothing, since the tests take their
// empty reference that way.
std::string certificateSnapshot(CX509& x) {
  Snapshot s;
  s << "tbs";
  s.bytes(x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen());
  s << "signature";
  s.bytes(x.GetSignature(), x.GetSignatureLen());
  s << "serial";
  s.bytes(x.GetSerialNumber(), x.GetSerialNumberLen());
  s << "modulus";
  s.bytes(x.GetKeyModulus(), x.GetKeyModulusLen());
  s << "exponent";
  s.bytes(x.GetKeyExponent(), x.GetKeyExponentLen());
  s << "names" << x.GetSubjectName() << x.GetIssuerName() << static_cast<uint64_t>(x.GetSubjectNameFlags())
    << static_cast<uint64_t>(x.GetIssuerNameFlags());
  s << "algorithms" << x.GetSignatureKeyAlgorithmOID() << x.GetPublicKeyAlgorithmOID()
    << static_cast<uint64_t>(x.GetPublicKeyAlgorithmType()) << static_cast<uint64_t>(x.GetSignatureAlgorithmType())
    << static_cast<uint64_t>(x.GetKeySize()) << "version" << static_cast<uint64_t>(x.GetVersion());
  s.time(x.GetStartDate(), x.GetStartTime());
  s.time(x.GetEndDate(), x.GetEndTime());
  s.newline();

  s << "extensions" << static_cast<uint64_t>(x.GetNumberOfExtensions());
  const char16_t* text = nullptr;
  uint8_t critical = 0;
  uint32_t length = 0;
  const uint8_t* value = nullptr;
  // The walk takes no index, so it has to start with GetFirstExtension. The step limit lets
  // through one item more than the reported count: with 3 extensions, steps 0 to 3 write up to
  // four items. A walk that runs too long therefore shows up as a different text but still ends.
  for (uint32_t t = x.GetFirstExtension(&text, &critical, &length, &value), steps = 0;
       t != CX509::X509EXT_NONE && steps <= x.GetNumberOfExtensions();
       t = x.GetNextExtension(&text, &critical, &length, &value), ++steps) {
    s << static_cast<uint64_t>(t) << text << static_cast<uint64_t>(critical);
    s.bytes(value, length);
  }
  s.newline();

  const uint8_t* cA = nullptr;
  const int32_t* pathLength = nullptr;
  const uint32_t* present = nullptr;
  // The three pointers are dereferenced below without a check, so this call has to set them on an
  // empty object as well.
  x.GetBasicConstraintsInfo(&cA, &pathLength, &present);
  s << "constraints" << static_cast<uint64_t>(*cA) << static_cast<int64_t>(*pathLength)
    << static_cast<uint64_t>(*present) << "usage" << static_cast<uint64_t>(x.GetKeyUsage()) << "ids";
  s.bytes(x.GetAuthorityKeyIdentifier(), x.GetAuthorityKeyIdentifierLen());
  s.bytes(x.GetSubjectKeyIdentifier(), x.GetSubjectKeyIdentifierLen());
  s << "nocheck" << static_cast<uint64_t>(x.GetOCSPNoCheck());
  s.newline();

  using NameAt = std::function<int32_t(uint32_t, uint8_t*, const uint8_t**, uint32_t*, const char16_t**)>;
  // Shared by the alternative names and by the names of a distribution point. The outputs are
  // reset for each index, so nothing carries over from the name before. With a count of 0 the
  // accessor is still asked once, for index 0, and its code is recorded.
  const auto names = [&](const char* label, uint32_t count, const NameAt& at) {
    s << label << static_cast<uint64_t>(count);
    for (uint32_t i = 0; i <= count; ++i) {  // one past the end: the code it answers
      uint8_t kind = 0;
      const uint8_t* v = nullptr;
      uint32_t n = 0;
      const char16_t* t = nullptr;
      const int32_t rc = at(i, &kind, &v, &n, &t);
      generalName(s, rc, kind, v, n, t);
    }
    s.newline();
  };
  names("subjectAltNames", x.GetNumberOfSubjectAltNames(),
        [&](uint32_t i, uint8_t* k, const uint8_t** v, uint32_t* n, const char16_t** t) {
          return x.GetSubjectAltName(i, k, v, n, t);
        });
  names("issuerAltNames", x.GetNumberOfIssuerAltNames(),
        [&](uint32_t i, uint8_t* k, const uint8_t** v, uint32_t* n, const char16_t** t) {
          return x.GetIssuerAltName(i, k, v, n, t);
        });

  uint32_t count = 0;
  x.numberOfAuthorityInfoAccess(&count);
  s << "access" << static_cast<uint64_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t method = 0;
    uint8_t kind = 0;
    const uint8_t* v = nullptr;
    uint32_t n = 0;
    const char16_t* t = nullptr;
    const int32_t rc = x.AuthorityInfoAccessInfo(i, &method, &kind, &v, &n, &t);
    // Written whatever the code is. The variable starts at 0 in each round, so a call that fails
    // without setting it still gives a repeatable text.
    s << static_cast<uint64_t>(method);
    generalName(s, rc, kind, v, n, t);
  }
  s.newline();

  s << "purposes" << static_cast<uint64_t>(x.GetNumberOfExtendedKeyUsages());
  for (uint32_t i = 0; i < x.GetNumberOfExtendedKeyUsages(); ++i) {
    uint32_t flag = 0;
    const char16_t* t = nullptr;
    // The flag and the text are outputs of the call to their left in the same expression. This
    // relies on the C++17 rule that the operands of << are evaluated left to right, for overloaded
    // operators too. The same holds for the distribution point, policy, qualifier and notice
    // number calls below.
    s << static_cast<int64_t>(x.GetExtendedKeyUsage(i, &flag, &t)) << static_cast<uint64_t>(flag) << t;
  }
  s.newline();

  uint32_t points = 0;
  x.CRLDistributionPointsInfo(&points);
  s << "points" << static_cast<uint64_t>(points);
  for (uint32_t i = 0; i < points; ++i) {
    uint32_t flags = 0, full = 0, issuers = 0, reasonsLength = 0;
    const char16_t* relative = nullptr;
    const uint8_t* reasons = nullptr;
    s << static_cast<int64_t>(x.CRLDistributionPoint(i, &flags, &relative, &reasons, &full, &issuers, &reasonsLength))
      << static_cast<uint64_t>(flags) << relative;
    s.bytes(reasons, reasonsLength);
    // DistributionPointName and CRLIssuer take the index of a name but not of a point, so they
    // answer for the point that CRLDistributionPoint was last asked about. Both lists have to be
    // read before the loop moves on to the next point.
    names("full", full, [&](uint32_t k, uint8_t* kd, const uint8_t** v, uint32_t* n, const char16_t** t) {
      return x.DistributionPointName(k, kd, v, n, t);
    });
    names("issuer", issuers, [&](uint32_t k, uint8_t* kd, const uint8_t** v, uint32_t* n, const char16_t** t) {
      return x.CRLIssuer(k, kd, v, n, t);
    });
  }
  s.newline();

  s << "policies" << static_cast<uint64_t>(x.GetNumberOfCertificatePolicies());
  for (uint32_t i = 0; i < x.GetNumberOfCertificatePolicies(); ++i) {
    const char16_t* policy = nullptr;
    uint32_t qualifiers = 0;
    s << static_cast<int64_t>(x.GetCertificatePolicy(i, &policy, &qualifiers)) << policy
      << static_cast<uint64_t>(qualifiers);
    // The qualifier index counts within the policy that GetCertificatePolicy last gave, and the
    // notice number index further down counts within the qualifier last read. The loops are nested
    // in that order for this reason; collecting all policies first would read the qualifiers of
    // the last one.
    for (uint32_t q = 0; q < qualifiers; ++q) {
      uint32_t kind = 0, cpsLength = 0, organizationType = 0, organizationLength = 0, numbers = 0,
               explicitTextType = 0, explicitTextLength = 0;
      const uint8_t *cps = nullptr, *organization = nullptr, *explicitText = nullptr;
      const char16_t *cpsText = nullptr, *organizationText = nullptr, *explicitTextText = nullptr;
      s << static_cast<int64_t>(x.GetPolicyQualifier(q, &kind, &cpsLength, &cps, &cpsText, &organizationType,
                                                     &organizationLength, &organization, &organizationText,
                                                     &numbers, &explicitTextType, &explicitTextLength,
                                                     &explicitText, &explicitTextText))
        << static_cast<uint64_t>(kind) << cpsText << static_cast<uint64_t>(organizationType) << organizationText
        << static_cast<uint64_t>(explicitTextType) << explicitTextText << static_cast<uint64_t>(numbers);
      for (uint32_t k = 0; k < numbers; ++k) {
        uint32_t n = 0;
        const uint8_t* v = nullptr;
        const char16_t* t = nullptr;
        s << static_cast<int64_t>(x.GetNoticeNumber(k, &n, &v, &t));
        s.bytes(v, n);
        s << t;
      }
    }
  }
  s.newline();
  s << "attributes" << x.TalvorExtensionVersion() << x.TalvorExtensionURIReference()
    << static_cast<uint64_t>(x.TalvorExtensionCertificateClass());
  return s.text();
}

// A sink that keeps nothing (and allocates nothing): the accessors called as the snapshot
// calls them, while allocations fail.
struct NoSnapshot {
  // Takes whatever crlAccessors writes by const reference, so labels, numbers and texts need
  // neither a conversion nor a copy.
  template <class T>
  NoSnapshot& operator<<(const T&) {
    return *this;
  }
  void bytes(const uint8_t*, uint32_t) {}
  void time(const struct tm*, const int32_t*) {}
  void newline() {}
};

// A template, so that one sequence of calls serves both sinks. Snapshot grows a std::string, and
// with a failing allocation armed that string could be what runs out of memory instead of the
// accessor under test; NoSnapshot keeps the armed allocation for the object's own code.
template <class Sink>
void crlAccessors(CX509& x, Sink& s) {
  const uint8_t *tbs = nullptr, *signature = nullptr;
  uint32_t tbsLength = 0, signatureFlag = 0, signatureLength = 0, version = 0, entries = 0, extensions = 0;
  const char16_t *algorithm = nullptr, *issuer = nullptr;
  const struct tm *thisUpdate = nullptr, *nextUpdate = nullptr;
  const int32_t *thisSeconds = nullptr, *nextSeconds = nullptr;
  // The code of this call is not recorded. The outputs start as null and 0, so if the call sets
  // nothing, the sinks get absent values and the entry loop does not run.
  x.CRLGetInfo(&tbs, &tbsLength, &signatureFlag, &algorithm, &signature, &signatureLength, &version, &issuer,
               &thisUpdate, &thisSeconds, &nextUpdate, &nextSeconds, &entries, &extensions);
  s << "tbs";
  s.bytes(tbs, tbsLength);
  s << "signature";
  s.bytes(signature, signatureLength);
  s << static_cast<uint64_t>(signatureFlag) << algorithm << static_cast<uint64_t>(version) << issuer;
  s.time(thisUpdate, thisSeconds);
  s.time(nextUpdate, nextSeconds);
  s << "entries" << static_cast<uint64_t>(entries) << "extensions" << static_cast<uint64_t>(extensions);
  s.newline();

  // Serves the extensions of the CRL and those of an entry. As with general names, a code other
  // than 0 ends the item, so the index one past the end leaves just its code.
  const auto extension = [&](int32_t rc, CX509::ExtensionType type, const char16_t* text, uint8_t critical,
                             uint32_t length, const uint8_t* data) {
    s << "ext" << static_cast<int64_t>(rc);
    if (rc != 0) return;
    s << static_cast<uint64_t>(type) << text << static_cast<uint64_t>(critical);
    s.bytes(data, length);
  };
  // Runs to the count itself, so the answer to an index past the end is part of the snapshot, also
  // when there are no extensions at all.
  for (uint32_t i = 0; i <= extensions; ++i) {
    CX509::ExtensionType type = CX509::X509EXT_NONE;
    const char16_t* text = nullptr;
    uint8_t critical = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    const int32_t rc = x.CRLExtensionInfo(i, &type, &text, &critical, &length, &data);
    extension(rc, type, text, critical, length, data);
  }
  s.newline();
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  s << "number" << static_cast<int64_t>(x.CRLNumberInfo(&length, &data));
  s.bytes(data, length);
  // Uses the same two outputs as the CRL number above. The octets are written whatever the code
  // is, so the snapshot also fixes what a refused call leaves in them; a call that left them
  // untouched would repeat the octets of the number.
  s << "delta" << static_cast<int64_t>(x.DeltaCRLIndicatorInfo(&length, &data));
  s.bytes(data, length);
  uint8_t kind = 0;
  const uint8_t* value = nullptr;
  uint32_t valueLength = 0;
  const char16_t *text = nullptr, *relative = nullptr;
  bool flags[4] = {};
  s << "point"
    << static_cast<int64_t>(
           x.IssuingDistPtInfo(&kind, &value, &valueLength, &text, &relative, &flags[0], &flags[1], &flags[2], &flags[3]))
    << static_cast<uint64_t>(kind);
  s.bytes(value, valueLength);
  s << text << relative;
  for (bool f : flags) s << static_cast<uint64_t>(f);
  s.newline();

  for (uint32_t e = 0; e < entries; ++e) {
    const uint8_t* serial = nullptr;
    uint32_t serialLength = 0, count = 0;
    const struct tm* revocation = nullptr;
    const int32_t* seconds = nullptr;
    // Also selects the entry: the extension, reason and invalidity date calls below take no entry
    // index. They have to come before the next CRLEntryInfo.
    s << "entry" << static_cast<int64_t>(x.CRLEntryInfo(e, &serial, &serialLength, &revocation, &seconds, &count));
    s.bytes(serial, serialLength);
    s.time(revocation, seconds);
    for (uint32_t i = 0; i <= count; ++i) {
      CX509::ExtensionType type = CX509::X509EXT_NONE;
      const char16_t* t = nullptr;
      uint8_t critical = 0;
      uint32_t n = 0;
      const uint8_t* d = nullptr;
      const int32_t rc = x.CRLEntryExtensionInfo(i, &type, &t, &critical, &n, &d);
      extension(rc, type, t, critical, n, d);
    }
    uint32_t reason = 0;
    // The reason is written even when the code says there is none, and then shows the 0 it started
    // with unless the call set something else. The invalidity date below is written just for code
    // 0.
    s << "reason" << static_cast<int64_t>(x.CRLReasonCodeInfo(&reason)) << static_cast<uint64_t>(reason);
    const struct tm* invalidity = nullptr;
    const int32_t* invaliditySeconds = nullptr;
    const int32_t rc = x.CRLInvalidityDateInfo(&invalidity, &invaliditySeconds);
    s << "invalidity" << static_cast<int64_t>(rc);
    if (rc == 0) s.time(invalidity, invaliditySeconds);
    s.newline();
  }
}

std::string crlSnapshot(CX509& x) {
  Snapshot s;
  crlAccessors(x, s);
  return s.text();
}

// Drops what the accessors answer. It serves the runs with an allocation armed, where what counts
// is that no exception gets out; the contents are checked afterwards with crlSnapshot.
void callCrlAccessors(CX509& x) {
  NoSnapshot s;
  crlAccessors(x, s);
}

// A certificate whose distribution point has two full names and a CRL issuer, and whose
// extensions carry identifiers outside the known table (their texts go to the text arena).
Bytes builtCertificate() {
  CertSpec spec;
  // Tag A4 is the directory name form of a general name. The complete name sits inside it with its
  // own SEQUENCE tag, because a name is a choice type and can't be tagged implicitly.
  const Bytes directory = tlv(0xA4, name({rdn({atv(kCN, 0x13, octets("crl signer"))})}));
  // The outer A0 holds the distribution point name and the inner A0 its full name form, with a URI
  // (86) and a DNS name (82) in it; A2 holds the CRL issuer. Both name lists of one point are
  // filled, so the snapshot has to keep them apart.
  const Bytes point = tlv(0x30, cat({tlv(0xA0, tlv(0xA0, cat({tlv(0x86, octets("http://a.example/crl")),
                                                              tlv(0x82, octets("b.example"))}))),
                                     tlv(0xA2, directory)}));
  // The unknown identifiers stand in two places, as an extension of its own (200) and as a key
  // purpose (300), so a failing allocation can hit the making of their texts in either.
  spec.extensions = {
      extension("55 1D 1F", tlv(0x30, point)),
      extension(arcOid(200), tlv(0x04, hex("01 02"))),
      extension("55 1D 11", tlv(0x30, cat({tlv(0x82, octets("one.example")), tlv(0x87, hex("0A 00 00 01")),
                                           tlv(0x88, hex("2A 03 04"))}))),
      extension("55 1D 25", tlv(0x30, cat({oidElement("2B 06 01 05 05 07 03 01"), oidElement(arcOid(300))}))),
  };
  return spec.der();
}

// A CRL whose entries carry extensions outside the known table (texts made on demand).
Bytes builtCrl() {
  CrlSpec spec;
  // The two entries are opposites: the first has a reason code and no invalidity date, the second
  // a date and no reason code. Each lookup thus meets both a hit and a miss, and the unknown
  // extension comes once after the known one and once before it.
  spec.entries = {
      entry(hex("01"), utcTime("200101000000Z"), {extension(kReasonOid, hex("0A 01 01")),
                                                  extension(arcOid(400), hex("05 00"))}),
      entry(hex("02"), utcTime("200101000000Z"), {extension(arcOid(401), hex("05 00")),
                                                  extension(kInvalidityOid, generalizedTime("20191231000000Z"))}),
  };
  spec.extensions = {extension(kCrlNumberOid, hex("02 01 07")), extension(arcOid(402), hex("05 00"))};
  return spec.der();
}

// The name labels the trace of a failed assertion and points to a string literal, so it needs no
// owner. The octets are owned by the case and have to outlive the decodes that read them.
struct Case {
  const char* name;
  Bytes der;
};

// Each case serves twice, as the certificate to decode and as what a reused object held before.
// The version 1 certificate matters most in the second role's counterpart: decoded over the
// others, it shows whether anything of their extensions stays behind.
std::vector<Case> certificates() {
  return {{"every extension", readFile(std::string(VRIQ_TEST_DATA_DIR) + "/x509/all-extensions.der")},
          {"names, points and unknown identifiers", builtCertificate()},
          {"version 1", readFile(std::string(VRIQ_TEST_DATA_DIR) + "/x509/v1.der")}};
}

std::vector<Case> crls() {
  return {{"full", crlFixture("full.der")}, {"unknown entry extensions", builtCrl()}};
}

// Runs `step` with the n-th allocation failing, n = 1, 2, ... until a run reaches none;
// `step` answers a code and `after` checks what the run left. Nothing may escape.
void eachFailingAllocation(const std::function<int32_t()>& step,
                           const std::function<void(uint64_t n, int32_t rc, bool failed)>& after) {
  // Example: a step that makes three allocations when all goes well is run with n = 1, 2 and 3
  // failing, then with n = 4, which is not reached. The fourth run ends the loop, but only after
  // its result was handed to `after` with failed set to false.
  for (uint64_t n = 1; n <= kMostRuns; ++n) {
    bool escaped = false;
    int32_t rc = 0;
    // Armed directly before the step and disarmed directly after it, outside the try block, so
    // that both ways out of the step get there. The assertions, traces and snapshots allocate too
    // and must not run while a failure is pending.
    failing_allocations::arm(n);
    try {
      rc = step();
    } catch (...) {
      escaped = true;
    }
    const bool failed = failing_allocations::disarm();
    // Returns from this function when it fails, so `after` doesn't see a run whose code was never
    // set by the step.
    ASSERT_FALSE(escaped) << "an exception left with allocation " << n << " failing";
    after(n, rc, failed);
    // An ASSERT inside `after` leaves just that lambda, so its failure has to be looked up here.
    // Without this check one broken rule would be reported again for each further allocation.
    if (::testing::Test::HasFatalFailure() || !failed) return;
  }
  ADD_FAILURE() << "still allocating after " << kMostRuns << " runs";
}

// Decode and DecodeCRL take a 32-bit length; the inputs here are far below that limit.
uint32_t size32(const Bytes& b) { return static_cast<uint32_t>(b.size()); }

TEST(X509AllocationFailureTest, MakingAnObjectThrowsNothingWhateverAllocationFails) {
  // The object is made and destroyed inside the step, so constructor and destructor both run with
  // the failure armed. Code 0 is expected in failed runs as well: a constructor that can't get
  // memory still has to leave an object that answers with no extensions.
  eachFailingAllocation(
      [] {
        CX509 x;
        return x.GetNumberOfExtensions() == 0 ? 0 : -1;
      },
      [](uint64_t n, int32_t rc, bool) { EXPECT_EQ(rc, 0) << "allocation " << n; });
  // The accessors of an object that holds no CRL answer without allocating, even the first time.
  eachFailingAllocation(
      [] {
        CX509 x;
        callCrlAccessors(x);
        return 0;
      },
      [](uint64_t n, int32_t rc, bool) { EXPECT_EQ(rc, 0) << "allocation " << n; });
}

// A decode that ran out of memory fails with the no-memory code, whichever allocation it was,
// and leaves an object as empty as a new one; the same object then decodes as a new one does.
TEST(X509AllocationFailureTest, ACertificateDecodeOutOfMemoryFailsLeavesTheObjectEmptyAndReusable) {
  const std::vector<Case> cases = certificates();
  // The reference for "empty" comes from an object that never decoded anything, not from one that
  // was cleared, so leftovers of a failed decode can't hide in it.
  std::string empty;
  {
    CX509 x;
    empty = certificateSnapshot(x);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CX509 fresh;
    ASSERT_EQ(fresh.Decode(c.der.data(), size32(c.der)), 0);
    const std::string want = certificateSnapshot(fresh);
    for (const Case& before : cases) {  // what the reused object held: every case, and nothing
      SCOPED_TRACE(std::string("after ") + before.name);
      // Three certificates, three earlier contents and two kinds of object give 18 series of
      // failing runs.
      for (const bool reused : {true, false}) {
        // Held by pointer because the new-object runs replace it after each round. Both lambdas
        // capture the pointer by reference, so the next run decodes into the replacement.
        auto x = std::make_unique<CX509>();
        if (reused) {
          ASSERT_EQ(x->Decode(before.der.data(), size32(before.der)), 0);
        }
        eachFailingAllocation(
            [&] { return x->Decode(c.der.data(), size32(c.der)); },
            [&](uint64_t n, int32_t rc, bool failed) {
              SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failing" : " not reached") +
                           (reused ? ", reused object" : ", new object"));
              // A decode that met the failing allocation and still answered 0 would fail here too:
              // running out of memory may not be swallowed.
              if (failed) {
                ASSERT_EQ(rc, VRIQ_ERR_NO_MEMORY);
                ASSERT_EQ(certificateSnapshot(*x), empty);
              } else {
                ASSERT_EQ(rc, 0);
              }
              // Runs with nothing armed, on the very object that just failed. After the last run,
              // where the decode succeeded, it checks instead that decoding the same certificate
              // twice gives the same result as once.
              ASSERT_EQ(x->Decode(c.der.data(), size32(c.der)), 0);
              ASSERT_EQ(certificateSnapshot(*x), want);
              // Back to what it held before the run, so that the next run starts the same way.
              if (reused) {
                ASSERT_EQ(x->Decode(before.der.data(), size32(before.der)), 0);
              } else {
                x = std::make_unique<CX509>();
              }
            });
      }
    }
  }
}

TEST(X509AllocationFailureTest, ACrlDecodeOrAccessorOutOfMemoryFailsAndTheNextCallsGiveTheUsualResults) {
  const std::vector<Case> cases = crls();
  std::string empty;
  {
    CX509 x;
    empty = crlSnapshot(x);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CX509 fresh;
    ASSERT_EQ(fresh.DecodeCRL(c.der.data(), size32(c.der)), 0);
    const std::string want = crlSnapshot(fresh);
    for (const Case& before : cases) {
      SCOPED_TRACE(std::string("after ") + before.name);
      CX509 x;
      ASSERT_EQ(x.DecodeCRL(before.der.data(), size32(before.der)), 0);
      // One object goes through the whole series. The number of allocations a decode makes can
      // depend on what the object already holds, so the lambda ends by decoding the earlier CRL
      // again; otherwise n would count along a different path from the second run on.
      eachFailingAllocation([&] { return x.DecodeCRL(c.der.data(), size32(c.der)); },
                            [&](uint64_t n, int32_t rc, bool failed) {
                              SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failing" : " not reached"));
                              if (failed) {
                                ASSERT_EQ(rc, VRIQ_ERR_NO_MEMORY);
                                ASSERT_EQ(crlSnapshot(x), empty);
                              } else {
                                ASSERT_EQ(rc, 0);
                              }
                              ASSERT_EQ(x.DecodeCRL(c.der.data(), size32(c.der)), 0);
                              ASSERT_EQ(crlSnapshot(x), want);
                              ASSERT_EQ(x.DecodeCRL(before.der.data(), size32(before.der)), 0);
                            });
    }
    // The accessors that make records on demand: a failure answers a code, and the calls
    // after it give what they give on an object that never failed.
    CX509 x;
    ASSERT_EQ(x.DecodeCRL(c.der.data(), size32(c.der)), 0);
    // The step answers 0 whatever the accessors say, so the codes are not judged here. What is
    // checked is that nothing escapes and that the same accessors, asked again without a failure,
    // give the full result.
    eachFailingAllocation(
        [&] {
          callCrlAccessors(x);
          return 0;
        },
        [&](uint64_t n, int32_t, bool failed) {
          SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failing" : " not reached"));
          // Taken before the object is decoded again, as it has to show the state the failed
          // accessors left. The decode after it drops the records made on demand; if they stayed,
          // the next run would have little left to allocate and the series would end too early.
          ASSERT_EQ(crlSnapshot(x), want);
          ASSERT_EQ(x.DecodeCRL(c.der.data(), size32(c.der)), 0);
        });
  }
}

}  // namespace
