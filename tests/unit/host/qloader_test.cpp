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
    loader_ = dlopen(QLOADER_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(loader_, nullptr) << dlerror();
    set_ready_ = reinterpret_cast<void (*)(int32_t)>(dlsym(loader_, "QLoaderSetReady"));
    is_ready_ = reinterpret_cast<int32_t (*)(void)>(dlsym(loader_, "QLoaderIsReady"));
    ASSERT_NE(set_ready_, nullptr);
    ASSERT_NE(is_ready_, nullptr);
  }
  void TearDown() override {
    if (set_ready_ != nullptr) set_ready_(0);
    if (loader_ != nullptr) dlclose(loader_);  // stays mapped (NODELETE), like in the host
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

TEST_F(Loader, ResolvedFunctionsAreTheEngines) {
  set_ready_(1);
  auto create = reinterpret_cast<int32_t (*)(uint32_t, KVR_CONTEXT *)>(dlsym(loader_, "ZQCCreateContext"));
  auto set_flags = reinterpret_cast<int32_t (*)(KVR_CONTEXT, uint32_t, uint32_t)>(dlsym(loader_, "ZQCSetContextFlags"));
  auto flags = reinterpret_cast<int32_t (*)(KVR_CONTEXT)>(dlsym(loader_, "ZQCContextFlags"));
  auto free_context = reinterpret_cast<void (*)(KVR_CONTEXT)>(dlsym(loader_, "ZQCFreeContext"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(set_flags, nullptr);
  ASSERT_NE(flags, nullptr);
  ASSERT_NE(free_context, nullptr);
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  ASSERT_EQ(create(1234, &context), 0);
  EXPECT_NE(context, KVR_NO_CONTEXT);
  ASSERT_EQ(set_flags(context, 4, 0), 0);
  EXPECT_EQ(flags(context), 4);
  // An address found while ready stays callable after the loader is held again.
  set_ready_(0);
  free_context(context);
  EXPECT_NE(set_flags(context, 4, 0), 0);  // the engine no longer knows the context
}

TEST_F(Loader, ModulesActAsTheServerWithoutItsCredential) {
  set_ready_(1);
  auto create = reinterpret_cast<int32_t (*)(uint32_t, KVR_CONTEXT *)>(dlsym(loader_, "ZQCCreateContext"));
  auto login = reinterpret_cast<int32_t (*)(KVR_CONTEXT)>(dlsym(loader_, "ZQSLoginAsServer"));
  auto free_context = reinterpret_cast<void (*)(KVR_CONTEXT)>(dlsym(loader_, "ZQCFreeContext"));
  ASSERT_NE(login, nullptr);
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  ASSERT_EQ(create(1, &context), 0);
  // The store in memory has no server yet: the login gets as far as looking for it, where
  // the stand-alone client stops at the missing credential (-672).
  EXPECT_EQ(login(context), KVR_ERR_ENTRY_NOT_FOUND);
  free_context(context);
}
