// Runs the host program or the runner in a child process and collects what it writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct Outcome {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
  std::vector<std::string> lines() const;
  // Whether a whole line of standard output equals text.
  bool has(const std::string& text) const;
  // How many lines of standard output equal text.
  int count(const std::string& text) const;
};

// env: extra NAME=value entries added to the child's environment.
Outcome runChild(const std::vector<std::string>& argv, const std::string& input = "",
        const std::vector<std::string>& env = {});

std::string read_file(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);

// A fresh directory under the build tree, removed with everything in it by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
