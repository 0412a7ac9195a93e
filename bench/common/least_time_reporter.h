#ifndef VRIQ_BENCH_COMMON_LEAST_TIME_REPORTER_H
#define VRIQ_BENCH_COMMON_LEAST_TIME_REPORTER_H

// Keeps the least CPU time per iteration of each benchmark over its repetitions for a
// summary: on a busy machine it is steadier than the wall time or the mean.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Google Benchmark's start, with the repetitions of the benchmarks interleaved at random, so
// that a busy spell of the machine does not fall on one side only; a flag given on the
// command line wins.
inline void initializeInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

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

#endif
