// The installer's progress on the terminal during `apphost run`.
//
// On a terminal one line is redrawn in place ("\r"):
//   installing [#########...........] 42% 2100/5000 files 38.2 MB/s
// at most twenty times a second; elsewhere (a pipe, a log file) plain lines are printed each
// time another tenth is done or a second has passed. A summary line ends it once the installer
// hands over. Nothing is printed when the start installs nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "host/boot/main.h"

namespace apphost {

class ProgressBar {
 public:
  // Writes to stderr, as a terminal bar when stderr is one.
  ProgressBar();
  // For tests: the stream, whether it counts as a terminal, and a clock in seconds.
  ProgressBar(std::FILE* out, bool terminal, std::function<double()> now);

  // Call once per frame with AppFramework::Main::Progress().
  void Update(const AppFramework::InstallProgress& progress);
  bool finished() const { return finished_; }

  // "installing [####......] 42% 2100/5000 files 38.2 MB/s", without line ending.
  static std::string Format(const AppFramework::InstallProgress& progress, double seconds,
                            int width = 20);

 private:
  void Finish(const AppFramework::InstallProgress& progress, double now);

  std::FILE* out_;
  bool terminal_;
  std::function<double()> now_;
  bool started_ = false;
  bool finished_ = false;
  double start_ = 0;
  double lastDraw_ = -1;
  int lastTenth_ = -1;
  size_t lastLength_ = 0;
  AppFramework::InstallProgress last_{};
};

}  // namespace apphost
