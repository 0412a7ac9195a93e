#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "vriq/vriq_version.h"

namespace {

std::string libraryPath(const char* name) { return std::string(VRIQ_BUILD_DIR) + "/lib/" + name; }

TEST(Version, BuildMarkerCarriesInterfaceVersion) {
  EXPECT_EQ(VeRsIoN_3_1_0_0_1_Release_20050815_1238, 0x30100);
}

// The shared object exports the build marker and hides its internals.
TEST(Version, SharedObjectExportsBuildMarker) {
  void* lib = dlopen(libraryPath("libvriq.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_NE(dlsym(lib, "VeRsIoN_3_1_0_0_1_Release_20050815_1238"), nullptr);
  dlclose(lib);
}

}  // namespace
