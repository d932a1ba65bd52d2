// 100,000 ad SDK events raised on 8 threads reach their Lua callbacks on the main thread, which
// runs frames until all have arrived, against a bare mutex-protected queue that the main thread
// drains into raw pcalls of the same Lua function. Prints "ratio ad_event_relay <value> 1.5".
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bench_host.h"
#include "bench/bench_report.h"
#include "host/bridges/ad_event_bridge.h"
#include "platform/lua/stack.h"

namespace {

constexpr int kThreads = 8;
constexpr int kEvents = 100000;
constexpr int kPerThread = kEvents / kThreads;

constexpr const char* kCallback =
    "count = 0\n"
    "function onProgress(unit, progress) count = count + 1 end\n";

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
  luaL_dostring(L, "listener = AppFramework.NativeAdCallbackListener.New()\n"
                   "listener.OnAdVideoProgress_Lua = onProgress");
  lua_getglobal(L, "listener");
  auto listener = lua::Stack<std::shared_ptr<AppFramework::NativeAdCallbackListener>>::Get(L, -1);
  lua_pop(L, 1);
  for (auto _ : state) {
    luaL_dostring(L, "count = 0");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        const sdk::Text unit = "unit" + std::to_string(t);
        for (int i = 0; i < kPerThread; ++i) listener->onAdVideoProgress(unit, i);
      });
    while (LuaCount(L) < kEvents) host.host().Tick(0.0);
    for (auto& th : threads) th.join();
  }
}

void BM_BareQueueRawPcall(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, kCallback);
  lua_getglobal(L, "onProgress");
  const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  struct Event {
    std::string unit;
    int progress;
  };
  std::mutex mutex;
  std::deque<Event> queue;
  for (auto _ : state) {
    int delivered = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        const std::string unit = "unit" + std::to_string(t);
        for (int i = 0; i < kPerThread; ++i) {
          std::lock_guard lock(mutex);
          queue.push_back({unit, i});
        }
      });
    std::deque<Event> batch;
    while (delivered < kEvents) {
      {
        std::lock_guard lock(mutex);
        batch.swap(queue);
      }
      for (const Event& e : batch) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushlstring(L, e.unit.data(), e.unit.size());
        lua_pushnumber(L, e.progress);
        if (lua_pcall(L, 2, 0, 0) != 0) lua_pop(L, 1);
        ++delivered;
      }
      batch.clear();
    }
    for (auto& th : threads) th.join();
  }
  lua_close(L);
}


// The two sides run in alternating rounds and each keeps its fastest, so a burst of load from
// elsewhere on the machine does not land on one side only.
constexpr int kRounds = 5;

void RegisterAll() {
  for (int round = 0; round < kRounds; ++round) {
    const std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_BareQueueRawPcall" + suffix).c_str(), &BM_BareQueueRawPcall)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_AdEventRelay" + suffix).c_str(), &BM_AdEventRelay)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  if (times.Ns("BM_AdEventRelay") > 0)
    std::fprintf(stderr, "ad event relay: %.0f ns per event, bare queue %.0f ns\n",
                 times.Ns("BM_AdEventRelay") / kEvents, times.Ns("BM_BareQueueRawPcall") / kEvents);
  times.PrintRatio("ad_event_relay", "BM_AdEventRelay", "BM_BareQueueRawPcall", 1.5);
  return 0;
}
