// The host program with a module that binds the way the library does: deferred start-up
// while the loader is held not ready, the ready and unloading events, and the trace.
#include "test_support/child_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Splits text at newlines and drops the newlines. A newline at the very end gives no empty last
// line, while an empty line in between is kept: "a\n\nb\n" gives "a", "" and "b", and empty text
// gives no lines.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Gives each test its own trace file and runs a host program against it. A test reads stdout from
// what run returns and the module's trace from trace_, which holds the lines of the latest run.
class Mobin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side, or one after another,
    // from reading each other's trace.
    trace_path_ = std::string(VRIQ_BUILD_DIR) + "/tests/mobin-trace-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
  }
  void TearDown() override { unlink(trace_path_.c_str()); }

  // Runs a host program with the test module; returns stdout lines, the trace lines in trace_.
  std::vector<std::string> run(const std::string &program, bool not_ready, const std::string &commands) {
    std::vector<std::string> argv = {program, "--trace", trace_path_};
    // The flag has to come before the module path, which is the last argument.
    if (not_ready) argv.push_back("--not-ready");
    argv.push_back(HOST_TEST_MODULE);
    Outcome r = runProgram(argv, commands);
    // ASSERT_EQ would not compile here, as it returns without a value. A wrong exit code is
    // recorded along with stderr, and the test goes on with whatever output there is.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The exit code is known by now, so the program has ended and its trace is complete.
    trace_ = lines_of(read_file(trace_path_));
    return lines_of(r.out);
  }

  std::string trace_path_;
  std::vector<std::string> trace_;
};

}  // namespace

TEST_F(Mobin, HeldNotReadyThenReadyThenUnloading) {
  std::vector<std::string> out = run(MOBIN, true,
                                     "call host_test_loader_functions\n"
                                     "ready\n"
                                     "call host_test_loader_functions\n"
                                     "unload-loader\n"
                                     "call host_test_loader_functions\n"
                                     "unload-host\n"
                                     "ready\n"
                                     "quit\n");
  std::vector<std::string> calls;
  // Only lines that begin with the prefix are compared, so other output of the host program does
  // not matter here.
  for (const std::string &line : out)
    if (line.rfind("mobin: call", 0) == 0) calls.push_back(line);
  // One result for each call: held at the start (0), after ready (1), after unload-loader (0).
  EXPECT_EQ(calls, (std::vector<std::string>{"mobin: call host_test_loader_functions = 0",
                                             "mobin: call host_test_loader_functions = 1",
                                             "mobin: call host_test_loader_functions = 0"}));
  // The handler was unregistered on the host's unloading: the second ready reaches nobody.
  EXPECT_EQ(trace_, (std::vector<std::string>{
                        "[242/128] module: loaded, loader functions missing",
                        "[242/128] module: registered for event 21 with 0",
                        "[242/128] module: loader ready, flags 0x500, event 21, argument 2, loader functions present",
                        "[242/128] module: loader unloading, flags 0x8400",
                        "[242/128] module: host unloading, flags 0x8400",
                        "[242/128] module: unregistered at unload with -2",
                    }));
}

TEST_F(Mobin, StartsReadyWithoutTheFlag) {
  std::vector<std::string> out = run(MOBIN, false, "call host_test_loader_functions\ncall host_test_version\n");
  // A fatal check, since trace_[0] and trace_.back() below are undefined on an empty vector.
  ASSERT_FALSE(trace_.empty());
  EXPECT_EQ(trace_[0], "[242/128] module: loaded, loader functions present");
  // Whole lines are compared, so a result such as 10 would not pass for 1.
  EXPECT_NE(std::find(out.begin(), out.end(), "mobin: call host_test_loader_functions = 1"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "mobin: call host_test_version = 65536"), out.end());
  // End of input unloads the module like quit; it was still registered then.
  EXPECT_EQ(trace_.back(), "[242/128] module: unregistered at unload with 0");
}

TEST_F(Mobin, EventsWithOtherFlagsReachTheHandler) {
  // The first two trace lines of a held start are the load and the registration, so the three
  // events land at indexes 2 to 4.
  run(MOBIN, true, "event 0x0501 loader\nevent 0x100 host\nevent 0x8000 loader\nquit\n");
  ASSERT_GE(trace_.size(), 5u);
  // The handler masks with 0x8500: 0x0501 is a ready event, the others are not.
  EXPECT_EQ(trace_[2], "[242/128] module: loader ready, flags 0x501, event 21, argument 2, loader functions missing");
  // Under the mask 0x0501 becomes 0x0500, the same as the flags of the ready command, but 0x100
  // stays 0x100 and 0x8000 stays 0x8000. The event command only sends the event: the line before
  // still reports the loader functions as missing.
  EXPECT_EQ(trace_[3], "[242/128] module: other event, flags 0x100, host");
  EXPECT_EQ(trace_[4], "[242/128] module: other event, flags 0x8000, loader");
}

TEST_F(Mobin, TracesUnicodeStringsAsUtf8) {
  run(MOBIN, false, "call host_test_trace_unicode\nquit\n");
  // The newline inside the narrow string is expected as a backslash and an n. A real one would
  // split the entry in two in lines_of, and the search for the whole line would fail.
  const std::string expected =
      "[242/128] unicode: <Gr\u00FC\u00DFe \u20AC \U0001D11E> <ab  |> <    \u00E9> <xy> <a\uFFFDb> -7 narrow line\\nfeed";
  EXPECT_NE(std::find(trace_.begin(), trace_.end(), expected), trace_.end()) << ::testing::PrintToString(trace_);
}

#ifdef MOBIN_NOTRACEEX
// Built only when the build names a second host program, one that lacks the extended trace
// function.
TEST_F(Mobin, WithoutTraceExTheModuleFallsBackToTrace) {
  std::vector<std::string> out = run(MOBIN_NOTRACEEX, true, "call host_test_has_trace_ex\nready\nquit\n");
  EXPECT_NE(std::find(out.begin(), out.end(), "mobin: call host_test_has_trace_ex = 0"), out.end());
  // Guards the indexes 0 and 2 used below.
  ASSERT_GE(trace_.size(), 3u);
  // Lines of the plain trace function carry no flags.
  EXPECT_EQ(trace_[0], "[242] module: loaded, loader functions missing");
  EXPECT_EQ(trace_[2], "[242] module: loader ready, flags 0x500, event 21, argument 2, loader functions present");
}
#endif

TEST_F(Mobin, HasTraceExWhenBuiltWithIt) {
  // There is no quit, so the end of input stops the program. The unknown symbol and the unknown
  // command are reported on stdout and are not fatal, as run still expects exit code 0.
  std::vector<std::string> out = run(MOBIN, false, "call host_test_has_trace_ex\ncall no_such_symbol\nbogus\n");
  EXPECT_NE(std::find(out.begin(), out.end(), "mobin: call host_test_has_trace_ex = 1"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "mobin: call no_such_symbol: no such symbol"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "mobin: unknown command bogus"), out.end());
}

// Runs without the fixture, since no trace is wanted. Exit code 2 stands for a bad command line
// and 3 for a module that cannot be loaded, which is also named on stderr.
TEST(MobinUsage, RefusesBadCommandLines) {
  EXPECT_EQ(runProgram({MOBIN}, "").exit_code, 2);
  EXPECT_EQ(runProgram({MOBIN, "--bogus", HOST_TEST_MODULE}, "").exit_code, 2);
  Outcome missing = runProgram({MOBIN, "/nonexistent/module.so"}, "");
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_NE(missing.err.find("cannot load /nonexistent/module.so"), std::string::npos);
}
