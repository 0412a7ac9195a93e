#include "run.h"

#include <stdlib.h>

#include <filesystem>

Outcome runChild(const std::vector<std::string>& argv, const std::string& input, const std::vector<std::string>& env) {
  // A module unloaded before exit takes the roots of its process-wide singletons with it,
  // which a leak checker then reports; leaks are the in-process tests' business.
  std::vector<std::string> extra = {"ASAN_OPTIONS=detect_leaks=0"};
  extra.insert(extra.end(), env.begin(), env.end());
  return runProgram(argv, input, extra);
}

TempDir::TempDir() {
  std::string pattern = std::string(VRIQ_BUILD_DIR) + "/tests/startup-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}
