// A profiling session: a thread of its own drains the profiler's rings every few milliseconds,
// writes what it takes as a trace in the trace event format (a JSON object with "traceEvents":
// B/E pairs, instants, counters, async spans and thread names, which trace viewers open), and
// keeps totals per scope name for run statistics. The game's threads only append to their rings.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/base/profiler.h"

namespace engine {

class ProfileSession {
 public:
  struct Options {
    std::string tracePath;  // empty: no trace file
    bool totals = false;    // keep time and call count per scope name
  };
  struct Total {
    std::string name;
    ProfileCategory category = ProfileCategory::Engine;
    uint64_t calls = 0;
    uint64_t totalNs = 0;
    uint64_t maxNs = 0;
  };

  ProfileSession() = default;
  ~ProfileSession();
  ProfileSession(const ProfileSession&) = delete;
  ProfileSession& operator=(const ProfileSession&) = delete;

  // Opens the trace file (when asked) and starts taking events; recording itself is switched
  // with Profiler::SetEnabled. False with a message when the file cannot be written.
  bool Open(const Options& options, std::string* error);
  bool IsOpen() const { return open_; }
  // Stops recording, takes every event left, closes scopes still open (a process ending inside
  // one) and finishes the file. False with a message when the file could not be written; later
  // calls do nothing.
  bool Close(std::string* error);

  // Totals per scope name, costliest first; all of them while open, final after Close. A scope's
  // time leaves out frames it ran (Host.Step inside a script): each frame counts for its own.
  std::vector<Total> Totals() const;
  uint64_t droppedEvents() const { return Profiler::DroppedEvents() - droppedAtOpen_; }

 private:
  struct Open_ {
    uint32_t name;
    uint64_t ns;
    uint64_t framesNs;  // spent in frames run inside the scope (a script driving frames)
  };
  struct Thread {
    std::string name;
    std::vector<Open_> open;
    uint64_t lastNs = 0;
  };

  void Collect();
  void Process(std::vector<Profiler::ThreadEvents>& batch);
  void Write(const Profiler::ThreadEvents& t, const ProfileEvent& e);
  void WriteName(uint32_t id);
  double Micros(uint64_t ns) const;

  Options options_;
  bool open_ = false;
  uint64_t baseNs_ = 0;
  uint64_t droppedAtOpen_ = 0;
  uint32_t frameName_ = 0;
  int pid_ = 0;
  std::FILE* file_ = nullptr;
  bool firstEvent_ = true;
  std::thread collector_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stopping_ = false;

  // Collector thread (or Close, after it has joined).
  std::map<uint32_t, Thread> threads_;
  std::unordered_map<uint32_t, std::string> nameJson_;  // id -> escaped name and category
  mutable std::mutex totalsMutex_;
  std::unordered_map<uint32_t, Total> totals_;
};

}  // namespace engine
