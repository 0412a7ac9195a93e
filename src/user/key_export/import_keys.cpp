// PKCS#12 imports: the toolkit decodes the file under the caller's password into a key of
// a crypto-services context of the call, its certificate and chain; the Write Key methods
// wrap the key under the session key of the connection and hand all of it to the service.

#include <new>
#include <string>
#include <vector>

#include "core/context/directory_context.h"
#include "core/pki_requests/directory_steps.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "user/key_export/key_export.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"

namespace {

using vriq::user::CryptoSession;
using vriq::user::kNoKey;

// What a decode gave, the chain block built from it, and the crypto-services context the
// key lives in.
struct Decoded {
  CryptoSession crypto;
  uint32_t key = kNoKey;
  const uint8_t* extra = nullptr;
  uint32_t extraLength = 0;
  const uint8_t* certificate = nullptr;
  uint32_t certificateLength = 0;
  uint32_t chainCount = 0;
  std::vector<uint8_t> chain;  // host-order chain block
  uint32_t chainLength = 0;
  std::vector<uint8_t> file;  // the caller's data, copied
};

// Common steps: a fresh PKCS#12 context for the password, the file decoded, and the chain
// block when certificateCount(decoded) is 2 or more. A file without a key, or, when
// needCertificate, without a certificate, is VRIQ_ERR_UNSUPPORTED.
template <typename CertificateCount>
int32_t decode(VRIQ& v, const char16_t* password, uint32_t length, const uint8_t* data, bool needCertificate,
               CertificateCount certificateCount, Decoded& d) {
  // The file may be the last export's, which goes with the PKCS#12 context released here.
  d.file.assign(data, data + length);
  data = d.file.data();
  vriq::user::releasePkcs12(v);
  int32_t rc = d.crypto.open(&v.mModuleID);
  if (rc == 0) rc = VRIQT_PKCS12CreateContext(&v.mPKCS12Context, d.crypto.id(), password, 0, 0);
  uint32_t unused = 0;
  if (rc == 0)
    rc = VRIQT_PKCS12Decode(v.mPKCS12Context, data, length, &d.key, &d.extra, &d.extraLength, &unused,
                            &d.certificate, &d.certificateLength, &d.chainCount, 0, 0);
  if (rc == 0 && (d.key == kNoKey || (needCertificate && d.certificate == nullptr))) rc = VRIQ_ERR_UNSUPPORTED;
  if (rc == 0 && certificateCount(d) >= 2)
    rc = vriq::user::chainBlockOf(v.mPKCS12Context, d.chainCount, d.chain, &d.chainLength);
  return rc;
}

uint8_t* chainOf(Decoded& d) { return d.chain.empty() ? nullptr : d.chain.data(); }

// The CA given takes over the CA object: read and write of its attributes for the new host,
// [Public] read of "Host Server", and the Security container's "KVRPKI:Tree CA DN" pointing
// at it with its [Public] read grant.
int32_t moveCaToHost(VRIQ& v, const std::u16string& caDN, const char16_t* hostDN) {
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, caDN.c_str());
  if (rc == 0) rc = vriq::pki::grantCaToHost(c, hostDN);
  if (rc == 0) rc = vriq::pki::pointTreeCaDN(c, U_SECURITY_NAME, caDN.c_str());
  return rc;
}

