// 2,000 GETs of 64 KB from a loopback server, all queued at once and 32 in flight (the
// system's per-host connection cap): through WebRequestManager with engine frames at the
// shipped 60 per second (the request system polled in EarlyUpdate, each request's routine
// handing it to a Lua callback that reads the body; one game kept for every round, each round a
// burst), against a bare libcurl multi loop with a window of 32 fetching the same URLs in the
// same run, each slot reusing its handle and buffer. Prints the ratio of the two wall times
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
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "host/services/services_lua.h"
#include "host/services/web_request_manager.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/web/web_request.h"
#include "platform/engine/web/web_request_system.h"
#include "platform/lua/engine_lua.h"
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
    // The game keeps its connections open from round to round: a thread for each and room.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kInFlight * 4); };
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
// "GameManager" object, and a Lua callback that reads the body, as a script does. Made once and
// kept for every round, as a game keeps them: each round is one more burst of requests.
struct Game {
  engine::Engine engine;
  std::unique_ptr<engine::WebRequestSystem> system;
  AppFramework::WebRequestManager* manager = nullptr;
  lua::State lua;
  lua::Function onDone;
  double idleTickNanos = 0;  // one frame of the same scene with nothing in flight

  Game() {
    engine::WebRequestSystem::Options options;
    options.maxHostConnections = kInFlight;
    system = std::make_unique<engine::WebRequestSystem>(options);
    engine.AddHook(engine::FramePhase::EarlyUpdate, [this] { system->Poll(); });
    manager =
        engine::GameObject::Create("GameManager")->AddComponent<AppFramework::WebRequestManager>();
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
    onDone = lua.GetFunction("onDone");
    constexpr int kIdleFrames = 2000;
    auto idle0 = Clock::now();
    for (int i = 0; i < kIdleFrames; ++i) engine.Tick(0.0);
    idleTickNanos = NanosSince(idle0) / kIdleFrames;
  }
  ~Game() { system.reset(); }  // before the scene and the scripts its requests call
  int Global(const char* name) {
    lua_getglobal(lua.L(), name);
    int n = static_cast<int>(lua_tointeger(lua.L(), -1));
    lua_pop(lua.L(), 1);
    return n;
  }
  const char* Failure() {
    lua_getglobal(lua.L(), "failed");
    const char* failure = lua_tostring(lua.L(), -1);
    lua_pop(lua.L(), 1);
    return failure;  // the string stays referenced by the global
  }
};
Game* gGame = nullptr;

void BM_WebRequestManager(benchmark::State& state) {
  Server& server = TheServer();
  Game& game = *gGame;
  for (auto _ : state) {
    game.lua.DoString("done = 0");
    int done = 0;
    double tickNanos = 0, inFlightTicks = 0;
    long frames = 0;
    auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i)
      game.manager->Request(engine::WebRequest::Get(server.Url(i)), game.onDone);
    auto last = start;
    auto frameDue = start;
    while (done < kRequests && !game.Failure()) {
      // Frames as the shipped game runs them: one every sixtieth of a second.
      frameDue +=
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
      std::this_thread::sleep_until(frameDue);
      auto t0 = Clock::now();
      game.engine.Tick(std::chrono::duration<double>(t0 - last).count());
      last = t0;
      tickNanos += NanosSince(t0);
      inFlightTicks += std::min(kRequests - done, kInFlight);
      ++frames;
      done = game.Global("done");
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (const char* failure = game.Failure()) {
      state.SkipWithError((std::string("request failed: ") + failure).c_str());
      return;
    }
    if (seconds < gManager.bestSeconds)
      gManager = {seconds, tickNanos, inFlightTicks, frames, game.idleTickNanos};
  }
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct RawLoop {
  struct Slot {
    CURL* easy = nullptr;
    std::string body;
  };
  std::vector<Slot> slots{kInFlight};

  RawLoop() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (Slot& slot : slots) {
      slot.easy = curl_easy_init();
      curl_easy_setopt(slot.easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(slot.easy, CURLOPT_PROXY, "");
      curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, &AppendBody);
      curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, &slot.body);
      curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
    }
  }
  ~RawLoop() {
    for (Slot& slot : slots) curl_easy_cleanup(slot.easy);
  }
};
RawLoop* gRawLoop = nullptr;

// The plain way done well: 32 slots, each keeping its easy handle and its body buffer from one
// transfer to the next (and from round to round), as libcurl's documentation advises.
void BM_RawCurlMulti(benchmark::State& state) {
  Server& server = TheServer();
  RawLoop& loop = *gRawLoop;
  for (auto _ : state) {
    // A multi handle of its own each round: on connections kept from round to round the
    // loopback server's replies stall on delayed acknowledgements, fresh ones do not.
    CURLM* multi = curl_multi_init();
    std::vector<RawLoop::Slot*> idle;
    for (RawLoop::Slot& slot : loop.slots) idle.push_back(&slot);
    int next = 0, done = 0, running = 0;
    auto start = Clock::now();
    while (done < kRequests) {
      while (next < kRequests && !idle.empty()) {
        RawLoop::Slot* slot = idle.back();
        idle.pop_back();
        slot->body.clear();
        curl_easy_setopt(slot->easy, CURLOPT_URL, server.Url(next++).c_str());
        curl_multi_add_handle(multi, slot->easy);
      }
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        RawLoop::Slot* slot = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
        if (msg->data.result != CURLE_OK || slot->body.size() != kBodySize) {
          state.SkipWithError("raw transfer failed");
          return;
        }
        curl_multi_remove_handle(multi, slot->easy);
        idle.push_back(slot);
        ++done;
      }
      if (idle.size() < loop.slots.size()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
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
  RawLoop rawLoop;
  Game game;
  gRawLoop = &rawLoop;
  gGame = &game;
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
