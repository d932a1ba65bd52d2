// One engine frame over 10,000 behaviours with an empty Update, against a bare loop making the
// same 10,000 virtual calls on heap objects: "ratio engine_tick_10k <value> 2". And the cost per
// object of destroying 50,000 objects over that of destroying 5,000, in the order made ("ratio
// destroy_scale <value> 1.3") and in a random order ("ratio destroy_random_scale <value> 1.3").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"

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

// destroy_scale: destroying every one of N scene objects, in the order made (each a root, as
// a scene's loose objects are, with one child); making them is not timed.
constexpr int kDestroySmall = 5000;
constexpr int kDestroyLarge = 50000;
void DestroyAll(benchmark::State& state, int count, bool shuffled = false) {
  std::mt19937 random(7);
  engine::Engine engine;
  std::vector<engine::GameObject*> objects;
  objects.reserve(static_cast<size_t>(count));
  for (auto _ : state) {
    state.PauseTiming();
    objects.clear();
    for (int i = 0; i < count; ++i) {
      engine::GameObject* go = engine::GameObject::Create("obj");
      engine::GameObject::Create("child")->transform()->SetParent(go->transform(), false);
      objects.push_back(go);
    }
    if (shuffled) std::shuffle(objects.begin(), objects.end(), random);
    state.ResumeTiming();
    for (engine::GameObject* go : objects) engine::Object::DestroyImmediate(go);
  }
}
void BM_DestroySmall(benchmark::State& state) {
  DestroyAll(state, kDestroySmall);
}
void BM_DestroyLarge(benchmark::State& state) {
  DestroyAll(state, kDestroyLarge);
}
void BM_DestroyRandomSmall(benchmark::State& state) {
  DestroyAll(state, kDestroySmall, true);
}
void BM_DestroyRandomLarge(benchmark::State& state) {
  DestroyAll(state, kDestroyLarge, true);
}

BENCHMARK(BM_BareVirtualLoop);
BENCHMARK(BM_EngineTick);

}  // namespace

int main(int argc, char** argv) {
  // The two sizes in alternating rounds, each keeping its best, so load from elsewhere on the
  // machine does not land on one side only.
  for (int round = 0; round < 9; ++round) {
    std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_DestroySmall" + suffix).c_str(), BM_DestroySmall)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_DestroyLarge" + suffix).c_str(), BM_DestroyLarge)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_DestroyRandomSmall" + suffix).c_str(), BM_DestroyRandomSmall)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_DestroyRandomLarge" + suffix).c_str(), BM_DestroyRandomLarge)
        ->Unit(benchmark::kMicrosecond);
  }
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  if (times.Ns("BM_EngineTick") > 0 && times.Ns("BM_BareVirtualLoop") > 0) {
    std::printf("engine tick: %.2f ns per behaviour, bare virtual call: %.2f ns\n",
                times.Ns("BM_EngineTick") / kCount, times.Ns("BM_BareVirtualLoop") / kCount);
  }
  times.PrintRatio("engine_tick_10k", "BM_EngineTick", "BM_BareVirtualLoop", 2);
  times.PrintScaleRatio("destroy_scale", "BM_DestroyLarge", kDestroyLarge, "BM_DestroySmall",
                        kDestroySmall, 1.3);
  times.PrintScaleRatio("destroy_random_scale", "BM_DestroyRandomLarge", kDestroyLarge,
                        "BM_DestroyRandomSmall", kDestroySmall, 1.3);
  return 0;
}
