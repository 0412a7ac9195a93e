// PKCS#12 exports: the key read from the PKI service (wrapped under the session key of the
// connection), its certificate and chain, encoded by the toolkit under the caller's password.
// The file stays in the context's PKCS#12 context.

#include <new>
#include <string>
#include <vector>

#include "core/context/directory_context.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "toolkit/unicode/sec_uni.h"
#include "user/key_export/key_export.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"

namespace {

using vriq::user::CryptoSession;
using vriq::user::EncodeInput;
using vriq::user::kExportChain;
using vriq::user::kExportObjectCertificate;
using vriq::user::kExportSelfSigned;

constexpr char16_t kTrustedRootsContainer[] = u"Trusted Roots.Security";
constexpr uint32_t kCaInfoType = 1;
constexpr uint32_t kCaSelfSignedOnly = 1;
constexpr uint32_t kCaWithChain = 4;

// Leads to exportFrame's locals, not to the caller's pointers, so an export that fails after
// writing here changes nothing for the caller.
struct Output {
  const uint8_t** data;
  uint32_t* length;
};

// The user export's chain from the organizational CA, by the CA's state: its self-signed
// certificate (state 1), or its object certificate and its chain (state 4), when the CA
// issued the user's certificate. *encoded tells whether an encode was made; when not, the
// result is the failure that kept it from being tried (0 when the state has no chain).
int32_t exportWithCaChain(VRIQ& v, const EncodeInput& base, Output out, bool* encoded) {
  *encoded = false;
  const char16_t* found = nullptr;
  int32_t rc = v.FindOrganizationalCA(&found);
  if (rc != 0) return rc;
  // Copied because the pointer was handed out by the context, and several more calls on the
  // context follow.
  const std::u16string caDN = found;
  const char16_t* host = nullptr;
  rc = v.GetHostServerDN(caDN.c_str(), &host);
  if (rc != 0) return rc;
  const std::u16string hostDN = host;  // mHostServerDN, which later calls may write
  // The CA's state is consulted only after this request to its host server has succeeded.
  rc = v.GetServerInfo(hostDN.c_str(), kCaInfoType);
  if (rc != 0) return rc;

  // A copy, so that the chain set here does not show in the caller's input, which is used again
  // for the trusted roots.
  EncodeInput in = base;
  std::vector<uint8_t> chain;
  if (v.CAOperational() == kCaSelfSignedOnly) {
    rc = v.GetCertificates(hostDN.c_str(), caDN.c_str(), kExportSelfSigned);
    // A CA certificate whose subject does not match the issuer of the user's certificate gives a
    // failure code here. No encode is tried then, and exportUserKey turns to the trusted roots.
    if (rc == 0)
      rc = VRIQT_VerifyIssuerSubjectNameMatch(v.SelfSignedCert(), v.SelfSignedCertSize(), in.certificate,
                                              in.certificateLength);
    if (rc == 0) rc = vriq::user::appendDer(chain, v.SelfSignedCert(), v.SelfSignedCertSize());
    in.chainCount = 1;
  } else if (v.CAOperational() == kCaWithChain) {
    rc = v.GetCertificates(hostDN.c_str(), caDN.c_str(), kExportObjectCertificate | kExportChain);
    if (rc == 0)
      rc = VRIQT_VerifyIssuerSubjectNameMatch(v.ObjectCert(), v.ObjectCertSize(), in.certificate,
                                              in.certificateLength);
    uint32_t count = 0;
    // The CA's own certificate comes first and the retrieved chain is appended behind it. With two
    // retrieved certificates chainCount is therefore 2 + 1 = 3.
    if (rc == 0) rc = vriq::user::appendDer(chain, v.ObjectCert(), v.ObjectCertSize());
    if (rc == 0) rc = vriq::user::retrievedChain(v, chain, &count);
    in.chainCount = count + 1;
  } else {
    // Any other state is no error: 0 with *encoded still false sends the caller to the trusted
    // roots without a CA failure to report.
    return 0;
  }
  if (rc != 0) return rc;
  in.chain = &chain;
  // The chain is a local of this function, so the encode has to happen before returning. A failed
  // encode leaves *encoded false too, and the trusted roots are then tried as well.
  rc = vriq::user::encodePkcs12(v, in, out.data, out.length);
  *encoded = rc == 0;
  return rc;
}

// The user export's chain from the trusted roots under "Trusted Roots.Security": the
// elements after the user certificate itself.
int32_t exportWithTrustedRootChain(VRIQ& v, const EncodeInput& base, Output out) {
  uint32_t count = 0;
  int32_t rc = v.ConstructChainFromTrustedRoots(base.certificate, base.certificateLength, kTrustedRootsContainer,
                                                &count);
  std::vector<uint8_t> chain;
  // Element 0 is the user certificate, which is exported on its own and must not appear twice. A
  // count of 3 appends elements 1 and 2.
  for (uint32_t i = 1; i < count && rc == 0; ++i) {
    const uint8_t* der = nullptr;
    uint32_t length = 0;
    rc = v.GetTrustedRootChainInfo(i, &der, &length);
    if (rc == 0) rc = vriq::user::appendDer(chain, der, length);
  }
  if (rc != 0) return rc;
  EncodeInput in = base;
  in.chain = &chain;
  // The test keeps an empty result at 0; the unsigned subtraction would otherwise wrap to
  // 4294967295.
  in.chainCount = count > 0 ? count - 1 : 0;
  return vriq::user::encodePkcs12(v, in, out.data, out.length);
}

// The steps depend on each other: the session must be open before the key can be read under it,
// and the PKCS#12 context is created on that same session. The session object therefore lives
// until the encode has returned. The first failure skips the remaining steps.
int32_t exportUserKey(VRIQ& v, const char16_t* nickname, const char16_t* password, uint32_t flags, Output out) {
  // Tested here because exportFrame checks only the arguments that all three exports share.
  if (nickname == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  vriq::user::releasePkcs12(v);
  char16_t identity[vriq::user::kIdentityUnits] = {};
  // The certificate is looked up under the context's own identity; the caller cannot name another
  // user.
  int32_t rc = ZQCGetContextIdentityName(vriq::dirContext(v.mContext), identity);
  if (rc != 0) return rc;
  CryptoSession crypto;
  rc = crypto.open(&v.mModuleID);
  EncodeInput in;
  if (rc == 0) rc = v.ReadKey(nickname, crypto.id(), &in.key);
  if (rc == 0)
    rc = v.FindUserCertificates(identity, nickname, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0);
  // A search without hits can still return 0, so the list itself is tested before entry 0 is used.
  if (rc == 0 && (v.NumberOfUserCerts() == 0 || v.UserCert(0) == nullptr)) rc = VRIQ_ERR_CERT_MISSING;
  if (rc == 0) rc = VRIQT_PKCS12CreateContext(&v.mPKCS12Context, crypto.id(), password, 0, 0);
  if (rc != 0) return rc;
  in.friendlyName = nickname;
  // Entry 0 is taken even when the search found more. The pointer is used through both chain
  // attempts below, so neither may run another certificate search, which would empty the list.
  in.certificate = v.UserCert(0);
  in.certificateLength = v.UserCertSize(0);
  if ((flags & kExportChain) == 0) return vriq::user::encodePkcs12(v, in, out.data, out.length);

  // A failure on the CA's way counts only when the trusted roots give no chain either.
  bool encoded = false;
  const int32_t caResult = exportWithCaChain(v, in, out, &encoded);
  if (encoded) return 0;
  rc = exportWithTrustedRootChain(v, in, out);
  // When both ways fail, the CA's code wins, as it was the first choice. If the CA merely had no
  // chain to offer, caResult is 0 and the trusted roots' code is returned.
  return rc != 0 && caResult != 0 ? caResult : rc;
}

// Unlike the user export there is no second source for the chain: if the certificates or the chain
// cannot be read, the export fails.
int32_t exportServerKey(VRIQ& v, const char16_t* serverDN, const char16_t* certificateName,
                        const char16_t* password, uint32_t flags, Output out) {
  if (serverDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  vriq::user::releasePkcs12(v);
  std::u16string escaped, kmoDN;
  int32_t rc = vriq::user::escapedNameOf(certificateName, escaped);
  vriq::user::KmoList kmos;
  // The lookup yields kmoDN, the name under which the certificates are read below. The key read
  // takes the server and the escaped name instead.
  if (rc == 0) rc = kmos.find(v, serverDN, escaped, kmoDN);
  CryptoSession crypto;
  if (rc == 0) rc = crypto.open(&v.mModuleID);
  EncodeInput in;
  if (rc == 0) rc = v.ReadServerKey(serverDN, escaped.c_str(), crypto.id(), &in.key);
  const bool withChain = (flags & kExportChain) != 0;
  if (rc == 0)
    rc = v.GetCertificates(serverDN, kmoDN.c_str(),
                           withChain ? kExportObjectCertificate | kExportChain : kExportObjectCertificate);
  if (rc == 0) rc = VRIQT_PKCS12CreateContext(&v.mPKCS12Context, crypto.id(), password, 0, 0);
  std::vector<uint8_t> chain;
  // Without the chain flag the vector stays empty, and only the object certificate goes with the
  // key.
  if (rc == 0 && withChain) rc = vriq::user::retrievedChain(v, chain, &in.chainCount);
  if (rc != 0) return rc;
  in.friendlyName = escaped.c_str();
  in.certificate = v.ObjectCert();
  in.certificateLength = v.ObjectCertSize();
  in.chain = &chain;
  return vriq::user::encodePkcs12(v, in, out.data, out.length);
}

int32_t exportCAKey(VRIQ& v, const char16_t* caName, const char16_t* password, uint32_t flags, Output out) {
  // At least one of the two certificates must be asked for; the chain flag alone is refused before
  // the previous export is released.
  if ((flags & (kExportSelfSigned | kExportObjectCertificate)) == 0) return VRIQ_ERR_UNSUPPORTED;
  vriq::user::releasePkcs12(v);
  std::u16string caDN;
  int32_t rc = vriq::user::caDNOf(caName, caDN);
  CryptoSession crypto;
  if (rc == 0) rc = crypto.open(&v.mModuleID);
  const char16_t* found = nullptr;
  if (rc == 0) rc = v.FindOrganizationalCA(&found);
  // The given name has to be that of the organizational CA that was found; another CA's name is a
  // bad parameter.
  if (rc == 0 && !vriq::user::sameName(v, found, caDN.c_str())) rc = VRIQ_ERR_BAD_PARAMETER;
  const char16_t* host = nullptr;
  if (rc == 0) rc = v.GetHostServerDN(caDN.c_str(), &host);
  if (rc != 0) return rc;
  const std::u16string hostDN = host;  // mHostServerDN, which the key read may write
  EncodeInput in;
  rc = v.ReadCAKey(hostDN.c_str(), caDN.c_str(), crypto.id(), &in.key);
  if (rc == 0) rc = VRIQT_PKCS12CreateContext(&v.mPKCS12Context, crypto.id(), password, 0, 0);
  std::vector<uint8_t> selfSigned;
  if (rc == 0 && (flags & kExportSelfSigned) != 0) {
    rc = v.GetCertificates(hostDN.c_str(), caDN.c_str(), kExportSelfSigned);
    // Copied out at once, because the next GetCertificates call works on the same context and may
    // replace what it holds.
    if (rc == 0) rc = vriq::user::appendDer(selfSigned, v.SelfSignedCert(), v.SelfSignedCertSize());
  }
  // Read whatever the flags say; they decide below which parts go into the file.
  if (rc == 0) rc = v.GetCertificates(hostDN.c_str(), caDN.c_str(), kExportObjectCertificate | kExportChain);
  std::vector<uint8_t> chain;
  if (rc == 0 && (flags & kExportChain) != 0) rc = vriq::user::retrievedChain(v, chain, &in.chainCount);
  if (rc != 0) return rc;
  in.friendlyName = caDN.c_str();
  // The self-signed certificate travels as the extra one. If it alone was asked for, the
  // certificate fields keep their initial values; with both flags the file gets both.
  if (!selfSigned.empty()) {
    in.extra = selfSigned.data();
    in.extraLength = static_cast<uint32_t>(selfSigned.size());
  }
  if ((flags & kExportObjectCertificate) != 0) {
    in.certificate = v.ObjectCert();
    in.certificateLength = v.ObjectCertSize();
  }
  in.chain = &chain;
  return vriq::user::encodePkcs12(v, in, out.data, out.length);
}

// The common frame: ready test, arguments, outputs written only on success, allocation
// failure as VRIQ_ERR_NO_MEMORY.
template <typename Body>
int32_t exportFrame(const VRIQ& v, const char16_t* password, const uint8_t** data, uint32_t* length, Body body) {
  // Readiness is tested first, so a context that is not ready gives that code even when the
  // arguments are bad as well.
  if (v.mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (password == nullptr || data == nullptr || length == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&]() -> int32_t {
    const uint8_t* made = nullptr;
    uint32_t madeLength = 0;
    const int32_t rc = body(Output{&made, &madeLength});
    if (rc == 0) {
      *data = made;
      *length = madeLength;
    }
    return rc;
  });
}

}  // namespace

// On success the data belongs to the context, not to the caller. The next export of any kind
// starts by releasing it, even if that export then fails, so the bytes have to be used or copied
// before.
int32_t VRIQ::ExportKey(const char16_t* nickname, const char16_t* password, uint32_t flags, const uint8_t** data,
                        uint32_t* length) {
  return exportFrame(*this, password, data, length, [&](Output out) {
    // The certificate read empties the list the nickname may come from.
    const vriq::HeldText name(nickname);
    return exportUserKey(*this, name.get(), password, flags, out);
  });
}

int32_t VRIQ::ExportServerKey(const char16_t* serverDN, const char16_t* certificateName, const char16_t* password,
                              uint32_t flags, const uint8_t** data, uint32_t* length) {
  return exportFrame(*this, password, data, length, [&](Output out) {
    return exportServerKey(*this, serverDN, certificateName, password, flags, out);
  });
}

// The CA's name is not tested for null here; it goes to caDNOf, whose code ends the export if it
// is not 0.
int32_t VRIQ::ExportCAKey(const char16_t* caName, const char16_t* password, uint32_t flags, const uint8_t** data,
                          uint32_t* length) {
  return exportFrame(*this, password, data, length,
                     [&](Output out) { return exportCAKey(*this, caName, password, flags, out); });
}
