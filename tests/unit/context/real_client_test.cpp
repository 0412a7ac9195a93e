/*
 * Builds one context through the real client library instead of the fake, and reads the context's
 * flags back from that library.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/context/vriq.h"
#include "fake_client.h"

namespace {

// A context made through the embedded directory's own client library.
TEST_F(ContextTest, ReadyWithTheRealClient) {
  // Clears the fake's entries first, so that none of them can answer in place of the loaded
  // library.
  FakeClient::reset();
  const std::string path = std::string(VRIQ_BUILD_DIR) + "/lib/libkvrsdk.so";
  // A build without the client library skips this test rather than failing it.
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(loadZQCFunctions(module), 0);
  ZQCFunctionsLoaded = 1;
  {
    VRIQ v;
    EXPECT_EQ(v.GetCcode(), 0);
    EXPECT_EQ(v.mContextReady, 1u);
    EXPECT_GE(v.mContext, 0);
    EXPECT_EQ(ZQCContextFlags(static_cast<KVR_CONTEXT>(v.mContext)) & 4, 4);
  }
}

}  // namespace
