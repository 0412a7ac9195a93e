#ifndef VRIQ_CA_DEFAULT_CERTS_DEFAULT_RUN_H
#define VRIQ_CA_DEFAULT_CERTS_DEFAULT_RUN_H

// What one run of the default-certificate forms works with, made once by prepareRun and
// read by every certificate of the run: the server as the directory names it, the CA, the
// validity window, the key size and public key flags, and the two extension arguments.
//
// Certificate names ("IP AG 10\.1\.2\.3") carry their dots escaped; the key material object
// is that name, " - " and the server's typeless name; subjects are
// ".CN=<address or DNS name>.O=<tree>" with the bare tree name (not the stored ".TREE."
// form), so that the O= value is the tree's name and compares equal to what the service
// issued.

#include <cstdint>
#include <string>

#include "core/context/vriq.h"

namespace vriq::ca {

inline constexpr uint32_t kDefaultCreateAll = 0x1;      // make every certificate anew
inline constexpr uint32_t kDefaultKeepExisting = 0x2;   // never replace an existing object
inline constexpr uint32_t kDefaultSkipSSLIP = 0x20;     // all-addresses form
inline constexpr uint32_t kDefaultSkipSSLDNS = 0x40;    // all-addresses form
inline constexpr uint32_t kDefaultAskSSLIP = 0x100;     // single-address form
inline constexpr uint32_t kDefaultAskSSLDNS = 0x200;    // single-name form

inline constexpr char16_t kSSLCertificateIP[] = u"SSL CertificateIP";
inline constexpr char16_t kSSLCertificateDNS[] = u"SSL CertificateDNS";

struct DefaultRun {
  DefaultRun() = default;
  DefaultRun(const DefaultRun&) = delete;  // the extension arguments point into the run
  DefaultRun& operator=(const DefaultRun&) = delete;

  uint32_t flags = 0;
  char16_t serverDN[256] = {};   // as the directory names the server
  char16_t typelessDN[256] = {};
  char16_t caDN[256] = {};
  char16_t caHostDN[256] = {};
  std::u16string treeName;       // bare: "ACME"
  uint32_t now = 0;              // the CA host's clock less two hours
  uint32_t validFrom = 0, validTo = 0;
  uint32_t hostCAState = 0;      // the CA host's CA state word, for StoreCert
  uint32_t publicKeyFlags = 0;
  uint32_t keySize = 0;

  uint8_t usageBits[2] = {0xA0, 0x00};  // digitalSignature, keyEncipherment
  VRIQ_Extension keyUsage{};
  std::u16string altNameText;           // "." + server DN
  VRIQ_AltName altName{};
  VRIQ_ExtAltNames altNames{};

  // The chain is stored by the library only when the service leaves it to the caller.
  bool storesChain() const { return (publicKeyFlags & 0x2) == 0; }
};

// One certificate to make: its escaped name, its key material object and subject, and the
// address and DNS name its record carries (NULL: none).
struct DefaultCertificate {
  char16_t name[514] = {};
  std::u16string kmo;
  std::u16string subject;
  const char16_t* ipAddress = nullptr;
  const char16_t* dnsName = nullptr;
};

// Common preparation of the three forms; any failure is returned as it came. withCAInfo:
// read the CA's CRL configurations (their count is what the checks look at).
[[nodiscard]] int32_t prepareRun(VRIQ& v, uint32_t flags, const char16_t* serverDN, bool withCAInfo, DefaultRun& r);

// Fills c for a certificate: prefix ("IP AG " or "DNS AG ") and value give the name (value
// NULL: the prefix is the whole name), subjectValue the CN of the subject.
[[nodiscard]] int32_t describeCertificate(const DefaultRun& r, const char16_t* prefix, const char16_t* value,
                                          const char16_t* subjectValue, DefaultCertificate& c);

// The results of making one certificate: its creation, and the storing of its chain when
// that ran (0 otherwise).
struct MadeCertificate {
  int32_t created = 0;
  int32_t stored = 0;
  int32_t result() const { return created != 0 ? created : stored; }
};

// Creates the certificate and stores its chain. With a record, one is appended to
// mAdditionalCertificates first, its retCode the result; the return value is then
// VRIQ_ERR_NO_MEMORY when the record cannot be had, else 0.
[[nodiscard]] int32_t makeCertificate(VRIQ& v, const DefaultRun& r, const DefaultCertificate& c, bool record,
                                      MadeCertificate& made);

// The waits of StoreCert: before the storing and before its one retry. Tests put a wait of
// their own (NULL puts the real one back); the previous one is returned.
using StoreWait = void (*)(uint32_t seconds);
StoreWait setStoreWait(StoreWait wait);

}  // namespace vriq::ca

#endif
