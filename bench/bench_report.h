// Shared reporting of the Google Benchmark programs: keeps the fastest time of each benchmark
// (rounds registered as "Name/round:N" count as one), and prints the
// "ratio <name> <value> <bound>" lines that bench/run collects, with the absolute times behind
// each on stderr, which bench/run passes through.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// "<name>: measured <time>, baseline <time>" on stderr, in a readable unit.
inline void PrintTimes(const char* name, double measuredNs, double baselineNs,
                       const char* what = "") {
  auto text = [](double ns) {
    char buf[32];
    if (ns >= 1e9)
      std::snprintf(buf, sizeof buf, "%.3f s", ns / 1e9);
    else if (ns >= 1e6)
      std::snprintf(buf, sizeof buf, "%.3f ms", ns / 1e6);
    else if (ns >= 1e3)
      std::snprintf(buf, sizeof buf, "%.3f us", ns / 1e3);
    else
      std::snprintf(buf, sizeof buf, "%.1f ns", ns);
    return std::string(buf);
  };
  std::fprintf(stderr, "%s: measured %s, baseline %s%s\n", name, text(measuredNs).c_str(),
               text(baselineNs).c_str(), what);
}

// A baseline and the benchmark measured against it.
struct Pair {
  const char* baseline;
  void (*baselineFn)(benchmark::State&);
  const char* measured;
  void (*measuredFn)(benchmark::State&);
};

// Registers each pair in alternating rounds ("Name/round:N"), so a burst of load from elsewhere on
// the machine does not land on one side only; BestTimes keeps each side's fastest round.
inline void RegisterRounds(const std::vector<Pair>& pairs, int rounds,
                           benchmark::TimeUnit unit = benchmark::kNanosecond) {
  for (const Pair& p : pairs) {
    for (int round = 0; round < rounds; ++round) {
      const std::string suffix = "/round:" + std::to_string(round);
      benchmark::RegisterBenchmark((p.baseline + suffix).c_str(), p.baselineFn)->Unit(unit);
      benchmark::RegisterBenchmark((p.measured + suffix).c_str(), p.measuredFn)->Unit(unit);
    }
  }
}

class BestTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      name = name.substr(0, name.find('/'));
      const double ns = r.GetAdjustedRealTime() * UnitToNanoseconds(r.time_unit);
      auto it = ns_.find(name);
      if (it == ns_.end() || ns < it->second) ns_[name] = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Nanoseconds per iteration of the fastest run of `name`; 0 when it did not run.
  double Ns(const std::string& name) const {
    auto it = ns_.find(name);
    return it == ns_.end() ? 0 : it->second;
  }

  // Per-item cost at a large count over the same at a small count: 1 when the cost is linear.
  bool PrintScaleRatio(const char* ratioName, const std::string& large, double largeCount,
                       const std::string& small, double smallCount, double bound) const {
    const double l = Ns(large), s = Ns(small);
    if (l <= 0 || s <= 0) return false;
    StartRatios();
    std::printf("ratio %s %.3f %g\n", ratioName, (l / largeCount) / (s / smallCount), bound);
    PrintTimes(ratioName, l / largeCount, s / smallCount, " per item");
    return true;
  }

  // Prints measured / baseline against the bound; nothing when either side did not run.
  bool PrintRatio(const char* ratioName, const std::string& measured, const std::string& baseline,
                  double bound) const {
    const double m = Ns(measured), b = Ns(baseline);
    if (m <= 0 || b <= 0) return false;
    StartRatios();
    std::printf("ratio %s %.3f %g\n", ratioName, m / b, bound);
    PrintTimes(ratioName, m, b);
    return true;
  }

 private:
  void StartRatios() const {
    if (printed_) return;
    // The console reporter may leave a colour reset at the start of the line.
    std::fflush(stdout);
    std::printf("\n");
    printed_ = true;
  }
  static double UnitToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kSecond:
        return 1e9;
    }
    return 1;
  }
  std::map<std::string, double> ns_;
  mutable bool printed_ = false;
};

// Runs the benchmarks registered so far with the command line's options, the best times into
// `times`, for the ratio lines printed after it.
inline void RunBenchmarks(int& argc, char** argv, BestTimes& times) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&times);
  benchmark::Shutdown();
}

}  // namespace bench
