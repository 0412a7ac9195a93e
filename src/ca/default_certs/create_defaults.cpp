// The default certificates of a server: for all of its addresses and DNS names, or for one
// address or one DNS name. Each certificate made gets a record in mAdditionalCertificates
// (the SSL certificates of the single forms excepted) with the result of its creation, or
// of storing its chain when that ran.
//
// The form for all addresses goes on past failures of single addresses, names and
// certificates, returning the first; a failed overwrite check or allocation ends it.

#include <cstdlib>
#include <cstring>
#include <new>

#include "ca/default_certs/default_run.h"
#include "osa/no_memory.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace vriq::ca {

namespace {

constexpr size_t kRecordTextUnits = 257;  // 514 bytes, or the text's own size when longer
constexpr size_t kShortestAddress = 7;    // "1.1.1.1"
constexpr uint32_t kKeyTypeRSA = 1;
constexpr uint32_t kSignatureAlgorithm = 4;
constexpr uint32_t kPrivateKeyFlags = 7;

char16_t* recordText(const char16_t* text) {
  const size_t units = SEC_unilen(text) + 1;
  auto* copy = static_cast<char16_t*>(std::calloc(units > kRecordTextUnits ? units : kRecordTextUnits, 2));
  if (copy != nullptr) std::memcpy(copy, text, units * sizeof(char16_t));
  return copy;
}

// A zeroed record with copies of the texts, at the tail of the list; NULL without memory.
VRIQ_CertificateName* appendRecord(VRIQ& v, const DefaultCertificate& c) {
  auto* record = new (std::nothrow) VRIQ_CertificateName{};
  if (record == nullptr) return nullptr;
  record->certificateName = recordText(c.name);
  if (c.ipAddress != nullptr) record->IPAddress = recordText(c.ipAddress);
  if (c.dnsName != nullptr) record->DNSName = recordText(c.dnsName);
  if (record->certificateName == nullptr || (c.ipAddress != nullptr && record->IPAddress == nullptr) ||
      (c.dnsName != nullptr && record->DNSName == nullptr)) {
    std::free(record->certificateName);
    std::free(record->IPAddress);
    std::free(record->DNSName);
    delete record;
    return nullptr;
  }
  VRIQ_CertificateName** tail = &v.mAdditionalCertificates;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = record;
  ++v.mNumberOfAdditionalCertificates;
  return record;
}

void noteFailure(int32_t& result, int32_t rc) {
  if (result == 0 && rc != 0) result = rc;
}

// One certificate through its overwrite check. ssl: the SSL check against the CA; the
// failure of either check is returned, as is a record that cannot be had; *counted gets
// what the run counts: the creation's result, and for SSL certificates the storing's too.
int32_t checkedCertificate(VRIQ& v, const DefaultRun& r, const DefaultCertificate& c, bool ssl, int32_t* counted) {
  *counted = 0;
  uint8_t create = 0;
  int32_t rc = ssl ? v.SSLOverwriteCheck(r.flags, r.serverDN, c.kmo.c_str(), r.caDN, c.subject.c_str(), c.name,
                                         r.now, &create)
                   : v.AGOverwriteCheck(r.flags, r.serverDN, c.kmo.c_str(), c.name, r.now, &create);
  if (rc != 0 || create == 0) return rc;
  MadeCertificate made;
  rc = makeCertificate(v, r, c, true, made);
  *counted = ssl ? made.result() : made.created;
  return rc;
}

// The address's DNS names (steps for the address selected last).
int32_t dnsNamesOf(VRIQ& v, const DefaultRun& r, uint32_t index, const char16_t* address, uint16_t names,
                   int32_t& result) {
  for (uint16_t j = 0; j < names; ++j) {
    const char16_t* found = nullptr;
    int32_t rc = v.GetServerDNSName(j, &found);
    if (rc != 0) {
      noteFailure(result, rc);
      continue;
    }
    if (found == nullptr || found[0] == 0) continue;
    char16_t name[256] = {};
    if (SEC_unilen(found) >= 256) {
      noteFailure(result, VRIQ_ERR_BAD_PARAMETER);
      continue;
    }
    SEC_unicpy(name, found);
    DefaultCertificate ag;
    rc = describeCertificate(r, u"DNS AG ", name, name, ag);
    if (rc != 0) {
      noteFailure(result, rc);
      continue;
    }
    ag.ipAddress = address;
    ag.dnsName = name;
    int32_t counted = 0;
    rc = checkedCertificate(v, r, ag, false, &counted);
    if (rc != 0) return rc;
    noteFailure(result, counted);
    if (index != 0 || j != 0 || (r.flags & kDefaultSkipSSLDNS) != 0) continue;
    DefaultCertificate sslDns;
    rc = describeCertificate(r, kSSLCertificateDNS, nullptr, name, sslDns);
    if (rc != 0) return rc;
    sslDns.ipAddress = address;
    sslDns.dnsName = name;
    rc = checkedCertificate(v, r, sslDns, true, &counted);
    if (rc != 0) return rc;
    noteFailure(result, counted);
  }
  return 0;
}

// Whether an earlier address has the same text; address `index` is selected again after.
bool seenBefore(VRIQ& v, uint32_t index, const char16_t* address) {
  bool seen = false;
  for (uint32_t k = 0; k < index && !seen; ++k) {
    const char16_t* earlier = nullptr;
    seen = v.GetServerIPAddress(k, nullptr, nullptr, &earlier, nullptr) == 0 && earlier != nullptr &&
           SEC_uniicmp(earlier, address) == 0;
  }
  (void)v.GetServerIPAddress(index, nullptr, nullptr, nullptr, nullptr);
  return seen;
}

// The certificates of one address; a returned failure ends the run.
int32_t addressCertificates(VRIQ& v, const DefaultRun& r, uint32_t index, int32_t& result) {
  const char16_t* text = nullptr;
  uint16_t names = 0;
  int32_t rc = v.GetServerIPAddress(index, nullptr, nullptr, &text, &names);
  if (rc != 0 || text == nullptr) {
    noteFailure(result, rc != 0 ? rc : VRIQ_ERR_NO_DATA);
    return 0;
  }
  char16_t address[64] = {};
  SEC_unicpy(address, text);  // the context's address texts hold 64 units
  if (seenBefore(v, index, address) || SEC_unilen(address) < kShortestAddress) return 0;

  DefaultCertificate ag;
  rc = describeCertificate(r, u"IP AG ", address, address, ag);
  if (rc != 0) {
    noteFailure(result, rc);
    return 0;
  }
  ag.ipAddress = address;
  int32_t counted = 0;
  rc = checkedCertificate(v, r, ag, false, &counted);
  if (rc != 0) return rc;
  noteFailure(result, counted);

  if (index == 0 && (r.flags & kDefaultSkipSSLIP) == 0) {
    DefaultCertificate sslIp;
    rc = describeCertificate(r, kSSLCertificateIP, nullptr, address, sslIp);
    if (rc != 0) return rc;
    sslIp.ipAddress = address;
    rc = checkedCertificate(v, r, sslIp, true, &counted);
    if (rc != 0) return rc;
    noteFailure(result, counted);
  }

  rc = dnsNamesOf(v, r, index, address, names, result);
  if (rc != 0) return rc;

  // A first address without DNS name: its SSL DNS certificate names the address, made only
  // when there is none yet.
  if (index != 0 || (r.flags & kDefaultSkipSSLDNS) != 0 || names != 0) return 0;
  DefaultCertificate sslDns;
  rc = describeCertificate(r, kSSLCertificateDNS, nullptr, address, sslDns);
  if (rc != 0) return rc;
  sslDns.ipAddress = address;
  if (v.ObjectExists(sslDns.kmo.c_str()) == 0) return 0;
  MadeCertificate made;
  rc = makeCertificate(v, r, sslDns, true, made);
  if (rc == 0) noteFailure(result, made.result());
  return rc;
}

int32_t allAddresses(VRIQ& v, uint32_t flags, const char16_t* serverDN) {
  DefaultRun r;
  int32_t rc = prepareRun(v, flags, serverDN, true, r);
  uint32_t addresses = 0;
  if (rc == 0) rc = v.GetServerIPAndDNSInfo(r.serverDN, &addresses);
  if (rc != 0) return rc;
  int32_t result = 0;
  for (uint32_t i = 0; i < addresses && rc == 0; ++i) rc = addressCertificates(v, r, i, result);
  return rc != 0 ? rc : result;
}

// The SSL certificate of a single form, made without a record; *sslStatus as the form
// reports it.
int32_t singleSSL(VRIQ& v, const DefaultRun& r, const char16_t* certificateName, const char16_t* value,
                  int32_t* sslStatus, bool* ended) {
  *ended = false;
  DefaultCertificate ssl;
  int32_t rc = describeCertificate(r, certificateName, nullptr, value, ssl);
  uint8_t create = 0;
  if (rc == 0)
    rc = v.SSLOverwriteCheck(r.flags, r.serverDN, ssl.kmo.c_str(), r.caDN, ssl.subject.c_str(), ssl.name, r.now,
                             &create);
  *sslStatus = rc;
  if (rc != 0) {
    *ended = true;
    return rc;
  }
  if (create == 0) {
    *sslStatus = VRIQ_ERR_CERT_KEPT;
    return 0;
  }
  MadeCertificate made;
  rc = makeCertificate(v, r, ssl, false, made);
  *sslStatus = made.result();
  return made.result();
}

// dnsForm: value is a DNS name, else an address text.
int32_t oneValue(VRIQ& v, uint32_t flags, const char16_t* serverDN, const char16_t* value, bool dnsForm,
                 int32_t* sslStatus) {
  if (value == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  DefaultRun r;
  int32_t rc = prepareRun(v, flags, serverDN, false, r);
  DefaultCertificate ag;
  if (rc == 0) rc = describeCertificate(r, dnsForm ? u"DNS AG " : u"IP AG ", value, value, ag);
  if (rc != 0) return rc;
  (dnsForm ? ag.dnsName : ag.ipAddress) = value;
  uint8_t create = 0;
  rc = v.AGOverwriteCheck(flags, r.serverDN, ag.kmo.c_str(), ag.name, r.now, &create);
  if (rc != 0) return rc;
  int32_t result = 0;
  if (create != 0) {
    MadeCertificate made;
    rc = makeCertificate(v, r, ag, true, made);
    if (rc != 0) return rc;
    result = made.result();
  }
  if ((flags & (dnsForm ? kDefaultAskSSLDNS : kDefaultAskSSLIP)) == 0) return result;
  int32_t ssl = 0;
  bool ended = false;
  rc = singleSSL(v, r, dnsForm ? kSSLCertificateDNS : kSSLCertificateIP, value, &ssl, &ended);
  if (sslStatus != nullptr) *sslStatus = ssl;
  if (ended) return dnsForm ? rc : result;
  return ssl == VRIQ_ERR_CERT_KEPT ? result : rc;
}

}  // namespace

int32_t makeCertificate(VRIQ& v, const DefaultRun& r, const DefaultCertificate& c, bool record,
                        MadeCertificate& made) {
  VRIQ_CertificateName* node = nullptr;
  if (record && (node = appendRecord(v, c)) == nullptr) return VRIQ_ERR_NO_MEMORY;
  made.created = v.CreateServerCertificate(r.serverDN, r.caHostDN, c.name, kKeyTypeRSA, r.keySize,
                                           c.subject.c_str(), kSignatureAlgorithm, 0, r.validFrom, r.validTo,
                                           r.publicKeyFlags, kPrivateKeyFlags, &r.keyUsage, nullptr, &r.altNames,
                                           nullptr, nullptr);
  if (made.created == 0 && r.storesChain()) made.stored = v.StoreCert(r.hostCAState, r.caDN, r.serverDN, c.name);
  if (node != nullptr) node->retCode = made.result();
  return 0;
}

}  // namespace vriq::ca

