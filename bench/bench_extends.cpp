// Event forwarding measured against the plain way of doing the same work:
//   trigger_stay_10k  one fixed step with 10,000 trigger pairs, a Lua stay slot on each, against
//                     10,000 raw registry-ref pcalls of an empty function (bound 2);
//   object_timer_100k one frame of 100,000 idle CountTimerInfo records on 1,000 objects, against
//                     a bare loop over the same records doing the same countdown (bound 1.5);
//   pointer_dispatch  one pointer press routed through 1,000 overlapping raycast targets, against
//                     a bare loop over the same graphics testing their screen rectangles (bound 2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "host/extends/extends_lua.h"
#include "host/extends/game_object_ext.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/time.h"
#include "platform/engine/device/input.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_event_system.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/state.h"

namespace {

// PrintRatio gets no counts, so both sides of the trigger comparison must make the same number of
// calls per iteration; they share this constant for that reason.
constexpr int kPairs = 10000;

// The chunk leaves its new function on top of the stack, FromStack reads it there, and the pop
// brings the stack back to its old height, which matters when this runs 10,000 times in a row.
lua::Function MakeEmpty(lua::State& state) {
  lua_State* L = state.L();
  luaL_dostring(L, "return function() end");
  lua::Function f = lua::Function::FromStack(L, -1);
  lua_pop(L, 1);
  return f;
}

void BM_TriggerStay10k(benchmark::State& st) {
  engine::Engine engine;
  lua::State state;
  Extends::RegisterExtendsTypes(state);
  for (int i = 0; i < kPairs; ++i) {
    // Lays the pairs out as a 100 by 100 grid, 4 units apart: i = 257 gives x = 57 * 4 = 228 and y
    // = 2 * 4 = 8. The boxes are 2 wide, so neighbouring zones stay 2 units apart.
    const float x = static_cast<float>(i % 100) * 4, y = static_cast<float>(i / 100) * 4;
    auto* zone = engine::GameObject::Create("zone");
    zone->transform()->set_position({x, y, 0});
    auto* box = zone->AddComponent<engine::BoxCollider2D>();
    box->set_isTrigger(true);
    box->set_size({2, 2});
    Extends::GameObjectExt::getTrigger2DExt(zone)->mOnTriggerStay2D_Lua = MakeEmpty(state);
    auto* mover = engine::GameObject::Create("mover");
    mover->transform()->set_position({x + 0.5f, y, 0});
    mover->AddComponent<engine::CircleCollider2D>();
    // Without gravity the mover does not fall out of its zone, so the pair lasts for the whole
    // run.
    mover->AddComponent<engine::Rigidbody2D>()->set_gravityScale(0);
  }
  const double step = engine::Time::fixedDeltaTime();
  // This warm-up is outside the timed loop, which keeps the enter events out of the result. The
  // timed frames then advance by exactly one fixed step each.
  engine.Tick(step * 40);  // enters, then the bodies settle and sleep
  for (int i = 0; i < 40; ++i) engine.Tick(step);
  for (auto _ : st) engine.Tick(step);
}

void BM_RawPcalls10k(benchmark::State& st) {
  lua::State state;
  lua_State* L = state.L();
  std::vector<int> refs;
  for (int i = 0; i < kPairs; ++i) {
    luaL_dostring(L, "return function() end");
    // luaL_ref pops the function it stores, so the stack stays level. Each ref holds a function
    // from its own chunk, matching the separate slot on each zone.
    refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  for (auto _ : st) {
    for (int ref : refs) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pcall(L, 0, 0, 0);
    }
  }
}

constexpr int kObjects = 1000, kPerObject = 100;

// The same records serve both sides: 100 idle timers on each of 1,000 objects.
struct TimerScene {
  engine::Engine engine;
  lua::State state;
  std::vector<Extends::TimerExt*> timers;
  TimerScene() {
    lua::Function f = MakeEmpty(state);
    for (int i = 0; i < kObjects; ++i) {
      auto* timer = Extends::GameObjectExt::getTimerExt(engine::GameObject::Create("t"));
      // At 0.016 s a frame, 1e9 seconds is about 6e10 frames away, so only the countdown is
      // measured and never a callback.
      for (int k = 0; k < kPerObject; ++k) timer->addSchedule(1e9f, -1, f, false);
      timers.push_back(timer);
    }
    engine.Tick(0.016);
  }
};

void BM_ObjectTimer100k(benchmark::State& st) {
  TimerScene scene;
  for (auto _ : st) scene.engine.Tick(0.016);
}

// Walks a flat list of pointers into records that the scene owns. The engine is not ticked in the
// loop, so nothing but this loop changes the records.
void BM_BareTimerLoop100k(benchmark::State& st) {
  TimerScene scene;
  std::vector<Extends::CountTimerInfo*> records;
  for (auto* t : scene.timers)
    for (auto& r : t->objects) records.push_back(r.get());
  float scaled = 0.016f, unscaled = 0.016f;
  // Hides the constants from the compiler, which could otherwise fold the two equal values and
  // drop the choice between them.
  benchmark::DoNotOptimize(scaled);
  benchmark::DoNotOptimize(unscaled);
  for (auto _ : st) {
    for (Extends::CountTimerInfo* r : records) {
      if (r->looptime == 0) continue;
      r->Countdown_time += r->isunscale ? unscaled : scaled;
      // Not taken with these records, but kept so the bare loop pays for the same comparison.
      if (r->Countdown_time >= r->second) r->func.Call(0.0);
    }
    benchmark::ClobberMemory();
  }
}

constexpr int kTargets = 1000;

struct UiScene {
  engine::Engine engine;
  std::vector<engine::UI::Image*> images;
  engine::UI::EventSystem* events = nullptr;
  UiScene() {
    engine::Screen::SetResolution(1280, 720);
    events = engine::GameObject::Create("EventSystem")->AddComponent<engine::UI::EventSystem>();
    auto* canvas = engine::GameObject::CreateUI("Canvas");
    canvas->AddComponent<engine::UI::Canvas>();
    canvas->AddComponent<engine::UI::GraphicRaycaster>();
    for (int i = 0; i < kTargets; ++i) {
      auto* go = engine::GameObject::CreateUI("target", canvas->transform());
      // All targets have the same size and parent and none is moved, so they overlap completely.
      static_cast<engine::RectTransform*>(go->transform())->set_sizeDelta({400, 400});
      images.push_back(go->AddComponent<engine::UI::Image>());
    }
    Extends::GameObjectExt::getPointerExt(images.back()->gameObject());
    engine.Tick(0.016);
  }
};

void BM_PointerDispatch(benchmark::State& st) {
  UiScene scene;
  engine::PointerInput down{engine::PointerKind::Down, {0, 0}, 0};
  engine::PointerInput up{engine::PointerKind::Up, {0, 0}, 0};
  for (auto _ : st) {
    scene.events->Process(down);
    // The release is untimed; it ends each press so that the next iteration starts from an
    // unpressed pointer.
    st.PauseTiming();
    scene.events->Process(up);
    st.ResumeTiming();
  }
}

void BM_BareRectLoop(benchmark::State& st) {
  UiScene scene;
  for (auto _ : st) {
    engine::UI::Image* top = nullptr;
    for (engine::UI::Image* image : scene.images) {
      engine::Rect r;
      // The order of the tests matters: r is read only after GetScreenRect has returned true.
      // There is no early exit, so all 1,000 images are tested and the last match wins.
      if (image->raycastTarget() && image->GetScreenRect(&r) && r.xMin() <= 0 && r.xMax() >= 0 &&
          r.yMin() <= 0 && r.yMax() >= 0)
        top = image;
    }
    benchmark::DoNotOptimize(top);
  }
}

void RegisterAll() {
  // The baseline is named first in each row. These names are also the keys that main passes to
  // PrintRatio, so a rename has to be made in both places.
  bench::RegisterRounds(
      {
          {"BM_RawPcalls10k", &BM_RawPcalls10k, "BM_TriggerStay10k", &BM_TriggerStay10k},
          {"BM_BareTimerLoop100k", &BM_BareTimerLoop100k, "BM_ObjectTimer100k",
           &BM_ObjectTimer100k},
          {"BM_BareRectLoop", &BM_BareRectLoop, "BM_PointerDispatch", &BM_PointerDispatch},
      },
      3, benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  // The measured side comes first and its baseline second: 3 ms against 2 ms is a ratio of 1.5,
  // within the bound of 2. The exit code is 0 whatever the ratios are.
  times.PrintRatio("trigger_stay_10k", "BM_TriggerStay10k", "BM_RawPcalls10k", 2);
  times.PrintRatio("object_timer_100k", "BM_ObjectTimer100k", "BM_BareTimerLoop100k", 1.5);
  times.PrintRatio("pointer_dispatch", "BM_PointerDispatch", "BM_BareRectLoop", 2);
  return 0;
}
