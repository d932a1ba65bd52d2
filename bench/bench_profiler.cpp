// The profiler's cost on a frame: one engine frame of 1,000 behaviours that each call their Lua
// function (as a go:Update_Lua behaviour does) and two UpdateBeat handlers. The program is built
// twice from this file: with the scopes compiled in (bench_profiler_scopes) and without them
// (bench_profiler_noscopes, APPHOST_PROFILE_SCOPES_OFF, over engine and binding libraries built
// the same way). It prints "frame_ns <profiling off> [<profiling on>]", the best of its rounds;
// bench/profiler_overhead.sh runs both builds in turns and prints the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/base/log.h"
#include "platform/engine/base/profile_session.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/lua/looper.h"
#include "platform/lua/state.h"

namespace {

constexpr int kBehaviours = 1000;
constexpr int kFrames = 200;
constexpr int kRounds = 15;

class LuaUpdate : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "LuaUpdate"; }
  void Update() override { fn.Call(); }
  lua::Function fn;
};

double BestFrameNs(engine::Engine& engine, lua::Looper& looper) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      engine.Tick(1.0 / 60);
      looper.Update(1.0f / 60, 1.0f / 60);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ns / kFrames);
  }
  return best;
}

}  // namespace

int main() {
  engine::Log::SetStderrEnabled(false);
  engine::Engine engine;
  lua::State state;
  state.OpenLibs();
  state.Start();
  state.DoString(R"(
    counter = 0
    function tick() counter = counter + 1 end
    UpdateBeat:Add(function() counter = counter + 1 end)
    UpdateBeat:Add(function(dt) counter = counter + dt end)
  )");
  lua::Function tick = state.GetFunction("tick");
  lua::Looper looper(state);
  for (int i = 0; i < kBehaviours; ++i) {
    auto* go = engine::GameObject::Create("Object " + std::to_string(i));
    go->AddComponent<LuaUpdate>()->fn = tick;
  }
  BestFrameNs(engine, looper);  // warm up: the JIT, the caches
  const double off = BestFrameNs(engine, looper);
  if (!engine::kProfileScopes) {
    std::printf("frame_ns %.1f\n", off);
    return 0;
  }
  engine::ProfileSession session;
  std::string error;
  session.Open({"", true}, &error);
  engine::Profiler::SetEnabled(true);
  const double on = BestFrameNs(engine, looper);
  session.Close(&error);
  std::printf("frame_ns %.1f %.1f\n", off, on);
  return 0;
}
