// Certificate decoding speed: CX509 against OpenSSL (libcrypto) and Mbed TLS's parser,
// on the certificates that all three accept, every field read; the decode alone against
// Mbed TLS's bare parse on each set; the 9,999-entry CRL of the vectors against OpenSSL and
// the PKI service's own CRLs (reason codes) of 1,000 to 100,000 entries; the hostile
// certificates, warm and cold, with the peak memory of each decode. The summary prints the
// times, the ratios against their goals and the allocations per decode; its last line
// gathers every goal.
#include <benchmark/benchmark.h>
#include <mbedtls/x509_crl.h>
#include <mbedtls/x509_crt.h>
#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/least_time_reporter.h"
#include "alloc_count.h"
#include "corpus.h"
#include "hostile.h"
#include "service_crls.h"
#include "toolkit/x509/cx509.h"

namespace {

// Each benchmark in this program is registered with this count, so the reporter receives five
// readings under one name.
constexpr int kRepetitions = 5;
constexpr const char* kRootsDir = "/usr/share/ca-certificates/mozilla";
// loadCorpus reads two things below this folder: the certificates in PKITS_data/certs and the
// large CRL in custom.
constexpr const char* kVectorsDir = "/usr/lib/python3/dist-packages/cryptography_vectors/x509";

// Filled by loadCorpus before any benchmark is registered and left unchanged afterwards. The
// corpus benchmarks time a whole pass over it and the summary divides by its size, so a change in
// between would falsify the per-certificate figures.
std::vector<Der> gCorpus;  // certificates all three decoders accept
std::vector<Der> gRoots;   // the part of gCorpus from the roots
std::vector<Der> gPkits;   // the part of gCorpus from PKITS
// The hostile benchmarks hold pointers to the elements of this vector, so it must not grow, shrink
// or be reassigned once registerHostile has run.
std::vector<HostilePair> gHostile;
// Stays empty when the vectors' CRL could not be loaded.
Der gCrl;
// Stays 0 when gCrl is empty or CX509 refuses it. main then registers no benchmark for this CRL,
// which also keeps this value from being used as a zero divisor.
uint32_t gCrlEntries = 0;
// The service CRL benchmarks point into this vector, so it has to stay as registerServiceCrls left
// it until the runs are over.
std::vector<ServiceCrl> gServiceCrls;
// Runs parallel to gServiceCrls, index by index. A 0 marks a CRL that CX509 refused or found
// empty, and printServiceCrls leaves that one out.
std::vector<uint32_t> gServiceCrlEntries;  // entries of each, as CX509 counts them

// The goals of the last line: what was measured and the bound it is held to.
struct Goal {
  std::string what;
  double value;
  double bound;
  // A printf format that takes one double. It shapes the text only: the comparison uses the
  // unrounded value, so 0.9004 against a bound of 0.9 is printed with "%.3f" as 0.900 and still
  // counts as missed.
  const char* format;
  bool atLeast = false;  // met when the value is at least the bound; else at most
};
// The print functions append here in the order main calls them, and printGoals reads the list
// last. A section without results appends nothing, so a filtered run is judged only by what it
// measured.
std::vector<Goal> gGoals;

constexpr int64_t kPeakConstant = 64 * 1024;  // the "plus a constant" of the memory goals

// Keeps a value alive without a store the optimiser could drop.
template <class T>
void keep(const T& v) {
  // A pointer is kept as an address and nothing here reads what it points to. A caller that wants
  // the load itself in the timing has to dereference first.
  benchmark::DoNotOptimize(v);
}

// One body serves both kinds of alternative name, since the two accessors take the same arguments.
// `subject` picks which list index i refers to.
void readGeneralName(const CX509& x, uint32_t i, bool subject) {
  uint8_t kind;
  const uint8_t* value;
  uint32_t length;
  const char16_t* text;
  keep(subject ? x.GetSubjectAltName(i, &kind, &value, &length, &text)
               : x.GetIssuerAltName(i, &kind, &value, &length, &text));
  keep(value);
  keep(text);
}

// Every accessor of a decoded certificate.
void readAll(CX509& x) {
  // x must hold a successful decode at this point. decodeOurs ensures that by returning early when
  // Decode reports an error.
  keep(x.GetUnsignedCertificate());
  keep(x.GetUnsignedCertificateLen());
  keep(x.GetSignature());
  keep(x.GetSignatureLen());
  keep(x.GetSerialNumber());
  keep(x.GetSerialNumberLen());
  keep(x.GetASN1SubjectPublicKeyInfo());
  keep(x.GetASN1AlgorithmIdentifier());
  keep(x.GetASN1SubjectName());
  keep(x.GetASN1IssuerName());
  keep(x.GetKeyModulus());
  keep(x.GetKeyExponent());
  keep(x.GetKeySize());
  keep(x.GetPublicKeyAlgorithmType());
  keep(x.GetPublicKeyAlgorithmOID());
  keep(x.GetSignatureKeyAlgorithmOID());
  keep(x.GetSubjectName());
  keep(x.GetIssuerName());
  keep(x.GetSubjectNameFlags());
  keep(x.GetIssuerNameFlags());
  keep(x.GetVersion());
  keep(x.GetSignatureAlgorithmType());
  // The two dates are handed out through pointers, so they are read through here to make the load
  // part of the measured work.
  keep(x.GetStartDate()->tm_year);
  keep(*x.GetEndTime());

  const char16_t* oid;
  uint8_t critical;
  uint32_t length;
  const uint8_t* value;
  // The walk passes no position, so x itself remembers where it stands: GetFirstExtension has to
  // come first, and a second walk over the same object must not be started inside this one.
  // X509EXT_NONE ends it, at once for a certificate without extensions.
  for (uint32_t t = x.GetFirstExtension(&oid, &critical, &length, &value); t != CX509::X509EXT_NONE;
       t = x.GetNextExtension(&oid, &critical, &length, &value)) {
    keep(value);
  }
  const uint8_t* ca;
  const int32_t* path;
  const uint32_t* present;
  x.GetBasicConstraintsInfo(&ca, &path, &present);
  keep(*present);
  keep(x.GetKeyUsage());
  // The count is asked for again on each turn of these loops, so that call is part of the measured
  // time too.
  for (uint32_t i = 0; i < x.GetNumberOfSubjectAltNames(); ++i) readGeneralName(x, i, true);
  for (uint32_t i = 0; i < x.GetNumberOfIssuerAltNames(); ++i) readGeneralName(x, i, false);
  keep(x.GetAuthorityKeyIdentifier());
  keep(x.GetSubjectKeyIdentifier());
  for (uint32_t i = 0; i < x.GetNumberOfExtendedKeyUsages(); ++i) {
    uint32_t flag;
    const char16_t* text;
    keep(x.GetExtendedKeyUsage(i, &flag, &text));
  }
  // Starts at 0 so that the loop below does nothing if the call leaves the count untouched. The
  // counts of points and qualifiers further down are set up the same way.
  uint32_t count = 0;
  x.numberOfAuthorityInfoAccess(&count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t method;
    uint8_t kind;
    const char16_t* text;
    keep(x.AuthorityInfoAccessInfo(i, &method, &kind, &value, &length, &text));
  }
  keep(x.GetOCSPNoCheck());
  keep(x.TalvorExtensionVersion());
  keep(x.TalvorExtensionCertificateClass());

  uint32_t points = 0;
  x.CRLDistributionPointsInfo(&points);
  for (uint32_t p = 0; p < points; ++p) {
    uint32_t flags, fullNames, issuers, reasonsLength;
    const char16_t* relative;
    const uint8_t* reasons;
    // This call also selects the point. DistributionPointName and CRLIssuer below take only an
    // index within a point, so they must run after it and before the call for the next point. A
    // point that returns an error is skipped, because its counts cannot be relied on.
    if (x.CRLDistributionPoint(p, &flags, &relative, &reasons, &fullNames, &issuers, &reasonsLength) != 0) {
      continue;
    }
    for (uint32_t i = 0; i < fullNames; ++i) {
      uint8_t kind;
      const char16_t* text;
      keep(x.DistributionPointName(i, &kind, &value, &length, &text));
    }
    for (uint32_t i = 0; i < issuers; ++i) {
      uint8_t kind;
      const char16_t* text;
      keep(x.CRLIssuer(i, &kind, &value, &length, &text));
    }
  }
  for (uint32_t p = 0; p < x.GetNumberOfCertificatePolicies(); ++p) {
    const char16_t* text;
    uint32_t qualifiers = 0;
    // The same selection works over three levels here: the policy is chosen by p, then its
    // qualifier by q, then the notice number by n. To reach number 2 of qualifier 0 of policy 1,
    // the calls are GetCertificatePolicy(1), GetPolicyQualifier(0), GetNoticeNumber(2), in that
    // order.
    if (x.GetCertificatePolicy(p, &text, &qualifiers) != 0) continue;
    for (uint32_t q = 0; q < qualifiers; ++q) {
      uint32_t kind, cpsLength, orgType, orgLength, numbers, explicitType, explicitLength;
      const uint8_t *cps, *org, *explicitText;
      const char16_t *cpsText, *orgText, *explicitTextText;
      // Fills every field of one qualifier at once. `numbers` bounds the loop below, so a
      // qualifier that returns an error is passed over before that count is used.
      if (x.GetPolicyQualifier(q, &kind, &cpsLength, &cps, &cpsText, &orgType, &orgLength, &org, &orgText,
                               &numbers, &explicitType, &explicitLength, &explicitText,
                               &explicitTextText) != 0) {
        continue;
      }
      for (uint32_t n = 0; n < numbers; ++n) {
        const char16_t* numberText;
        keep(x.GetNoticeNumber(n, &length, &value, &numberText));
      }
    }
  }
}

// Decodes into an object the caller owns, so the caller decides between a warm run (the same x
// again) and a cold one (a fresh x). A refused certificate returns false with no accessor called.
bool decodeOurs(CX509& x, const Der& der) {
  if (x.Decode(der.data(), static_cast<uint32_t>(der.size())) != 0) return false;
  readAll(x);
  return true;
}

// The same fields from libcrypto: the decoded extensions through its cache, the two
// algorithm texts, the names printed one per line's worth into a reused memory BIO.
bool decodeLibcrypto(BIO* out, const Der& der) {
  // d2i_X509 moves the pointer it is given past the octets it has read, so it gets a local copy.
  // The certificate it returns belongs to this function until X509_free; the get0 results below
  // only borrow from it.
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) return false;
  keep(X509_get_version(cert));
  keep(X509_get0_serialNumber(cert));
  char text[128];
  // The final 1 asks for the dotted number even when the library knows a name for the algorithm.
  // Text longer than the buffer is cut, not written past its end.
  keep(OBJ_obj2txt(text, sizeof text, X509_get0_tbs_sigalg(cert)->algorithm, 1));
  X509_PUBKEY* key = X509_get_X509_PUBKEY(cert);
  ASN1_OBJECT* keyAlgorithm = nullptr;
  X509_PUBKEY_get0_param(&keyAlgorithm, nullptr, nullptr, nullptr, key);
  keep(OBJ_obj2txt(text, sizeof text, keyAlgorithm, 1));
  keep(EVP_PKEY_get_bits(X509_get0_pubkey(cert)));
  keep(X509_get_signature_nid(cert));
  // The BIO is emptied before each name. Without that, the text of every certificate would pile up
  // in the shared buffer and its growth would be timed as decoding.
  for (const X509_NAME* name : {X509_get_subject_name(cert), X509_get_issuer_name(cert)}) {
    (void)BIO_reset(out);
    keep(X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253));
  }
  struct tm when;
  // Both dates go into the same `when`. It is the conversion that is being timed, so the first
  // result may be overwritten.
  keep(ASN1_TIME_to_tm(X509_get0_notBefore(cert), &when));
  keep(ASN1_TIME_to_tm(X509_get0_notAfter(cert), &when));
  for (int i = 0; i < X509_get_ext_count(cert); ++i) {
    X509_EXTENSION* ext = X509_get_ext(cert, i);
    keep(X509_EXTENSION_get_object(ext));
    keep(X509_EXTENSION_get_critical(ext));
    keep(X509_EXTENSION_get_data(ext));
  }
  // The first of these getters makes the library decode the common extensions and cache them in
  // the certificate; those after it mostly read that cache. Since the certificate is new for each
  // decode, the cost is paid every time.
  keep(X509_get_extension_flags(cert));
  keep(X509_get_key_usage(cert));
  keep(X509_get_extended_key_usage(cert));
  keep(X509_get0_subject_key_id(cert));
  keep(X509_get0_authority_key_id(cert));
  // X509_get_ext_d2i decodes the extension afresh and hands over a new structure, which is why
  // each of these three results is freed here. It returns null when the extension is absent, and
  // the free functions accept null.
  auto* policies = static_cast<CERTIFICATEPOLICIES*>(X509_get_ext_d2i(cert, NID_certificate_policies, nullptr, nullptr));
  sk_POLICYINFO_pop_free(policies, POLICYINFO_free);
  auto* access = static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(cert, NID_info_access, nullptr, nullptr));
  AUTHORITY_INFO_ACCESS_free(access);
  auto* issuerNames = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_issuer_alt_name, nullptr, nullptr));
  GENERAL_NAMES_free(issuerNames);
  X509_free(cert);
  return true;
}

