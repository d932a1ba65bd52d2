// One timer-manager pass over 100,000 idle timers against a bare loop over a vector of the same
// records doing the same countdown. Prints "ratio timer_tick_100k <value> 1.5" and the cost of
// one firing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "host/services/timer_manager.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"

namespace {

constexpr int kTimers = 100000;

void BM_TimerTickIdle(benchmark::State& state) {
  engine::Engine engine;
  auto* timers =
      engine::GameObject::Create("GameManager")->AddComponent<AppFramework::TimerManager>();
  // At 0.016 per pass, a period of 1e9 stays out of reach for the whole run, so the passes measure
  // countdown work and no callbacks.
  for (int i = 0; i < kTimers; ++i) timers->addSchedule(1e9f, -1, [](float) {});
  for (auto _ : state) {
    timers->Tick(0.016f);
    benchmark::ClobberMemory();
  }
}

void BM_BareRecordLoop(benchmark::State& state) {
  // Each record is its own heap allocation behind a pointer, so the loop pays for a pointer chase
  // per timer, unlike a flat array.
  std::vector<std::shared_ptr<AppFramework::TimerInfo>> records;
  for (int i = 0; i < kTimers; ++i)
    records.push_back(std::make_shared<AppFramework::TimerInfo>(1e9f, -1, [](float) {}));
  for (auto _ : state) {
    // Testing before decrementing lets the unsigned index stop at zero without wrapping: size 3
    // visits 2, 1, 0, and an empty vector visits nothing.
    for (size_t i = records.size(); i-- > 0;) {
      auto& r = *records[i];
      // Records here hold -1, so this branch is not taken, but its test stays part of the measured
      // cost.
      if (r.looptime == 0) continue;
      r.Countdown_time += 0.016f;
      if (r.Countdown_time >= r.second) r.func(r.Countdown_time);
    }
    // Makes the countdown writes count as observable, so the compiler cannot drop them.
    benchmark::ClobberMemory();
  }
}

void BM_TimerTickFiring(benchmark::State& state) {
  engine::Engine engine;
  auto* timers =
      engine::GameObject::Create("GameManager")->AddComponent<AppFramework::TimerManager>();
  int fired = 0;
  for (int i = 0; i < kTimers; ++i) timers->addSchedule(0.0f, -1, [&fired](float) { ++fired; });
  for (auto _ : state) {
    timers->Tick(0.016f);
    benchmark::DoNotOptimize(fired);
  }
}

BENCHMARK(BM_BareRecordLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimerTickIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimerTickFiring)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  // A time of zero or less for either side skips this line. As an example, 250,000 ns per pass
  // prints as 2.50 ns per timer.
  if (times.Ns("BM_TimerTickIdle") > 0 && times.Ns("BM_BareRecordLoop") > 0) {
    std::printf("timer tick: %.2f ns per idle timer, bare loop %.2f ns; %.2f ns per firing\n",
                times.Ns("BM_TimerTickIdle") / kTimers, times.Ns("BM_BareRecordLoop") / kTimers,
                times.Ns("BM_TimerTickFiring") / kTimers);
  }
  times.PrintRatio("timer_tick_100k", "BM_TimerTickIdle", "BM_BareRecordLoop", 1.5);
  return 0;
}
