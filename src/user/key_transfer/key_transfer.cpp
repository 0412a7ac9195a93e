// Read Key and Write Key over the CA connection: every call opens the connection, starts a
// fresh session key on it, moves one key and closes both again. A read resends while the
// service answers that the session key is stale; a write wraps again while the provider has
// no session key to wrap under; each after re-synchronising the key, three tries in all.

#include <cstring>
#include <new>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/transport/vqp93.h"
#include "core/wire/wire.h"
#include "crypto/prxdfm/prxdfm.h"
#include "crypto/secret_buffer.h"
#include "kvr/zqc.h"
#include "toolkit/keywrap/key_wrap.h"
#include "user/certs/user_entry.h"
#include "user/key_transfer/key_transfer_wire.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::crypto::SecretBuffer;
using vriq::user::KeyRequest;
using vriq::user::keyRequest;

constexpr int kAttempts = 3;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr uint8_t kWrapMode = 1;
constexpr size_t kIdentityUnits = 257;

// The session key of the CA connection, ended with the connection when the call is done.
class CaSession {
 public:
  explicit CaSession(VRIQ& v) : v_(v) {}
  ~CaSession() {
    if (started_) (void)PRXDFM_FinishSessionKey(connection());
    v_.CloseCaConn();
  }
  CaSession(const CaSession&) = delete;
  CaSession& operator=(const CaSession&) = delete;

  // The connection to the named server with a session key.
  int32_t openTo(const char16_t* serverDN) {
    const int32_t rc = v_.OpenCaConn(serverDN);
    if (rc != 0) return rc;
    // A start that fails may leave the provider's half of the exchange: ended all the same.
    started_ = true;
    return PRXDFM_InitSessionKey(connection());
  }
  // The connection to a key-generation server of the user, with a session key.
  int32_t openForUser(const char16_t* userDN) {
    const int32_t rc = v_.FindCaConnForUser(userDN, true);
    started_ = rc == 0;
    return rc;
  }
  uint32_t connection() const { return static_cast<uint32_t>(v_.mCaConn); }

 private:
  VRIQ& v_;
  bool started_ = false;
};

int32_t send(uint32_t connection, uint32_t verb, const KeyRequest& request, SecretBuffer& reply,
             uint32_t* received) {
  const KVR_Fragment out{const_cast<uint8_t*>(request.bytes.data()), static_cast<uint32_t>(request.length)};
  const KVR_Fragment in{reply.data(), static_cast<uint32_t>(reply.size())};
  uint32_t got = 0;
  const int32_t rc = VXCPKIFragmentRequest(connection, verb, 1, &out, 1, &in, &got);
  *received = got < reply.size() ? got : static_cast<uint32_t>(reply.size());
  return rc;
}

// Sends the Read Key request and unwraps the key the service answers.
int32_t readKey(CaSession& s, const KeyRequest& request, uint32_t cryptoContext, uint32_t* keyHandle) {
  SecretBuffer reply(vriq::user::kReadKeyReplyBytes);
  const uint8_t* wrapped = nullptr;
  uint32_t wrappedLength = 0;
  int32_t rc = 0;
  for (int sent = 1;; ++sent) {
    uint32_t received = 0;
    rc = send(s.connection(), vriq::user::kVerbReadKey, request, reply, &received);
    if (rc != 0) return rc;  // the transport's, never retried
    rc = vriq::user::readReadKeyReply(reply.data(), received, &wrapped, &wrappedLength);
    if (rc != VRIQ_ERR_SESSION_KEY_STALE || sent == kAttempts) break;
    rc = PRXDFM_SyncSessionKey(s.connection());
    if (rc != 0) return rc;
  }
  if (rc != 0) return rc;
  const uint8_t noIdentifier[4] = {};
  uint32_t key = kNoKey;
  rc = pkis_UnwrapZencKey(cryptoContext, s.connection(), noIdentifier, wrappedLength, wrapped, &key, kWrapMode);
  if (rc == 0) *keyHandle = key;
  return rc;
}

