// The crypto services client as the library starts it (first context) and stops it (unload).
#include <gtest/gtest.h>

#include <string>

#include "run.h"

namespace {

// Each case pairs the status the provider's start returns with the code a context must then
// report. A child process loads the probe library under that status, makes one context that fails
// and, once the status is 0, another that succeeds. Comparing its output in order checks the code,
// the retry and the stop at unload.
struct StartCase {
  int provider;
  int context;
};

class CryptoStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(CryptoStart, AFailingProviderStartFailsTheContextWithTheClientsCode) {
  const StartCase c = GetParam();
  Outcome r = runChild({RUNNER, PROBE, "start-result=" + std::to_string(c.provider), "load", "probe_vriq_context",
               "probe_crypto_started", "start-result=0", "probe_vriq_context", "probe_crypto_started", "close",
               "goodbyes"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.lines();
  const std::string failed = "runner: probe_vriq_context = " + std::to_string(c.context);
  std::vector<std::string> expected = {failed, "runner: probe_crypto_started = 0", "runner: probe_vriq_context = 0",
                                       "runner: probe_crypto_started = 1", "runner: closed", "runner: goodbyes = 1"};
  std::vector<std::string> seen;
  // Keeps only the runner's own lines and drops the load message, so other output cannot upset the
  // exact comparison.
  for (const std::string& l : lines)
    if (l.rfind("runner: ", 0) == 0 && l != "runner: loaded") seen.push_back(l);
  EXPECT_EQ(seen, expected) << r.out;
}

// The mapping is not one to one: -5 and -4 both become -1422, while -3 and -1431 come through
// unchanged.
INSTANTIATE_TEST_SUITE_P(StartResults, CryptoStart,
                         ::testing::Values(StartCase{-6, -1409}, StartCase{-5, -1422}, StartCase{-4, -1422},
                                           StartCase{-3, -3}, StartCase{-2, -1499}, StartCase{-1, -1497},
                                           StartCase{-1431, -1431}));

}  // namespace
