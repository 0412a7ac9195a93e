// Runs a program in a child process with the given standard input and collects what it
// writes.
#pragma once

#include <string>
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

// env: NAME=value entries that replace or add to the child's inherited environment.
Outcome runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                   const std::vector<std::string>& env = {});

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