// What a write method is given besides its connection.
struct WriteCall {
  const char16_t* firstDN;  // the connection's server, or the user: also the IV seed
  bool forUser = false;
  uint32_t keyHandle = kNoKey;
  uint32_t cryptoContext = 0;
  uint8_t* chain = nullptr;  // host order; turned into wire order in place
  uint32_t chainLength = 0;
  char16_t* returnedName = nullptr;
};

int32_t checkWrite(const vriq::user::WriteKeyFields& f, const WriteCall& w) {
  if (w.keyHandle == kNoKey) return VRIQ_ERR_BAD_PARAMETER;
  if ((f.certificateCount > 0 && f.certificateLength == 0) || (f.certificateCount >= 2 && w.chainLength == 0))
    return VRIQ_ERR_CERT_MISSING;
  // The service finds the certificate and the chain entries by the count alone.
  if ((f.certificateCount == 0 && f.certificateLength != 0) || (f.certificateCount < 2 && w.chainLength != 0))
    return VRIQ_ERR_BAD_PARAMETER;
  if ((f.certificate == nullptr && f.certificateLength != 0) || (w.chain == nullptr && w.chainLength != 0))
    return VRIQ_ERR_BAD_PARAMETER;
  return 0;
}

// The key wrapped under the connection's session key into wrapped (its length in *length).
int32_t wrapKey(CaSession& s, const WriteCall& w, SecretBuffer& wrapped, uint32_t* length) {
  int32_t rc = 0;
  for (int tries = 1;; ++tries) {
    *length = static_cast<uint32_t>(wrapped.size());
    rc = pkis_WrapZencKey(w.cryptoContext, s.connection(), w.keyHandle, w.firstDN, 0, length, wrapped.data(),
                          kWrapMode);
    if (rc != VRIQ_ERR_SESSION_KEY_STALE || tries == kAttempts) break;
    rc = PRXDFM_SyncSessionKey(s.connection());
    if (rc != 0) return rc;
  }
  if (rc == 0 && (*length == 0 || *length > wrapped.size())) rc = VRIQ_ERR_FAILURE;
  return rc;
}

// The fields every write sends the same way.
vriq::user::WriteKeyFields fieldsOf(uint32_t code, uint32_t keyType, uint32_t flags, uint32_t certificateCount,
                                    uint32_t chainCount, uint32_t certificateLength, const uint8_t* certificate) {
  vriq::user::WriteKeyFields f;
  f.code = code;
  f.keyType = keyType;
  f.flags = flags;
  f.certificateCount = certificateCount;
  f.chainCount = chainCount;
  f.certificateLength = certificateLength;
  f.certificate = certificate;
  return f;
}

int32_t writeKey(VRIQ& v, vriq::user::WriteKeyFields& f, const WriteCall& w) {
  if (v.mContextReady == 0) return VRIQ_ERR_NOT_READY;
  int32_t rc = checkWrite(f, w);
  if (rc != 0) return rc;
  return keyRequest([&] {
    CaSession s(v);
    int32_t r = w.forUser ? s.openForUser(w.firstDN) : s.openTo(w.firstDN);
    if (r != 0) return r;
    SecretBuffer wrapped(vriq::user::kWrappedKeyBytes);
    r = wrapKey(s, w, wrapped, &f.wrappedLength);
    if (r != 0) return r;
    f.wrapped = wrapped.data();
    if (f.certificateCount >= 2) {
      // Only the entries go out: the block may end in room the caller left over.
      f.chainLength = __PutCertChainInWireOrder(f.certificateCount - 1, w.chain, w.chainLength);
      if (f.chainLength == 0) return VRIQ_ERR_BAD_PARAMETER;
      f.chain = w.chain;
    }
    KeyRequest request;
    r = vriq::user::buildWriteKeyRequest(f, request);
    if (r != 0) return r;
    SecretBuffer reply(vriq::user::kWriteKeyReplyBytes);
    uint32_t received = 0;
    r = send(s.connection(), vriq::user::kVerbWriteKey, request, reply, &received);
    if (r == 0) r = vriq::user::readWriteKeyReply(reply.data(), received, w.returnedName);
    return r;
  });
}

}  // namespace

