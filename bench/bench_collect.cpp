// One frame of a collect run with 1,000 icons in flight (the speed variant: each icon steps its
// clock and takes its position from launch velocity and acceleration), against a bare loop that
// steps the same clocks and sets the same positions on 1,000 copies of the same template under a
// parent, as the run's icons are, the plain way: the parent's inverse once per frame, then each
// local position. Both at the shipped frame time. Prints "ratio collect_1k <value> 2".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_report.h"
#include "host/presentation/collect.h"
#include "platform/engine/base/random.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"

namespace {

constexpr int kCount = 1000;
constexpr float kDt = 1.0f / 60;
// Long enough that no icon lands while it is measured.
constexpr float kUsetime = 1e7f;
const engine::Vector3 kFrom{0, 0, 0}, kTo{8, 6, 0}, kSpeed{5, 5, 0};

void BM_CollectFrame(benchmark::State& state) {
  engine::Engine engine;
  engine::Random::InitState(1);
  auto* owner = engine::GameObject::Create("Counter");
  auto* icon = engine::GameObject::Create("coin");
  auto* spark = engine::GameObject::Create("spark");
  engine.Tick(kDt);
  AppFramework::RandomSpeedCollect::getRandomSpeedCollect(owner)->BoombToCollectCurrency(
      icon, spark, kCount, kFrom.x, kFrom.y, kFrom.z, kTo.x, kTo.y, kTo.z, kSpeed.x, kSpeed.y,
      kSpeed.z, kUsetime, 0, nullptr);
  engine.Tick(kDt);
  for (auto _ : state) {
    engine.Tick(kDt);
    benchmark::ClobberMemory();
  }
}

struct Icon {
  engine::Transform* transform;
  engine::Vector3 v, a;
  float t;
};

void BM_BareLoop(benchmark::State& state) {
  engine::Engine engine;
  engine::Random::InitState(1);
  auto* owner = engine::GameObject::Create("Counter");
  auto* icon = engine::GameObject::Create("coin");
  auto* parent = engine::GameObject::Create("parent", owner->transform());
  parent->transform()->set_position(kFrom);
  std::vector<Icon> icons;
  icons.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    const engine::Vector3 r = engine::Random::insideUnitSphere();
    const engine::Vector3 v{kSpeed.x * r.x, kSpeed.y * r.y, kSpeed.z * r.z};
    const engine::Vector3 a = (kTo - kFrom - v * kUsetime) * (2.0f / (kUsetime * kUsetime));
    auto* copy = engine::Instantiate(icon, parent->transform(), false);
    icons.push_back({copy->transform(), v, a, 0});
  }
  for (auto _ : state) {
    const glm::mat4 toLocal = parent->transform()->worldToLocalMatrix();
    for (Icon& i : icons) {
      i.t = std::min(i.t + kDt, kUsetime);
      const engine::Vector3 p = kFrom + i.v * i.t + i.a * (i.t * i.t * 0.5f);
      i.transform->set_localPosition(
          engine::FromGlm(glm::vec3(toLocal * glm::vec4(engine::ToGlm(p), 1))));
    }
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterRounds({{"BM_BareLoop", &BM_BareLoop, "BM_CollectFrame", &BM_CollectFrame}}, 5,
                        benchmark::kMicrosecond);
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  times.PrintRatio("collect_1k", "BM_CollectFrame", "BM_BareLoop", 2);
  return 0;
}