// The structure is initialised before the parse, so the free at the end is valid after a failed
// parse as well. Both paths leave through it.
bool decodeMbed(const Der& der) {
  mbedtls_x509_crt crt;
  mbedtls_x509_crt_init(&crt);
  const bool ok = mbedtls_x509_crt_parse_der(&crt, der.data(), der.size()) == 0;
  if (ok) {
    char name[1024];
    // A name that does not fit the buffer gives a negative return code instead of a longer write,
    // and that code is then the value kept.
    keep(mbedtls_x509_dn_gets(name, sizeof name, &crt.subject));
    keep(mbedtls_x509_dn_gets(name, sizeof name, &crt.issuer));
    keep(crt.version);
    keep(crt.serial.p);
    keep(crt.valid_from.year);
    keep(crt.valid_to.year);
    keep(mbedtls_pk_get_bitlen(&crt.pk));
    keep(crt.ext_types);
    keep(crt.key_usage);
    keep(crt.ca_istrue);
    keep(crt.subject_alt_names.buf.p);
  }
  mbedtls_x509_crt_free(&crt);
  return ok;
}

// A CRL as a caller reads it: every entry, and with `reasons` its reason code (what a
// caller reads of a service CRL).
bool decodeOurCrl(CX509& x, const Der& der, bool reasons = false) {
  // A refused CRL returns false before anything is read, so a quick refusal would show up as a
  // very good time. The registering code therefore counts the entries beforehand.
  if (x.DecodeCRL(der.data(), static_cast<uint32_t>(der.size())) != 0) return false;
  uint32_t entries = 0;
  const char16_t* issuer;
  // Only the issuer and the number of entries are wanted; the null arguments stand for the fields
  // not asked for.
  x.CRLGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &issuer, nullptr, nullptr,
               nullptr, nullptr, &entries, nullptr);
  keep(issuer);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* serial;
    uint32_t serialLength, extensions;
    const struct tm* when;
    const int32_t* seconds;
    // Makes entry i the current one. CRLReasonCodeInfo below takes no index and so refers to the
    // entry read here, which means the two calls must stay together.
    keep(x.CRLEntryInfo(i, &serial, &serialLength, &when, &seconds, &extensions));
    keep(*seconds);
    if (reasons) {
      uint32_t reason = 0;
      // Asked only for an entry that has extensions, since the reason code is one of them. For the
      // others `reason` stays 0.
      if (extensions != 0) keep(x.CRLReasonCodeInfo(&reason));
      keep(reason);
    }
  }
  return true;
}

