// The library bound to the embedded directory, the crypto client started, and connections
// to the tree's servers; the servers' session-key side seen through the stand-in's test
// controls.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/qxr_client.h"
#include "crypto/stubs/qxr_calls.h"
#include "directory_harness.h"
#include "kvr/zqc.h"
#include "services/session_keys/session_test_controls.h"
#include "test_support/openssl_keys.h"
#include "test_support/provider_keys.h"
#include "zenc/qxrx_test_keys.h"

namespace crypto_e2e {

// Gives the crypto tests a running client, connections to the tree's servers and a view of the
// servers' session keys. ServerSide looks up the server's test controls by name in the loaded
// directory module and keeps the pointers for the process. The fixture binds to the directory
// first, then starts the client and creates context_, which its key helpers share. Connections
// made through connect() are recorded so that TearDown can free them before the client shuts down.
struct ServerSide {
  decltype(&KVRTestSessionKeyService) service;
  decltype(&KVRTestHasSessionKey) hasKey;
  decltype(&KVRTestServerWrapKey) wrap;
  decltype(&KVRTestServerUnwrapKey) unwrap;

  static const ServerSide& get() {
    static ServerSide s = [] {
      void* m = vriqtest::Directory::instance().module();
      ServerSide r;
      r.service = reinterpret_cast<decltype(r.service)>(dlsym(m, "KVRTestSessionKeyService"));
      r.hasKey = reinterpret_cast<decltype(r.hasKey)>(dlsym(m, "KVRTestHasSessionKey"));
      r.wrap = reinterpret_cast<decltype(r.wrap)>(dlsym(m, "KVRTestServerWrapKey"));
      r.unwrap = reinterpret_cast<decltype(r.unwrap)>(dlsym(m, "KVRTestServerUnwrapKey"));
      return r;
    }();
    return s;
  }
};

class CryptoE2eTest : public vriqtest::DirectoryTest {
 protected:
  void SetUp() override {
    vriqtest::DirectoryTest::SetUp();
    // The store's key file goes with the harness's store.
    static const bool removeKeyAtExit = [] {
      // The static initialiser registers this handler once per process, however many tests run.
      // The path is read at exit, and without the variable nothing is removed.
      std::atexit([] {
        if (const char* db = std::getenv("KVR_TREE_DB")) std::remove((std::string(db) + ".kek").c_str());
      });
      return true;
    }();
    (void)removeKeyAtExit;
    ASSERT_NE(ServerSide::get().service, nullptr);
    ASSERT_EQ(QXR_Init(&moduleWord_), 0);
    ASSERT_EQ(QXR_CreateContext(0, &context_), 0);
  }
  void TearDown() override {
    // A test that frees a connection itself must also take it out of connections_, or it would be
    // freed twice.
    for (KVR_CONTEXT c : connections_) ZQCFreeContext(c);
    QXR_DestroyContext(context_);
    QXR_ShutdownAll();
    // A test may have switched the session-key service off with service(0); this turns it on again
    // for the next one.
    ServerSide::get().service(1);
    vriqtest::DirectoryTest::TearDown();
  }

  // A connection to a server of the tree.
  KVR_CONTEXT connect(const char16_t* server = vriqtest::kSrv1Full) {
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    EXPECT_EQ(ZQCCreateContext(7, &c), 0);
    EXPECT_EQ(ZQCSetContextBaseDN(c, nullptr, u"11..+=*\\"), 0);
    EXPECT_EQ(ZQCConnectToServerByName(c, server), 0);
    // The checks above don't stop the function, so the handle is recorded even if a later step
    // failed.
    connections_.push_back(c);
    return c;
  }

  uint32_t importRsa() {
    std::vector<uint8_t> der = pkcs8(rsaKey());
    uint32_t key = 0;
    EXPECT_EQ(QXRX_TestImportPrivateKey(context_, der.data(), uint32_t(der.size()), &key), 0);
    return key;
  }

  std::vector<uint8_t> exportKey(uint32_t key) { return exportPrivateKey(context_, key); }

  uint32_t moduleWord_ = 0;
  // A test that restarts the client must store its new context here, because TearDown destroys
  // whichever one this holds.
  uint32_t context_ = 0;
  std::vector<KVR_CONTEXT> connections_;
};

}  // namespace crypto_e2e
