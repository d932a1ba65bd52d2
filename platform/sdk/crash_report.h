// Stand-in for the crash-report SDK. Its log-callback base hears the engine log; the SDK's own
// callback keeps every error line as a report, in memory and in "crash_reports.log" in the
// persistent data folder, as the SDK would upload it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/log.h"

namespace sdk {

// Base of the SDK's log callbacks: installed, it receives every error-level log line.
class CrashReportLogCallback : public engine::LogSink,
                               public std::enable_shared_from_this<CrashReportLogCallback> {
 public:
  void Write(engine::LogLevel level, std::string_view message) final;
  virtual void OnLogCallback(std::string_view condition) = 0;
  // Adds it to the engine log until Uninstall.
  void Install();
  void Uninstall();
};

class CrashReport {
 public:
  // Installs the SDK's own callback (once; later calls do nothing).
  static void Init();
  static void Shutdown();
  static std::vector<std::string> Reports();
  static void ClearReports();
  static std::string FileName() { return "crash_reports.log"; }
};

}  // namespace sdk