int32_t VRIQ::CreateDefaultCertificates(uint32_t flags, const char16_t* serverDN, uint32_t* count) {
  FreeAdditionalCertificates();
  const int32_t rc =
      vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return vriq::ca::allAddresses(*this, flags, serverDN); });
  if (count != nullptr) *count = mNumberOfAdditionalCertificates;
  return rc;
}

int32_t VRIQ::CreateDefaultCertificates(uint32_t flags, const char16_t* serverDN, const char16_t* ipAddress,
                                        uint32_t* count, int32_t* sslStatus) {
  if (sslStatus != nullptr) *sslStatus = 0;
  const int32_t rc = vriq::noMemoryAs(
      VRIQ_ERR_NO_MEMORY, [&] { return vriq::ca::oneValue(*this, flags, serverDN, ipAddress, false, sslStatus); });
  if (count != nullptr) *count = mNumberOfAdditionalCertificates;
  return rc;
}

int32_t VRIQ::CreateDefaultCertificates(uint32_t flags, const char16_t* serverDN, const char16_t* dnsName,
                                        int32_t* sslStatus, uint32_t* count) {
  if (sslStatus != nullptr) *sslStatus = 0;
  const int32_t rc = vriq::noMemoryAs(
      VRIQ_ERR_NO_MEMORY, [&] { return vriq::ca::oneValue(*this, flags, serverDN, dnsName, true, sslStatus); });
  if (count != nullptr) *count = mNumberOfAdditionalCertificates;
  return rc;
}

VRIQ_CertificateName* VRIQ::AdditionalCertificate(uint32_t index) {
  VRIQ_CertificateName* n = mAdditionalCertificates;
  for (uint32_t i = 0; i < index && n != nullptr; ++i) n = n->next;
  return n;
}
