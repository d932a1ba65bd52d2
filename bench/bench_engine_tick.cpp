// One engine frame over 10,000 behaviours with an empty Update, against a bare loop making the
// same 10,000 virtual calls on heap objects. Prints "ratio engine_tick_10k <value> 2".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace {

constexpr int kCount = 10000;

class Empty : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Empty"; }
  [[gnu::noinline]] void Update() override { benchmark::ClobberMemory(); }
};

struct Base {
  virtual ~Base() = default;
  virtual void Update() = 0;
};
struct Derived : Base {
  [[gnu::noinline]] void Update() override { benchmark::ClobberMemory(); }
};


void BM_BareVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<Base>> objects;
  for (int i = 0; i < kCount; ++i) objects.push_back(std::make_unique<Derived>());
  std::vector<Base*> raw;
  for (auto& o : objects) raw.push_back(o.get());
  for (auto _ : state) {
    for (Base* b : raw) {
      benchmark::DoNotOptimize(b);
      b->Update();
    }
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(kCount) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineTick(benchmark::State& state) {
  engine::Engine engine;
  // Spread over 100 objects, as a scene would be.
  for (int o = 0; o < kCount / 100; ++o) {
    engine::GameObject* go = engine::GameObject::Create("obj");
    for (int i = 0; i < 100; ++i) go->AddComponent<Empty>();
  }
  engine.Tick(1.0 / 60);  // Start, and the drop-out of phases nobody overrides
  for (auto _ : state) engine.Tick(1.0 / 60);
  state.counters["ns_per_behaviour"] =
      benchmark::Counter(static_cast<double>(kCount) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BareVirtualLoop);
BENCHMARK(BM_EngineTick);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::BestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  benchmark::Shutdown();
  if (times.Ns("BM_EngineTick") > 0 && times.Ns("BM_BareVirtualLoop") > 0) {
    std::printf("engine tick: %.2f ns per behaviour, bare virtual call: %.2f ns\n",
                times.Ns("BM_EngineTick") / kCount, times.Ns("BM_BareVirtualLoop") / kCount);
  }
  times.PrintRatio("engine_tick_10k", "BM_EngineTick", "BM_BareVirtualLoop", 2);
  return 0;
}
