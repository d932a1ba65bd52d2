#include "app/frame_profiler.h"

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include <lua.hpp>

#include "host/boot/host_runtime.h"
#include "host/luahost/lua_manager.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/object.h"

namespace apphost {

FrameSample SampleFrame(AppFramework::HostRuntime& host, double frameMs) {
  FrameSample s;
  s.frameMs = frameMs;
  if (AppFramework::LuaManager* lua = AppFramework::LuaManager::Instanse();
      lua && lua->state() && lua->state()->IsAlive()) {
    s.luaKB = lua->state()->LuaGC(LUA_GCCOUNT, 0) + lua->state()->LuaGC(LUA_GCCOUNTB, 0) / 1024.0;
  }
  s.objects = static_cast<double>(engine::Object::LiveCount());
  s.drawCalls = static_cast<double>(host.renderPass().graphicsDrawn());
  s.bundles = static_cast<double>(engine::AssetBundle::LoadedCount());
  s.requests = static_cast<double>(host.web().inFlightCount());
  return s;
}

bool ParseFrameWindow(const std::string& text, uint64_t* first, uint64_t* last) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  auto number = [](const std::string& part, uint64_t* out) {
    if (part.empty() || part.size() > 18 || part.find_first_not_of("0123456789") != std::string::npos)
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
  if (options.trace.empty() && !options.stats) {
    if (!options.frames.empty()) {
      *error = "--profile-frames needs --profile FILE.json or --stats";
      return false;
    }
    return true;
  }
  if (!options.frames.empty() && !ParseFrameWindow(options.frames, &first_, &last_)) {
    *error = "--profile-frames must be A:B, frame numbers from 1 with A <= B (or A: to the end), got " +
             options.frames;
    return false;
  }
  engine::ProfileSession::Options so;
  so.tracePath = options.trace;
  so.totals = options.stats;
  if (!session_.Open(so, error)) return false;
  static const char* names[6] = {"Frame time (ms)", "Lua memory (KB)", "Objects alive",
                                 "Draw calls",      "Bundles loaded",  "Requests in flight"};
  for (int i = 0; i < 6; ++i) counters_[i] = engine::Profiler::Intern(names[i], engine::ProfileCategory::Counter);
  engine::Profiler::SetThreadName("Main");
  active_ = true;
  // A window from the first frame takes the start-up in too.
  engine::Profiler::SetEnabled(first_ <= 1);
  return true;
}

void FrameProfiler::BeforeFrame(uint64_t frame) {
  if (!active_ || finished_) return;
  engine::Profiler::SetEnabled(InWindow(frame));
}

void FrameProfiler::AfterFrame(uint64_t frame, const FrameSample& sample) {
  if (!active_ || finished_ || !InWindow(frame)) return;
  frameMs_.push_back(sample.frameMs);
  peakLuaKB_ = std::max(peakLuaKB_, sample.luaKB);
  const double values[6] = {sample.frameMs, sample.luaKB,  sample.objects,
                            sample.drawCalls, sample.bundles, sample.requests};
  for (int i = 0; i < 6; ++i) engine::Profiler::Counter(counters_[i], values[i]);
  // Past the window nothing more is recorded.
  if (frame == last_) engine::Profiler::SetEnabled(false);
}

namespace {

// Nearest rank: the smallest time that at least p of the frames do not exceed.
double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

}  // namespace

bool FrameProfiler::Finish(std::ostream& out) {
  if (!active_ || finished_) return true;
  finished_ = true;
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
  for (auto& t : session_.Totals())
    if (t.category == engine::ProfileCategory::Lua) lua.push_back(std::move(t));
  if (lua.empty()) {
    out << "  no Lua callbacks ran\n";
  } else {
    out << "  costliest Lua callbacks:     total ms     calls   mean ms\n";
    for (size_t i = 0; i < lua.size() && i < 10; ++i) {
      const auto& t = lua[i];
      std::snprintf(line, sizeof line, "  %2zu. %12.3f %9" PRIu64 " %9.4f  ", i + 1,
                    static_cast<double>(t.totalNs) / 1e6, t.calls,
                    static_cast<double>(t.totalNs) / 1e6 / static_cast<double>(t.calls));
      out << line << t.name << "\n";
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::snprintf(line, sizeof line, "  peak Lua memory: %.0f KB (at frame ends)  peak RSS: %.1f MB\n",
                peakLuaKB_, static_cast<double>(usage.ru_maxrss) / 1024.0);
  out << line;
  return written;
}

}  // namespace apphost
