// Issue CRL as a program of its own makes it, against the store of KVR_TREE_DB:
//   crl_issue_child CONFIGURATION-DN STEP [TIMES]
// logs in as the administrator (DN on the first line of standard input, password on the
// second), asks the stand-in to end the process at STEP of the issue (0: never) and issues
// TIMES CRLs (1 without it), printing "issued <code>" for each. The library is bound to
// libkvrsdk.so as start-up binds it.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/binding/zqc_binding.h"
#include "core/context/vriq.h"

namespace {

std::u16string units(const std::string& s) { return std::u16string(s.begin(), s.end()); }  // ASCII names

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: crl_issue_child CONFIGURATION-DN STEP [TIMES]\n");
    return 2;
  }
  std::string admin, password;
  if (!std::getline(std::cin, admin) || !std::getline(std::cin, password)) return 2;
  void* module = dlopen(VRIQ_BUILD_DIR "/lib/libkvrsdk.so", RTLD_NOW | RTLD_LOCAL);
  auto abortAt = module ? reinterpret_cast<int32_t (*)(uint32_t)>(dlsym(module, "KVRTestAbortCrlIssueAt")) : nullptr;
  if (abortAt == nullptr || loadZQCFunctions(module) != 0) {
    std::fprintf(stderr, "crl_issue_child: no client: %s\n", dlerror());
    return 3;
  }
  ZQCFunctionsLoaded = 1;
  const unsigned long times = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 1;
  VRIQ v;
  const std::u16string tree = u"ACME", who = units(admin), config = units(argv[1]);
  int32_t rc = v.GetCcode();
  if (rc == 0) rc = v.SetTreeName(tree.c_str());
  if (rc == 0) rc = v.DSLogin(who.c_str(), password.c_str());
  if (rc == 0) rc = abortAt(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  for (unsigned long i = 0; i < times && rc == 0; ++i) {
    const int32_t issued = v.IssueCRL(config.c_str(), 0);
    std::printf("issued %d\n", static_cast<int>(issued));
    std::fflush(stdout);
  }
  if (rc != 0) std::printf("issued %d\n", static_cast<int>(rc));
  return 0;
}