// Mbed TLS's CRL parse with every entry's serial and date read (it keeps the entry
// extensions as raw octets).
bool decodeMbedCrl(const Der& der) {
  mbedtls_x509_crl crl;
  mbedtls_x509_crl_init(&crl);
  const bool ok = mbedtls_x509_crl_parse_der(&crl, der.data(), der.size()) == 0;
  if (ok) {
    // The first node of the list is part of the CRL structure itself and later ones hang from
    // `next`. A CRL without entries therefore still gives one turn, over a zeroed node.
    for (const mbedtls_x509_crl_entry* e = &crl.entry; e != nullptr; e = e->next) {
      keep(e->serial.p);
      keep(e->revocation_date.year);
      keep(e->entry_ext.len);
    }
  }
  mbedtls_x509_crl_free(&crl);
  return ok;
}

bool decodeLibcryptoCrl(BIO* out, const Der& der) {
  // As with certificates, the decoder advances this pointer, so the start of the vector is copied
  // into a local one.
  const unsigned char* p = der.data();
  X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  if (crl == nullptr) return false;
  (void)BIO_reset(out);
  keep(X509_NAME_print_ex(out, X509_CRL_get_issuer(crl), 0, XN_FLAG_RFC2253));
  // The stack belongs to the CRL and is not freed separately. It is null when the CRL revokes
  // nothing; the count is then -1 and the loop does not run.
  STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl);
  for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
    const X509_REVOKED* r = sk_X509_REVOKED_value(revoked, i);
    keep(X509_REVOKED_get0_serialNumber(r));
    struct tm when;
    keep(ASN1_TIME_to_tm(X509_REVOKED_get0_revocationDate(r), &when));
  }
  X509_CRL_free(crl);
  return true;
}

