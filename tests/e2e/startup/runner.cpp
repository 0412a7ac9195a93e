// Loads a library the way an ordinary program does and runs commands against it:
//   vriq_startup_runner LIBRARY COMMAND...
// COMMAND: start-result=N (the provider's start answers N from now on), load, close,
// goodbyes (how often the provider said goodbye), or a symbol to call as int32_t (void).
// The provider stand-in beside LIBRARY is loaded first and kept, so that it outlives it.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vriq_startup_runner LIBRARY COMMAND...\n");
    return 2;
  }
  const std::string library = argv[1];
  const std::string dir = library.substr(0, library.rfind('/') + 1);
  void* provider = dlopen((dir + "libqxr2.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (provider == nullptr) {
    std::fprintf(stderr, "runner: %s\n", dlerror());
    return 2;
  }
  auto setStart = reinterpret_cast<void (*)(int32_t)>(dlsym(provider, "QXRX_TestSetStartResult"));
  auto goodbyes = reinterpret_cast<uint32_t (*)()>(dlsym(provider, "QXRX_TestGoodbyeCount"));
  void* module = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string command = argv[i];
    if (command.rfind("start-result=", 0) == 0) {
      setStart(static_cast<int32_t>(std::strtol(command.c_str() + 13, nullptr, 0)));
    } else if (command == "load") {
      module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) {
        std::fprintf(stderr, "runner: %s\n", dlerror());
        return 3;
      }
      std::printf("runner: loaded\n");
    } else if (command == "close") {
      if (module != nullptr) dlclose(module);
      module = nullptr;
      std::printf("runner: closed\n");
    } else if (command == "goodbyes") {
      std::printf("runner: goodbyes = %u\n", goodbyes());
    } else {
      void* fn = module != nullptr ? dlsym(module, command.c_str()) : nullptr;
      if (fn == nullptr) {
        std::printf("runner: no %s\n", command.c_str());
        continue;
      }
      std::printf("runner: %s = %d\n", command.c_str(), reinterpret_cast<int32_t (*)()>(fn)());
    }
    std::fflush(stdout);
  }
  return 0;
}
