// Runs the host program or the runner in a child process and collects what it writes.
#pragma once

#include <string>
#include <vector>

#include "test_support/child_process.h"

// The child runs without leak checks; env: extra NAME=value entries for its environment.
Outcome runChild(const std::vector<std::string>& argv, const std::string& input = "",
                 const std::vector<std::string>& env = {});

// A fresh directory under the build tree, removed with everything in it by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