// The one CX509 that the warm benchmarks, the corpus check and the allocation counts share. It is
// built on the first call and holds whatever was decoded last, so nothing read from it should be
// expected to outlast the next decode. Cold and peak measurements build their own object instead.
CX509& ourObject() {
  static CX509 x;
  return x;
}

// Created once and kept for the life of the program, so that setting up a BIO is not charged to
// each decode. Its users reset it before they print.
BIO* memoryBio() {
  static BIO* bio = BIO_new(BIO_s_mem());
  return bio;
}

// One iteration is a pass over the whole corpus, so the reported time is per pass and main divides
// it by the corpus size: 600 us for 300 certificates is 2 us each. The items processed make the
// library show certificates per second as well.
void BM_CX509(benchmark::State& state) {
  CX509& x = ourObject();
  for (auto _ : state) {
    for (const Der& der : gCorpus) keep(decodeOurs(x, der));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(gCorpus.size()));
}

// Walks the same corpus in the same order as BM_CX509, so that the two pass times can be divided
// by each other directly.
void BM_libcrypto(benchmark::State& state) {
  for (auto _ : state) {
    for (const Der& der : gCorpus) keep(decodeLibcrypto(memoryBio(), der));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(gCorpus.size()));
}

void BM_mbed(benchmark::State& state) {
  for (auto _ : state) {
    for (const Der& der : gCorpus) keep(decodeMbed(der));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(gCorpus.size()));
}

// The decode alone: no accessor called, the object reused.
void BM_DecodeOnly(benchmark::State& state, const std::vector<Der>* set) {
  // This is the shared object, so buffers it has kept from earlier decodes are available again,
  // which is the case the allocation goal is about.
  CX509& x = ourObject();
  for (auto _ : state) {
    for (const Der& der : *set) keep(x.Decode(der.data(), static_cast<uint32_t>(der.size())));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set->size()));
}

// Reads no field, to match a bare Decode. Initialising and freeing the structure are part of every
// call, because Mbed TLS needs both for each certificate.
bool mbedBare(const Der& der) {
  mbedtls_x509_crt crt;
  mbedtls_x509_crt_init(&crt);
  const bool ok = mbedtls_x509_crt_parse_der(&crt, der.data(), der.size()) == 0;
  mbedtls_x509_crt_free(&crt);
  return ok;
}

void BM_MbedBare(benchmark::State& state, const std::vector<Der>* set) {
  for (auto _ : state) {
    for (const Der& der : *set) keep(mbedBare(der));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set->size()));
}

struct DecodeSet {
  // Serves as the end of the benchmark name and again in printDecodeOnly to find the result, so
  // both places have to build the name from it in the same way.
  const char* key;
  const std::vector<Der>* set;
};
// Holds pointers to the global vectors, not copies, so the table is valid before loadCorpus fills
// them. "all" is the union of the two sets before it.
const DecodeSet kDecodeSets[] = {{"roots", &gRoots}, {"pkits", &gPkits}, {"all", &gCorpus}};

void registerDecodeOnly() {
  for (const DecodeSet& d : kDecodeSets) {
    // A pass over an empty set would time nothing. Without a registered benchmark there is no
    // result under its name, and printDecodeOnly skips the set.
    if (d.set->empty()) continue;
    benchmark::RegisterBenchmark((std::string("BM_DecodeOnly/") + d.key).c_str(), BM_DecodeOnly, d.set)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark((std::string("BM_MbedBare/") + d.key).c_str(), BM_MbedBare, d.set)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
  }
}

