// One frame of a chain of nested UI Images, the cost per Image at depth 400 over that at depth
// 100: a frame grows with the number of Images, not with the depth times that number
// ("ratio ui_depth_scale <value> 1.5"). Each frame moves the top of the chain, so every level's
// rectangle and world matrix are worked out again, as an animated panel makes them.
#include <benchmark/benchmark.h>

#include "bench/bench_report.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_image.h"

namespace {

constexpr int kShallow = 100;
constexpr int kDeep = 400;

void NestedImages(benchmark::State& state, int depth) {
  engine::Engine engine;
  engine::RenderPass render(engine);  // the frame draws, as a game's does
  engine::GameObject* canvas = engine::GameObject::CreateUI("Canvas");
  canvas->AddComponent<engine::UI::Canvas>();
  auto* top = canvas->GetComponent<engine::RectTransform>();
  engine::Transform* parent = canvas->transform();
  for (int i = 0; i < depth; ++i) {
    engine::GameObject* g = engine::GameObject::CreateUI("image", parent);
    g->AddComponent<engine::UI::Image>();
    g->GetComponent<engine::RectTransform>()->set_sizeDelta({2, 2});  // layout, not pixel fill
    parent = g->transform();
  }
  engine.Tick(1.0 / 60);
  float x = 0;
  for (auto _ : state) {
    top->set_anchoredPosition({x = 1 - x, 0});  // on screen every frame
    engine.Tick(1.0 / 60);
  }
}
void BM_NestedImagesShallow(benchmark::State& state) {
  NestedImages(state, kShallow);
}
void BM_NestedImagesDeep(benchmark::State& state) {
  NestedImages(state, kDeep);
}

}  // namespace

int main(int argc, char** argv) {
  engine::ScopedLogCapture quiet;
  bench::RegisterRounds({{"BM_NestedImagesShallow", &BM_NestedImagesShallow, "BM_NestedImagesDeep",
                          &BM_NestedImagesDeep}},
                        5, benchmark::kMicrosecond);
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  times.PrintScaleRatio("ui_depth_scale", "BM_NestedImagesDeep", kDeep, "BM_NestedImagesShallow",
                        kShallow, 1.5);
  return 0;
}
