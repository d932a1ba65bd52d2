// 2,000 GETs of 64 KB from a loopback server, all queued at once and 32 in flight (the
// system's per-host connection cap): through WebRequestManager with engine frames at the
// shipped 60 per second (the request system polled in EarlyUpdate, each request's routine
// handing it to a Lua callback that reads the body), against a bare libcurl multi loop with a
// window of 32 fetching the same URLs in the same run, each slot reusing its handle and buffer. Prints the ratio of the two wall times
// and, as info lines, requests per second, frames, and the frame time the requests add.
#include <curl/curl.h>
// 32 connections open at once: with the library's backlog of 5 some connects are dropped and
// retried a second later, which would land on either side at random.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#include <httplib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/services/services_lua.h"
#include "platform/lua/engine_lua.h"
#include "bench/bench_report.h"
#include "host/services/web_request_manager.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/web_request.h"
#include "platform/engine/web_request_system.h"
#include "platform/lua/state.h"

namespace {

constexpr int kRequests = 2000;
constexpr int kInFlight = 32;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr size_t kBodySize = 64 * 1024;

using Clock = std::chrono::steady_clock;

class Server {
 public:
  Server() : body_(kBodySize, 'x') {
    for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>('a' + i % 26);
    server_.new_task_queue = [] { return new httplib::ThreadPool(kInFlight * 2); };
    server_.set_keep_alive_max_count(100000);
    server_.Get(R"(/data/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string Url(int i) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/data/" + std::to_string(i);
  }

 private:
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

Server& TheServer() {
  static Server server;
  return server;
}

struct Figures {
  double bestSeconds = 1e30;
  double tickNanos = 0;      // time inside Engine::Tick in the best run
  double inFlightTicks = 0;  // sum over frames of requests in flight
  long frames = 0;
  double idleTickNanos = 0;  // one frame of the same scene with nothing in flight
};
Figures gManager, gRaw;

double NanosSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// What the game runs: the request system polled in EarlyUpdate, the manager on the
// "GameManager" object, and a Lua callback that reads the body, as a script does.
void BM_WebRequestManager(benchmark::State& state) {
  Server& server = TheServer();
  for (auto _ : state) {
    engine::Engine engine;
    engine::WebRequestSystem::Options options;
    options.maxHostConnections = kInFlight;
    engine::WebRequestSystem system(options);
    engine.AddHook(engine::FramePhase::EarlyUpdate, [&system] { system.Poll(); });
    auto* manager =
        engine::GameObject::Create("GameManager")->AddComponent<AppFramework::WebRequestManager>();
    lua::State lua;
    lua.OpenLibs();
    lua::RegisterEngineTypes(lua);
    AppFramework::RegisterServicesTypes(lua);
    lua.Start();
    lua.DoString(
        "done, failed = 0, nil\n"
        "function onDone(r)\n"
        "  local body = r.downloadHandler.data\n"
        "  if r.error or #body ~= " +
        std::to_string(kBodySize) +
        " then\n"
        "    failed = r.error or ('short body ' .. #body)\n"
        "  end\n"
        "  done = done + 1\n"
        "end");
    lua::Function onDone = lua.GetFunction("onDone");
    lua_State* L = lua.L();
    auto doneCount = [L] {
      lua_getglobal(L, "done");
      int n = static_cast<int>(lua_tointeger(L, -1));
      lua_pop(L, 1);
      return n;
    };

    // The same scene idling, for the frame time the requests add.
    constexpr int kIdleFrames = 2000;
    auto idle0 = Clock::now();
    for (int i = 0; i < kIdleFrames; ++i) engine.Tick(0.0);
    double idleTickNanos = NanosSince(idle0) / kIdleFrames;

    int done = 0;
    double tickNanos = 0, inFlightTicks = 0;
    long frames = 0;
    auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i)
      manager->Request(engine::WebRequest::Get(server.Url(i)), onDone);
    auto last = start;
    auto frameDue = start;
    while (done < kRequests) {
      // Frames as the shipped game runs them: one every sixtieth of a second.
      frameDue += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(kFrameSeconds));
      std::this_thread::sleep_until(frameDue);
      auto t0 = Clock::now();
      engine.Tick(std::chrono::duration<double>(t0 - last).count());
      last = t0;
      tickNanos += NanosSince(t0);
      inFlightTicks += std::min(kRequests - done, kInFlight);
      ++frames;
      done = doneCount();
      if (frames % 1024 == 0) {
        lua_getglobal(L, "failed");
        bool failed = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (failed) break;
      }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lua_getglobal(L, "failed");
    if (!lua_isnil(L, -1)) {
      state.SkipWithError((std::string("request failed: ") + lua_tostring(L, -1)).c_str());
      return;
    }
    lua_pop(L, 1);
    if (seconds < gManager.bestSeconds)
      gManager = {seconds, tickNanos, inFlightTicks, frames, idleTickNanos};
  }
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The plain way done well: 32 slots, each keeping its easy handle and its body buffer from one
// transfer to the next, as libcurl's documentation advises, so the loop neither rebuilds handles
// nor waits on fresh memory, and its speed does not hang on what the heap looks like.
void BM_RawCurlMulti(benchmark::State& state) {
  Server& server = TheServer();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    struct Slot {
      CURL* easy = nullptr;
      std::string body;
    };
    std::vector<Slot> slots(kInFlight);
    std::vector<Slot*> idle;
    for (Slot& slot : slots) {
      slot.easy = curl_easy_init();
      curl_easy_setopt(slot.easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(slot.easy, CURLOPT_PROXY, "");
      curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, &AppendBody);
      curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, &slot.body);
      curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
      idle.push_back(&slot);
    }
    int next = 0, done = 0, running = 0;
    auto start = Clock::now();
    while (done < kRequests) {
      while (next < kRequests && !idle.empty()) {
        Slot* slot = idle.back();
        idle.pop_back();
        slot->body.clear();
        curl_easy_setopt(slot->easy, CURLOPT_URL, server.Url(next++).c_str());
        curl_multi_add_handle(multi, slot->easy);
      }
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Slot* slot = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
        if (msg->data.result != CURLE_OK || slot->body.size() != kBodySize) {
          state.SkipWithError("raw transfer failed");
          return;
        }
        curl_multi_remove_handle(multi, slot->easy);
        idle.push_back(slot);
        ++done;
      }
      if (idle.size() < slots.size()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (Slot& slot : slots) curl_easy_cleanup(slot.easy);
    curl_multi_cleanup(multi);
    if (seconds < gRaw.bestSeconds) gRaw.bestSeconds = seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheServer();
  // Rounds alternate the two sides so both see the same machine load; the best round counts.
  for (int round = 1; round <= 5; ++round) {
    std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_RawCurlMulti" + suffix).c_str(), BM_RawCurlMulti)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_WebRequestManager" + suffix).c_str(), BM_WebRequestManager)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gManager.bestSeconds >= 1e29 || gRaw.bestSeconds >= 1e29) {
    std::fprintf(stderr, "a side did not complete\n");
    return 1;
  }
  const Figures& m = gManager;
  double tick = m.tickNanos / static_cast<double>(m.frames);
  double inFlight = m.inFlightTicks / static_cast<double>(m.frames);
  std::printf("info web_requests_2k_60fps manager %.0f req/s, raw curl multi %.0f req/s\n",
              kRequests / m.bestSeconds, kRequests / gRaw.bestSeconds);
  std::printf(
      "info web_requests_2k_60fps %ld frames, %.0f ns per frame (%.0f ns idle), "
      "%.1f requests in flight on average\n",
      m.frames, tick, m.idleTickNanos, inFlight);
  std::printf("info web_requests_2k_60fps frame time added per request in flight %.0f ns\n",
              (tick - m.idleTickNanos) / inFlight);
  std::printf("ratio web_requests_2k_60fps %.3f 1.3\n", m.bestSeconds / gRaw.bestSeconds);
  bench::PrintTimes("web_requests_2k_60fps", m.bestSeconds * 1e9, gRaw.bestSeconds * 1e9);
  return 0;
}
