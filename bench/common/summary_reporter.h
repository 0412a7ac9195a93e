#ifndef VRIQ_BENCH_COMMON_SUMMARY_REPORTER_H
#define VRIQ_BENCH_COMMON_SUMMARY_REPORTER_H

// The console report of Google Benchmark, keeping for a summary after it the least CPU time
// per iteration of each benchmark over its repetitions.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vriq_bench {

// Keeps the least CPU time per iteration of each benchmark over its repetitions for the
// summary: on a busy machine it is steadier than the wall time or the mean.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const double ns = run.GetAdjustedCPUTime() * toNanoseconds(run.time_unit);
        const std::string name = run.run_name.function_name;
        auto it = nanoseconds.find(name);
        if (it == nanoseconds.end() || ns < it->second) nanoseconds[name] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;

 private:
  static double toNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
};

}  // namespace vriq_bench

#endif
