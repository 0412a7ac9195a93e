// Logs in to the demo tree as its administrator, agrees a session key with one server over
// the context's server connection, and wraps a freshly generated private key under it for
// transfer to that server. Prints codes and sizes only, never key bytes.
//
// usage: demo-crypto TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cinterface/handle_registry.h"
#include "core/context/vriq.h"
#include "../common/demo_support.h"
#include "crypto/prxdfm/prxdfm.h"
#include "crypto/stubs/qxr_calls.h"
#include "toolkit/keywrap/key_wrap.h"
#include "vriq/vriq.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx_test_keys.h"

namespace {

// A fresh RSA key as a private key object of the provider context. The provider stand-in
// generates no keys itself, so the key is made here and handed over as PKCS#8 DER.
int32_t freshKey(uint32_t context, uint32_t* key) {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  if (pkey == nullptr) return VRIQ_ERR_FAILURE;
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(pkey);
  EVP_PKEY_free(pkey);
  uint8_t* der = nullptr;
  const int length = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
  PKCS8_PRIV_KEY_INFO_free(info);
  if (length <= 0) return VRIQ_ERR_FAILURE;
  std::printf("    RSA 2048 key, %d bytes of PKCS#8 DER\n", length);
  const int32_t rc = QXRX_TestImportPrivateKey(context, der, static_cast<uint32_t>(length), key);
  OPENSSL_clear_free(der, static_cast<size_t>(length));
  return rc;
}

// Wraps a fresh key under the connection's session key (mode 1).
int32_t wrapFreshKey(uint32_t connection, const std::u16string& seed) {
  uint32_t context = 0, key = 0;
  if (!demo::check("QXR_CreateContext", QXR_CreateContext(0, &context))) return 1;
  uint32_t sessionKey = 0;
  int status = 1;
  if (demo::check("PRXDFM_FindSessionKey", PRXDFM_FindSessionKey(context, connection, 0, &sessionKey)) &&
      demo::check("fresh key", freshKey(context, &key))) {
    std::vector<uint8_t> blob(vriq::prxdfm::kBufferSize);
    uint32_t length = static_cast<uint32_t>(blob.size());
    if (demo::check("pkis_WrapZencKey (mode 1)",
              pkis_WrapZencKey(context, connection, key, seed.c_str(), 0, &length, blob.data(), 1))) {
      std::printf("    wrapped blob: %u bytes (format %u, selector %u)\n", length, blob[0], blob[1]);
      status = 0;
    }
    QXR_DestroyObject(context, key);
  }
  QXR_DestroyContext(context);
  return status;
}

int walk(VRIQ_HANDLE ctx, demo::Arguments& args) {
  if (!demo::logIn(ctx, args)) return 1;
  const std::u16string serverDN = demo::widen(args.server);

  // The server connection belongs to the context object behind the handle.
  VRIQ* context = vriq::cinterface::contextOf(ctx);
  int status = 1;
  if (context != nullptr && demo::check("OpenServerConn", context->OpenServerConn(serverDN.c_str()))) {
    const uint32_t connection = static_cast<uint32_t>(context->mServerConn);
    std::printf("    connection %u, extension \"%s\"\n", connection, vriq::prxdfm::VQPExtName);
    if (demo::check("PRXDFM_InitSessionKey", PRXDFM_InitSessionKey(connection))) {
      status = wrapFreshKey(connection, demo::widen(args.admin));
      demo::check("PRXDFM_FinishSessionKey", PRXDFM_FinishSessionKey(connection));
    }
    demo::check("CloseServerConn", context->CloseServerConn());
  }
  demo::check("VRIQDSLogout", VRIQDSLogout(ctx));
  return status;
}

}  // namespace

int main(int argc, char** argv) { return demo::run(argc, argv, walk); }
