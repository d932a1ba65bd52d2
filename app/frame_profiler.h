// The command line's profiler: --profile FILE.json writes a trace of the frames (the engine's
// scopes, per-frame counters, every thread), --profile-frames A:B limits it to frames A to B,
// and --stats prints the run's figures at exit (frame times, the costliest Lua callbacks, peak
// memory). `apphost run` and `apphost lua` drive it around each frame they tick.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/base/profile_session.h"

namespace AppFramework {
class HostRuntime;
}

namespace apphost {

struct ProfileOptions {
  std::string trace;   // --profile FILE.json
  std::string frames;  // --profile-frames A:B (1-based, inclusive; "A:" runs to the end)
  bool stats = false;  // --stats
};

// What the counters show after a frame.
struct FrameSample {
  double frameMs = 0;  // the tick's own time, throttling left out
  double luaKB = 0;
  double objects = 0;  // engine objects alive
  double drawCalls = 0;
  double bundles = 0;   // asset bundles loaded
  double requests = 0;  // web requests in flight
};
FrameSample SampleFrame(AppFramework::HostRuntime& host, double frameMs);

// Parses "A:B" (or "A:"); false when it is not a window of frames.
bool ParseFrameWindow(const std::string& text, uint64_t* first, uint64_t* last);

class FrameProfiler {
 public:
  FrameProfiler() = default;
  ~FrameProfiler() = default;
  FrameProfiler(const FrameProfiler&) = delete;
  FrameProfiler& operator=(const FrameProfiler&) = delete;

  // False with a message for a bad window or a trace file that cannot be written.
  bool Open(const ProfileOptions& options, std::string* error);
  bool IsActive() const { return active_; }

  // Around the frame numbered `frame` (the first frame is 1).
  void BeforeFrame(uint64_t frame);
  void AfterFrame(uint64_t frame, const FrameSample& sample);

  // Ends the trace and prints the statistics (when asked) to out; later calls do nothing.
  // False when the trace could not be written (said on out).
  bool Finish(std::ostream& out);

 private:
  bool InWindow(uint64_t frame) const { return frame >= first_ && frame <= last_; }
  // Adds the Lua state's collector samples since the last call to the run's; gives the
  // collector's estimated time since then (ms).
  double TakeGcSamples();
  static constexpr int kCounters = 7;

  ProfileOptions options_;
  bool active_ = false;
  bool finished_ = false;
  uint64_t first_ = 1;
  uint64_t last_ = UINT64_MAX;
  engine::ProfileSession session_;
  std::vector<double> frameMs_;
  double peakLuaKB_ = 0;
  uint32_t counters_[kCounters] = {};
  uint64_t gcSamples_ = 0, allSamples_ = 0, gcCycles_ = 0;
  double gcMs_ = 0, cpuAtTake_ = 0;
};

}  // namespace apphost
