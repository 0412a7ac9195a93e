/*
 * Builds and tears down the context object and reads two of its stored results, the chain block
 * and the additional roots. Construction runs a chain of start-up steps that stops at the first
 * failure and leaves its code in mCcode; mContextReady becomes 1 only when all of them passed. The
 * destructor releases the owned buffers and lists, then the directory context.
 */
#include "core/context/vriq.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/context/crypto_start.h"
#include "core/context/directory_context.h"
#include "core/startup/start_state.h"
#include "core/wire/wire.h"
#include "kvr/zqc.h"
#include "vriq/vriq_codes.h"

namespace {

void freeBuffer(uint8_t*& buffer) {
  std::free(buffer);
  buffer = nullptr;
}

}  // namespace

VRIQ::VRIQ() : mModuleID(static_cast<uint32_t>(getpid())) {
  mCcode = startCryptoClientIfNeeded(&mModuleID);
  if (mCcode == 0) {
    // The result is dropped, so a failure here does not by itself end construction.
    if (inMobin.load() == 0) (void)ZQSInit(mModuleID);
    KVR_CONTEXT context = KVR_NO_CONTEXT;
    mCcode = ZQCCreateContext(mModuleID, &context);
    if (mCcode == 0) mContext = static_cast<int32_t>(context);
  }
  if (mCcode == 0) mCcode = ZQCSetContextFlags(vriq::dirContext(mContext), 4, 0);
  if (mCcode == 0) {
    mContextReady = 1;
    return;
  }
  // Reached with an open context when setting its flags failed. The -1 keeps the destructor from
  // freeing it a second time; mCcode keeps the failure.
  if (mContext >= 0) {
    ZQCFreeContext(vriq::dirContext(mContext));
    mContext = -1;
  }
}

VRIQ::~VRIQ() {
  if (mPKCS12Context != -1) {
    (void)VRIQT_PKCS12FreeContext(mPKCS12Context);
    mPKCS12Context = -1;
  }
  FreeKeySizes();
  FreeTrustedRoots();
  FreeServerNames();
  FreeServerAddresses();
  FreeAdditionalCertificates();
  freeBuffer(mCSR);
  freeBuffer(mCert);
  freeBuffer(mObjectCert);
  freeBuffer(mSelfSignedCert);
  freeBuffer(mChainCerts);
  // Wiped while pointer and size still describe the buffer, since freeBuffer sets the pointer to
  // NULL.
  if (mWrappedKey != nullptr) explicit_bzero(mWrappedKey, mWrappedKeySize);  // a key, if wrapped
  freeBuffer(mWrappedKey);
  freeBuffer(mKeyFile);
  FreeAdditionalRoots();
  FreeDistributionPoints();
  FreeCRLConfigurations();
  FreeUserCerts();
  FreePKCS7Certs();
  FreeNickNames();
  FreeKMONames();
  FreeCertChain();
  FreeCertificateList();
  if (mContext >= 0) {
    ZQCFreeContext(vriq::dirContext(mContext));
    mContext = -1;
  }
}

const uint8_t* VRIQ::ChainCert(uint32_t index) {
  mChainCert = nullptr;
  mChainCertSize = 0;
  if (index >= mNumberOfChainCerts || mChainCerts == nullptr) return nullptr;
  uint8_t* cursor = mChainCerts;
  const uint8_t* end = mChainCerts + mChainCertsSize;
  // Entries vary in length, so the walk starts at the first one each time: index 2 reads three
  // entries and the last one read stays in mChainCert.
  for (uint32_t i = 0; i <= index; ++i) {
    uint32_t length = 0;
    uint8_t* der = nullptr;
    if (WGetAlign32(&cursor, end, mChainCerts) != 0 || WGetData(&cursor, end, &length, &der) != 0) {
      mChainCert = nullptr;
      mChainCertSize = 0;
      return nullptr;
    }
    mChainCert = der;
    mChainCertSize = length;
  }
  return mChainCert;
}

int32_t VRIQ::AdditionRootsInfo(uint32_t index, uint32_t* length, const uint8_t** certificate) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (mAdditionalRoots == nullptr) return VRIQ_ERR_NO_DATA;
  const additionalRootStruct* node = mAdditionalRoots;
  // With two roots, index 1 stops at the second node, while index 2 runs off the end and is a bad
  // parameter.
  for (uint32_t i = 0; i < index && node != nullptr; ++i) node = node->next;
  if (node == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (length != nullptr) *length = node->length;
  if (certificate != nullptr) *certificate = node->certificate;
  return 0;
}
