#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kvr/zqc.h"

namespace {

const char* const kFunctions[] = {
#define KVR_ZQC_FN(ret, name, params, args) #name,
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
};

TEST(SdkExports, EveryClientFunctionUnderItsName) {
  void* sdk = dlopen(VRIQ_BUILD_DIR "/lib/libkvrsdk.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, sdk) << dlerror();
  for (const char* name : kFunctions) EXPECT_NE(nullptr, dlsym(sdk, name)) << name;
  EXPECT_NE(nullptr, dlsym(sdk, "ZQSInit"));
  EXPECT_NE(nullptr, dlsym(sdk, "ZQSLoginAsServer"));
  EXPECT_EQ(nullptr, dlsym(sdk, "_ZN3kvr4impl13ZQCLoginEjPKc"));

  // The exports reach the engine: a context comes and goes.
  auto create = reinterpret_cast<int32_t (*)(uint32_t, KVR_CONTEXT*)>(dlsym(sdk, "ZQCCreateContext"));
  auto flags = reinterpret_cast<int32_t (*)(KVR_CONTEXT, uint32_t, uint32_t)>(dlsym(sdk, "ZQCSetContextFlags"));
  auto get = reinterpret_cast<int32_t (*)(KVR_CONTEXT)>(dlsym(sdk, "ZQCContextFlags"));
  auto release = reinterpret_cast<void (*)(KVR_CONTEXT)>(dlsym(sdk, "ZQCFreeContext"));
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(0, create(1, &c));
  ASSERT_EQ(0, flags(c, 4, 0));
  EXPECT_EQ(4, get(c));
  // A stand-alone client is no server unless it presents the server's credential.
  auto asServer = reinterpret_cast<int32_t (*)(KVR_CONTEXT)>(dlsym(sdk, "ZQSLoginAsServer"));
  unsetenv("KVR_SERVER_KEY_FILE");
  EXPECT_EQ(KVR_ERR_NO_ACCESS, asServer(c));
  release(c);
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, flags(c, 4, 0));
  // Left loaded: the engine lives as long as the process.
}

}  // namespace
