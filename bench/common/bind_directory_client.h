#ifndef VRIQ_BENCH_BIND_DIRECTORY_CLIENT_H
#define VRIQ_BENCH_BIND_DIRECTORY_CLIENT_H

// Binds the library's directory-client table to lib/libkvrsdk.so beside the benchmark's
// bin/ folder, as start-up binds it outside the host. False when that cannot be done.

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_table.h"

inline bool bindDirectoryClientBesideProgram() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  const std::string sdk = std::filesystem::path(self).parent_path().parent_path() / "lib/libkvrsdk.so";
  void* module = dlopen(sdk.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr || loadZQCFunctions(module) != 0) return false;
  ZQCFunctionsLoaded = 1;
  return true;
}

#endif