// The last argument turns on the reading of reason codes, so the time per entry includes them. One
// iteration is one whole CRL.
void BM_ServiceCrl(benchmark::State& state, const ServiceCrl* crl) {
  CX509& x = ourObject();
  for (auto _ : state) keep(decodeOurCrl(x, crl->der, true));
}

// Mbed TLS leaves the entry extensions undecoded, so this side does less work per entry than
// BM_ServiceCrl.
void BM_ServiceCrlMbed(benchmark::State& state, const ServiceCrl* crl) {
  for (auto _ : state) keep(decodeMbedCrl(crl->der));
}

void registerServiceCrls() {
  // The vector is complete before the loop takes the address of its elements for the benchmarks.
  gServiceCrls = IssueServiceCrls({1000, 10000, 100000});
  CX509& x = ourObject();
  for (const ServiceCrl& c : gServiceCrls) {
    uint32_t entries = 0;
    if (x.DecodeCRL(c.der.data(), static_cast<uint32_t>(c.der.size())) == 0) {
      x.CRLGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, &entries, nullptr);
    }
    // Pushed for a refused CRL too, as 0, to keep the indexes of the two vectors in step.
    gServiceCrlEntries.push_back(entries);
    // The name carries the number of revocations asked for, not the entries counted.
    // printServiceCrls builds the same key from the same field.
    const std::string n = std::to_string(c.revocations);
    benchmark::RegisterBenchmark(("BM_ServiceCrl/" + n).c_str(), BM_ServiceCrl, &c)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(("BM_ServiceCrlMbed/" + n).c_str(), BM_ServiceCrlMbed, &c)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
  }
  std::printf("service CRLs:");
  for (size_t i = 0; i < gServiceCrls.size(); ++i) {
    // A comma follows each CRL but the last, which ends the line and adds a blank one.
    std::printf(" %u entries (%zu octets)%s", gServiceCrlEntries[i], gServiceCrls[i].der.size(),
                i + 1 < gServiceCrls.size() ? "," : "\n\n");
  }
  if (gServiceCrls.empty()) std::printf(" none made\n\n");
}

// Octets of heap at the top of f over what was in use before it.
template <class F>
int64_t peakOf(F f) {
  // Whatever f needs should be built inside f. An object made earlier may already own buffers, and
  // those would be missing from the figure. What f frees before it returns does not lower the
  // result, since the highest level is kept.
  StartPeak();
  f();
  return StopPeak();
}

void BM_CRL_CX509(benchmark::State& state) {
  CX509& x = ourObject();
  // Leaves the reason codes unread, as does the libcrypto side, so that both read the issuer and
  // each entry's serial and date.
  for (auto _ : state) keep(decodeOurCrl(x, gCrl));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(gCrlEntries));
}

void BM_CRL_libcrypto(benchmark::State& state) {
  for (auto _ : state) keep(decodeLibcryptoCrl(memoryBio(), gCrl));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(gCrlEntries));
}

// One hostile certificate or its subjectAltName twin of the same size, every field read.
void BM_Hostile(benchmark::State& state, const Der* der) {
  // The same function is registered for the hostile certificate and for its twin; only the pointer
  // differs, so the ratio compares equal work by the caller.
  CX509& x = ourObject();
  for (auto _ : state) keep(decodeOurs(x, *der));
}

// The same with a fresh object each time: nothing kept from an earlier decode.
void BM_HostileCold(benchmark::State& state, const Der* der) {
  for (auto _ : state) {
    // Building and destroying the object falls inside the timed loop, so a cold time includes its
    // first allocations and their release.
    auto x = std::make_unique<CX509>();
    keep(decodeOurs(*x, *der));
  }
}

void registerHostile() {
  gHostile = BuildHostileSet();
  for (const HostilePair& h : gHostile) {
    // Four names are registered for each pair, warm and cold for both certificates. printHostile
    // needs all four results and drops the row if a filter removed one.
    benchmark::RegisterBenchmark(("BM_Hostile/" + h.key).c_str(), BM_Hostile, &h.hostile)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(("BM_HostileAltNames/" + h.key).c_str(), BM_Hostile, &h.altNames)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(("BM_HostileCold/" + h.key).c_str(), BM_HostileCold, &h.hostile)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(("BM_HostileColdAltNames/" + h.key).c_str(), BM_HostileCold, &h.altNames)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
  }
}

// Allocations per decode of one corpus pass, after one warm-up pass.
template <class F>
double allocationsPerDecode(F decodeAll, size_t decodes) {
  // Lets reused objects and buffers reach their full size first, so that their one-time growth is
  // not counted.
  decodeAll();
  const uint64_t before = AllocationCount();
  constexpr int kPasses = 5;
  for (int i = 0; i < kPasses; ++i) decodeAll();
  // Five passes over 200 certificates are 1,000 decodes, so 1,500 counted calls give 1.5. The
  // counter covers the whole program, so nothing else may allocate between the two readings.
  return static_cast<double>(AllocationCount() - before) / (kPasses * static_cast<double>(decodes));
}

