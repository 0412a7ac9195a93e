// Get Certificates (verb 5): a CA's or a key material object's certificates into the
// context, from the server that keeps them.
//
// Request (little-endian): u32 version 0, u32 flags & 0x17, the object DN as a counted
// string, no padding after it. The reply's layout is in certificates_reply.h.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ca/retrieval/certificates_reply.h"
#include "core/context/vriq.h"
#include "core/transport/pki_request.h"
#include "osa/no_memory.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::ca::kChain;
using vriq::ca::kChainToo;
using vriq::ca::kObjectCertificate;
using vriq::ca::kSelfSigned;

constexpr uint32_t kVerbGetCertificates = 5;
constexpr uint32_t kReplySize = 65536;
constexpr uint32_t kSentFlags = 0x17;
constexpr size_t kMaxDNUnits = 0xFFFF;

bool flagsAllowed(uint32_t flags) {
  if ((flags & (kObjectCertificate | kChain | kChainToo | kSelfSigned)) == 0) return false;
  if ((flags & kChainToo) && (flags & (kChain | kSelfSigned))) return false;
  if ((flags & kChain) && (flags & kSelfSigned)) return false;
  return true;
}

void release(uint8_t*& buffer, uint32_t& size) {
  std::free(buffer);
  buffer = nullptr;
  size = 0;
}

void releaseChain(VRIQ& v) {
  release(v.mChainCerts, v.mChainCertsSize);
  v.mNumberOfChainCerts = 0;
  v.mRootCertIndex = 0;
}

// What the flags ask for goes before the request.
void clearAsked(VRIQ& v, uint32_t flags) {
  if (flags & kSelfSigned) release(v.mSelfSignedCert, v.mSelfSignedCertSize);
  if (flags & kObjectCertificate) release(v.mObjectCert, v.mObjectCertSize);
  if (flags & (kChain | kChainToo)) releaseChain(v);
}

// The DN's length is checked before it sizes anything.
int32_t buildRequest(const char16_t* objectDN, uint32_t flags, vriq::pki::PkiRequest& out) {
  const size_t units = vriq::pki::unitsWithin(objectDN, kMaxDNUnits);
  if (units > kMaxDNUnits) return VRIQ_ERR_BAD_PARAMETER;
  out.u32(0);
  out.u32(flags & kSentFlags);
  return out.countedString(objectDN, units);
}

// The reply's leading certificate and chain into the context; each replaces what the
// context held in its place, asked for or not.
int32_t keepReply(VRIQ& v, const vriq::ca::CertificatesReply& r, uint32_t flags) {
  v.mRootCertIndex = r.rootIndex;
  if (r.leading != nullptr) {
    auto* copy = static_cast<uint8_t*>(std::malloc(r.leadingLength));
    if (copy == nullptr) return KVR_ERR_NO_MEMORY;
    std::memcpy(copy, r.leading, r.leadingLength);
    uint8_t*& leading = (flags & kSelfSigned) ? v.mSelfSignedCert : v.mObjectCert;
    uint32_t& leadingSize = (flags & kSelfSigned) ? v.mSelfSignedCertSize : v.mObjectCertSize;
    release(leading, leadingSize);
    leading = copy;
    leadingSize = r.leadingLength;
  }
  // Copied as it stands (the lengths stay little-endian); 4 bytes or less is no chain.
  if (r.chainLength > 4) {
    release(v.mChainCerts, v.mChainCertsSize);
    v.mChainCerts = static_cast<uint8_t*>(std::malloc(r.chainLength));
    if (v.mChainCerts == nullptr) return KVR_ERR_NO_MEMORY;
    std::memcpy(v.mChainCerts, r.chain, r.chainLength);
    v.mChainCertsSize = r.chainLength;
    v.mNumberOfChainCerts = r.count - 1;
  }
  return 0;
}

// The request over the open CA connection, the reply into the context.
int32_t requestCertificates(VRIQ& v, const char16_t* objectDN, uint32_t flags) {
  vriq::pki::PkiRequest request;
  int32_t rc = buildRequest(objectDN, flags, request);
  std::vector<uint8_t> reply;
  uint32_t received = 0;
  if (rc == 0) {
    reply.resize(kReplySize);
    rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mCaConn), kVerbGetCertificates, request, reply,
                                   &received);
  }
  vriq::ca::CertificatesReply r;
  if (rc == 0) rc = vriq::ca::readCertificatesReply(reply.data(), received, r);
  if (rc == 0) rc = keepReply(v, r, flags);
  return rc;
}

}  // namespace

int32_t VRIQ::GetCertificates(const char16_t* serverDN, const char16_t* objectDN, uint32_t flags) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || objectDN == nullptr || !flagsAllowed(flags)) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = OpenCaConn(serverDN);
  if (rc == 0) {
    clearAsked(*this, flags);
    rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] { return requestCertificates(*this, objectDN, flags); });
  }
  CloseCaConn();
  // A self-signed certificate read whole before the failure stays.
  if (rc != 0) {
    release(mObjectCert, mObjectCertSize);
    releaseChain(*this);
  }
  return rc;
}

int32_t VRIQ::GetCACertificates(const char16_t* caDN, uint32_t flags) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (caDN == nullptr || flags == 0) return VRIQ_ERR_BAD_PARAMETER;
  char16_t saved[256];
  std::memcpy(saved, mHostServerDN, sizeof saved);
  const char16_t* host = nullptr;
  int32_t rc = GetHostServerDN(caDN, &host);
  if (rc == 0) {
    char16_t server[256];
    std::memcpy(server, host, sizeof server);
    server[255] = 0;
    rc = GetCertificates(server, caDN, flags);
  }
  std::memcpy(mHostServerDN, saved, sizeof saved);
  return rc;
}

int32_t VRIQ::GetServerCertificates(const char16_t* serverDN, const char16_t* certificateName, uint32_t flags) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || certificateName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  char16_t escaped[514] = {};
  if (SEC_unilen(certificateName) >= 514) return VRIQ_ERR_BAD_PARAMETER;
  SEC_unicpy(escaped, certificateName);
  if (escapeDots(escaped, 514) != 0) return VRIQ_ERR_BAD_PARAMETER;
  char16_t typed[256] = {};
  if (SEC_unilen(escaped) + 3 >= 256) return VRIQ_ERR_BAD_PARAMETER;
  SEC_unicpy(typed, u"CN=");
  SEC_unicat(typed, escaped);
  kmoNameStruct* list = nullptr;
  uint32_t count = 0;
  int32_t rc = ReadKMONames(serverDN, &count, &list);
  if (rc == 0) {
    const kmoNameStruct* found = nullptr;
    for (const kmoNameStruct* n = list; n != nullptr && found == nullptr; n = n->next)
      if (n->certificateName != nullptr &&
          (SEC_uniicmp(n->certificateName, escaped) == 0 || SEC_uniicmp(n->certificateName, typed) == 0))
        found = n;
    rc = found == nullptr ? VRIQ_ERR_NAME_NOT_FOUND : GetCertificates(serverDN, found->kmoDN, flags);
  }
  freeKMONameList(&list);
  return rc;
}
