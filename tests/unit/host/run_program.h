// Runs a program with the given standard input and collects what it writes.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramResult run_program(const std::vector<std::string> &argv, const std::string &input);

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string &path);