// Each hostile certificate against its twin: decoded at all, sizes, times warm (the object
// reused) and cold (a fresh object), the ratios, and the peak heap of a cold decode with
// every field read.
void printHostile(const std::map<std::string, double>& nanoseconds) {
  bool header = false;
  double worstCold = 0, worstPeak = 0;
  for (const HostilePair& h : gHostile) {
    const auto a = nanoseconds.find("BM_Hostile/" + h.key);
    const auto b = nanoseconds.find("BM_HostileAltNames/" + h.key);
    const auto c = nanoseconds.find("BM_HostileCold/" + h.key);
    const auto d = nanoseconds.find("BM_HostileColdAltNames/" + h.key);
    if (a == nanoseconds.end() || b == nanoseconds.end() || c == nanoseconds.end() || d == nanoseconds.end()) {
      continue;
    }
    if (!header) {
      std::printf("\nhostile lists against subjectAltName certificates of the same size (goal within 10x cold),\n"
                  "peak heap of a cold decode with every field read (goal at most 8x the size + %lld):\n",
                  static_cast<long long>(kPeakConstant));
      header = true;
    }
    bool decodes = true;
    // The object is built inside the lambda, so its buffers start from nothing and are all
    // counted. The result of the decode goes out through `decodes`.
    const int64_t peak = peakOf([&] {
      CX509 x;
      decodes = decodeOurs(x, h.hostile);
    });
    // The twin is decoded outside the peak measurement, only to confirm that it is accepted. A
    // refused twin would make the ratio meaningless, and the row is marked for it.
    CX509& x = ourObject();
    decodes = decodes && decodeOurs(x, h.altNames);
    const double size = static_cast<double>(h.hostile.size());
    // Both times are for a single decode, so they divide without scaling.
    const double cold = c->second / d->second;
    // The constant is taken off before the division, and a peak below it counts as 0 rather than
    // as negative. A peak of 165,536 octets for a certificate of 20,000 gives (165,536 - 65,536) /
    // 20,000 = 5.00.
    const double peakRatio = static_cast<double>(std::max<int64_t>(peak - kPeakConstant, 0)) / size;
    worstCold = std::max(worstCold, cold);
    worstPeak = std::max(worstPeak, peakRatio);
    // Times arrive in nanoseconds and are divided by 1e6 for milliseconds. The remark at the end
    // of a row only flags it: its figures have already entered the worst values.
    std::printf("  %-26s %8zu octets  warm %8.3f ms (altNames %8.3f, ratio %5.2f)  cold %8.3f ms (altNames %8.3f,"
                " ratio %5.2f)  peak %9lld octets (%.2fx)%s\n",
                h.name.c_str(), h.hostile.size(), a->second / 1e6, b->second / 1e6, a->second / b->second,
                c->second / 1e6, d->second / 1e6, cold, static_cast<long long>(peak), peakRatio,
                decodes && h.hostile.size() == h.altNames.size() ? "" : "  (not decoded or sizes differ)");
  }
  // Without a printed row the worst values are still 0 and would pass as met, so the goals are
  // added only when something was measured.
  if (header) {
    gGoals.push_back({"hostile cold / twin", worstCold, 10, "%.2f"});
    gGoals.push_back({"hostile peak - constant / size", worstPeak, 8, "%.2f"});
  }
}

// The decode alone against Mbed TLS's bare parse, per set, and its allocations.
void printDecodeOnly(const std::map<std::string, double>& nanoseconds) {
  double worst = 0;
  bool any = false;
  std::printf("\nCX509::Decode alone against Mbed TLS's bare mbedtls_x509_crt_parse_der, per certificate"
              " (goal at most 0.9):\n");
  for (const DecodeSet& d : kDecodeSets) {
    const auto a = nanoseconds.find(std::string("BM_DecodeOnly/") + d.key);
    const auto b = nanoseconds.find(std::string("BM_MbedBare/") + d.key);
    if (a == nanoseconds.end() || b == nanoseconds.end() || d.set->empty()) continue;
    const double n = static_cast<double>(d.set->size());
    // Both times cover one pass over the same set, so the set size cancels out. It is needed only
    // for the figures per certificate.
    const double ratio = a->second / b->second;
    // The goal is held against the slowest set, so a good average over the whole corpus cannot
    // hide a poor result on one part.
    worst = std::max(worst, ratio);
    any = true;
    std::printf("  %-6s %4zu certificates  CX509 %7.0f ns  Mbed TLS %7.0f ns  ratio %.3f\n", d.key, d.set->size(),
                a->second / n, b->second / n, ratio);
  }
  if (!any) return;
  CX509& x = ourObject();
  // Counted over the full corpus whichever sets were timed, and with no accessor called, so what
  // an accessor might allocate stays out.
  const double allocations = allocationsPerDecode(
      [&] {
        for (const Der& d : gCorpus) x.Decode(d.data(), static_cast<uint32_t>(d.size()));
      },
      gCorpus.size());
  const double mbedAllocations =
      allocationsPerDecode([&] { for (const Der& d : gCorpus) mbedBare(d); }, gCorpus.size());
  std::printf("  allocations per decode of a reused object: CX509 %.2f, Mbed TLS %.2f (goal at most 1)\n",
              allocations, mbedAllocations);
  gGoals.push_back({"decode alone / Mbed TLS", worst, 0.9, "%.3f"});
  gGoals.push_back({"allocations per decode", allocations, 1, "%.2f"});
}

