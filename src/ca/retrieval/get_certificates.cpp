// Get Certificates (verb 5): a CA's or a key material object's certificates into the
// context, from the server that keeps them.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ca/retrieval/certificates_reply.h"
#include "core/context/vriq.h"
#include "core/transport/vqp93.h"
#include "core/wire/wire.h"
#include "osa/no_memory.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kVerbGetCertificates = 5;
constexpr uint32_t kReplySize = 65536;
constexpr uint32_t kObjectCertificate = 0x01;
constexpr uint32_t kChain = 0x02;
constexpr uint32_t kChainToo = 0x04;
constexpr uint32_t kSelfSigned = 0x10;
// Bits outside this mask are dropped from the request: flagsAllowed ignores them, so 0x21 is
// accepted and goes out as 0x01.
constexpr uint32_t kSentFlags = 0x17;

// Needs a known bit and at most one of kChain, kChainToo and kSelfSigned; kObjectCertificate goes
// with each of them. So 0x03 and 0x11 pass, 0x06 and 0x12 do not.
bool flagsAllowed(uint32_t flags) {
  if ((flags & (kObjectCertificate | kChain | kChainToo | kSelfSigned)) == 0) return false;
  if ((flags & kChainToo) && (flags & (kChain | kSelfSigned))) return false;
  if ((flags & kChain) && (flags & kSelfSigned)) return false;
  return true;
}

// Pointer and size are reset together, so a second release of the same member does nothing.
void release(uint8_t*& buffer, uint32_t& size) {
  std::free(buffer);
  buffer = nullptr;
  size = 0;
}

}  // namespace

// After the argument checks every step runs only while rc is 0, so the first error reaches the
// shared end, where the connection is closed and partial results are dropped.
int32_t VRIQ::GetCertificates(const char16_t* serverDN, const char16_t* objectDN, uint32_t flags) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || objectDN == nullptr || !flagsAllowed(flags)) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = OpenCaConn(serverDN);
  if (rc == 0) {
    if (flags & kSelfSigned) release(mSelfSignedCert, mSelfSignedCertSize);
    if (flags & kObjectCertificate) release(mObjectCert, mObjectCertSize);
    if (flags & (kChain | kChainToo)) {
      release(mChainCerts, mChainCertsSize);
      mNumberOfChainCerts = 0;
      mRootCertIndex = 0;
    }
    // Version, flags, the DN as a counted string; no padding after it.
    const size_t units = SEC_unilen(objectDN);
    if (units > 0xFFFF) rc = VRIQ_ERR_BAD_PARAMETER;  // before the length sizes anything
    std::vector<uint8_t> request;
    if (rc == 0) rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
      // Two u32 words, the u16 unit count, the units and a u16 terminator: a DN of 10 units takes
      // 8 + 2 + 20 + 2 = 32 bytes.
      request.resize(8 + 2 + units * 2 + 2);
      return 0;
    });
    uint8_t* cursor = request.data();
    const uint8_t* requestEnd = request.data() + request.size();
    if (rc == 0) rc = WPutInt32(&cursor, requestEnd, 0);
    if (rc == 0) rc = WPutInt32(&cursor, requestEnd, flags & kSentFlags);
    if (rc == 0) rc = WPutArray16(&cursor, requestEnd, uint16_t(units), objectDN);
    if (rc == 0) rc = WPutInt16(&cursor, requestEnd, 0);
    auto* reply = static_cast<uint8_t*>(std::calloc(1, kReplySize));
    // Tested only while rc is 0, so that an earlier error keeps its own code.
    if (rc == 0 && reply == nullptr) rc = KVR_ERR_NO_MEMORY;
    uint32_t received = 0;
    if (rc == 0) {
      const KVR_Fragment piece{request.data(), uint32_t(request.size())};
      const KVR_Fragment replyPiece{reply, kReplySize};
      rc = VXCPKIFragmentRequest(static_cast<uint32_t>(mCaConn), kVerbGetCertificates, 1, &piece, 1, &replyPiece,
                                 &received);
    }
    vriq::ca::CertificatesReply r;
    // The parser takes its end from this size, so it is held to the buffer's length. r points into
    // reply, which must stay allocated until both copies below are made.
    if (rc == 0) rc = vriq::ca::readCertificatesReply(reply, received < kReplySize ? received : kReplySize, r);
    if (rc == 0) mRootCertIndex = r.rootIndex;
    // A leading length of 0 leaves r.leading null, and the certificate already in the context is
    // then not replaced.
    if (rc == 0 && r.leading != nullptr) {
      auto* copy = static_cast<uint8_t*>(std::malloc(r.leadingLength));
      if (copy == nullptr) rc = KVR_ERR_NO_MEMORY;
      else std::memcpy(copy, r.leading, r.leadingLength);
      // The reply's part replaces what the context held, asked for or not.
      if (rc == 0 && (flags & kSelfSigned)) {
        release(mSelfSignedCert, mSelfSignedCertSize);
        mSelfSignedCert = copy;
        mSelfSignedCertSize = r.leadingLength;
      } else if (rc == 0) {
        release(mObjectCert, mObjectCertSize);
        mObjectCert = copy;
        mObjectCertSize = r.leadingLength;
      }
    }
    // Copied as it stands (the lengths stay little-endian); 4 bytes or less is no chain.
    if (rc == 0 && r.chainLength > 4) {
      release(mChainCerts, mChainCertsSize);
      mChainCerts = static_cast<uint8_t*>(std::malloc(r.chainLength));
      if (mChainCerts == nullptr) rc = KVR_ERR_NO_MEMORY;
      if (rc == 0) {
        std::memcpy(mChainCerts, r.chain, r.chainLength);
        mChainCertsSize = r.chainLength;
        // The reply's count includes the leading certificate, which is stored apart: a count of 3
        // gives 2 chain entries.
        mNumberOfChainCerts = r.count - 1;
      }
    }
    std::free(reply);
  }
  CloseCaConn();
  // A failure empties the object certificate and the chain even when the flags did not ask for
  // them; mSelfSignedCert is not touched here.
  if (rc != 0) {
    release(mObjectCert, mObjectCertSize);
    release(mChainCerts, mChainCertsSize);
    mNumberOfChainCerts = 0;
    mRootCertIndex = 0;
  }
  return rc;
}

