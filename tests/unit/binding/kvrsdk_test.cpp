#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/binding/zqc_binding.h"
#include "kvr/zqc.h"
#include "table_guard.h"

namespace {

// The archive's wrappers carry the client's names; the real client opened beside them
// with RTLD_LOCAL must still be reached through the table, not through the wrappers.
class RealClient : public BindingTest {};

TEST_F(RealClient, ArchiveWrappersReachTheOpenedClient) {
  const std::string path = std::string(VRIQ_BUILD_DIR) + "/lib/libkvrsdk.so";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(loadZQCFunctions(module), 0);
  EXPECT_NE(ZQCFunctionTable[8].load(), reinterpret_cast<void*>(&ZQCCreateContext));
  ZQCFunctionsLoaded = 1;
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  ASSERT_EQ(ZQCCreateContext(static_cast<uint32_t>(getpid()), &context), 0);
  EXPECT_NE(context, KVR_NO_CONTEXT);
  EXPECT_EQ(ZQCSetContextFlags(context, 4, 0), 0);
  ZQCFreeContext(context);
  ZQCFunctionsLoaded = 0;
  initZQCFunctions();
  // The module stays open, as it does for the library until the process ends.
}

}  // namespace
