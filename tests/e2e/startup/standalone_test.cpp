// Start-up outside the host: an ordinary program loads the library.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "run.h"

namespace {

namespace fs = std::filesystem;

// Matches by prefix because the pid that follows differs from run to run. An empty string means no
// such line was printed, and callers test for that.
std::string notInMobinLine(const Outcome& r) {
  for (const std::string& line : r.lines())
    if (line.rfind("We are not in Mobin. pid = ", 0) == 0) return line;
  return "";
}

TEST(StandAlone, LoadingTheLibraryBindsTheDirectoryClient) {
  Outcome r = runChild({RUNNER, LIBVRIQ, "load", "close"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string line = notInMobinLine(r);
  ASSERT_FALSE(line.empty()) << r.out;
  // The prefix is 27 characters long, so substr(27) starts at the pid. std::stoi throws if no
  // number stands there, which fails the test as well.
  EXPECT_GT(std::stoi(line.substr(27)), 0);
  EXPECT_EQ(r.out.find("Could not load"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("We are in Mobin"), std::string::npos) << r.out;
}

TEST(StandAlone, TheBindingServesTheClientAndContexts) {
  // The commands run in this order in one process, so the probes share state: probe_crypto_started
  // answers 0 before probe_vriq_context and 1 after it. The count of goodbyes can still be read
  // after close, because the runner keeps the provider loaded; it goes from 0 to 1.
  Outcome r = runChild({RUNNER, PROBE, "load", "probe_in_mobin", "probe_functions_loaded", "probe_initialized",
               "probe_client_context", "probe_crypto_started", "probe_vriq_context", "probe_crypto_started",
               "probe_c_context", "probe_host_slots", "probe_trace", "goodbyes", "close", "goodbyes"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* line : {"runner: probe_in_mobin = 0", "runner: probe_functions_loaded = 1",
                           "runner: probe_initialized = 0", "runner: probe_client_context = 0",
                           "runner: probe_crypto_started = 0", "runner: probe_vriq_context = 0",
                           "runner: probe_crypto_started = 1", "runner: probe_c_context = 0",
                           "runner: probe_host_slots = 0",
                           "runner: probe_trace = 0", "runner: goodbyes = 0", "runner: goodbyes = 1"})
    EXPECT_TRUE(r.has(line)) << line << "\n" << r.out;
}

class WithoutClientLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    const fs::path lib = fs::path(LIBVRIQ).parent_path();
    // libqxr2.so has to be among the copies: the runner loads it from the directory of the library
    // it is given and exits with 2 without it. canonical resolves links, while the copy keeps the
    // listed name.
    for (const char* name : {"libvriq.so", "libbrl.so.1", "libqxr2.so", "libvriqt.so.3", "libvriq_startup_probe.so"})
      fs::copy_file(fs::canonical(lib / name), fs::path(dir_.path()) / name);
    // The runner comes along: a sanitizer's dlopen interceptor searches the program's paths.
    fs::copy_file(RUNNER, fs::path(dir_.path()) / "runner");
    ASSERT_FALSE(fs::exists(fs::path(dir_.path()) / "libkvrsdk.so"));
  }
  std::string in(const char* name) const { return dir_.path() + "/" + name; }
  // Each test gets its own fixture object and so its own directory, removed when that object is
  // destroyed.
  TempDir dir_;
};

TEST_F(WithoutClientLibrary, StartUpSaysSoAndLeavesTheLoadStanding) {
  Outcome r = runChild({in("runner"), in("libvriq.so"), "load", "close"});
  // The runner exits with 3 when dlopen fails, so 0 shows that the missing client library did not
  // fail the load.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(notInMobinLine(r).empty()) << r.out;
  EXPECT_TRUE(r.has("Could not load libkvrsdk; ccode = 64283 ")) << r.out;
  EXPECT_TRUE(r.has("runner: loaded")) << r.out;
}

TEST_F(WithoutClientLibrary, EveryDirectoryCallIsRefused) {
  Outcome r = runChild({in("runner"), in("libvriq_startup_probe.so"), "load", "probe_functions_loaded", "probe_initialized",
               "probe_bound_wrappers", "probe_client_context", "probe_vriq_context", "probe_c_context", "close"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.has("Could not load libkvrsdk; ccode = 64283 ")) << r.out;
  // With the client library present the first two answers are the other way round, 1 and 0.
  for (const char* line : {"runner: probe_functions_loaded = 0", "runner: probe_initialized = 1",
                           "runner: probe_bound_wrappers = 0", "runner: probe_client_context = -663",
                           "runner: probe_vriq_context = -663", "runner: probe_c_context = -663"})
    EXPECT_TRUE(r.has(line)) << line << "\n" << r.out;
}

}  // namespace
