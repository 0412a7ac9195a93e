// The loader offers every directory-client function only while it is held ready, and a
// lookup made again after a change sees the change.
#include "kvr/zqc.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

const char *const kClientFunctions[] = {
#define KVR_ZQC_FN(ret, name, params, args) #name,
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    loader_ = dlopen(QLOADER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loader_, nullptr) << dlerror();
    set_ready_ = reinterpret_cast<void (*)(int32_t)>(dlsym(loader_, "QLoaderSetReady"));
    is_ready_ = reinterpret_cast<int32_t (*)(void)>(dlsym(loader_, "QLoaderIsReady"));
    ASSERT_NE(set_ready_, nullptr);
    ASSERT_NE(is_ready_, nullptr);
  }
  void TearDown() override {
    if (set_ready_ != nullptr) set_ready_(0);
    if (loader_ != nullptr) dlclose(loader_);
  }
  void *loader_ = nullptr;
  void (*set_ready_)(int32_t) = nullptr;
  int32_t (*is_ready_)(void) = nullptr;
};

}  // namespace

TEST_F(Loader, FunctionsComeAndGoWithTheReadyFlag) {
  EXPECT_EQ(is_ready_(), 0);  // a loader starts held until its host says otherwise
  for (const char *name : kClientFunctions) EXPECT_EQ(dlsym(loader_, name), nullptr) << name;
  set_ready_(7);
  EXPECT_EQ(is_ready_(), 1);
  for (const char *name : kClientFunctions) EXPECT_NE(dlsym(loader_, name), nullptr) << name;
  set_ready_(0);
  for (const char *name : kClientFunctions) EXPECT_EQ(dlsym(loader_, name), nullptr) << name;
}

TEST_F(Loader, OffersTheServerStartFunctions) {
  set_ready_(1);
  EXPECT_NE(dlsym(loader_, "ZQSInit"), nullptr);
  EXPECT_NE(dlsym(loader_, "ZQSLoginAsServer"), nullptr);
}
