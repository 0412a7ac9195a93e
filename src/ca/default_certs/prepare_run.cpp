// The preparation every default-certificate form makes before its first certificate: the
// server as the directory names it, the extension arguments, the CA with its host, the
// validity window from the host's clock and limits, the key size and public key flags.

#include <cstring>

#include "core/context/directory_context.h"
#include "core/pki_requests/directory_steps.h"
#include "ca/default_certs/default_run.h"
#include "core/session/names.h"
#include "kvr/zqc.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace vriq::ca {

namespace {

constexpr uint32_t kClockMargin = 7200;              // two hours before the host's clock
constexpr uint64_t kLifetime = 63072000;             // 730 days
constexpr uint32_t kServerInfoType = 3;
constexpr uint32_t kKeyAlgorithmRSA = 1;
constexpr uint32_t kLargestKeySize = 2048;
constexpr uint32_t kOperationalCA = 1;
constexpr uint32_t kFlagsRequestSigned = 0x1114;     // a request, signed by the CA's host
constexpr uint32_t kFlagsIssuedHere = 0x1122;        // the server's own CA issues

// "." + tree + "." as the context keeps it, without its dots.
std::u16string bareTreeName(const char16_t* stored) {
  std::u16string tree(stored);
  if (!tree.empty() && tree.front() == u'.') tree.erase(0, 1);
  if (!tree.empty() && tree.back() == u'.') tree.pop_back();
  return tree;
}

// A typed name whose last component is "T=tree" ends with the tree; without its types that
// mark is gone, so the typeless form gets the trailing "." that says the same.
int32_t keepEndingWithTree(const char16_t* typed, char16_t (&typeless)[256]) {
  const size_t n = SEC_unilen(typed), m = SEC_unilen(typeless);
  if (n == 0 || typed[n - 1] == u'.' || m == 0 || typeless[m - 1] == u'.') return 0;
  size_t last = n;
  while (last > 0 && typed[last - 1] != u'.') --last;
  if (!((typed[last] == u'T' || typed[last] == u't') && typed[last + 1] == u'=')) return 0;
  if (m + 2 > 256) return VRIQ_ERR_BAD_PARAMETER;
  typeless[m] = u'.';
  typeless[m + 1] = 0;
  return 0;
}

// Talks to the server, names it as the directory does and keeps the typed base.
int32_t nameServer(VRIQ& v, const char16_t* serverDN, DefaultRun& r) {
  const auto c = vriq::dirContext(v.mContext);
  int32_t rc = ZQCConnectToServerByName(c, serverDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(c);
  if (rc == 0) rc = ZQCSetContextBaseDN(c, v.mTreeName, DelimsTyped);
  if (rc == 0) rc = ZQCGetServerName(c, r.serverDN, sizeof r.serverDN, nullptr, 0);
  if (rc != 0) return rc;
  r.serverDN[255] = 0;
  rc = VRIQ::StripTypesFromDN(r.serverDN, r.typelessDN);
  if (rc == 0) rc = keepEndingWithTree(r.serverDN, r.typelessDN);
  return rc;
}

void buildExtensions(DefaultRun& r) {
  r.keyUsage = VRIQ_Extension{0, sizeof r.usageBits, r.usageBits};
  r.altNameText = u".";
  r.altNameText += r.serverDN;
  const auto bytes = static_cast<uint16_t>((r.altNameText.size() + 1) * sizeof(char16_t));
  r.altName = VRIQ_AltName{4, bytes, reinterpret_cast<const uint8_t*>(r.altNameText.c_str())};  // directoryName
  r.altNames = VRIQ_ExtAltNames{0, 1, &r.altName};
}

int32_t findCA(VRIQ& v, bool withCAInfo, DefaultRun& r) {
  const char16_t* ca = nullptr;
  int32_t rc = v.FindOrganizationalCA(&ca);
  if (rc == 0) rc = copyName(r.caDN, ca);
  if (rc == 0 && withCAInfo) (void)v.GetCAInfo(r.caDN, nullptr);  // fills the CRL configuration count
  const char16_t* host = nullptr;
  if (rc == 0) rc = v.GetHostServerDN(r.caDN, &host);
  if (rc == 0) rc = copyName(r.caHostDN, host);
  return rc;
}

// The window: from the later of the host's limit and now, to the earlier of its limit and
// now + 730 days. One that does not open is refused here, before anything is sent.
int32_t validityWindow(VRIQ& v, DefaultRun& r) {
  uint32_t clock = 0;
  int32_t rc = v.GetServerUTCTime(r.caHostDN, &clock);
  if (rc == 0) rc = v.GetServerInfo(r.caHostDN, kServerInfoType);
  if (rc != 0) return rc;
  r.now = clock > kClockMargin ? clock - kClockMargin : 0;
  r.hostCAState = v.CAOperational();
  const uint64_t end = uint64_t(r.now) + kLifetime;
  r.validFrom = v.MaxValidFromTime() > r.now ? v.MaxValidFromTime() : r.now;
  r.validTo = end < v.MaxValidToTime() ? uint32_t(end) : v.MaxValidToTime();
  return r.validTo > r.validFrom ? 0 : VRIQ_ERR_BAD_PARAMETER;
}

int32_t serverKeys(VRIQ& v, DefaultRun& r) {
  int32_t rc = v.GetServerInfo(r.serverDN, kServerInfoType);
  if (rc != 0) return rc;
  r.publicKeyFlags = v.CAOperational() == kOperationalCA ? kFlagsIssuedHere : kFlagsRequestSigned;
  uint32_t size = 0;
  rc = v.GetMaxKeyEncryptKeySize(kKeyAlgorithmRSA, &size);
  if (rc == 0) r.keySize = size < kLargestKeySize ? size : kLargestKeySize;
  return rc;
}

}  // namespace

int32_t prepareRun(VRIQ& v, uint32_t flags, const char16_t* serverDN, bool withCAInfo, DefaultRun& r) {
  if (serverDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  r.flags = flags;
  r.treeName = bareTreeName(v.mTreeName);
  int32_t rc = nameServer(v, serverDN, r);
  if (rc == 0) buildExtensions(r);
  if (rc == 0) rc = findCA(v, withCAInfo, r);
  if (rc == 0) rc = validityWindow(v, r);
  if (rc == 0) rc = serverKeys(v, r);
  return rc;
}

int32_t describeCertificate(const DefaultRun& r, const char16_t* prefix, const char16_t* value,
                            const char16_t* subjectValue, DefaultCertificate& c) {
  int32_t rc = vriq::pki::joinName(c.name, {prefix, value});
  if (rc == 0) rc = escapeDots(c.name, sizeof c.name / sizeof c.name[0]);
  if (rc != 0) return rc;
  c.kmo = c.name;
  c.kmo += u" - ";
  c.kmo += r.typelessDN;
  c.subject = u".CN=";
  c.subject += subjectValue;
  c.subject += u".O=";
  c.subject += r.treeName;
  return 0;
}

}  // namespace vriq::ca