// Finds the CA's host server and asks it for the CA's own object. Only zero flags are refused
// here; GetCertificates checks the combinations.
int32_t VRIQ::GetCACertificates(const char16_t* caDN, uint32_t flags) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (caDN == nullptr || flags == 0) return VRIQ_ERR_BAD_PARAMETER;
  char16_t saved[256];
  // Put back at the end on success and failure alike, so the lookup leaves the context's host
  // server name as it was.
  std::memcpy(saved, mHostServerDN, sizeof saved);
  const char16_t* host = nullptr;
  int32_t rc = GetHostServerDN(caDN, &host);
  if (rc == 0) {
    char16_t server[256];
    // Copies all 256 units whatever the name's length, so host must point to that many; the last
    // unit is then forced to 0.
    std::memcpy(server, host, sizeof server);
    server[255] = 0;
    rc = GetCertificates(server, caDN, flags);
  }
  std::memcpy(mHostServerDN, saved, sizeof saved);
  return rc;
}

// Turns a certificate name into the DN of its key material object by searching the server's list,
// then fetches by that DN.
int32_t VRIQ::GetServerCertificates(const char16_t* serverDN, const char16_t* certificateName, uint32_t flags) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || certificateName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  char16_t escaped[514] = {};
  if (SEC_unilen(certificateName) >= 514) return VRIQ_ERR_BAD_PARAMETER;
  SEC_unicpy(escaped, certificateName);
  if (escapeDots(escaped, 514) != 0) return VRIQ_ERR_BAD_PARAMETER;
  char16_t typed[256] = {};
  // Room for "CN=" and the terminator: an escaped name of 252 units fills the 256 exactly, one of
  // 253 is refused.
  if (SEC_unilen(escaped) + 3 >= 256) return VRIQ_ERR_BAD_PARAMETER;
  SEC_unicpy(typed, u"CN=");
  SEC_unicat(typed, escaped);
  kmoNameStruct* list = nullptr;
  uint32_t count = 0;
  int32_t rc = ReadKMONames(serverDN, &count, &list);
  if (rc == 0) {
    const kmoNameStruct* found = nullptr;
    // The list may hold the name with or without "CN=", so both forms are compared; the first
    // match wins.
    for (const kmoNameStruct* n = list; n != nullptr && found == nullptr; n = n->next)
      if (n->certificateName != nullptr &&
          (SEC_uniicmp(n->certificateName, escaped) == 0 || SEC_uniicmp(n->certificateName, typed) == 0))
        found = n;
    rc = found == nullptr ? VRIQ_ERR_NAME_NOT_FOUND : GetCertificates(serverDN, found->kmoDN, flags);
  }
  // Freed only after GetCertificates returns, because found->kmoDN belongs to a node of this list.
  freeKMONameList(&list);
  return rc;
}
