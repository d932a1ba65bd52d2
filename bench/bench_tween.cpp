// One tween pass over 10,000 running position tweens on 10,000 objects, against a bare loop that
// advances the same clocks, evaluates the same ease and sets the same positions on the same
// transforms. Prints "ratio tween_10k <value> 1.5".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"
#include "platform/tween/ease.h"
#include "platform/tween/shortcuts.h"
#include "platform/tween/tween.h"

namespace {

constexpr int kCount = 10000;
constexpr float kDt = 1.0f / 60;
// Long enough that no tween ends while it is measured.
constexpr float kDuration = 1e7f;

std::vector<engine::Transform*> MakeObjects() {
  std::vector<engine::Transform*> out;
  out.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    auto* t = engine::GameObject::Create("o")->transform();
    t->set_position({static_cast<float>(i), 0, 0});
    out.push_back(t);
  }
  return out;
}

void BM_TweenPass(benchmark::State& state) {
  engine::Engine engine;
  auto objects = MakeObjects();
  for (int i = 0; i < kCount; ++i)
    tween::DOMove(objects[i], {static_cast<float>(i), 10, 5}, kDuration)
        ->SetEase(tween::Ease::InOutSine);
  tween::TweenManager& manager = tween::TweenManager::Current();
  manager.Update(kDt, kDt);  // the first pass starts them all
  for (auto _ : state) {
    manager.Update(kDt, kDt);
    benchmark::ClobberMemory();
  }
  if (manager.PlayingCount() != kCount) state.SkipWithError("tweens ended early");
}

struct Bare {
  engine::Transform* transform;
  engine::Vector3 start, change;
  float elapsed, duration;
};

void BM_BareLoop(benchmark::State& state) {
  engine::Engine engine;
  auto objects = MakeObjects();
  std::vector<Bare> items;
  items.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    engine::Vector3 start = objects[i]->position();
    items.push_back(
        {objects[i], start, engine::Vector3(static_cast<float>(i), 10, 5) - start, 0, kDuration});
  }
  for (auto _ : state) {
    for (Bare& b : items) {
      b.elapsed += kDt;
      float e = tween::Evaluate(tween::Ease::InOutSine, b.elapsed / b.duration);
      b.transform->set_position(b.start + b.change * e);
    }
    benchmark::ClobberMemory();
  }
}

// The two sides run in alternating rounds and each keeps its fastest, so a burst of load from
// elsewhere on the machine does not land on one side only.
constexpr int kRounds = 5;

void RegisterAll() {
  for (int round = 0; round < kRounds; ++round) {
    std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_BareLoop" + suffix).c_str(), &BM_BareLoop)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_TweenPass" + suffix).c_str(), &BM_TweenPass)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  if (times.Ns("BM_TweenPass") > 0 && times.Ns("BM_BareLoop") > 0)
    std::printf("tween pass: %.1f ns per tween, bare loop %.1f ns\n",
                times.Ns("BM_TweenPass") / kCount, times.Ns("BM_BareLoop") / kCount);
  times.PrintRatio("tween_10k", "BM_TweenPass", "BM_BareLoop", 1.5);
  return 0;
}
