// The installer's progress on the terminal during `apphost run`.
//
// On a terminal one line is redrawn in place:
//   installing [#########...........] 42% 2100/5000 files 38.2 MB/s
// at most twenty times a second. The bar line always ends with a newline and a redraw moves
// back up onto it, so log lines written meanwhile (they share stderr) are never glued to the
// bar: when the log wrote since the last draw, the bar starts again below it instead.
// Elsewhere (a pipe, a log file) plain lines are printed each time another tenth is done or a
// second has passed. A summary line ends it once the installer hands over. Nothing is printed
// when the start installs nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/boot/main.h"

namespace apphost {

class ProgressBar {
 public:
  // Writes to stderr, as a terminal bar when stderr is one.
  ProgressBar();
  // For tests: the stream, whether it counts as a terminal, and a clock in seconds.
  ProgressBar(std::FILE* out, bool terminal, std::function<double()> now);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Call once per frame with AppFramework::Main::Progress().
  void Update(const AppFramework::InstallProgress& progress);
  bool finished() const { return finished_; }
  // Also hands the closing summary ("installed 12/12 files, ...") to `sink` (the log file).
  void SetSummarySink(std::function<void(const std::string&)> sink) {
    summarySink_ = std::move(sink);
  }

  // "installing [####......] 42% 2100/5000 files 38.2 MB/s", without line ending.
  static std::string Format(const AppFramework::InstallProgress& progress, double seconds,
                            int width = 20);

 private:
  class LogCounter;

  void Draw(const std::string& line);
  void Finish(const AppFramework::InstallProgress& progress, double now);

  std::FILE* out_;
  bool terminal_;
  std::function<double()> now_;
  std::function<void(const std::string&)> summarySink_;
  std::shared_ptr<LogCounter> logCounter_;  // terminal only
  bool started_ = false;
  bool finished_ = false;
  bool drawn_ = false;
  long logSeen_ = 0;
  double start_ = 0;
  double lastDraw_ = -1;
  int lastTenth_ = -1;
  AppFramework::InstallProgress last_{};
};

}  // namespace apphost
