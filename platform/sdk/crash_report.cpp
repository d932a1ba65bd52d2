/*
 * Filters the engine log down to error lines and keeps them as reports. Init creates the callback
 * and adds it to the log as a sink; Write then passes error lines to OnLogCallback until Shutdown
 * removes it. The SDK mutex guards the callback pointer and the callback's own mutex guards its
 * reports; where both are needed, the SDK mutex is taken first.
 */
#include "platform/sdk/crash_report.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/engine/device/profile.h"

namespace sdk {

void CrashReportLogCallback::Write(engine::LogLevel level, std::string_view message) {
  if (level == engine::LogLevel::Error) OnLogCallback(message);
}

void CrashReportLogCallback::Install() {
  // A shared_ptr must already own the object, or shared_from_this throws bad_weak_ptr.
  engine::Log::AddSink(shared_from_this());
}

void CrashReportLogCallback::Uninstall() {
  engine::Log::RemoveSink(std::static_pointer_cast<engine::LogSink>(shared_from_this()));
}

namespace {

// Writing the file must not log: a failure would come back here as an error line.
class ReportCallback final : public CrashReportLogCallback {
 public:
  void OnLogCallback(std::string_view condition) override {
    std::lock_guard lock(mutex);
    reports.emplace_back(condition);
    const std::string dir = engine::Application::persistentDataPath();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (std::FILE* f = std::fopen((dir + "/" + CrashReport::FileName()).c_str(), "ab")) {
      std::fwrite(condition.data(), 1, condition.size(), f);
      std::fputc('\n', f);
      std::fclose(f);
    }
  }
  std::mutex mutex;
  std::vector<std::string> reports;
};

struct Sdk {
  std::mutex mutex;
  std::shared_ptr<ReportCallback> callback;
};

Sdk& TheSdk() {
  static Sdk* s = new Sdk();
  return *s;
}

}  // namespace

void CrashReport::Init() {
  Sdk& s = TheSdk();
  std::lock_guard lock(s.mutex);
  if (s.callback) return;
  s.callback = std::make_shared<ReportCallback>();
  s.callback->Install();
}

void CrashReport::Shutdown() {
  Sdk& s = TheSdk();
  std::lock_guard lock(s.mutex);
  if (!s.callback) return;
  s.callback->Uninstall();
  // The in-memory reports go with the callback, so Reports is empty until a new Init; the file
  // stays.
  s.callback.reset();
}

std::vector<std::string> CrashReport::Reports() {
  Sdk& s = TheSdk();
  std::lock_guard lock(s.mutex);
  if (!s.callback) return {};
  // Log lines are added under this mutex alone, so holding the SDK mutex would not protect the
  // vector.
  std::lock_guard inner(s.callback->mutex);
  return s.callback->reports;
}

void CrashReport::ClearReports() {
  Sdk& s = TheSdk();
  std::lock_guard lock(s.mutex);
  if (!s.callback) return;
  std::lock_guard inner(s.callback->mutex);
  s.callback->reports.clear();
}

}  // namespace sdk
