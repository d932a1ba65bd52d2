// The engine log: Debug.Log / LogWarning / LogError end up here.
//
// Every message goes to each installed sink. The default sink writes to stderr with a level tag;
// a file sink appends to a log file; a capture sink keeps lines in memory for tests. All entry
// points are thread-safe; sinks are called under one lock, so lines never interleave.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelTag(LogLevel level);  // "INFO", "WARN", "ERROR"

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view message) = 0;
};

class StderrSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view message) override;
};

// Appends "<LEVEL> <message>\n" to a file, flushed per line so a crash loses nothing.
class FileSink final : public LogSink {
 public:
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  bool IsOpen() const { return file_ != nullptr; }
  void Write(LogLevel level, std::string_view message) override;

 private:
  std::FILE* file_ = nullptr;
};

struct LogEntry {
  LogLevel level;
  std::string message;
};

// Keeps every line in memory; tests install one and read it back.
class CaptureSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view message) override;
  std::vector<LogEntry> Entries() const;
  bool Contains(std::string_view text) const;  // any message containing text
  bool Contains(LogLevel level, std::string_view text) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

class Log {
 public:
  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }
  static void Write(LogLevel level, std::string_view message);

  static void AddSink(std::shared_ptr<LogSink> sink);
  static void RemoveSink(const std::shared_ptr<LogSink>& sink);
  // The stderr sink is installed at start-up; tools that print their own output can silence it.
  static void SetStderrEnabled(bool enabled);
  static void SetMinimumStderrLevel(LogLevel level);

  // Development mode (--debug, the editor profile, `apphost lua`): the host also warns about
  // mistakes that a release build passes over in silence (a missing bundle's caller, a key that
  // is no field). Off by default, as on a device.
  static bool DevelopmentWarnings() { return developmentWarnings_; }
  static void SetDevelopmentWarnings(bool on) { developmentWarnings_ = on; }

 private:
  static inline bool developmentWarnings_ = false;
};

// Installs a capture sink for the lifetime of the object (tests).
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  CaptureSink& sink() { return *sink_; }
  bool Contains(std::string_view text) const { return sink_->Contains(text); }
  bool Contains(LogLevel level, std::string_view text) const {
    return sink_->Contains(level, text);
  }

 private:
  std::shared_ptr<CaptureSink> sink_;
};

}  // namespace engine