// The host server the CA key goes to: the one given, else the CA's own. With a CA there
// already, one given that is not its host gets the CA moved to it first; without a CA the
// CA object is made for the one given.
int32_t hostForCaKey(VRIQ& v, const char16_t* caName, const std::u16string& caDN, const char16_t* given,
                     std::u16string& host) {
  const char16_t* found = nullptr;
  int32_t rc = v.FindOrganizationalCA(&found);
  if (rc == VRIQ_ERR_NO_ORGANIZATIONAL_CA) {
    if (given == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    host.assign(given);
    return v.CreateCAObject(caName, U_SECURITY_NAME, host.c_str(), U_SECURITY_NAME);
  }
  if (rc != 0) return rc;
  if (!vriq::user::sameName(v, found, caDN.c_str())) return VRIQ_ERR_BAD_PARAMETER;
  const char16_t* current = nullptr;
  rc = v.GetHostServerDN(caDN.c_str(), &current);
  if (rc != 0 && rc != KVR_ERR_ATTRIBUTE_NOT_FOUND) return rc;
  const bool hasHost = rc == 0;
  if (given == nullptr) {
    if (!hasHost) return VRIQ_ERR_BAD_PARAMETER;
    host.assign(current);  // mHostServerDN, which the key write may write
    return 0;
  }
  host.assign(given);
  // A CA without a "Host Server" value has none to keep: the one given takes it.
  if (hasHost && vriq::user::sameName(v, current, given)) return 0;
  return moveCaToHost(v, caDN, host.c_str());
}

// The common frame: ready test, arguments, allocation failure as VRIQ_ERR_NO_MEMORY.
template <typename Body>
int32_t importFrame(const VRIQ& v, const char16_t* password, uint32_t length, const uint8_t* data, Body body) {
  if (v.mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (password == nullptr || data == nullptr || length == 0) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, body);
}

}  // namespace

int32_t VRIQ::ImportUserKey(const char16_t* userDN, const char16_t* nickname, const char16_t* password,
                            uint32_t flags, uint32_t length, const uint8_t* data) {
  return importFrame(*this, password, length, data, [&] {
    if (userDN == nullptr || nickname == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    Decoded d;
    // The service takes the user's certificate alone: no chain block goes with it.
    int32_t rc = decode(*this, password, length, data, true, [](const Decoded&) { return 0u; }, d);
    if (rc == 0)
      rc = WriteUserKey(userDN, nickname, flags, d.key, 1, d.chainCount, d.certificateLength, d.certificate, 0,
                        nullptr, d.crypto.id(), nullptr);
    return rc;
  });
}

int32_t VRIQ::ImportServerKey(const char16_t* serverDN, const char16_t* certificateName, const char16_t* password,
                              uint32_t flags, uint32_t length, const uint8_t* data) {
  return importFrame(*this, password, length, data, [&] {
    if (serverDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    std::u16string escaped;
    int32_t rc = vriq::user::escapedNameOf(certificateName, escaped);
    if (rc != 0) return rc;
    Decoded d;
    const auto count = [](const Decoded& r) { return r.chainCount + 1; };
    rc = decode(*this, password, length, data, true, count, d);
    char16_t returned[256] = {};
    if (rc == 0)
      rc = WriteServerKey(serverDN, escaped.c_str(), flags, d.key, count(d), d.chainCount, d.certificateLength,
                          d.certificate, d.chainLength, chainOf(d), d.crypto.id(), nullptr, returned);
    return rc;
  });
}

int32_t VRIQ::ImportCAKey(const char16_t* hostServerDN, const char16_t* caName, const char16_t* password,
                          uint32_t flags, uint32_t length, const uint8_t* data) {
  return importFrame(*this, password, length, data, [&] {
    std::u16string caDN, host;
    int32_t rc = vriq::user::caDNOf(caName, caDN);
    if (rc != 0) return rc;
    Decoded d;
    const auto count = [](const Decoded& r) {
      return r.chainCount > 0 || r.certificateLength > 0 ? r.chainCount + 1 : 0u;
    };
    // The host given may be the context's host text (VRIQGetHostServerDN), which the CA's
    // host lookup writes over.
    const vriq::HeldText given(hostServerDN);
    rc = decode(*this, password, length, data, false, count, d);
    if (rc == 0) rc = hostForCaKey(*this, caName, caDN, given.get(), host);
    if (rc == 0)
      rc = WriteCAKey(host.c_str(), flags, d.key, count(d), d.chainCount, d.certificateLength, d.certificate,
                      d.chainLength, chainOf(d), d.extraLength, d.extra, d.crypto.id(), caDN.c_str());
    return rc;
  });
}
