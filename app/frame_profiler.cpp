/*
 * Measures the frames inside a chosen window, records counters for a trace, and prints statistics
 * at the end. Open comes first, then BeforeFrame and AfterFrame around each frame with the same
 * frame number, then Finish. SampleFrame reads the counters that AfterFrame stores. Samples of the
 * Lua collector are drained in steps by TakeGcSamples, which turns each step into milliseconds and
 * adds to the run's totals. Without a trace or statistics requested, the profiler stays inactive
 * and the frame calls return at once.
 */
#include "app/frame_profiler.h"

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <lua.hpp>

#include "host/boot/host_runtime.h"
#include "host/luahost/lua_manager.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/object.h"

namespace apphost {

namespace {

// CPU time of the calling thread (the main one, which runs frames and Lua).
double ThreadCpuMs() {
  // CPU time leaves out time spent waiting, which wall time would include. One second and 500000
  // ns give 1000.5 ms.
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Looked up afresh on each use, because the state may be absent or no longer alive. Callers must
// handle null.
lua::State* LiveLuaState() {
  AppFramework::LuaManager* lua = AppFramework::LuaManager::Instanse();
  return lua && lua->state() && lua->state()->IsAlive() ? lua->state() : nullptr;
}

}  // namespace

// Reads the values as they are at the moment of the call; the frame's duration is measured by the
// caller. Lua memory stays at the sample's initial value when no Lua state is alive.
FrameSample SampleFrame(AppFramework::HostRuntime& host, double frameMs) {
  FrameSample s;
  s.frameMs = frameMs;
  if (AppFramework::LuaManager* lua = AppFramework::LuaManager::Instanse();
      lua && lua->state() && lua->state()->IsAlive()) {
    // Lua reports whole kilobytes and the remaining bytes apart: 2048 and 512 make 2048.5 KB.
    s.luaKB = lua->state()->LuaGC(LUA_GCCOUNT, 0) + lua->state()->LuaGC(LUA_GCCOUNTB, 0) / 1024.0;
  }
  s.objects = static_cast<double>(engine::Object::LiveCount());
  s.drawCalls = static_cast<double>(host.renderPass().graphicsDrawn());
  s.bundles = static_cast<double>(engine::AssetBundle::LoadedCount());
  s.requests = static_cast<double>(host.web().inFlightCount());
  return s;
}

// Accepts "5:10" and the open-ended "5:"; refuses ":10", "0:3", "10:5" and "7". The outputs are
// written only on success.
bool ParseFrameWindow(const std::string& text, uint64_t* first, uint64_t* last) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  auto number = [](const std::string& part, uint64_t* out) {
    // At most 18 digits always fit in 64 bits, so stoull cannot throw. The digit test also refuses
    // signs, spaces and a second colon.
    if (part.empty() || part.size() > 18 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *out = std::stoull(part);
    return true;
  };
  uint64_t a = 0, b = UINT64_MAX;
  if (!number(text.substr(0, colon), &a)) return false;
  if (colon + 1 < text.size() && !number(text.substr(colon + 1), &b)) return false;
  if (a < 1 || b < a) return false;
  *first = a;
  *last = b;
  return true;
}

bool FrameProfiler::Open(const ProfileOptions& options, std::string* error) {
  options_ = options;
  // With nothing to record, a frame window alone is an error; otherwise this succeeds and leaves
  // the profiler inactive.
  if (options.trace.empty() && !options.stats) {
    if (!options.frames.empty()) {
      *error = "--profile-frames needs --profile FILE.json or --stats";
      return false;
    }
    return true;
  }
  if (!options.frames.empty() && !ParseFrameWindow(options.frames, &first_, &last_)) {
    *error =
        "--profile-frames must be A:B, frame numbers from 1 with A <= B (or A: to the end), got " +
        options.frames;
    return false;
  }
  engine::ProfileSession::Options so;
  so.tracePath = options.trace;
  so.totals = options.stats;
  if (!session_.Open(so, error)) return false;
  // The order must match the values array in AfterFrame, since both are indexed by the same
  // counter number.
  static const char* names[kCounters] = {
      "Frame time (ms)", "Lua memory (KB)",    "Objects alive",       "Draw calls",
      "Bundles loaded",  "Requests in flight", "Lua GC (ms, sampled)"};
  for (int i = 0; i < kCounters; ++i)
    counters_[i] = engine::Profiler::Intern(names[i], engine::ProfileCategory::Counter);
  engine::Profiler::SetThreadName("Main");
  // Set after the session has opened, so a failed Open does not activate the other methods.
  active_ = true;
  // A window from the first frame takes the start-up in too.
  engine::Profiler::SetEnabled(first_ <= 1);
  return true;
}

double FrameProfiler::TakeGcSamples() {
  const double cpu = ThreadCpuMs();
  const double spent = cpu - cpuAtTake_;
  // Moved forward even when no Lua state is alive, so that CPU time spent without one is not
  // charged to the next reading.
  cpuAtTake_ = cpu;
  lua::State* state = LiveLuaState();
  if (!state) return 0;
  const lua::State::GcSamples s = state->TakeGcSamples();
  gcSamples_ += s.gc;
  allSamples_ += s.all;
  gcCycles_ += s.cycles;
  // Samples fall at even steps of the process's CPU time (the kernel's timer tick, often 4 ms,
  // whatever was asked): the share that found the collector, of the main thread's CPU time.
  const double ms = s.all ? spent * static_cast<double>(s.gc) / static_cast<double>(s.all) : 0.0;
  gcMs_ += ms;
  return ms;
}

void FrameProfiler::BeforeFrame(uint64_t frame) {
  if (!active_ || finished_) return;
  engine::Profiler::SetEnabled(InWindow(frame));
  if (!InWindow(frame)) return;
  // Samples of the collector between frames (a script's own code driving them) count for the
  // run, not for the frame.
  TakeGcSamples();
  // Checked on every frame in the window, so a Lua state that appears later is sampled too. The
  // take right after the start discards its result, so those samples are left out of the totals.
  if (lua::State* state = LiveLuaState(); state && !state->IsGcSampling()) {
    state->StartGcSampling();
    state->TakeGcSamples();
  }
}

void FrameProfiler::AfterFrame(uint64_t frame, const FrameSample& sample) {
  if (!active_ || finished_ || !InWindow(frame)) return;
  frameMs_.push_back(sample.frameMs);
  peakLuaKB_ = std::max(peakLuaKB_, sample.luaKB);
  // Covers the time since the take in BeforeFrame. It is called once per frame, because each call
  // restarts the interval.
  const double gcMs = TakeGcSamples();
  const double values[kCounters] = {
      sample.frameMs,  sample.luaKB, sample.objects, sample.drawCalls, sample.bundles,
      sample.requests, gcMs};
  for (int i = 0; i < kCounters; ++i) engine::Profiler::Counter(counters_[i], values[i]);
  // Past the window nothing more is recorded.
  if (frame == last_) {
    // An open-ended window doesn't get here in practice; Finish stops the sampling then.
    engine::Profiler::SetEnabled(false);
    if (lua::State* state = LiveLuaState()) state->StopGcSampling();
  }
}

namespace {

// Nearest rank: the smallest time that at least p of the frames do not exceed.
double Percentile(const std::vector<double>& sorted, double p) {
  // Expects ascending order. With 10 frames, 0.95 gives 9.5, rounded up to the 10th time, and 0.5
  // gives the 5th, so the median is a measured time and not an average of two.
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

}  // namespace

// Returns whether the session closed without error; the statistics are still printed if it did
// not. A second call does nothing and returns true.
bool FrameProfiler::Finish(std::ostream& out) {
  if (!active_ || finished_) return true;
  finished_ = true;
  // The last samples are taken before sampling stops, so that they count in the totals.
  if (lua::State* state = LiveLuaState(); state && state->IsGcSampling()) {
    TakeGcSamples();
    state->StopGcSampling();
  }
  std::string error;
  const bool written = session_.Close(&error);
  if (!written) out << "apphost: the trace was not written: " << error << "\n";
  if (written && !options_.trace.empty())
    out << "apphost: wrote the trace of " << frameMs_.size() << " frames to " << options_.trace
        << (session_.droppedEvents() ? " (" + std::to_string(session_.droppedEvents()) +
                                           " events dropped: a thread recorded faster than they "
                                           "were written)"
                                     : std::string())
        << "\n";
  if (!options_.stats) return written;

  std::vector<double> sorted = frameMs_;
  std::sort(sorted.begin(), sorted.end());
  char line[256];
  out << "apphost: statistics of " << sorted.size() << " frames\n";
  if (!sorted.empty()) {
    std::snprintf(line, sizeof line,
                  "  frame time (ms): min %.3f  median %.3f  p95 %.3f  p99 %.3f  max %.3f\n",
                  sorted.front(), Percentile(sorted, 0.5), Percentile(sorted, 0.95),
                  Percentile(sorted, 0.99), sorted.back());
    out << line;
  }
  std::vector<engine::ProfileSession::Total> lua;
  // Entries keep the order in which Totals returns them. Nothing here sorts, so the ranking below
  // rests on that order.
  for (auto& t : session_.Totals())
    if (t.category == engine::ProfileCategory::Lua) lua.push_back(std::move(t));
  if (lua.empty()) {
    out << "  no Lua callbacks ran\n";
  } else {
    out << "  costliest Lua callbacks:     total ms     calls   mean ms\n";
    for (size_t i = 0; i < lua.size() && i < 10; ++i) {
      const auto& t = lua[i];
      // 2500000 ns over 5 calls print as 2.500 total and 0.5000 mean. The name is streamed
      // separately, so its length isn't limited by the buffer.
      std::snprintf(line, sizeof line, "  %2zu. %12.3f %9" PRIu64 " %9.4f  ", i + 1,
                    static_cast<double>(t.totalNs) / 1e6, t.calls,
                    static_cast<double>(t.totalNs) / 1e6 / static_cast<double>(t.calls));
      out << line << t.name << "\n";
    }
  }
  if (allSamples_ > 0) {
    std::snprintf(line, sizeof line,
                  "  Lua GC (sampled): about %.0f ms, %" PRIu64 " of %" PRIu64
                  " samples of the run's CPU time (%.1f%%); %" PRIu64 " full cycles\n",
                  gcMs_, gcSamples_, allSamples_,
                  100.0 * static_cast<double>(gcSamples_) / static_cast<double>(allSamples_),
                  gcCycles_);
    out << line;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes, hence the division for megabytes. It covers the whole
  // process, while the Lua peak comes from the ends of recorded frames.
  std::snprintf(line, sizeof line,
                "  peak Lua memory: %.0f KB (at frame ends)  peak RSS: %.1f MB\n", peakLuaKB_,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
  out << line;
  return written;
}

}  // namespace apphost