// The service's CRLs: time per entry (every entry and its reason code read), against Mbed
// TLS's parse, and the peak heap of a decode with every entry read.
void printServiceCrls(const std::map<std::string, double>& nanoseconds) {
  double worstTime = 0, worstPeak = 0;
  bool any = false;
  for (size_t i = 0; i < gServiceCrls.size(); ++i) {
    const ServiceCrl& c = gServiceCrls[i];
    const std::string n = std::to_string(c.revocations);
    const auto a = nanoseconds.find("BM_ServiceCrl/" + n);
    const auto b = nanoseconds.find("BM_ServiceCrlMbed/" + n);
    // The last condition also protects the divisions by `entries` below.
    if (a == nanoseconds.end() || b == nanoseconds.end() || gServiceCrlEntries[i] == 0) continue;
    if (!any) {
      std::printf("\nthe PKI service's CRLs, per entry with its reason code read (goal at most 50 ns), peak heap of"
                  " a decode\nwith every entry read (goal at most 4x the CRL's size + %lld):\n",
                  static_cast<long long>(kPeakConstant));
      any = true;
    }
    const double entries = gServiceCrlEntries[i];
    // Here too the object is local to the lambda, so the peak includes everything it holds for the
    // whole CRL.
    int64_t peak = peakOf([&] {
      CX509 x;
      decodeOurCrl(x, c.der, true);
    });
    const double size = static_cast<double>(c.der.size());
    const double peakRatio = static_cast<double>(std::max<int64_t>(peak - kPeakConstant, 0)) / size;
    // One iteration is one CRL, so the time is divided by its entries: 4 ms for 100,000 entries is
    // 40 ns each. The worst size decides, which exposes a cost per entry that grows with the list.
    worstTime = std::max(worstTime, a->second / entries);
    worstPeak = std::max(worstPeak, peakRatio);
    std::printf("  %6u entries %9zu octets  CX509 %6.1f ns  Mbed TLS %6.1f ns  peak %10lld octets (%.2fx)\n",
                gServiceCrlEntries[i], c.der.size(), a->second / entries, b->second / entries,
                static_cast<long long>(peak), peakRatio);
  }
  if (any) {
    gGoals.push_back({"service CRL ns per entry", worstTime, 50, "%.1f"});
    gGoals.push_back({"service CRL peak - constant / size", worstPeak, 4, "%.2f"});
  }
}

// The last line: every goal, the worst figure of each, and whether all are met.
void printGoals() {
  std::string line;
  bool met = true;
  for (const Goal& g : gGoals) {
    char value[32], bound[32];
    std::snprintf(value, sizeof value, g.format, g.value);
    std::snprintf(bound, sizeof bound, "%g", g.bound);
    // The separator is put in front of each goal except the first, so the line needs no trimming
    // at the end.
    line += (line.empty() ? "" : "; ") + g.what + " " + value + " (goal " + (g.atLeast ? ">= " : "<= ") + bound + ")";
    // One missed goal turns `met` false for good, while the loop goes on so that the line still
    // lists the rest.
    met = met && (g.atLeast ? g.value >= g.bound : g.value <= g.bound);
  }
  if (!line.empty()) std::printf("\ngoals: %s: %s\n", met ? "all met" : "NOT all met", line.c_str());
}

void loadCorpus() {
  std::vector<Der> all = LoadFolder(kRootsDir);
  // Marks where the roots end: entries with a lower index came from the roots folder, the later
  // ones from PKITS. The order of `all` must stay as loaded for the split below to hold.
  const size_t roots = all.size();
  for (Der& der : LoadFolder(std::string(kVectorsDir) + "/PKITS_data/certs")) all.push_back(std::move(der));
  // Refusals by CX509, OpenSSL and Mbed TLS, in that order. A certificate refused by two of them
  // is counted in both, so the three can add up to more than the certificates left out.
  size_t refused[3] = {0, 0, 0};
  CX509& x = ourObject();
  for (size_t i = 0; i < all.size(); ++i) {
    const Der& der = all[i];
    // The three decoders run on every certificate, whatever the others said, so that each count of
    // refusals is complete.
    const bool ours = decodeOurs(x, der);
    const bool libcrypto = decodeLibcrypto(memoryBio(), der);
    const bool mbed = decodeMbed(der);
    refused[0] += !ours;
    refused[1] += !libcrypto;
    refused[2] += !mbed;
    if (ours && libcrypto && mbed) {
      // Only certificates accepted by all three are timed. Otherwise a decoder that gives up early
      // would look faster than one that does the work.
      gCorpus.push_back(der);
      (i < roots ? gRoots : gPkits).push_back(der);
    }
  }
  std::printf("corpus: %zu roots + %zu PKITS certificates; refused by CX509 %zu, OpenSSL %zu, "
              "Mbed TLS %zu; %zu accepted by all three\n",
              roots, all.size() - roots, refused[0], refused[1], refused[2], gCorpus.size());
  gCrl = LoadPem(std::string(kVectorsDir) + "/custom/crl_almost_10k.pem");
  // Counts the entries once, outside any timing. A refused CRL leaves gCrlEntries at 0.
  if (!gCrl.empty() && x.DecodeCRL(gCrl.data(), static_cast<uint32_t>(gCrl.size())) == 0) {
    x.CRLGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, &gCrlEntries, nullptr);
  }
  std::printf("CRL: %u entries\n\n", gCrlEntries);
}

}  // namespace

