// One native ad loaded and shown at a game's pace: the ad SDK's own workers raise its eight
// events (loaded, impressed, video start, three progress reports, video end, close) on the
// script's NativeAdCallbackListener between two frames, and the next frame runs every Lua
// callback. The baseline is the same load and show through the same SDK workers on a listener
// that pushes each event to a bare mutex-protected queue, which the main thread drains into raw
// pcalls of the same Lua function after the same frame. A game sees a few such shows a minute, one
// at a time, so what matters is the cost of one show end to end, not a flood from many threads.
// Prints "ratio ad_event_relay <value> 1.5".
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "bench/bench_host.h"
#include "bench/bench_report.h"
#include "host/bridges/ad_event_bridge.h"
#include "platform/lua/stack.h"
#include "platform/sdk/ad_mediation.h"

namespace {

constexpr int kEventsPerShow = 8;
constexpr const char* kUnit = "bench_native";

constexpr const char* kCallback =
    "count = 0\n"
    "function onEvent(unit, arg) count = count + 1 end\n";

double LuaCount(lua_State* L) {
  lua_getglobal(L, "count");
  double n = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return n;
}

void BM_AdEventRelay(benchmark::State& state) {
  bench::BenchHost host;
  if (!host.ok()) return state.SkipWithError("host did not start");
  lua_State* L = host.state().L();
  luaL_dostring(L, kCallback);
  luaL_dostring(L,
                "listener = AppFramework.NativeAdCallbackListener.New()\n"
                "for _, name in ipairs({'OnAdLoaded', 'OnAdImpressed', 'OnAdVideoStart',\n"
                "    'OnAdVideoProgress', 'OnAdVideoEnd', 'OnAdCloseButtonClicked'}) do\n"
                "  listener[name .. '_Lua'] = onEvent\n"
                "end");
  lua_getglobal(L, "listener");
  auto listener = lua::Stack<std::shared_ptr<AppFramework::NativeAdCallbackListener>>::Get(L, -1);
  lua_pop(L, 1);
  double expected = 0;
  for (auto _ : state) {
    expected += kEventsPerShow;
    sdk::AdMediation::LoadNative(kUnit, listener);
    sdk::AdMediation::ShowNative(kUnit, listener);
    sdk::AdMediation::WaitIdle();
    host.host().Tick(0.0);
    if (LuaCount(L) != expected) return state.SkipWithError("an event did not arrive in the frame");
  }
}

// The same events, pushed by the SDK workers to a bare queue.
class BareListener : public sdk::NativeAdListener {
 public:
  struct Event {
    std::string unit;
    int arg;
  };
  void onAdLoaded(const sdk::Text& u) override { Push(u, 0); }
  void onAdLoadFail(const sdk::Text& u, const sdk::Text&, const sdk::Text&) override { Push(u, 0); }
  void onAdImpressed(const sdk::Text& u, sdk::CallbackInfoPtr) override { Push(u, 0); }
  void onAdClicked(const sdk::Text& u, sdk::CallbackInfoPtr) override { Push(u, 0); }
  void onAdVideoStart(const sdk::Text& u) override { Push(u, 0); }
  void onAdVideoEnd(const sdk::Text& u) override { Push(u, 0); }
  void onAdVideoProgress(const sdk::Text& u, int progress) override { Push(u, progress); }
  void onAdCloseButtonClicked(const sdk::Text& u, sdk::CallbackInfoPtr) override { Push(u, 0); }

  std::mutex mutex;
  std::deque<Event> queue;

 private:
  void Push(const sdk::Text& unit, int arg) {
    std::lock_guard lock(mutex);
    queue.push_back({unit ? *unit : std::string(), arg});
  }
};

void BM_BareQueueRawPcall(benchmark::State& state) {
  bench::BenchHost host;
  if (!host.ok()) return state.SkipWithError("host did not start");
  lua_State* L = host.state().L();
  luaL_dostring(L, kCallback);
  lua_getglobal(L, "onEvent");
  const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  auto listener = std::make_shared<BareListener>();
  std::deque<BareListener::Event> batch;
  for (auto _ : state) {
    sdk::AdMediation::LoadNative(kUnit, listener);
    sdk::AdMediation::ShowNative(kUnit, listener);
    sdk::AdMediation::WaitIdle();
    host.host().Tick(0.0);  // the frame a game runs, as on the measured side
    {
      std::lock_guard lock(listener->mutex);
      batch.swap(listener->queue);
    }
    if (batch.size() != kEventsPerShow) return state.SkipWithError("an event did not arrive");
    for (const auto& e : batch) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
      lua_pushlstring(L, e.unit.data(), e.unit.size());
      lua_pushnumber(L, e.arg);
      if (lua_pcall(L, 2, 0, 0) != 0) lua_pop(L, 1);
    }
    batch.clear();
  }
  luaL_unref(L, LUA_REGISTRYINDEX, fn);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterRounds(
      {{"BM_BareQueueRawPcall", &BM_BareQueueRawPcall, "BM_AdEventRelay", &BM_AdEventRelay}}, 5,
      benchmark::kMicrosecond);
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  if (times.Ns("BM_AdEventRelay") > 0)
    std::fprintf(stderr, "ad event relay: %.0f ns per shown ad (%d events), bare queue %.0f ns\n",
                 times.Ns("BM_AdEventRelay"), kEventsPerShow, times.Ns("BM_BareQueueRawPcall"));
  times.PrintRatio("ad_event_relay", "BM_AdEventRelay", "BM_BareQueueRawPcall", 1.5);
  return 0;
}
