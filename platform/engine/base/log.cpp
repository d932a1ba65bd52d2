/*
 * Sends each log line to stderr and to the installed sinks through one process-wide state.
 * Log::Write first reads an atomic flag without locking, then holds the state's mutex while it
 * calls the sinks in the order they were added. The functions that change the configuration take
 * the same mutex. A sink must therefore not call back into the log from its own Write, because the
 * mutex is not recursive.
 */
#include "platform/engine/base/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<std::shared_ptr<LogSink>> sinks;
  bool stderrEnabled = true;
  LogLevel stderrMinimum = LogLevel::Info;
  // Nothing would receive a line: writers skip the lock (threads logging at a high rate would
  // otherwise queue on it for nothing).
  std::atomic<bool> silent{false};
  // Call with the mutex held after any change to stderrEnabled or sinks; with a stale true,
  // writers would skip a newly added sink.
  void Update() { silent.store(!stderrEnabled && sinks.empty(), std::memory_order_release); }
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: logging works during exit
  return *state;
}

}  // namespace

std::string_view LogLevelTag(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  return "INFO";
}

void StderrSink::Write(LogLevel level, std::string_view message) {
  std::string line = "[";
  line += LogLevelTag(level);
  line += "] ";
  line += message;
  line += '\n';
  // One call for the whole line, so output from elsewhere in the process cannot land between tag
  // and text.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

FileSink::FileSink(const std::string& path) {
  // Append mode keeps earlier content. If the open fails, file_ stays null and Write drops its
  // lines.
  file_ = std::fopen(path.c_str(), "ab");
}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::Write(LogLevel level, std::string_view message) {
  if (!file_) return;
  std::string line(LogLevelTag(level));
  line += ' ';
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void CaptureSink::Write(LogLevel level, std::string_view message) {
  std::lock_guard lock(mutex_);
  entries_.push_back({level, std::string(message)});
}

std::vector<LogEntry> CaptureSink::Entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while other threads keep
  // logging.
  return entries_;
}

bool CaptureSink::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.message.find(text) != std::string::npos; });
}

bool CaptureSink::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
    return e.level == level && e.message.find(text) != std::string::npos;
  });
}

void CaptureSink::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void Log::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  if (s.silent.load(std::memory_order_acquire)) return;
  std::lock_guard lock(s.mutex);
  // The minimum level filters stderr only; installed sinks receive every level.
  if (s.stderrEnabled && level >= s.stderrMinimum) {
    static StderrSink stderrSink;
    stderrSink.Write(level, message);
  }
  for (auto& sink : s.sinks) sink->Write(level, message);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.push_back(std::move(sink));
  s.Update();
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Removes every entry holding this pointer, so a sink added twice goes in one call; an unknown
  // one changes nothing.
  std::erase(s.sinks, sink);
  s.Update();
}

void Log::SetStderrEnabled(bool enabled) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrEnabled = enabled;
  s.Update();
}

void Log::SetMinimumStderrLevel(LogLevel level) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrMinimum = level;
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CaptureSink>()) {
  Log::AddSink(sink_);
}
ScopedLogCapture::~ScopedLogCapture() {
  Log::RemoveSink(sink_);
}

}  // namespace engine