int32_t VRIQ::ReadKey(const char16_t* nickname, uint32_t cryptoContext, uint32_t* keyHandle) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (keyHandle == nullptr) return VRIQ_ERR_BAD_PARAMETER;  // an unwrapped key nobody would own
  return keyRequest([&] {
    char16_t identity[kIdentityUnits] = {};
    int32_t rc = ZQCGetContextIdentityName(vriq::dirContext(mContext), identity);
    if (rc != 0) return rc;
    CaSession s(*this);
    rc = s.openForUser(identity);
    KeyRequest request;
    if (rc == 0) rc = vriq::user::buildReadUserKeyRequest(nickname, request);
    if (rc == 0) rc = readKey(s, request, cryptoContext, keyHandle);
    return rc;
  });
}

namespace {

int32_t readNamedKey(VRIQ& v, const char16_t* serverDN, const char16_t* name, uint32_t keyType,
                     uint32_t cryptoContext, uint32_t* keyHandle) {
  if (v.mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (keyHandle == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  return keyRequest([&] {
    CaSession s(v);
    int32_t rc = s.openTo(serverDN);
    KeyRequest request;
    if (rc == 0) rc = vriq::user::buildReadKeyRequest(name, keyType, request);
    if (rc == 0) rc = readKey(s, request, cryptoContext, keyHandle);
    return rc;
  });
}

}  // namespace

int32_t VRIQ::ReadCAKey(const char16_t* serverDN, const char16_t* caDN, uint32_t cryptoContext,
                        uint32_t* keyHandle) {
  return readNamedKey(*this, serverDN, caDN, vriq::user::kKeyTypeCa, cryptoContext, keyHandle);
}

int32_t VRIQ::ReadServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t cryptoContext,
                            uint32_t* keyHandle) {
  return readNamedKey(*this, serverDN, certificateName, vriq::user::kKeyTypeServer, cryptoContext, keyHandle);
}

int32_t VRIQ::WriteCAKey(const char16_t* hostServerDN, uint32_t importFlags, uint32_t keyHandle,
                         uint32_t certificateCount, uint32_t chainCount, uint32_t certificateLength,
                         const uint8_t* certificate, uint32_t chainLength, uint8_t* chain, uint32_t extraLength,
                         const uint8_t* extra, uint32_t cryptoContext, const char16_t* caDN) {
  vriq::user::WriteKeyFields f = fieldsOf(0x101, vriq::user::kKeyTypeCa, importFlags, certificateCount, chainCount,
                                          certificateLength, certificate);
  f.owner = caDN;
  f.extra = extra;
  f.extraLength = extraLength;
  f.lastName = hostServerDN;
  return writeKey(*this, f, WriteCall{hostServerDN, false, keyHandle, cryptoContext, chain, chainLength, nullptr});
}

int32_t VRIQ::WriteServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t importFlags,
                             uint32_t keyHandle, uint32_t certificateCount, uint32_t chainCount,
                             uint32_t certificateLength, const uint8_t* certificate, uint32_t chainLength,
                             uint8_t* chain, uint32_t cryptoContext, const char16_t* extraName,
                             char16_t* returnedName) {
  vriq::user::WriteKeyFields f = fieldsOf(0x100, vriq::user::kKeyTypeServer, importFlags, certificateCount,
                                          chainCount, certificateLength, certificate);
  f.name = certificateName;
  f.lastName = extraName;
  return writeKey(*this, f,
                  WriteCall{serverDN, false, keyHandle, cryptoContext, chain, chainLength, returnedName});
}

int32_t VRIQ::WriteUserKey(const char16_t* userDN, const char16_t* nickname, uint32_t importFlags,
                           uint32_t keyHandle, uint32_t certificateCount, uint32_t chainCount,
                           uint32_t certificateLength, const uint8_t* certificate, uint32_t chainLength,
                           uint8_t* chain, uint32_t cryptoContext, const char16_t* extraName) {
  vriq::user::WriteKeyFields f = fieldsOf(0x100, vriq::user::kKeyTypeUser, importFlags, certificateCount,
                                          chainCount, certificateLength, certificate);
  f.owner = userDN;
  f.name = nickname;
  f.lastName = extraName;
  return writeKey(*this, f, WriteCall{userDN, true, keyHandle, cryptoContext, chain, chainLength, nullptr});
}
