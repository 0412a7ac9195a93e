// mobin: the directory host program. It loads the host loader module libqloader.so and one
// module named on its command line, offers the host services (events, trace) from its own
// symbol table, and takes commands on standard input:
//   ready                  the loader is ready: event 21 with 0x0500 for the loader
//   hold                   hold the loader not ready again (no event)
//   unload-loader          event 21 with 0x8400 for the loader, which then is not ready
//   unload-host            event 21 with 0x8400 for the host program itself
//   event <flags> loader|host   event 21 with any flags
//   call <symbol>          call int32_t <symbol>(void) of the module and print the result
//   quit                   unload the module and end (end of input does the same)
#include "events.h"
#include "mobin/zqs_host.h"
#include "trace_sink.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

extern "C" uint32_t MobinGetVersion(void) { return 0x00010000u; }

namespace {

using SetReady = void (*)(int32_t);

struct Host {
  void *self = nullptr;    // dlopen(NULL): the handle modules get for the host program
  void *loader = nullptr;  // dlopen("libqloader.so"): the handle modules get for the loader
  void *module = nullptr;
  SetReady set_ready = nullptr;
};

int usage() {
  std::fprintf(stderr, "usage: mobin [--trace FILE] [--not-ready] MODULE\n");
  return 2;
}

bool parse_flags(const std::string &text, uint32_t &flags) {
  char *end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != 0 || v > 0xFFFFFFFFul) return false;
  flags = static_cast<uint32_t>(v);
  return true;
}

void call_symbol(const Host &host, const std::string &symbol) {
  dlerror();
  void *address = dlsym(host.module, symbol.c_str());
  if (address == nullptr) {
    std::printf("mobin: call %s: no such symbol\n", symbol.c_str());
    return;
  }
  int32_t result = reinterpret_cast<int32_t (*)(void)>(address)();
  std::printf("mobin: call %s = %d\n", symbol.c_str(), result);
}

// Runs one command line; false ends the program.
bool run_command(Host &host, const std::string &line) {
  std::istringstream in(line);
  std::string command, a, b;
  in >> command >> a >> b;
  if (command.empty()) return true;
  if (command == "quit") return false;
  if (command == "ready") {
    host.set_ready(1);
    mobin::send_module_state(ZQS_MODULE_STATE_READY, host.loader);
  } else if (command == "hold") {
    host.set_ready(0);
  } else if (command == "unload-loader") {
    mobin::send_module_state(ZQS_MODULE_STATE_UNLOADING, host.loader);
    host.set_ready(0);
  } else if (command == "unload-host") {
    mobin::send_module_state(ZQS_MODULE_STATE_UNLOADING, host.self);
  } else if (command == "event") {
    uint32_t flags = 0;
    if (!parse_flags(a, flags) || (b != "loader" && b != "host")) {
      std::printf("mobin: usage: event <flags> loader|host\n");
      return true;
    }
    mobin::send_module_state(flags, b == "loader" ? host.loader : host.self);
  } else if (command == "call") {
    if (a.empty()) {
      std::printf("mobin: usage: call <symbol>\n");
      return true;
    }
    call_symbol(host, a);
    return true;
  } else {
    std::printf("mobin: unknown command %s\n", command.c_str());
    return true;
  }
  std::printf("mobin: %s done\n", command.c_str());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string trace_path, module_path;
  bool hold_loader = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--trace" && i + 1 < argc) {
      trace_path = argv[++i];
    } else if (arg == "--not-ready") {
      hold_loader = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (module_path.empty()) {
      module_path = arg;
    } else {
      return usage();
    }
  }
  if (module_path.empty()) return usage();
  if (!mobin::open_trace_sink(trace_path)) {
    std::fprintf(stderr, "mobin: cannot open trace file %s\n", trace_path.c_str());
    return 2;
  }

  Host host;
  host.self = dlopen(nullptr, RTLD_LAZY);
  host.loader = dlopen("libqloader.so", RTLD_LAZY);
  if (host.loader == nullptr) {
    std::fprintf(stderr, "mobin: cannot load libqloader.so: %s\n", dlerror());
    return 3;
  }
  host.set_ready = reinterpret_cast<SetReady>(dlsym(host.loader, "QLoaderSetReady"));
  if (host.set_ready == nullptr) {
    std::fprintf(stderr, "mobin: libqloader.so has no QLoaderSetReady\n");
    return 3;
  }
  host.set_ready(hold_loader ? 0 : 1);

  host.module = dlopen(module_path.c_str(), RTLD_LAZY);
  if (host.module == nullptr) {
    std::fprintf(stderr, "mobin: cannot load %s: %s\n", module_path.c_str(), dlerror());
    return 3;
  }
  std::printf("mobin: loaded %s\n", module_path.c_str());

  std::string line;
  while (std::getline(std::cin, line) && run_command(host, line)) {
  }

  dlclose(host.module);  // runs the module's finalizer while the host services still exist
  // The loader stays mapped to the end: the engine's process-wide state lives in it.
  std::printf("mobin: stopped\n");
  mobin::close_trace_sink();
  return 0;
}
