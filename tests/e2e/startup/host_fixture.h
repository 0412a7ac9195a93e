// Runs the host program with the probe library and a trace file of its own.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

// Each call to host() runs the program once in a child process, feeds it the commands on standard
// input and then reads back its trace file. Printed results are checked through the returned
// Outcome, traced ones through traced() and tracedContaining(), which see only what the last
// host() call read.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // commands: one per line, "call " added to those that start with "probe_".
  Outcome host(const std::string& program, bool notReady, const std::vector<std::string>& commands,
           const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {program, "--trace", tracePath()};
    if (notReady) argv.push_back("--not-ready");
    argv.push_back(PROBE);
    std::string input;
    // "probe_trace" is sent as "call probe_trace", while "ready" goes through as it is.
    for (const std::string& c : commands) input += (c.rfind("probe_", 0) == 0 ? "call " + c : c) + "\n";
    Outcome r = runChild(argv, input, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    trace_ = split_lines(read_file(tracePath()));
    return r;
  }

  // Checks presence only: neither the order of the lines nor how often they occur matters here.
  static void expectLines(const Outcome& r, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) EXPECT_TRUE(r.has(line)) << line << "\n" << r.out;
  }

  // The whole line must match; tracedContaining accepts a part of one.
  bool traced(const std::string& line) const {
    for (const std::string& l : trace_)
      if (l == line) return true;
    return false;
  }
  bool tracedContaining(const std::string& text) const {
    for (const std::string& l : trace_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  std::string tracePath() const { return dir_.path() + "/trace.log"; }

  TempDir dir_;
  std::vector<std::string> trace_;
};