int main(int argc, char** argv) {
  initializeInterleaved(argc, argv);
  loadCorpus();
  // Later figures are divided by the corpus size, so an empty corpus ends the program before
  // anything is registered.
  if (gCorpus.empty()) {
    std::fprintf(stderr, "cert_decode: no certificate of the corpus decodes with all three\n");
    return 1;
  }
  // Used inside a function, the macro registers the benchmark when control reaches it, which is
  // why these lines can follow loadCorpus and depend on its results.
  BENCHMARK(BM_CX509)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
  BENCHMARK(BM_libcrypto)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
  BENCHMARK(BM_mbed)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
  if (gCrlEntries != 0) {
    BENCHMARK(BM_CRL_CX509)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
    BENCHMARK(BM_CRL_libcrypto)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
  }
  // Has to come after loadCorpus as well, since it leaves out sets that are empty at this moment.
  registerDecodeOnly();
  registerServiceCrls();
  registerHostile();
  SummaryReporter reporter;
  // Returns after the last run. The results are then in reporter.nanoseconds under the benchmark
  // names, where the print functions look them up.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printHostile(reporter.nanoseconds);
  printDecodeOnly(reporter.nanoseconds);
  printServiceCrls(reporter.nanoseconds);

  const double n = static_cast<double>(gCorpus.size());
  CX509& x = ourObject();
  // Warm counts over the same corpus for the three decoders, taken after the timed runs so that
  // the counting passes do not disturb them.
  const double allocOurs = allocationsPerDecode([&] { for (const Der& d : gCorpus) decodeOurs(x, d); }, gCorpus.size());
  const double allocLibcrypto =
      allocationsPerDecode([&] { for (const Der& d : gCorpus) decodeLibcrypto(memoryBio(), d); }, gCorpus.size());
  const double allocMbed = allocationsPerDecode([&] { for (const Der& d : gCorpus) decodeMbed(d); }, gCorpus.size());

  // Turns the time of a corpus pass into one per certificate. A benchmark that did not run gives
  // 0, which the test below takes as absent.
  auto perCert = [&](const char* name) {
    auto it = reporter.nanoseconds.find(name);
    return it == reporter.nanoseconds.end() ? 0.0 : it->second / n;
  };
  const double ours = perCert("BM_CX509");
  const double libcrypto = perCert("BM_libcrypto");
  const double mbed = perCert("BM_mbed");
  if (ours == 0 || libcrypto == 0 || mbed == 0) {  // filtered out by --benchmark_filter
    printGoals();
    return 0;
  }
  std::printf("\nper certificate (%zu certificates), allocations per decode after warm-up:\n", gCorpus.size());
  std::printf("  CX509::Decode + accessors  %9.0f ns  %6.1f allocations\n", ours, allocOurs);
  std::printf("  OpenSSL d2i_X509 + same   %9.0f ns  %6.1f allocations\n", libcrypto, allocLibcrypto);
  std::printf("  Mbed TLS parse_der         %9.0f ns  %6.1f allocations\n", mbed, allocMbed);
  std::printf("  CX509 / Mbed TLS     %.3f  (goal below 1.0)\n", ours / mbed);
  std::printf("  OpenSSL / CX509      %.1f  (goal at least 50)\n", libcrypto / ours);
  gGoals.push_back({"decode + accessors / Mbed TLS", ours / mbed, 1, "%.3f"});
  // The ratio is turned round here, OpenSSL over CX509, so larger is better and the goal is marked
  // as a lower bound: 100,000 ns against 1,600 ns gives 62.5, which meets 50.
  gGoals.push_back({"OpenSSL / decode + accessors", libcrypto / ours, 50, "%.1f", true});
  // Both names are checked first because operator[] would insert a missing one with the value 0.
  // The figures of this CRL are printed only and add no goal to the last line.
  if (gCrlEntries != 0 && reporter.nanoseconds.count("BM_CRL_CX509") != 0 &&
      reporter.nanoseconds.count("BM_CRL_libcrypto") != 0) {
    const double crlOurs = reporter.nanoseconds["BM_CRL_CX509"] / gCrlEntries;
    const double crlLibcrypto = reporter.nanoseconds["BM_CRL_libcrypto"] / gCrlEntries;
    // The pass is a single CRL, so the divisor is 1 and the result is allocations per CRL, not per
    // entry.
    const double crlAllocs = allocationsPerDecode([&] { decodeOurCrl(x, gCrl); }, 1);
    std::printf("\nCRL of %u entries, per entry:\n", gCrlEntries);
    std::printf("  CX509::DecodeCRL + entries  %7.1f ns  (%.1f allocations per CRL)\n", crlOurs, crlAllocs);
    std::printf("  OpenSSL d2i_X509_CRL        %7.1f ns\n", crlLibcrypto);
    std::printf("  OpenSSL / CX509             %.1f\n", crlLibcrypto / crlOurs);
  }
  printGoals();
  return 0;
}
